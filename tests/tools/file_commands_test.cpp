// orvane-log dump and plot, as a process, on sample files of known content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "support/platform_facts.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/records/hdf5_recording.h"
#include "xml_check.h"

namespace fs = std::filesystem;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::RunTool;
using orvane::test::ToolResult;

namespace {

// A sample file: the samples as little-endian 16-bit words.
void WriteSamples(const fs::path& path, const std::vector<int16_t>& samples) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (int16_t sample : samples) {
        uint16_t word = static_cast<uint16_t>(sample);
        out.put(static_cast<char>(word & 0xFF));
        out.put(static_cast<char>(word >> 8));
    }
}

// The metadata file a run leaves beside its files, as small as readers need it: the
// format, the shape, and the files relative to the folder. Unknown keys must not matter.
void WriteRun(const fs::path& folder, const std::string& name, int channels, double rate,
              bool packetMode, const std::vector<std::string>& files) {
    std::string list;
    for (const std::string& file : files) list += (list.empty() ? "\"" : ", \"") + file + "\"";
    std::ofstream(folder / name) << "{\"format\": \"orvane-run/1\", \"channels\": " << channels
                                 << ", \"rate\": " << rate
                                 << ", \"packet_mode\": " << (packetMode ? "true" : "false")
                                 << ", \"files\": [" << list
                                 << "], \"some_later_key\": {\"a\": [1, 2]}}\n";
}

TEST(ToolDump, KnownFileAsCsv) {
    fs::path file = fs::path(MakeTempFolder("dump-known")) / "1_2_3_4_2020_01_02_03_04_05.bin";
    WriteSamples(file, {0, 1, 2, -1, 32767, -32768, 7});
    ToolResult r = RunTool({"dump", file.string(), "--channels", "3"});
    ASSERT_EQ(r.exitCode, orvane::tools::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "scan,ch0,ch1,ch2\n"
              "0,0,1,2\n"
              "1,-1,32767,-32768\n");
    // The last scan is partial: its row is left out, and that is said.
    EXPECT_EQ(r.err, "orvane-log: note: " + file.string() +
                         " ends inside a scan: the last scan holds 1 of 3 samples; its row is "
                         "left out\n");

    ToolResult volts = RunTool({"dump", file.string(), "-c", "3", "--volts", "10"});
    ASSERT_EQ(volts.exitCode, 0) << volts.err;
    EXPECT_EQ(volts.out,
              "scan,ch0_V,ch1_V,ch2_V\n"
              "0,0.000000,0.000305,0.000610\n"
              "1,-0.000305,9.999695,-10.000000\n");

    fs::path csv = file.parent_path() / "out.csv";
    ToolResult toFile =
        RunTool({"dump", file.string(), "-c", "7", "--unsigned", "-o", csv.string()});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadFile(csv.string()),
              "scan,ch0,ch1,ch2,ch3,ch4,ch5,ch6\n0,0,1,2,65535,32767,32768,7\n");
}

