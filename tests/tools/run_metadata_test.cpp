// The metadata file that every run writes beside its files, and what reads it: its fields
// as the run had them, the files in written order, the --json summary built on it, and
// dump reading the run's folder without being told its shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "platform/programs.h"
#include "sim/sim.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/sample_files.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::RunTool;
using orvane::test::ToolResult;
using orvane::tools::Json;
namespace tools = orvane::tools;

namespace {

// The metadata files directly in the folder.
std::vector<std::string> MetadataFiles(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::regex_match(name, std::regex(R"(orvane-run-\d{4}(_\d\d){5}(_\d+)?\.json)"))) {
            found.push_back(entry.path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

Json Parsed(const std::string& text) {
    Json json;
    std::string error;
    EXPECT_TRUE(Json::Parse(text, &json, &error)) << error << "\n" << text;
    return json;
}

TEST(ToolRunMetadata, DescribesTheRunAndListsItsFilesInWrittenOrder) {
    const std::string folder = MakeTempFolder("metadata");
    ToolResult r = RunTool({"run",
                            "--embedded-address",
                            LoopbackAddress(0),
                            "--folder",
                            folder,
                            "--channels",
                            "3",
                            "--rate",
                            "1000",
                            "--gain",
                            "2",
                            "--scan-mode",
                            "1",
                            "--acq-mode",
                            "3",
                            "--scans",
                            "1500",
                            "--file-minutes",
                            "0",
                            "--folder-mode",
                            "0"});
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    const std::vector<std::string> runs = MetadataFiles(folder);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(r.out.find("Run:     " + fs::path(runs[0]).filename().string()), std::string::npos)
        << r.out;
    const Json m = Parsed(ReadFile(runs[0]));
    EXPECT_EQ(m["format"].AsString(), "orvane-run/1");
    EXPECT_EQ(m["library_version"].AsString(), ORVANE_TEST_PROJECT_VERSION);
    EXPECT_EQ(m["address"].AsString(), LoopbackAddress(0));
    EXPECT_EQ(m["identity"]["id"].AsInteger(), 0xA5);
    EXPECT_EQ(m["identity"]["name"].AsString(), "SIM1");
    EXPECT_EQ(m["channels"].AsInteger(), 3);
    EXPECT_EQ(m["rate"].AsNumber(), 1000.0);
    EXPECT_EQ(m["gain"].AsInteger(), 2);
    EXPECT_EQ(m["trigger"].AsInteger(), 0);
    EXPECT_EQ(m["scan_mode"].AsInteger(), 1);
    EXPECT_EQ(m["acq_mode"].AsInteger(), 3);
    EXPECT_FALSE(m["packet_mode"].AsBool(true));
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(m["start_time"].AsString(), iso)) << m["start_time"].AsString();
    EXPECT_TRUE(std::regex_match(m["end_time"].AsString(), iso)) << m["end_time"].AsString();
    EXPECT_EQ(m["samples"].AsInteger(), 4500);
    EXPECT_EQ(m["scans"].AsInteger(), 1500);
    EXPECT_EQ(m["partial_scan_samples"].AsInteger(), 0);
    EXPECT_EQ(m["end_reason"].AsString(), "target reached");

    // The files, relative to the folder, in the order they were written: several, since
    // every receive starts a new one.
    std::vector<std::string> listed;
    for (const Json& file : m["files"].items()) listed.push_back(file.AsString());
    std::vector<std::string> written;
    for (const tools::SampleFile& file : tools::FindSampleFiles(folder)) {
        written.push_back(fs::relative(file.path, folder).string());
    }
    EXPECT_GT(listed.size(), 1u);
    EXPECT_EQ(listed, written);

    // What a reader needs without the tool: the sample encoding, where each file lies in the
    // stream (contiguous, each but the first on a scan boundary here), the first sample's
    // time to the microsecond, who wrote it and how, and the check's verdict.
    EXPECT_EQ(m["format_version"].AsInteger(), 3);
    // No scale was given: none is recorded, and none is made up from the codes.
    EXPECT_FALSE(m.Has("channel_scales"));
    // The module's own codes, read at the start as it gave them, one per channel, and the
    // gains of its 8 external devices; the library's printing of them stays off the output.
    const Json& codes = m["module_codes"];
    ASSERT_EQ(codes["gain_codes"].items().size(), 3u) << codes.Write();
    for (int channel = 0; channel < 3; ++channel) {
        const size_t i = static_cast<size_t>(channel);
        EXPECT_EQ(codes["gain_codes"].items()[i].AsInteger(), 0x1000 + channel);
        EXPECT_EQ(codes["offset_codes"].items()[i].AsInteger(), 0x0200 + channel);
    }
    ASSERT_EQ(codes["external_gains"].items().size(), 8u);
    for (const Json& gain : codes["external_gains"].items()) EXPECT_EQ(gain.AsNumber(), 1.0);
    EXPECT_NE(codes["source"].AsString().find("read from the module"), std::string::npos);
    EXPECT_EQ(r.out.find("str0="), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("str1="), std::string::npos) << r.out;
    EXPECT_EQ(m["sample_type"].AsString(), "int16");
    EXPECT_EQ(m["byte_order"].AsString(), "little");
    EXPECT_EQ(m["tool"].AsString(), std::string("orvane-log ") + ORVANE_TEST_PROJECT_VERSION);
    ASSERT_GT(m["command_line"].items().size(), 3u);
    EXPECT_EQ(m["command_line"].items()[1].AsString(), "run");
    EXPECT_EQ(m["command_line"].items().back().AsString(), "0");
    EXPECT_EQ(m["target_scans"].AsInteger(), 1500);
    EXPECT_TRUE(
        std::regex_match(m["first_sample_time"].AsString(),
                         std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}[+-]\d\d:\d\d)")))
        << m["first_sample_time"].AsString();
    const auto& details = m["file_details"].items();
    ASSERT_EQ(details.size(), listed.size());
    int64_t next = 0;
    for (size_t i = 0; i < details.size(); ++i) {
        const Json& d = details[i];
        EXPECT_EQ(d["path"].AsString(), listed[i]);
        EXPECT_EQ(d["bytes"].AsInteger(),
                  static_cast<int64_t>(fs::file_size(fs::path(folder) / listed[i])));
        EXPECT_EQ(d["first_sample"].AsInteger(), next);
        EXPECT_EQ(d["first_scan"].AsInteger(), next / 3);
        EXPECT_EQ(d["first_sample"].AsInteger() % 3, 0);
        next += d["samples"].AsInteger();
    }
    EXPECT_EQ(next, 4500);
    ASSERT_FALSE(m["timeline"].items().empty());
    EXPECT_GT(m["timeline"].items()[0]["host_time"].AsNumber(), 1.6e9);
    ASSERT_EQ(m["checks"].items().size(), 1u);
    EXPECT_TRUE(m["checks"].items()[0]["passed"].AsBool());
    EXPECT_EQ(m["exit_code"].AsInteger(-1), 0);

    // dump reads the folder as the run wrote it, with no shape given.
    ToolResult dump = RunTool({"dump", folder});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(dump.out.substr(0, dump.out.find('\n')), "scan,time_s,ch0,ch1,ch2");
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 1501);
    EXPECT_NE(dump.out.find("\n1499,1.499,"), std::string::npos);
}

// A file of the first version (no format_version and none of the later keys), one of a
// later minor version (keys this tool does not know) and one that an older version wrote
// with bytes that are not UTF-8 in a marker all read as before.
TEST(ToolRunMetadata, ReadersTakeEveryMinorVersion) {
    for (const std::string& extra :
         {std::string(), std::string(R"(, "format_version": 7, "colour": {"a": [1, 2]})"),
          std::string(", \"markers\": [{\"text\": \"\xed\xa0\x80\xff\", \"samples\": 2}]")}) {
        const std::string folder = MakeTempFolder("metadata-versions");
        const std::string file = "127_0_0_9_2026_01_02_03_04_05.bin";
        WriteText(folder + "/" + file, orvane::sim::ExpectedStream(2, 6));
        WriteText(folder + "/orvane-run-2026_01_02_03_04_05.json",
                  R"({"format": "orvane-run/1", "channels": 2, "rate": 10, )"
                  R"("files": [")" +
                      file + R"("])" + extra + "}");
        ToolResult dump = RunTool({"dump", folder});
        ASSERT_EQ(dump.exitCode, 0) << extra << dump.err;
        EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 4) << dump.out;
        EXPECT_NE(dump.out.find("\n2,0.2,"), std::string::npos) << dump.out;
    }
}

