// Texts that are not valid UTF-8, or that are hard to quote, taken in by orvane-log from the
// module (its identity), from the keyboard (typed markers) and from the command line (the
// run's folder): every JSON text the tool then writes (the summary, the run's metadata,
// info --json) is valid UTF-8 that Python's json reads strictly and the tool reads back,
// and no run is refused for them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/sim.h"
#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/marker_file.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
namespace tools = orvane::tools;

namespace {

const std::string kReplacement = "\xef\xbf\xbd";  // U+FFFD

struct HostileText {
    const char* what;
    std::string text;     // as taken in
    std::string written;  // as it reads back from what the tool wrote
};

// One line each: no line feed or carriage return, which end a typed line. A marker keeps
// at most 1000 bytes, so the long one is cut inside its last character.
std::vector<HostileText> HostileTexts() {
    const std::string r = kReplacement;
    return {
        {"lone high surrogate", "a\xed\xa0\x80z", "a" + r + r + r + "z"},
        {"lone low surrogate", "\xed\xb0\x80", r + r + r},
        {"invalid bytes", "\xff\xfe", r + r},
        {"overlong slash", "\xc0\xaf/\xe0\x80\xaf", r + r + "/" + r + r + r},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", r + r + r + r},
        {"cut-off character", "\xf0\x9f\x98!", r + "!"},
        {"NUL", std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"control characters", "\x01\x1b[31m\x7f\t\b\f", "\x01\x1b[31m\x7f\t\b\f"},
        {"quotes and backslashes", "\"'\\\\\"}]", "\"'\\\\\"}]"},
        {"4-byte characters", "\xf0\x9f\x98\x80 \xf0\x90\x8d\x88",
         "\xf0\x9f\x98\x80 \xf0\x90\x8d\x88"},
        {"very long", std::string(999, 'x') + "\xf0\x9f\x98\x80", std::string(999, 'x') + r},
    };
}

// Every JSON file below `folder`.
std::vector<std::string> JsonFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".json") found.push_back(entry.path().string());
    }
    return found;
}