// A folder: its sample files in written order, the scan count going on across files; the
// interval log and other files are not read.
TEST(ToolDump, FolderInWrittenOrder) {
    fs::path folder = MakeTempFolder("dump-folder");
    WriteSamples(folder / "2020_01_02_03_05" / "9_9_9_9_2020_01_02_03_05_00.bin", {5, 6});
    WriteSamples(folder / "2020_01_02_03_04" / "9_9_9_9_2020_01_02_03_04_59_10.bin", {3, 4});
    WriteSamples(folder / "2020_01_02_03_04" / "9_9_9_9_2020_01_02_03_04_59_2.bin", {1, 2});
    WriteSamples(folder / "9_9_9_9", {99, 99});
    ToolResult r = RunTool({"dump", folder.string(), "-c", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "scan,ch0,ch1\n0,1,2\n1,3,4\n2,5,6\n");

    WriteSamples(folder / "8_8_8_8_2020_01_01_00_00_00.bin", {1});
    ToolResult mixed = RunTool({"dump", folder.string(), "-c", "2"});
    EXPECT_EQ(mixed.exitCode, orvane::tools::kExitFailure);
    EXPECT_NE(mixed.err.find("several modules (8_8_8_8, 9_9_9_9); choose one with --tag"),
              std::string::npos)
        << mixed.err;
    ToolResult chosen = RunTool({"dump", folder.string(), "-c", "2", "--tag", "8_8_8_8"});
    EXPECT_EQ(chosen.out, "scan,ch0,ch1\n");

    ToolResult empty = RunTool({"dump", MakeTempFolder("dump-empty"), "-c", "2"});
    EXPECT_EQ(empty.exitCode, orvane::tools::kExitFailure);
    EXPECT_NE(empty.err.find("no sample files"), std::string::npos);
}

TEST(ToolDump, OddTrailingByteIsReported) {
    fs::path file = fs::path(MakeTempFolder("dump-odd")) / "data.bin";
    std::ofstream(file, std::ios::binary) << std::string("\x01\x00\x02", 3);
    ToolResult r = RunTool({"dump", file.string(), "-c", "1"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "scan,ch0\n0,1\n");
    EXPECT_NE(r.err.find("1 trailing byte(s)"), std::string::npos) << r.err;
}

// The run's metadata gives the shape: no channel count to guess, and times in seconds.
TEST(ToolDump, ShapeFromTheRunsMetadata) {
    fs::path folder = MakeTempFolder("dump-run");
    const std::string a = "2020_01_02_03_04/1_2_3_4_2020_01_02_03_04_05.bin";
    const std::string b = "2020_01_02_03_04/1_2_3_4_2020_01_02_03_04_59.bin";
    WriteSamples(folder / a, {1, 2, 3, 4});
    WriteSamples(folder / b, {5, 6, 7, 8});
    WriteRun(folder, "orvane-run-2020_01_02_03_04_05.json", 4, 500, false, {a, b});
    const std::string expected = "scan,time_s,ch0,ch1,ch2,ch3\n0,0,1,2,3,4\n1,0.002,5,6,7,8\n";
    for (const fs::path& input : {folder, folder / b}) {
        ToolResult r = RunTool({"dump", input.string()});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, input == folder ? expected : "scan,time_s,ch0,ch1,ch2,ch3\n0,0,5,6,7,8\n");
        EXPECT_EQ(r.err, "");
    }
    // An option that says what the run says changes nothing.
    ToolResult same = RunTool({"dump", folder.string(), "-c", "4", "--rate", "500"});
    EXPECT_EQ(same.out, expected) << same.err;
}

// An option that contradicts the run's own file is refused, naming both, by every command
// that reads files; nothing is written.
TEST(ToolDump, AnOptionThatContradictsTheRunIsRefused) {
    fs::path folder = MakeTempFolder("dump-contradicted");
    const std::string a = "1_2_3_4_2020_01_02_03_04_05.bin";
    WriteSamples(folder / a, {1, 2, 3, 4, 5, 6, 7, 8});
    WriteRun(folder, "orvane-run-2020_01_02_03_04_05.json", 4, 500, false, {a});
    const std::string out = (folder / "out").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"dump", folder.string(), "-c", "2", "-o", out}, "--channels 2 contradicts the run's 4"},
        {{"plot", folder.string(), "--channels", "3", "-o", out}, "--channels 3 contradicts"},
        {{"dump", folder.string(), "--rate", "1", "-o", out},
         "--rate 1 contradicts the run's 500 scans/s"},
        {{"plot", folder.string(), "-r", "250", "-o", out}, "--rate 250 contradicts"},
        {{"export", "--hdf5", folder.string(), "--channels", "3", "-o", out},
         "--channels 3 contradicts"},
    };
    for (const Case& c : cases) {
        // A build without the HDF5 export refuses the export before it reads the run.
        if (c.args[0] == "export" && !orvane::tools::Hdf5ExportBuilt()) continue;
        ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, orvane::tools::kExitFailure) << c.message << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("orvane-run-2020_01_02_03_04_05.json"), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(out)) << c.message;
        EXPECT_FALSE(fs::exists(out + ".part")) << c.message;
    }
}

