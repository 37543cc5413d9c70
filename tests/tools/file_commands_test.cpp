// orvane-log dump and plot, as a process, on sample files of known content.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"
#include "tool_process.h"
#include "tools/exit_codes.h"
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

TEST(ToolDump, KnownFileAsCsv) {
    fs::path file = fs::path(MakeTempFolder("dump-known")) / "1_2_3_4_2020_01_02_03_04_05.bin";
    WriteSamples(file, {0, 1, 2, -1, 32767, -32768, 7});
    ToolResult r = RunTool({"dump", file.string(), "--channels", "3"});
    ASSERT_EQ(r.exitCode, orvane::tools::kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "scan,ch0,ch1,ch2\n"
              "0,0,1,2\n"
              "1,-1,32767,-32768\n"
              "2,7,,\n");
    EXPECT_EQ(r.err, "");

    ToolResult volts = RunTool({"dump", file.string(), "-c", "3", "--volts", "10"});
    ASSERT_EQ(volts.exitCode, 0) << volts.err;
    EXPECT_EQ(volts.out,
              "scan,ch0,ch1,ch2\n"
              "0,0.000153,0.000458,0.000763\n"
              "1,-0.000153,10.000000,-10.000000\n"
              "2,0.002289,,\n");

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
    EXPECT_EQ(chosen.out, "scan,ch0,ch1\n0,1,\n");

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

TEST(ToolPlot, WellFormedPictureNextToTheFile) {
    fs::path file = fs::path(MakeTempFolder("plot")) / "1_2_3_4_2020_01_02_03_04_05.bin";
    std::vector<int16_t> samples;
    for (int scan = 0; scan < 3000; ++scan) {
        for (int channel = 0; channel < 4; ++channel) {
            samples.push_back(static_cast<int16_t>((scan * 37 + channel * 1000) % 20000 - 10000));
        }
    }
    WriteSamples(file, samples);
    ToolResult r = RunTool({"plot", file.string(), "-c", "4", "--rate", "1000", "--volts", "5"});
    ASSERT_EQ(r.exitCode, orvane::tools::kExitOk) << r.err;
    fs::path svg = fs::path(file).replace_extension(".svg");
    EXPECT_NE(r.out.find("wrote " + svg.string()), std::string::npos) << r.out;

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

TEST(ToolPlot, UnwritableOutputIsAFailure) {
    fs::path file = fs::path(MakeTempFolder("plot-unwritable")) / "x.bin";
    WriteSamples(file, {1, 2});
    ToolResult r = RunTool({"plot", file.string(), "-c", "1", "-o",
                            (file.parent_path() / "missing" / "x.svg").string()});
    EXPECT_EQ(r.exitCode, orvane::tools::kExitFailure);
    EXPECT_NE(r.err.find("orvane-log: cannot write"), std::string::npos) << r.err;
}

}  // namespace