// Python's json reads each file strictly: UTF-8 without a wrong byte, and no string with a
// surrogate in it (which a "\ud800" escape would give).
void ExpectPythonReads(const std::vector<std::string>& files) {
    const char* script =
        "import json, sys\n"
        "def walk(v):\n"
        "    if isinstance(v, dict):\n"
        "        for k, x in v.items(): walk(k); walk(x)\n"
        "    elif isinstance(v, list):\n"
        "        for x in v: walk(x)\n"
        "    elif isinstance(v, str):\n"
        "        assert not any(0xD800 <= ord(c) <= 0xDFFF for c in v), repr(v)\n"
        "for path in sys.argv[1:]:\n"
        "    with open(path, 'rb') as f:\n"
        "        walk(json.loads(f.read().decode('utf-8')))\n";
    std::vector<std::string> args = {"-c", script};
    args.insert(args.end(), files.begin(), files.end());
    ToolProcess python(args, false, 0, "/usr/bin/python3");
    ASSERT_TRUE(python.Wait(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.Stderr();
}

tools::Json ParseJson(const std::string& text) {
    tools::Json json;
    std::string error;
    EXPECT_TRUE(tools::Json::Parse(text, &json, &error)) << error;
    return json;
}

// A simulated module whose identity answer carries `name`.
std::unique_ptr<orvane::sim::Module> ModuleNamed(const std::string& address,
                                                 const std::string& name) {
    orvane::sim::Options options;
    options.address = address;
    auto module = std::make_unique<orvane::sim::Module>(options);
    EXPECT_TRUE(module->Start()) << address;
    module->OverrideIdentity("!01A5 " + name + "\r");
    return module;
}

}  // namespace

// The texts as typed markers, as modules' names and in the run's folder name.
TEST(ToolHostileText, RunWritesEveryTextAsValidUtf8) {
    if (orvane::test::WindowsPaths()) {
        GTEST_SKIP()
            << "types into the tool through a POSIX shell pipeline; no Windows counterpart yet";
    }
    const std::vector<HostileText> texts = HostileTexts();
    const std::string bad = "\xed\xa0\x80\xff\xfe\xc0\xaf\"\\";
    auto first = ModuleNamed(LoopbackAddress(1), bad);
    // Cut by the library to 24 bytes, inside the character at its end.
    auto second =
        ModuleNamed(LoopbackAddress(2), "\x01\t" + std::string(20, 'y') + "\xf0\x9f\x98\x80");
    const std::string base = MakeTempFolder("hostile");
    const std::string folder = base + "/run-" + bad.substr(0, 7);
    const std::string typed = base + "/typed.txt";
    {
        std::ofstream out(typed, std::ios::binary);
        for (const HostileText& t : texts) out << t.text << "\n";
    }
    const std::string summary = base + "/summary.json";
    // The markers are typed once both modules write their first file (a marker before the
    // run has begun is refused), waiting 60 s at the most.
    const std::string waitForFiles = "i=0; until [ \"$(find '" + folder +
                                     "' -name '*.bin' 2>/dev/null | wc -l)\" -ge 2 ] || "
                                     "[ $i -ge 600 ]; do sleep 0.1; i=$((i+1)); done; sleep 0.5";
    const std::string command = "(" + waitForFiles + "; cat '" + typed + "') | '" +
                                orvane::test::ToolPath() + "' run --address " + LoopbackAddress(1) +
                                " --address " + LoopbackAddress(2) + " --folder '" + folder +
                                "' --channels 2 --rate 1000 --seconds 6 --json > '" + summary + "'";
    ToolProcess tool({"-c", command}, false, 0, "/bin/sh");
    ASSERT_TRUE(tool.Wait());
    ASSERT_EQ(tool.exitCode(), tools::kExitOk) << tool.Stderr();

    std::vector<std::string> files = JsonFiles(folder);
    files.push_back(summary);
    ASSERT_GE(files.size(), 4u);  // the run's, each module's, and the summary
    ExpectPythonReads(files);
    for (const std::string& file : files) ParseJson(ReadFile(file));

    tools::Json lab;
    for (const std::string& file : files) {
        if (fs::path(file).filename().string().rfind("orvane-lab-", 0) == 0) {
            lab = ParseJson(ReadFile(file));
        }
    }
    // The markers in the file the run's metadata names, a line each, every one JSON.
    std::vector<tools::Json> markers;
    std::string error;
    ASSERT_TRUE(
        tools::ReadMarkerFile(folder + "/" + lab["markers_file"].AsString(), &markers, &error))
        << error;
    ASSERT_EQ(markers.size(), texts.size()) << lab.Write(2);
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(markers[i]["text"].AsString(), texts[i].written) << texts[i].what;
    }
    ASSERT_EQ(lab["modules"].items().size(), 2u);
    std::string replaced;
    for (int i = 0; i < 7; ++i) replaced += kReplacement;
    const std::string names[] = {replaced + "\"\\", "\x01\t" + std::string(20, 'y') + kReplacement};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(lab["modules"].items()[i]["run"]["identity"]["name"].AsString(), names[i]);
    }
    // The tool reads a module's metadata back, and each module's run is whole.
    for (const tools::Json& module : lab["modules"].items()) {
        EXPECT_EQ(module["exit_code"].AsInteger(), 0) << module.Write(2);
        const ToolResult dump = RunTool(
            {"dump", folder + "/" + module["name"].AsString(), "-o", base + "/samples.csv"});
        EXPECT_EQ(dump.exitCode, tools::kExitOk) << dump.err;
    }
}

// info --json writes the module's identity as valid UTF-8, whatever bytes its name has.
TEST(ToolHostileText, InfoJsonWritesTheIdentityAsValidUtf8) {
    const std::string base = MakeTempFolder("hostile-info");
    std::vector<std::string> files;
    for (const HostileText& t : HostileTexts()) {
        // The identity's name is cut at its first NUL and at the library's length.
        if (t.text.find('\0') != std::string::npos || t.text.size() > 20) continue;
        auto module = ModuleNamed(LoopbackAddress(1), t.text);
        const ToolResult r = RunTool({"info", "--address", LoopbackAddress(1), "--json"});
        ASSERT_EQ(r.exitCode, tools::kExitOk) << t.what << ": " << r.err;
        const tools::Json info = ParseJson(r.out);
        EXPECT_EQ(info["identity"]["name"].AsString(), t.written) << t.what;
        files.push_back(base + "/" + std::to_string(files.size()) + ".json");
        std::ofstream(files.back(), std::ios::binary) << r.out;
    }
    // Under Wine the files' paths are Windows paths, which the build machine's Python does
    // not open; the tool's own strict parser has read each answer above.
    if (!orvane::test::WindowsPaths()) ExpectPythonReads(files);
}
