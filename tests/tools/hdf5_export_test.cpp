// orvane-log export --hdf5, as a process, read back with Debian's h5py: every sample of the
// run's files in the dataset, the run's description in its attributes, and a run with holes
// (a missing file, a short one) exported with the holes listed and nothing filled in. A
// build without HDF5 refuses the export and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/hdf5_recording.h"
#include "tools/records/sample_files.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::RunProgram;
using orvane::test::RunTool;
using orvane::test::ToolResult;
using orvane::tools::Json;
namespace tools = orvane::tools;

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// The one metadata file of a run's folder.
std::string MetadataOf(const std::string& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".json") return entry.path().string();
    }
    return "";
}

// Skips the test where the export or h5py is not there.
bool CanReadBack() {
    if (!tools::Hdf5ExportBuilt()) return false;
    return RunProgram(kPython, {"-c", "import h5py, numpy"}).exitCode == 0;
}

ToolResult ReadBack(const std::vector<std::string>& args) {
    std::vector<std::string> all = {ORVANE_TEST_HDF5_READER};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(kPython, all);
}

std::vector<std::string> RunArgs(const std::string& folder, int address,
                                 std::vector<std::string> extra) {
    std::vector<std::string> args = {
        "run", "--embedded-address", LoopbackAddress(address), "--folder", folder, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(ToolExport, TheHdf5FileHoldsEverySampleOfTheRun) {
    if (!CanReadBack()) GTEST_SKIP() << "no HDF5 export in this build, or no h5py";
    struct Case {
        std::vector<std::string> run;
        std::vector<std::string> exportOptions;
        std::vector<std::string> readBack;  // volts range, "compressed"
    };
    const Case cases[] = {
        // Many files (a new one at every receive), compressed, with volts.
        {{"--channels", "3", "--rate", "2000", "--seconds", "1.5", "--file-minutes", "0",
          "--folder-mode", "0"},
         {"--compress", "--volts", "5"},
         {"5", "compressed"}},
        // One channel, one file in a sub-folder, raw codes only.
        {{"--channels", "1", "--rate", "1000", "--scans", "777"}, {}, {}},
    };
    int address = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run[1] + " channels");
        const std::string folder = MakeTempFolder("export");
        ToolResult run = RunTool(RunArgs(folder, address++, c.run));
        ASSERT_EQ(run.exitCode, tools::kExitOk) << run.out << run.err;
        const std::string output = folder + "/run.h5";
        std::vector<std::string> args = {"export", "--hdf5", folder, "-o", output};
        args.insert(args.end(), c.exportOptions.begin(), c.exportOptions.end());
        ToolResult exported = RunTool(args);
        ASSERT_EQ(exported.exitCode, tools::kExitOk) << exported.err;
        EXPECT_EQ(exported.out, "");
        EXPECT_NE(exported.err.find("wrote " + output), std::string::npos) << exported.err;
        EXPECT_FALSE(fs::exists(output + ".part"));
        std::vector<std::string> check = {output, MetadataOf(folder)};
        check.insert(check.end(), c.readBack.begin(), c.readBack.end());
        ToolResult back = ReadBack(check);
        EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
        EXPECT_NE(back.out.find(", 0 partial samples, 0 gaps"), std::string::npos) << back.out;
    }
}