// Two runs into one folder in the same second keep one metadata file each.
TEST(ToolRunMetadata, EachRunKeepsItsOwnFile) {
    const std::string folder = MakeTempFolder("metadata-two");
    for (int i = 0; i < 2; ++i) {
        ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(1), "--folder", folder,
                                "--channels", "2", "--scans", "10", "--fast"});
        ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    }
    const std::vector<std::string> runs = MetadataFiles(folder);
    ASSERT_EQ(runs.size(), 2u);
    const Json a = Parsed(ReadFile(runs[0])), b = Parsed(ReadFile(runs[1]));
    ASSERT_EQ(a["files"].items().size() + b["files"].items().size(),
              tools::FindSampleFiles(folder).size());
    EXPECT_NE(a["files"].items()[0].AsString(), b["files"].items()[0].AsString());

    // Each run read on its own: by its metadata file, or by --run with its name or start
    // time; the folder alone reads both.
    const std::string stem = fs::path(runs[1]).stem().string();
    const std::string time = stem.substr(std::string("orvane-run-").size());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"dump", runs[1]},
          std::vector<std::string>{"dump", folder, "--run", stem},
          std::vector<std::string>{"dump", folder, "--run", stem + ".json"},
          std::vector<std::string>{"dump", folder, "--run", time}}) {
        ToolResult one = RunTool(args);
        ASSERT_EQ(one.exitCode, 0) << args.back() << one.err;
        EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 11) << args.back();
    }
    ToolResult both = RunTool({"dump", folder});
    ASSERT_EQ(both.exitCode, 0) << both.err;
    EXPECT_EQ(std::count(both.out.begin(), both.out.end(), '\n'), 21);
    ToolResult none = RunTool({"dump", folder, "--run", "2001_01_01_00_00_00"});
    EXPECT_EQ(none.exitCode, tools::kExitFailure);
    EXPECT_NE(none.err.find("its runs: " + fs::path(runs[0]).filename().string()),
              std::string::npos)
        << none.err;
}

