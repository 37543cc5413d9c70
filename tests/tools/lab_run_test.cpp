// orvane-log run with several modules, as a process: simulated modules in the tool and in
// the test process, a run file with modules of their own shapes, one that cannot be
// reached, run files that are wrong, and markers typed during the run. Every sample of
// every module is checked against what that module sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/sim.h"
#include "sim_modules.h"
#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/marker_file.h"
#include "tools/records/run_metadata.h"
#include "tools/records/sample_files.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
namespace tools = orvane::tools;

namespace {

tools::Json ParseJson(const std::string& text) {
    tools::Json json;
    std::string error;
    EXPECT_TRUE(tools::Json::Parse(text, &json, &error)) << error << "\n" << text;
    return json;
}

// The run's one metadata file of several modules.
tools::Json LabMetadata(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("orvane-lab-", 0) == 0 && entry.path().extension() == ".json") {
            found.push_back(entry.path().string());
        }
    }
    EXPECT_EQ(found.size(), 1u) << folder;
    return found.empty() ? tools::Json() : ParseJson(orvane::test::ReadFile(found[0]));
}

std::string WriteRunFile(const std::string& name, const std::string& text) {
    std::string path = MakeTempFolder("run-files") + "/" + name + ".json";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The timeline of a module's run: counts that never fall, on a clock that never goes back,
// from the start at 0 to the count received.
void ExpectTimeline(const tools::Json& run, uint64_t received) {
    const std::vector<tools::Json>& points = run["timeline"].items();
    ASSERT_GE(points.size(), 2u) << run.Write(2);
    EXPECT_EQ(points.front()["samples"].AsInteger(), 0);
    EXPECT_EQ(static_cast<uint64_t>(points.back()["samples"].AsInteger()), received);
    for (size_t i = 1; i < points.size(); ++i) {
        EXPECT_GE(points[i]["samples"].AsInteger(), points[i - 1]["samples"].AsInteger());
        EXPECT_GE(points[i]["monotonic"].AsNumber(), points[i - 1]["monotonic"].AsNumber());
    }
    EXPECT_GT(run["scan_start"]["host_time"].AsNumber(), 1.0e9);
}

}  // namespace

// Three simulated modules in the tool: each in its own folder, each holding its stream
// whole, one metadata file listing all three, one summary with a row each and a total.
TEST(ToolLabRun, SeveralEmbeddedModulesEachHoldTheirWholeStream) {
    const std::string folder = MakeTempFolder("lab");
    ToolResult r =
        RunTool({"run", "--modules", "3", "--embedded-address", LoopbackAddress(0), "--folder",
                 folder, "--channels", "4", "--rate", "4000", "--scans", "3000", "--json"});
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    const tools::Json summary = ParseJson(r.out);
    ASSERT_EQ(summary["modules"].items().size(), 3u);
    EXPECT_EQ(summary["total"]["samples"].AsInteger(), 3 * 12000);
    EXPECT_EQ(summary["exit_code"].AsInteger(), 0);

    const tools::Json lab = LabMetadata(folder);
    EXPECT_EQ(lab["format"].AsString(), "orvane-lab/1");
    ASSERT_EQ(lab["modules"].items().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const tools::Json& module = lab["modules"].items()[i];
        const std::string name = tools::FileTagForAddress(LoopbackAddress(i));
        EXPECT_EQ(module["name"].AsString(), name);
        EXPECT_EQ(summary["modules"].items()[i]["samples"].AsInteger(), 12000);
        const std::string moduleFolder = folder + "/" + name;
        EXPECT_TRUE(orvane::test::HoldsStream(moduleFolder, 4, 12000)) << name;
        const tools::Json& run = module["run"];
        EXPECT_EQ(run["samples"].AsInteger(), 12000);
        EXPECT_EQ(run["files"].items().size(), tools::FindSampleFiles(moduleFolder).size());
        ExpectTimeline(run, 12000);
        // The module's own metadata, which dump and plot read in its folder.
        const tools::Json own =
            ParseJson(orvane::test::ReadFile(folder + "/" + module["metadata"].AsString()));
        EXPECT_EQ(own["format"].AsString(), "orvane-run/1");
        EXPECT_EQ(own["files"].Write(), run["files"].Write());
    }
    // dump reads a module's folder as it reads a one-module run.
    ToolResult dump =
        RunTool({"dump", folder + "/" + tools::FileTagForAddress(LoopbackAddress(1))});
    EXPECT_EQ(dump.exitCode, tools::kExitOk) << dump.err;
}