// A file of the run gone, another shorter than the run recorded, and markers in the
// metadata: the samples on both sides of each hole are kept apart, the holes are listed
// where they are, the samples of torn scans are kept one by one, and the markers come along.
TEST(ToolExport, HolesAreRecordedNeverFilled) {
    if (!CanReadBack()) GTEST_SKIP() << "no HDF5 export in this build, or no h5py";
    const std::string folder = MakeTempFolder("export-holes");
    ToolResult run = RunTool(RunArgs(folder, 4,
                                     {"--channels", "3", "--rate", "2000", "--seconds", "1",
                                      "--file-minutes", "0", "--folder-mode", "0"}));
    ASSERT_EQ(run.exitCode, tools::kExitOk) << run.out << run.err;
    const std::string metadataPath = MetadataOf(folder);
    Json metadata;
    std::string error;
    ASSERT_TRUE(Json::Parse(ReadFile(metadataPath), &metadata, &error)) << error;
    const auto& files = metadata["file_details"].items();
    ASSERT_GE(files.size(), 4u) << run.out;
    // The second file goes; the third loses its last sample, which tears a scan.
    fs::remove(fs::path(folder) / files[1]["path"].AsString());
    const fs::path third = fs::path(folder) / files[2]["path"].AsString();
    fs::resize_file(third, fs::file_size(third) - 2);
    Json markers = Json::Array();
    for (int64_t at : {5, 1000}) {
        Json marker = Json::Object();
        marker.Set("text", "stimulus " + std::to_string(at));
        marker.Set("samples", at);
        marker.Set("host_time", 1.7e9 + static_cast<double>(at));
        markers.Push(marker);
    }
    metadata.Set("markers", markers);
    std::ofstream(metadataPath, std::ios::binary | std::ios::trunc) << metadata.Write(2);

    const std::string output = folder + "/holes.h5";
    ToolResult exported = RunTool({"export", "--hdf5", metadataPath, "-o", output});
    ASSERT_EQ(exported.exitCode, tools::kExitOk) << exported.err;
    EXPECT_NE(exported.err.find("is missing"), std::string::npos) << exported.err;
    ToolResult back = ReadBack({output, metadataPath});
    EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
    EXPECT_NE(back.out.find(", 2 gaps"), std::string::npos) << back.out;
    EXPECT_EQ(back.out.find(", 0 partial samples"), std::string::npos) << back.out;
}

// A run with a calibration: the file names each channel, gives its unit and conversion and
// where the scale came from, and keeps the codes; every time lies on the run's timeline.
TEST(ToolExport, TheFileDescribesItsChannelsAndTimes) {
    if (!CanReadBack()) GTEST_SKIP() << "no HDF5 export in this build, or no h5py";
    const std::string folder = MakeTempFolder("export-described");
    // Beside the run's folder, where the one .json is the run's.
    const std::string calibration = MakeTempFolder("export-calibration") + "/lab.json";
    std::ofstream(calibration)
        << "{\"format\": \"orvane-calibration/1\", \"channels\": ["
           "{\"channel\": 0, \"name\": \"bridge\", \"unit\": \"mV\", \"range\": [-10, 10]},"
           "{\"channel\": 2, \"name\": \"load\", \"unit\": \"N\", \"factor\": 0.01}]}";
    ToolResult run = RunTool(RunArgs(
        folder, 7,
        {"--channels", "3", "--rate", "3000", "--seconds", "2.5", "--calibration", calibration}));
    ASSERT_EQ(run.exitCode, tools::kExitOk) << run.out << run.err;
    const std::string output = folder + "/described.h5";
    ToolResult exported = RunTool({"export", "--hdf5", folder, "-o", output});
    ASSERT_EQ(exported.exitCode, tools::kExitOk) << exported.err;
    ToolResult back = ReadBack({output, MetadataOf(folder)});
    EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
    const std::string attributes =
        "import h5py, sys\n"
        "f = h5py.File(sys.argv[1])\n"
        "s = f[f.attrs['modules'][0]]['samples']\n"
        "print(list(s.attrs['channel_names']), list(s.attrs['channel_units']),"
        " list(s.attrs['channel_scale_source']), s.attrs['gain_meaning'])\n";
    ToolResult shown = RunProgram(kPython, {"-c", attributes, output});
    EXPECT_EQ(shown.out,
              "['bridge', 'ch1', 'load'] ['mV', 'code', 'N'] ['calibration file lab.json', '', "
              "'calibration file lab.json'] input-range code 0 as sent to the module; the range "
              "it selects is the module's own (its manual): no scale gives it\n")
        << shown.err;
}