// A run killed while it logs (no chance to write its metadata at the end) leaves metadata
// that lists every file that was there a moment before, the very first one included. The
// files seen are listed while the run goes on (waited for with a bound: the tool's watcher
// shares the machine with the rest of the suite), and the kill leaves that metadata whole.
TEST(ToolRunMetadata, AKilledRunsMetadataListsEveryFileButTheNewest) {
    const std::string folder = MakeTempFolder("metadata-killed");
    std::vector<std::string> before;
    // The files the metadata on disk lists now (none while it is missing or being written).
    const auto listedNow = [&] {
        std::vector<std::string> listed;
        const std::vector<std::string> runs = MetadataFiles(folder);
        Json metadata;
        std::string error;
        if (runs.size() != 1 || !Json::Parse(ReadFile(runs[0]), &metadata, &error)) return listed;
        // Compared with forward slashes: the metadata writes the system's separator.
        for (const Json& file : metadata["files"].items()) {
            std::string path = file.AsString();
            std::replace(path.begin(), path.end(), '\\', '/');
            listed.push_back(path);
        }
        return listed;
    };
    const auto listsAll = [&](const std::vector<std::string>& listed) {
        for (const std::string& file : before) {
            std::string slashed = file;
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            if (std::find(listed.begin(), listed.end(), slashed) == listed.end()) return false;
        }
        return true;
    };
    {
        orvane::test::ToolProcess run({"run", "--embedded-address", LoopbackAddress(2), "--folder",
                                       folder, "--channels", "2", "--rate", "1000", "-m", "0"});
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(
            orvane::test::WaitFor([&] { return tools::FindSampleFiles(folder).size() >= 2; }));
        for (const tools::SampleFile& file : tools::FindSampleFiles(folder)) {
            before.push_back(tools::RelativeTo(file.path, folder));
        }
        EXPECT_TRUE(orvane::test::WaitFor([&] { return listsAll(listedNow()); }))
            << "the running tool's metadata does not list every file seen";
    }  // killed here
    const std::vector<std::string> runs = MetadataFiles(folder);
    ASSERT_EQ(runs.size(), 1u);
    const std::vector<std::string> listed = listedNow();
    EXPECT_TRUE(listsAll(listed)) << "a file seen before the kill is not listed in "
                                  << ReadFile(runs[0]);
}