// A run file with modules of their own shapes, one of which is not there: the others do
// their whole run, the summary and the exit code tell of the one that failed.
TEST(ToolLabRun, RunFileModuleThatFailsEndsOnlyItsOwnRun) {
    auto left = orvane::test::StartSimModule(LoopbackAddress(1));
    auto right = orvane::test::StartSimModule(LoopbackAddress(2));
    const std::string folder = MakeTempFolder("run-file");
    const std::string file = WriteRunFile(
        "three", "{\"folder\": " + tools::JsonQuote(folder) +
                     ", \"scans\": 2000, \"rate\": 4000, \"modules\": [" + "{\"address\": \"" +
                     LoopbackAddress(1) + "\", \"name\": \"left\", \"channels\": 2}," +
                     "{\"address\": \"" + LoopbackAddress(2) +
                     "\", \"name\": \"right\", \"channels\": 8, \"rate\": 2000}," +
                     "{\"address\": \"" + LoopbackAddress(3) +
                     "\", \"name\": \"absent\", \"connect_timeout\": 1}]}");
    ToolResult r = RunTool({"run", "--run-file", file});
    EXPECT_EQ(r.exitCode, tools::kExitUnreachable) << r.out << r.err;
    EXPECT_TRUE(orvane::test::HoldsStream(folder + "/left", 2, 4000));
    EXPECT_TRUE(orvane::test::HoldsStream(folder + "/right", 8, 16000));
    EXPECT_NE(r.out.find("absent"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED to start (exit 3)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Total"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("cannot reach the module at " + LoopbackAddress(3)), std::string::npos)
        << r.err;

    const tools::Json lab = LabMetadata(folder);
    ASSERT_EQ(lab["modules"].items().size(), 3u);
    EXPECT_EQ(lab["modules"].items()[0]["exit_code"].AsInteger(), 0);
    EXPECT_EQ(lab["modules"].items()[1]["run"]["channels"].AsInteger(), 8);
    const tools::Json& absent = lab["modules"].items()[2];
    EXPECT_EQ(absent["state"].AsString(), "failed");
    EXPECT_EQ(absent["exit_code"].AsInteger(), tools::kExitUnreachable);
    EXPECT_NE(absent["error"].AsString().find("cannot reach"), std::string::npos);
}

// A run file that is wrong stops before any module is reached, naming what is wrong.
TEST(ToolLabRun, BadRunFilesNameTheField) {
    const std::string a = "{\"address\": \"" + LoopbackAddress(1) + "\"";
    std::string many;
    for (int i = 0; i < 65; ++i) {
        many +=
            std::string(i ? ", " : "") + "{\"address\": \"127.0.1." + std::to_string(i + 1) + "\"}";
    }
    const struct {
        const char* name;
        std::string text;
        std::string message;
    } cases[] = {
        {"not-json", "{\"modules\": [", "cannot read the run file"},
        {"no-modules", "{\"modules\": []}", "modules: a run needs at least one module"},
        {"modules-not-list", "{\"modules\": 3}", "modules: must be a list"},
        {"bad-rate", "{\"modules\": [" + a + ", \"rate\": 0}]}",
         "modules[0].rate: must be a whole number from 1"},
        {"bad-channels", "{\"channels\": 9.5, \"modules\": [" + a + "}]}",
         "channels: must be a whole number"},
        {"misspelt", "{\"chanels\": 4, \"modules\": [" + a + "}]}", "chanels: is not a setting"},
        {"no-address", "{\"modules\": [{\"name\": \"x\"}]}", "modules[0].address: is missing"},
        {"twice", "{\"modules\": [" + a + "}, " + a + "}]}", "modules[1].name"},
        {"bad-name", "{\"modules\": [" + a + ", \"name\": \"../up\"}]}", "modules[0].name"},
        {"too-many", "{\"modules\": [" + many + "]}", "modules: a run takes at most 64"},
    };
    for (const auto& c : cases) {
        ToolResult r = RunTool({"run", "--run-file", WriteRunFile(c.name, c.text)});
        EXPECT_EQ(r.exitCode, tools::kExitBadArguments) << c.name << r.out << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << ": " << r.err;
    }
}

// Repeated --address, and markers typed during the run: each marker holds every module's
// count at its moment, in the run's metadata and in each module's own.
TEST(ToolLabRun, TypedMarkersHoldEveryModulesCount) {
    if (orvane::test::WindowsPaths()) {
        GTEST_SKIP()
            << "types into the tool through a POSIX shell pipeline; no Windows counterpart yet";
    }
    auto first = orvane::test::StartSimModule(LoopbackAddress(1));
    auto second = orvane::test::StartSimModule(LoopbackAddress(2));
    const std::string folder = MakeTempFolder("typed");
    const std::string command =
        "(sleep 2; echo 'valve open'; sleep 1; echo; echo 'valve closed') | '" +
        orvane::test::ToolPath() + "' run --address " + LoopbackAddress(1) + " --address " +
        LoopbackAddress(2) + " --folder '" + folder + "' --channels 2 --rate 1000 --seconds 6";
    ToolProcess tool({"-c", command}, false, 0, "/bin/sh");
    ASSERT_TRUE(tool.Wait());
    const std::string out = tool.Stdout();
    ASSERT_EQ(tool.exitCode(), tools::kExitOk) << out << tool.Stderr();
    EXPECT_NE(tool.Stderr().find("Marker: \"valve open\" at "), std::string::npos) << tool.Stderr();

    const tools::Json lab = LabMetadata(folder);
    EXPECT_EQ(lab["marker_count"].AsInteger(), 2);
    std::vector<tools::Json> markers;
    std::string error;
    ASSERT_TRUE(
        tools::ReadMarkerFile(folder + "/" + lab["markers_file"].AsString(), &markers, &error))
        << error;
    ASSERT_EQ(markers.size(), 2u) << lab.Write(2);
    EXPECT_EQ(markers[0]["text"].AsString(), "valve open");
    EXPECT_EQ(markers[1]["text"].AsString(), "valve closed");
    for (const tools::Json& module : lab["modules"].items()) {
        const std::string name = module["name"].AsString();
        const int64_t received = module["run"]["samples"].AsInteger();
        const int64_t at = markers[0]["positions"][name].AsInteger();
        EXPECT_GT(at, 0) << name;
        EXPECT_LT(at, markers[1]["positions"][name].AsInteger()) << name;
        EXPECT_LE(markers[1]["positions"][name].AsInteger(), received) << name;
        // The module's own, read as dump, plot and export read them.
        tools::RunMetadata own;
        ASSERT_TRUE(
            tools::ReadMetadataFile(folder + "/" + module["metadata"].AsString(), &own, &error))
            << error;
        ASSERT_EQ(own.markers.items().size(), 2u) << name;
        EXPECT_EQ(own.markers.items()[0]["samples"].AsInteger(), at) << name;
        EXPECT_TRUE(
            orvane::test::HoldsStream(folder + "/" + name, 2, static_cast<uint64_t>(received)));
    }
}

// A one-module run keeps its timeline and its typed markers in its metadata too, and its
// summary as before.
TEST(ToolLabRun, OneModuleRunHasItsTimelineAndMarkers) {
    if (orvane::test::WindowsPaths()) {
        GTEST_SKIP()
            << "types into the tool through a POSIX shell pipeline; no Windows counterpart yet";
    }
    const std::string folder = MakeTempFolder("one");
    const std::string command = "(sleep 2; echo 'lid closed') | '" + orvane::test::ToolPath() +
                                "' run --embedded-address " + LoopbackAddress(0) + " --folder '" +
                                folder + "' --channels 2 --rate 1000 --seconds 4";
    ToolProcess tool({"-c", command}, false, 0, "/bin/sh");
    ASSERT_TRUE(tool.Wait());
    const std::string out = tool.Stdout();
    ASSERT_EQ(tool.exitCode(), tools::kExitOk) << out << tool.Stderr();
    EXPECT_NE(tool.Stderr().find("Marker: \"lid closed\" at "), std::string::npos) << tool.Stderr();
    EXPECT_NE(out.find("Samples: "), std::string::npos) << out;
    std::string path;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("orvane-run-", 0) == 0)
            path = entry.path().string();
    }
    ASSERT_FALSE(path.empty());
    const tools::Json run = ParseJson(orvane::test::ReadFile(path));
    const int64_t samples = run["samples"].AsInteger();
    ExpectTimeline(run, static_cast<uint64_t>(samples + run["cut_samples"].AsInteger()));
    // About one pair a second over four seconds, and the first and last.
    EXPECT_GE(run["timeline"].items().size(), 4u) << run.Write(2);
    ASSERT_EQ(run["markers"].items().size(), 1u) << run.Write(2);
    const int64_t at = run["markers"].items()[0]["samples"].AsInteger();
    EXPECT_GT(at, 0);
    EXPECT_LT(at, samples);
}