// What no run lists is not read as samples by guess: a clear error, unless --channels says
// how to read it.
TEST(ToolDump, FilesOfNoKnownRunNeedTheChannels) {
    fs::path folder = MakeTempFolder("dump-unknown");
    fs::path text = folder / "passwd";
    std::ofstream(text) << "root:x:0:0:root:/root:/bin/bash\n";
    fs::path sample = folder / "1_2_3_4_2020_01_02_03_04_05.bin";
    WriteSamples(sample, {1, 2});
    for (const fs::path& input : {text, sample, folder}) {
        ToolResult r = RunTool({"dump", input.string()});
        EXPECT_EQ(r.exitCode, orvane::tools::kExitFailure) << input;
        EXPECT_NE(r.err.find("is not a sample file of a known run"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--channels"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << input;
        ToolResult plot = RunTool({"plot", input.string()});
        EXPECT_EQ(plot.exitCode, orvane::tools::kExitFailure) << input;
    }
    // A broken metadata file counts as none.
    std::ofstream(folder / "orvane-run-2020_01_02_03_04_05.json")
        << "{\"format\": \"orvane-run/1\",";
    EXPECT_EQ(RunTool({"dump", sample.string()}).exitCode, orvane::tools::kExitFailure);
    EXPECT_EQ(RunTool({"dump", sample.string(), "-c", "2"}).out, "scan,ch0,ch1\n0,1,2\n");
}

// Each file is shaped into scans on its own: the first acquisition's last file ends inside a
// scan, and the rows of the next acquisition's file are not shifted by it. A file of the
// run's module that its metadata does not list yet (a host killed early) is read as the
// run's, with a warning.
TEST(ToolDump, EachFileInWholeScansAndUnlistedFilesOfTheRun) {
    fs::path folder = MakeTempFolder("dump-per-file");
    const std::string first = "2020_01_02_03_04/1_2_3_4_2020_01_02_03_04_05.bin";
    const std::string second = "2020_01_02_03_04/1_2_3_4_2020_01_02_03_04_07.bin";
    WriteSamples(folder / first, {1, 2, 3});
    WriteSamples(folder / second, {4, 5, 6, 7});
    std::ofstream(folder / "orvane-run-2020_01_02_03_04_05.json")
        << "{\"format\": \"orvane-run/1\", \"address\": \"1.2.3.4\", \"channels\": 2, "
           "\"rate\": 100, \"packet_mode\": false, \"files\": [\""
        << first << "\"]}\n";
    ToolResult r = RunTool({"dump", folder.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "scan,time_s,ch0,ch1\n0,0,1,2\n1,0.01,4,5\n2,0.02,6,7\n");
    EXPECT_NE(r.err.find("1_2_3_4_2020_01_02_03_04_05.bin ends inside a scan: the last scan "
                         "holds 1 of 2 samples"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("1_2_3_4_2020_01_02_03_04_07.bin is not listed by"), std::string::npos)
        << r.err;
    ToolResult plot = RunTool({"plot", folder.string(), "-o", (folder / "p.svg").string()});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    EXPECT_NE(plot.err.find("3 scans of 2 channels from 2 files"), std::string::npos) << plot.err;
}

// A metadata field that cannot say what the files are is named in a clear error.
TEST(ToolDump, EachMalformedMetadataFieldIsAClearError) {
    struct Case {
        const char* fields;
        const char* message;
    };
    const Case cases[] = {
        {"\"channels\": 2, \"files\": null", "files must be a list"},
        {"\"channels\": 2, \"files\": [1]", "files[0] must be a path"},
        {"\"channels\": 2, \"files\": [\"/etc/passwd\"]", "does not name a file inside"},
        {"\"channels\": 2, \"files\": [\"../x.bin\"]", "does not name a file inside"},
        {"\"channels\": true, \"files\": []", "channels must be a whole number, not true"},
        {"\"channels\": 2.5, \"files\": []", "channels must be a whole number, not 2.5"},
        {"\"channels\": NaN, \"files\": []", "orvane-run-1.json"},
    };
    for (const Case& c : cases) {
        fs::path folder = MakeTempFolder("dump-malformed");
        WriteSamples(folder / "1_2_3_4_2020_01_02_03_04_05.bin", {1, 2});
        std::ofstream(folder / "orvane-run-1.json")
            << "{\"format\": \"orvane-run/1\", \"address\": \"1.2.3.4\", " << c.fields << "}\n";
        ToolResult r = RunTool({"dump", folder.string()});
        EXPECT_EQ(r.exitCode, orvane::tools::kExitFailure) << c.fields;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.fields << ": " << r.err;
    }
}

// Runs of one module in one folder make one table when they have the same shape, and are
// refused when they do not.
TEST(ToolDump, RunsOfDifferentShapesAreNotMixed) {
    fs::path folder = MakeTempFolder("dump-shapes");
    const std::string first = "5_5_5_5_2020_01_02_03_04_05.bin";
    const std::string second = "5_5_5_5_2020_01_02_03_05_05.bin";
    WriteSamples(folder / first, {1, 2, 3, 4});
    WriteSamples(folder / second, {5, 6, 7});
    WriteRun(folder, "orvane-run-2020_01_02_03_04_05.json", 2, 100, false, {first});
    WriteRun(folder, "orvane-run-2020_01_02_03_05_05.json", 2, 100, false, {second});
    ToolResult same = RunTool({"dump", folder.string()});
    ASSERT_EQ(same.exitCode, 0) << same.err;
    EXPECT_EQ(same.out, "scan,time_s,ch0,ch1\n0,0,1,2\n1,0.01,3,4\n2,0.02,5,6\n");
    EXPECT_NE(same.err.find("the last scan holds 1 of 2 samples"), std::string::npos) << same.err;

    WriteRun(folder, "orvane-run-2020_01_02_03_05_05.json", 3, 100, false, {second});
    ToolResult mixed = RunTool({"dump", folder.string()});
    EXPECT_EQ(mixed.exitCode, orvane::tools::kExitFailure);
    EXPECT_NE(mixed.err.find("the files mix runs of different shapes"), std::string::npos)
        << mixed.err;
    EXPECT_NE(mixed.err.find("(2 channels at 100 scans/s) and"), std::string::npos) << mixed.err;
    EXPECT_EQ(mixed.out, "");
    EXPECT_EQ(RunTool({"plot", folder.string()}).exitCode, orvane::tools::kExitFailure);
    ToolResult one = RunTool({"dump", (folder / second).string()});
    EXPECT_EQ(one.out, "scan,time_s,ch0,ch1,ch2\n0,0,5,6,7\n");
}

// Packet-mode files hold text packets: dump shows the text, plot refuses to draw it.
TEST(ToolDump, PacketModeFilesAreText) {
    fs::path folder = MakeTempFolder("dump-packets");
    const std::string name = "1_2_3_4_2020_01_02_03_04_05.txt";
    const std::string packets = "P0000000000: 0000 1000\r\nP0000000001: 0001 1001\r\n";
    std::ofstream(folder / name, std::ios::binary) << packets;
    WriteRun(folder, "orvane-run-2020_01_02_03_04_05.json", 8, 100, true, {name});
    ToolResult r = RunTool({"dump", folder.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, packets);
    // Without metadata the name says it, and --channels does not make it samples.
    fs::remove(folder / "orvane-run-2020_01_02_03_04_05.json");
    EXPECT_EQ(RunTool({"dump", (folder / name).string(), "-c", "2"}).out, packets);
    ToolResult plot = RunTool({"plot", folder.string()});
    EXPECT_EQ(plot.exitCode, orvane::tools::kExitFailure);
    EXPECT_NE(plot.err.find("packet-mode files (.txt) hold the module's text packets"),
              std::string::npos)
        << plot.err;
    EXPECT_FALSE(fs::exists(folder / "plot.svg"));
}

TEST(ToolPlot, WellFormedPicture) {
    fs::path file = fs::path(MakeTempFolder("plot")) / "1_2_3_4_2020_01_02_03_04_05.bin";
    std::vector<int16_t> samples;
    for (int scan = 0; scan < 3000; ++scan) {
        for (int channel = 0; channel < 4; ++channel) {
            samples.push_back(static_cast<int16_t>((scan * 37 + channel * 1000) % 20000 - 10000));
        }
    }
    WriteSamples(file, samples);
    fs::path svg = file.parent_path() / "picture.svg";
    ToolResult r = RunTool(
        {"plot", file.string(), "-c", "4", "--rate", "1000", "--volts", "5", "-o", svg.string()});
    ASSERT_EQ(r.exitCode, orvane::tools::kExitOk) << r.err;
    // The file is the result; the message about it goes to standard error.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("wrote " + svg.string()), std::string::npos) << r.err;

    std::string picture = ReadFile(svg.string());
    orvane::test::XmlSummary xml = orvane::test::CheckXml(picture);
    ASSERT_EQ(xml.error, "") << picture.substr(0, 2000);
    EXPECT_EQ(xml.root, "svg");
    EXPECT_EQ(xml.rootAttributes["xmlns"], "http://www.w3.org/2000/svg");
    EXPECT_EQ(xml.elements["path"], 4);
    EXPECT_NE(picture.find("time (s)"), std::string::npos);
    EXPECT_NE(picture.find("3000 scans of 4 channels"), std::string::npos);

    fs::path chosen = file.parent_path() / "chosen.svg";
    ToolResult named =
        RunTool({"plot", file.parent_path().string(), "-c", "4", "-o", chosen.string()});
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(orvane::test::CheckXml(ReadFile(chosen.string())).error, "");
}

// Without -o the picture goes into the current folder, named for the run, titled with the
// module and the start time; its time axis is the rate the run measured (a --fast run of
// 2000 scans asked at 1000/s took far less than 2 s). With "-o -" it goes to standard
// output.
TEST(ToolPlot, DefaultsFromTheRun) {
    if (orvane::test::WindowsPaths()) {
        GTEST_SKIP() << "runs the tool in a POSIX shell for its current folder";
    }
    const std::string folder = MakeTempFolder("plot-run");
    ToolResult run =
        RunTool({"run", "--embedded-address", orvane::test::LoopbackAddress(0), "--folder",
                 folder + "/data", "--channels", "2", "--scans", "2000", "--fast", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::string metadata;
    for (const auto& entry : fs::directory_iterator(folder + "/data")) {
        if (entry.path().extension() == ".json") metadata = entry.path().filename().string();
    }
    ASSERT_FALSE(metadata.empty());
    ToolResult plot = orvane::test::RunProgram(
        "/bin/sh", {"-c", "cd '" + folder + "' && '" + orvane::test::ToolPath() + "' plot data"});
    ASSERT_EQ(plot.exitCode, 0) << plot.err;
    const std::string name = fs::path(metadata).stem().string() + ".svg";
    ASSERT_TRUE(fs::exists(fs::path(folder) / name)) << plot.err;
    EXPECT_FALSE(fs::exists(fs::path(folder) / "data" / "plot.svg"));
    const std::string picture = ReadFile((fs::path(folder) / name).string());
    EXPECT_TRUE(std::regex_search(
        picture, std::regex("SIM1 \\(id 0xA5\\) at " + orvane::test::LoopbackAddress(0) +
                            ", started \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d")))
        << picture.substr(0, 400);
    EXPECT_NE(picture.find("2000 scans of 2 channels"), std::string::npos);
    const std::string axis = picture.substr(picture.find("class=\"time-axis\""));
    double last = 0;
    const std::regex tick(">([0-9.]+)</text>");
    for (std::sregex_iterator it(axis.begin(), axis.end(), tick), end; it != end; ++it) {
        last = std::stod((*it)[1]);
    }
    EXPECT_GT(last, 0.0);
    EXPECT_LT(last, 1.0) << "drawn on the asked rate: " << axis.substr(0, 300);

    ToolResult toStdout = RunTool({"plot", folder + "/data", "-o", "-"});
    ASSERT_EQ(toStdout.exitCode, 0) << toStdout.err;
    EXPECT_EQ(orvane::test::CheckXml(toStdout.out).error, "");
    EXPECT_FALSE(fs::exists("-"));
}

TEST(ToolPlot, UnwritableOutputIsAFailure) {
    fs::path file = fs::path(MakeTempFolder("plot-unwritable")) / "x.bin";
    WriteSamples(file, {1, 2});
    ToolResult r = RunTool({"plot", file.string(), "-c", "1", "-o",
                            (file.parent_path() / "missing" / "x.svg").string()});
    EXPECT_EQ(r.exitCode, orvane::tools::kExitFailure);
    EXPECT_NE(r.err.find("orvane-log: cannot write"), std::string::npos) << r.err;
}

}  // namespace

// A time range and a choice of channels: only those scans and channels are drawn, and the
// axis runs from --from to --to. Ranges without a scan and channels the files lack are
// refused, naming the option.
TEST(ToolPlot, ATimeRangeAndChosenChannels) {
    fs::path file = fs::path(MakeTempFolder("plot-range")) / "1_2_3_4_2020_01_02_03_04_05.bin";
    std::vector<int16_t> samples;
    for (int scan = 0; scan < 2000; ++scan) {
        for (int channel = 0; channel < 3; ++channel) {
            samples.push_back(static_cast<int16_t>(channel * 1000 + scan % 100));
        }
    }
    WriteSamples(file, samples);
    const fs::path svg = file.parent_path() / "range.svg";
    ToolResult r = RunTool({"plot", file.string(), "-c", "3", "--rate", "1000", "--from", "0.5",
                            "--to", "1.5", "--show-channels", "2,0", "-o", svg.string()});
    ASSERT_EQ(r.exitCode, orvane::tools::kExitOk) << r.err;
    const std::string picture = ReadFile(svg.string());
    ASSERT_EQ(orvane::test::CheckXml(picture).error, "");
    EXPECT_EQ(orvane::test::CheckXml(picture).elements["path"], 2);
    EXPECT_LT(picture.find(">ch2 (code)<"), picture.find(">ch0 (code)<"));
    EXPECT_EQ(picture.find(">ch1 (code)<"), std::string::npos);
    std::vector<std::string> ticks;
    const std::regex tick("class=\"time-tick\"[^>]*>([^<]+)</text>");
    for (std::sregex_iterator it(picture.begin(), picture.end(), tick), end; it != end; ++it) {
        ticks.push_back((*it)[1]);
    }
    ASSERT_FALSE(ticks.empty()) << picture.substr(0, 2000);
    EXPECT_EQ(ticks.front(), "0.5");
    EXPECT_EQ(ticks.back(), "1.5");

    struct Refused {
        std::vector<std::string> options;
        std::string named;
    };
    const Refused refused[] = {
        {{"--show-channels", "3"}, "--show-channels"},
        {{"--from", "5"}, "--from"},
        {{"--from", "1", "--to", "0.5"}, "--to"},
    };
    for (const Refused& c : refused) {
        std::vector<std::string> args = {"plot",   file.string(), "-c", "3",
                                         "--rate", "1000",        "-o", svg.string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolResult bad = RunTool(args);
        EXPECT_EQ(bad.exitCode, orvane::tools::kExitBadArguments) << c.named << bad.err;
        EXPECT_NE(bad.err.find(c.named), std::string::npos) << bad.err;
    }
}