// --json: the summary as one object on standard output (progress goes to standard error),
// with the run's metadata, the check and the exit code.
TEST(ToolRunMetadata, JsonSummaryOnStandardOutput) {
    const std::string folder = MakeTempFolder("json-summary");
    ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(2), "--folder", folder,
                            "--channels", "4", "--scans", "500", "--rate", "2000", "--json"});
    ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
    const Json s = Parsed(r.out);
    EXPECT_EQ(s["format"].AsString(), "orvane-run/1");
    EXPECT_EQ(s["samples"].AsInteger(), 2000);
    EXPECT_EQ(s["scans"].AsInteger(), 500);
    EXPECT_EQ(s["received"].AsInteger(), 2000);
    EXPECT_EQ(s["stopped"].AsString(), "target reached");
    EXPECT_EQ(s["folder"].AsString(), folder);
    EXPECT_TRUE(fs::exists(s["metadata"].AsString()));
    EXPECT_EQ(s["exit_code"].AsInteger(), 0);
    ASSERT_EQ(s["checks"].items().size(), 1u);
    EXPECT_TRUE(s["checks"].items()[0]["passed"].AsBool());
    EXPECT_NE(r.err.find("progress: "), std::string::npos) << r.err;
}

// The times carry the zone's offset from UTC, whatever the zone: whole hours, half hours,
// east and west (POSIX zone rules, which need no zone files).
TEST(ToolRunMetadata, TimesCarryTheLocalOffset) {
    struct Case {
        const char* zone;
        const char* offset;
    };
    const Case cases[] = {{"UTC0", "+00:00"}, {"XYZ-5:30", "+05:30"}, {"ABC3:30", "-03:30"}};
    const std::string before = orvane::platform::GetEnvironment("TZ");
    for (const Case& c : cases) {
        const std::string folder = MakeTempFolder(std::string("zone-") + c.offset);
        orvane::platform::SetEnvironment("TZ", c.zone);
        ToolResult r = RunTool({"run", "--embedded-address", LoopbackAddress(2), "--folder", folder,
                                "--channels", "2", "--scans", "100", "--json"});
        orvane::platform::SetEnvironment("TZ", before.empty() ? nullptr : before.c_str());
        ASSERT_EQ(r.exitCode, tools::kExitOk) << r.out << r.err;
        const Json m = Parsed(ReadFile(Parsed(r.out)["metadata"].AsString()));
        for (const char* field : {"start_time", "end_time", "first_sample_time"}) {
            const std::string time = m[field].AsString();
            ASSERT_GE(time.size(), 6u) << c.zone << " " << field;
            EXPECT_EQ(time.substr(time.size() - 6), c.offset)
                << c.zone << " " << field << ": " << time;
        }
    }
}

// Where the module's stream ends inside a scan, the files keep what arrived, the summary
// and the metadata say so, and dump leaves the partial row out with a note.
TEST(ToolRunMetadata, AStreamEndingInsideAScanIsSaid) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(3);
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    module.CloseDataAfter(3001);  // 1000 scans of 3 channels and one sample
    const std::string folder = MakeTempFolder("partial");
    ToolResult r = RunTool({"run", "--address", LoopbackAddress(3), "--folder", folder,
                            "--channels", "3", "--rate", "2000", "--scans", "100000"});
    EXPECT_EQ(r.exitCode, tools::kExitEndedEarly) << r.out << r.err;
    EXPECT_NE(r.out.find("Samples: 3001 (1000 scans of 3 channels)"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the stream ended inside a scan: the files end with 1 sample of scan "
                         "1000"),
              std::string::npos)
        << r.out;
    const Json m = Parsed(ReadFile(MetadataFiles(folder).at(0)));
    EXPECT_EQ(m["samples"].AsInteger(), 3001);
    EXPECT_EQ(m["partial_scan_samples"].AsInteger(), 1);
    EXPECT_EQ(m["end_reason"].AsString(), "the module stopped sending");
    ToolResult dump = RunTool({"dump", folder});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    EXPECT_EQ(std::count(dump.out.begin(), dump.out.end(), '\n'), 1001);
    EXPECT_NE(dump.err.find("the last scan holds 1 of 3 samples"), std::string::npos) << dump.err;
    module.Stop();
}

}  // namespace