// A run of several modules goes whole into one file: a group per module, every module's
// times on the run's one clock.
TEST(ToolExport, ARunOfSeveralModulesIsOneFileOnOneTimeline) {
    if (!CanReadBack()) GTEST_SKIP() << "no HDF5 export in this build, or no h5py";
    const std::string folder = MakeTempFolder("export-lab");
    ToolResult run =
        RunTool({"run", "--modules", "3", "--embedded-address", LoopbackAddress(8), "--folder",
                 folder, "--channels", "2", "--rate", "2000", "--seconds", "2", "--quiet"});
    ASSERT_EQ(run.exitCode, tools::kExitOk) << run.out << run.err;
    std::string lab;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("orvane-lab-", 0) == 0)
            lab = entry.path().string();
    }
    ASSERT_FALSE(lab.empty());
    for (const std::string& input : {folder, lab}) {
        const std::string output = folder + "/lab.h5";
        ToolResult exported = RunTool({"export", "--hdf5", input, "-o", output});
        ASSERT_EQ(exported.exitCode, tools::kExitOk) << exported.err;
        EXPECT_NE(exported.err.find("of 3 modules from"), std::string::npos) << exported.err;
        ToolResult back = ReadBack({output, lab, "lab"});
        EXPECT_EQ(back.exitCode, 0) << back.out << back.err;
        EXPECT_NE(back.out.find("checked 3 modules, 12000 scans"), std::string::npos) << back.out;
    }
    // --tag still picks one module's files.
    ToolResult one =
        RunTool({"export", "--hdf5", folder, "--tag", tools::FileTagForAddress(LoopbackAddress(9)),
                 "-o", folder + "/one.h5"});
    EXPECT_EQ(one.exitCode, tools::kExitOk) << one.err;
    EXPECT_NE(one.err.find("of 2 channels"), std::string::npos) << one.err;
}

// What cannot be exported is refused with a message, and no file is left behind.
TEST(ToolExport, WhatCannotBeExportedIsRefused) {
    if (!tools::Hdf5ExportBuilt()) GTEST_SKIP() << "no HDF5 export in this build";
    const std::string packets = MakeTempFolder("export-packets");
    ASSERT_EQ(
        RunTool(RunArgs(packets, 5, {"--trigger", "8", "--target", "5", "--rate", "200", "--fast"}))
            .exitCode,
        tools::kExitOk);
    const std::string samples = MakeTempFolder("export-refused");
    ASSERT_EQ(RunTool(RunArgs(samples, 5, {"--channels", "2", "--scans", "10"})).exitCode,
              tools::kExitOk);
    const std::string two = MakeTempFolder("export-two-runs");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(RunTool(RunArgs(two, 5, {"--channels", "2", "--scans", "10"})).exitCode,
                  tools::kExitOk);
    }
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const Case cases[] = {
        {{packets, "-o", packets + "/x.h5"}, tools::kExitFailure, "packet-mode files"},
        {{samples, "-o", "-"}, tools::kExitBadArguments, "cannot go to standard output"},
        {{samples, "--run", "1999_01_01_00_00_00", "-o", samples + "/x.h5"},
         tools::kExitFailure,
         "no run 1999_01_01_00_00_00 in"},
        {{samples, "-o", samples + "/no-such-folder/x.h5"}, tools::kExitFailure, "cannot create"},
        {{two, "-o", samples + "/x.h5"}, tools::kExitFailure, "holds 2 runs"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"export", "--hdf5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolResult r = RunTool(args);
        EXPECT_EQ(r.exitCode, c.code) << c.message << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(packets + "/x.h5"));
        EXPECT_FALSE(fs::exists(samples + "/x.h5"));
        EXPECT_FALSE(fs::exists(samples + "/x.h5.part"));
    }
}

TEST(ToolExport, WithoutHdf5TheExportIsRefusedAndTheHelpSaysSo) {
    if (tools::Hdf5ExportBuilt()) GTEST_SKIP() << "this build has the HDF5 export";
    const std::string folder = MakeTempFolder("export-absent");
    ASSERT_EQ(RunTool(RunArgs(folder, 6, {"--channels", "2", "--scans", "10"})).exitCode,
              tools::kExitOk);
    ToolResult r = RunTool({"export", "--hdf5", folder, "-o", folder + "/x.h5"});
    EXPECT_EQ(r.exitCode, tools::kExitBadArguments);
    EXPECT_NE(r.err.find("this build of orvane-log has no HDF5 export"), std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder + "/x.h5"));
    EXPECT_NE(RunTool({"export", "--help"}).out.find("not available in this build"),
              std::string::npos);
}

}  // namespace
