// Scales that are given once and travel with the data: a calibration file read and checked,
// recorded by the run in its metadata, and used by dump and plot on request; a scale given
// at a reading that contradicts the run's own is refused, naming both.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"
#include "tools/records/channel_scales.h"
#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::RunTool;
using orvane::test::ToolResult;
namespace tools = orvane::tools;

namespace {

// Follows a channel's scale from the calibration file through the run's metadata to the output of
// dump and plot. Some tests call the reader directly and check values and messages; others write a
// small run by hand, or let the tool make one, and compare what the commands print. The
// calibration here is shared by most of them and shows both ways to give a scale: channel 0 by a
// range, channel 1 by a factor and an offset. Several expected texts depend on its exact numbers.
constexpr const char* kCalibration =
    "{\"format\": \"orvane-calibration/1\", \"channels\": ["
    "{\"channel\": 0, \"name\": \"bridge\", \"unit\": \"mV\", \"range\": [-10, 10]},"
    "{\"channel\": 1, \"unit\": \"N\", \"factor\": 0.5, \"offset\": -3}]}";

// Returns the path so that a file can be written and named within one argument list. An existing
// file of that name is replaced.
std::string WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Writes the low byte first whatever the machine's own byte order, so -32768 becomes 00 80 and 100
// becomes 64 00.
void WriteSamples(const fs::path& path, const std::vector<int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    for (int16_t sample : samples) {
        // Going through an unsigned type makes the shift below bring down the plain high byte,
        // also for negative samples.
        const uint16_t word = static_cast<uint16_t>(sample);
        out.put(static_cast<char>(word & 0xFF));
        out.put(static_cast<char>(word >> 8));
    }
}

// A run of 3 channels at 100 scans/s with two scans, and `scales` (JSON) recorded, or none.
fs::path WriteRun(const std::string& name, const std::string& scales) {
    fs::path folder = MakeTempFolder(name);
    // Samples are stored scan by scan: -32768, 0, 7 is the first scan of channels 0 to 2, and 0,
    // 100, -1 the second.
    WriteSamples(folder / "1_2_3_4_2020_01_02_03_04_05.bin", {-32768, 0, 7, 0, 100, -1});
    // The metadata names the data file it belongs to, so the two names must be changed together.
    // Without scales the channel_scales key is left out entirely, as in a run that recorded none.
    WriteText(folder / "orvane-run-2020_01_02_03_04_05.json",
              "{\"format\": \"orvane-run/1\", \"channels\": 3, \"rate\": 100, \"packet_mode\": "
              "false, \"files\": [\"1_2_3_4_2020_01_02_03_04_05.bin\"]" +
                  (scales.empty() ? "" : ", \"channel_scales\": " + scales) + "}");
    return folder;
}

TEST(ChannelScales, ACalibrationFileGivesEachChannelItsNameUnitAndValues) {
    const fs::path folder = MakeTempFolder("calibration-read");
    tools::ChannelScales scales;
    std::string error;
    ASSERT_TRUE(
        tools::ReadCalibrationFile(WriteText(folder / "lab.json", kCalibration), &scales, &error))
        << error;
    ASSERT_EQ(scales.scales.size(), 2u);
    const tools::ChannelScale& bridge = *scales.Of(0);
    // A range is spread over the codes from -32768 up to 32768, so a code's value is code * 10 /
    // 32768. These results are exact in binary, which is why plain equality will do.
    EXPECT_EQ(bridge.Value(-32768), -10.0);
    EXPECT_EQ(bridge.Value(0), 0.0);
    EXPECT_EQ(bridge.Value(16384), 5.0);
    // The source keeps the file's name without its folder, so the text does not depend on where
    // the test ran.
    EXPECT_EQ(bridge.source, "calibration file lab.json");
    // Factor first, then offset: 10 * 0.5 - 3 = 2.
    EXPECT_EQ(scales.Of(1)->Value(10), 2.0);
    EXPECT_EQ(scales.NameOf(1), "ch1");
    // Channel 2 has no scale in the file, so it falls back to raw codes, just as channel 1 without
    // a name falls back to ch1.
    EXPECT_EQ(scales.UnitOf(2), "code");
    EXPECT_EQ(bridge.Describe(), "channel 0 (bridge, mV): -10..10 from calibration file lab.json");
    // As recorded and read back, the same scales.
    tools::ChannelScales back;
    ASSERT_TRUE(tools::ChannelScales::FromJson(scales.ToJson(), "x", &back, &error)) << error;
    EXPECT_TRUE(back.SameAs(scales));
    // The source recorded in the JSON wins over the "x" passed in the call, so a scale still names
    // the file it came from after a round trip.
    EXPECT_EQ(back.Of(0)->source, "calibration file lab.json");
}

TEST(ChannelScales, AFaultyCalibrationFileIsNamedWithWhatIsWrong) {
    const fs::path folder = MakeTempFolder("calibration-faults");
    struct Case {
        std::string text;
        std::string message;
    };
    // Leaves the channel list open, so each case adds its channels and closes both brackets
    // itself.
    const std::string head = "{\"format\": \"orvane-calibration/1\", \"channels\": [";
    // Each case has a single fault, so the message can only come from the rule it is meant for.
    // The expected text is a fragment, and the wording around it may change.
    const Case cases[] = {
        {"{\"channels\": []}", "is not a calibration file"},
        {"not json", "is not JSON"},
        {head + "]}", "gives no channel a scale"},
        {head + "{\"channel\": 9, \"range\": 5}]}", "channel must be a whole number from 0 to 8"},
        {head + "{\"channel\": 1.5, \"range\": 5}]}", "channel must be a whole number"},
        {head + "{\"channel\": 0}]}", "a scale needs a range or a factor"},
        {head + "{\"channel\": 0, \"range\": [2, 2]}]}", "range must be"},
        {head + "{\"channel\": 0, \"range\": -1}]}", "range must be"},
        {head + "{\"channel\": 0, \"factor\": 2}]}", "a factor needs the unit"},
        {head + "{\"channel\": 0, \"unit\": \"N\", \"factor\": 0}]}", "factor must be a number"},
        {head + "{\"channel\": 0, \"range\": 5, \"factor\": 1, \"unit\": \"V\"}]}",
         "say different things"},
        {head + "{\"channel\": 0, \"range\": 5}, {\"channel\": 0, \"range\": 2}]}",
         "channel 0 has a scale already"},
        {head + "{\"channel\": 0, \"range\": 5, \"codes\": \"odd\"}]}", "codes must be"},
        {head + "{\"channel\": 0, \"range\": 5, \"name\": 3}]}", "name must be a text"},
    };
    for (const Case& c : cases) {
        tools::ChannelScales scales;
        std::string error;
        // The same file is overwritten for each case, so the reader has to take the text afresh
        // every time.
        const std::string path = WriteText(folder / "cal.json", c.text);
        EXPECT_FALSE(tools::ReadCalibrationFile(path, &scales, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

// The run's own scales, on request; codes otherwise; a calibration file for a run without.
TEST(ChannelScales, DumpShowsEachChannelInItsUnitOnRequest) {
    const fs::path recorded = WriteRun(
        "scales-recorded",
        "[{\"channel\": 0, \"name\": \"bridge\", \"unit\": \"mV\", \"factor\": 0.5, \"offset\": "
        "1, \"source\": \"calibration file lab.json\"}]");
    // Recorded scales are not applied unless asked for, so the plain dump keeps showing codes. The
    // second scan is at 0.01 s because the run has 100 scans per second.
    ToolResult codes = RunTool({"dump", recorded.string()});
    EXPECT_EQ(codes.out, "scan,time_s,ch0,ch1,ch2\n0,0,-32768,0,7\n1,0.01,0,100,-1\n") << codes.err;
    ToolResult scaled = RunTool({"dump", recorded.string(), "--scaled"});
    // Channel 0 becomes -32768 * 0.5 + 1 = -16383 and 0 * 0.5 + 1 = 1. The channels without a
    // scale keep their codes and plain headings.
    EXPECT_EQ(scaled.out, "scan,time_s,bridge_mV,ch1,ch2\n0,0,-16383,0,7\n1,0.01,1,100,-1\n")
        << scaled.err;

    const fs::path bare = WriteRun("scales-none", "");
    const std::string calibration = WriteText(bare / "lab.json", kCalibration);
    ToolResult given = RunTool({"dump", bare.string(), "--calibration", calibration});
    // Channel 1 shows the offset at work: code 0 gives -3 and code 100 gives 100 * 0.5 - 3 = 47.
    // Channel 2 is not in the calibration and stays in codes.
    EXPECT_EQ(given.out, "scan,time_s,bridge_mV,ch1_N,ch2\n0,0,-10,-3,7\n1,0.01,0,47,-1\n")
        << given.err;
    // The output name "-" sends the plot to standard output, where the axis labels can be searched
    // as text.
    ToolResult plot =
        RunTool({"plot", bare.string(), "--calibration", calibration, "-o", "-", "--width", "200"});
    EXPECT_NE(plot.out.find(">bridge (mV)</text>"), std::string::npos);
    EXPECT_NE(plot.out.find(">ch1 (N)</text>"), std::string::npos);
    EXPECT_NE(plot.out.find(">ch2 (code)</text>"), std::string::npos);
}

TEST(ChannelScales, AScaleThatContradictsTheRunsOwnIsRefused) {
    const fs::path recorded = WriteRun(
        "scales-contradicted",
        "[{\"channel\": 0, \"unit\": \"V\", \"range\": [-5, 5], \"source\": \"the run file\"}]");
    const fs::path bare = WriteRun("scales-absent", "");
    const std::string calibration = WriteText(bare / "lab.json", kCalibration);
    // Channel 5 is valid in a calibration file, which allows 0 to 8, so the refusal has to come
    // from comparing it with the run's 3 channels.
    const std::string wide = WriteText(
        bare / "wide.json",
        "{\"format\": \"orvane-calibration/1\", \"channels\": [{\"channel\": 5, \"range\": 1}]}");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases cover each pair that can clash: an option against the recorded scales, a request
    // for scales that are absent, a channel beyond the run, and two options at once.
    const Case cases[] = {
        {{"dump", recorded.string(), "--volts", "10"},
         "--volts 10 contradicts the scales the run recorded (orvane-run-2020_01_02_03_04_05.json: "
         "channel 0 (V): -5..5 from the run file)"},
        {{"plot", recorded.string(), "--calibration", calibration, "-o", "-"},
         "the calibration file " + calibration + " contradicts the scales the run recorded"},
        {{"dump", bare.string(), "--scaled"}, "--scaled: the run records no scales"},
        {{"dump", bare.string(), "--calibration", wide},
         "gives a scale for channel 5, but the run "
         "has 3 channels"},
        {{"dump", bare.string(), "--calibration", calibration, "--volts", "5"},
         "--calibration and --volts both give"},
    };
    for (const Case& c : cases) {
        ToolResult r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, tools::kExitFailure) << c.message << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Nothing may reach standard output, so that a script reading it never takes part of a
        // refused dump for data.
        EXPECT_EQ(r.out, "") << c.message;
    }
    // The same scale as the run's is no contradiction.
    const std::string same = WriteText(
        bare / "same.json",
        "{\"format\": \"orvane-calibration/1\", \"channels\": [{\"channel\": 0, \"range\": 5}]}");
    // A range of 5 means -5..5, and the unit left out counts as V here, so this file says the same
    // as the recorded scale although it is written differently.
    ToolResult agreed = RunTool({"dump", recorded.string(), "--calibration", same});
    EXPECT_EQ(agreed.exitCode, tools::kExitOk) << agreed.err;
    // Only the start is compared: the heading and the first scan, where code -32768 at a range of
    // 5 gives -5.
    EXPECT_EQ(agreed.out.rfind("scan,time_s,ch0_V,ch1,ch2\n0,0,-5,0,7\n", 0), 0u) << agreed.out;
}

// A run given a calibration file records it: the metadata keeps each scale and its source.
TEST(ChannelScales, TheRunRecordsTheScalesOfItsCalibrationFile) {
    // The calibration file, the data and the metadata all share this folder, so the metadata has
    // to be picked out by its name.
    const std::string folder = MakeTempFolder("scales-run");
    const std::string calibration = WriteText(fs::path(folder) / "lab.json", kCalibration);
    ToolResult run =
        RunTool({"run", "--embedded-address", LoopbackAddress(61), "--folder", folder, "--quiet",
                 "--channels", "2", "--scans", "50", "--calibration", calibration});
    // An assertion, because without a finished run there would be no metadata for the checks that
    // follow.
    ASSERT_EQ(run.exitCode, tools::kExitOk) << run.out << run.err;
    std::string metadataPath;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (tools::IsMetadataFileName(entry.path().filename().string()))
            metadataPath = entry.path().string();
    }
    tools::RunMetadata metadata;
    std::string error;
    // If no metadata file was found the path is still empty, and reading it fails here with the
    // reader's own message.
    ASSERT_TRUE(tools::ReadMetadataFile(metadataPath, &metadata, &error)) << error;
    ASSERT_EQ(metadata.channelScales.scales.size(), 2u);
    // The metadata holds the full scale and not just a reference to the file, so it can be
    // described without reading lab.json again.
    EXPECT_EQ(metadata.channelScales.Of(0)->Describe(),
              "channel 0 (bridge, mV): -10..10 from calibration file lab.json");
    EXPECT_EQ(metadata.formatVersion, tools::kRunFormatVersion);
    ToolResult scaled = RunTool({"dump", folder, "--scaled"});
    // No calibration is passed to this dump, so the headings can only come from the metadata. The
    // sample values are left out of the comparison.
    EXPECT_EQ(scaled.out.rfind("scan,time_s,bridge_mV,ch1_N\n", 0), 0u) << scaled.out << scaled.err;

    // One for a channel the run does not have is refused before anything starts.
    ToolResult beyond = RunTool({"run", "--embedded-address", LoopbackAddress(61), "--folder",
                                 folder, "--channels", "1", "--calibration", calibration});
    // With one channel the run has only channel 0, and the calibration's second entry is one too
    // many. This is an argument error, unlike the plain failure that dump gives for the same
    // mistake.
    EXPECT_EQ(beyond.exitCode, tools::kExitBadArguments);
    EXPECT_NE(beyond.err.find("gives a scale for channel 1, but the run has 1 channel"),
              std::string::npos)
        << beyond.err;

    // A --volts for the live view that contradicts them is refused as well, naming both.
    ToolResult contradicted =
        RunTool({"run", "--embedded-address", LoopbackAddress(61), "--folder", folder, "--channels",
                 "2", "--calibration", calibration, "--volts", "5"});
    EXPECT_EQ(contradicted.exitCode, tools::kExitBadArguments);
    // Five volts would mean -5..5 V, while the calibration says -10..10 mV for channel 0. The
    // message points to the --calibration option as the source, since no metadata file is involved
    // yet.
    EXPECT_NE(contradicted.err.find("--volts 5 contradicts the scales the run recorded "
                                    "(--calibration " +
                                    calibration + ": channel 0 (bridge, mV)"),
              std::string::npos)
        << contradicted.err;
}

}  // namespace