// A module whose data connection closes in the middle of the run ends its own part with
// what arrived; the others go on to their target.
TEST(ToolLabRun, ModuleDroppingOutMidRunEndsOnlyItsPart) {
    auto dropping = orvane::test::StartSimModule(LoopbackAddress(1));
    auto steady = orvane::test::StartSimModule(LoopbackAddress(2));
    dropping->CloseDataAfter(3000);
    const std::string folder = MakeTempFolder("dropout");
    ToolResult r = RunTool({"run", "--address", LoopbackAddress(1), "--address", LoopbackAddress(2),
                            "--folder", folder, "--channels", "4", "--rate", "2000", "--scans",
                            "4000", "--json"});
    EXPECT_EQ(r.exitCode, tools::kExitEndedEarly) << r.out << r.err;
    const tools::Json summary = ParseJson(r.out);
    ASSERT_EQ(summary["modules"].items().size(), 2u) << r.out;
    const tools::Json& first = summary["modules"].items()[0];
    const tools::Json& second = summary["modules"].items()[1];
    EXPECT_EQ(first["exit_code"].AsInteger(), tools::kExitEndedEarly);
    EXPECT_EQ(first["samples"].AsInteger(), 3000);
    EXPECT_EQ(second["exit_code"].AsInteger(), tools::kExitOk);
    EXPECT_EQ(second["stopped"].AsString(), "target reached");
    EXPECT_TRUE(orvane::test::HoldsStream(first["folder"].AsString(), 4, 3000));
    EXPECT_TRUE(orvane::test::HoldsStream(second["folder"].AsString(), 4, 16000));
}
