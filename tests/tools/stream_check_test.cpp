// The check of sample files against the simulated module's stream, which the run summary
// reports: it must find the first sample (or packet) that differs, wherever files split.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/sim.h"
#include "support/test_support.h"
#include "tools/embedded_module.h"

namespace fs = std::filesystem;
using orvane::tools::CheckAgainstModule;
using orvane::tools::CheckPacketsAgainstModule;

namespace {

// Writes `bytes` as files cut at the given offsets; returns their paths in order.
std::vector<std::string> WriteSplit(const std::string& name, const std::string& bytes,
                                    std::vector<size_t> cuts) {
    fs::path folder = orvane::test::MakeTempFolder(name);
    cuts.push_back(bytes.size());
    std::vector<std::string> paths;
    size_t at = 0;
    for (size_t cut : cuts) {
        std::string path = (folder / ("part" + std::to_string(paths.size()) + ".bin")).string();
        std::ofstream(path, std::ios::binary) << bytes.substr(at, cut - at);
        paths.push_back(path);
        at = cut;
    }
    return paths;
}

TEST(StreamCheck, SamplesMatchAcrossFilesAndTheFirstDifferenceIsFound) {
    const std::string stream = orvane::sim::ExpectedStream(3, 5000);
    auto good = CheckAgainstModule(WriteSplit("check-good", stream, {6, 1000, 7001}), 3);
    EXPECT_TRUE(good.readable);
    EXPECT_TRUE(good.matches);
    EXPECT_EQ(good.samples, 5000u);

    std::string changed = stream;
    changed[2 * 4321 + 1] ^= 0x01;  // the high byte of sample 4321
    auto bad = CheckAgainstModule(WriteSplit("check-bad", changed, {3001}), 3);
    EXPECT_FALSE(bad.matches);
    EXPECT_EQ(bad.firstDifference, 4321u);
    EXPECT_EQ(bad.expected, orvane::sim::SampleValue(4321 / 3, 4321 % 3));
    EXPECT_EQ(bad.found, orvane::sim::SampleValue(4321 / 3, 4321 % 3) ^ 0x0100);

    // A file that lost one byte shifts everything after it.
    std::string shortened = stream;
    shortened.erase(100, 1);
    auto shifted = CheckAgainstModule(WriteSplit("check-shifted", shortened, {}), 3);
    EXPECT_FALSE(shifted.matches);
    EXPECT_EQ(shifted.firstDifference, 50u);

    // The wrong channel count is a mismatch too.
    EXPECT_FALSE(CheckAgainstModule(WriteSplit("check-channels", stream, {}), 4).matches);
}

TEST(StreamCheck, PacketsWholeAndInOrder) {
    std::string packets;
    for (uint32_t k = 0; k < 10; ++k) packets += orvane::sim::ExpectedPacket(k);
    auto good = CheckPacketsAgainstModule(WriteSplit("packets-good", packets, {34, 80}));
    EXPECT_TRUE(good.matches);
    EXPECT_EQ(good.samples, 10u);

    std::string missing;
    for (uint32_t k = 0; k < 10; ++k) {
        if (k != 3) missing += orvane::sim::ExpectedPacket(k);
    }
    auto bad = CheckPacketsAgainstModule(WriteSplit("packets-bad", missing, {}));
    EXPECT_FALSE(bad.matches);
    EXPECT_EQ(bad.firstDifference, 3u);

    auto unreadable = CheckPacketsAgainstModule({"/no/such/file.txt"});
    EXPECT_FALSE(unreadable.readable);
}

}  // namespace
