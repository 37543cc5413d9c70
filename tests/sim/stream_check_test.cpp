// The check of files against the simulated module's stream, which the command-line host
// reports and the benchmarks rely on: it must find the first sample (or packet) that
// differs, wherever the files split the stream.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim/sim.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using orvane::sim::CheckPacketFiles;
using orvane::sim::CheckStreamFiles;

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
    auto good = CheckStreamFiles(WriteSplit("check-good", stream, {6, 1000, 7001}), 3);
    EXPECT_TRUE(good.readable);
    EXPECT_TRUE(good.matches);
    EXPECT_EQ(good.samples, 5000u);

    std::string changed = stream;
    changed[2 * 4321 + 1] ^= 0x01;  // the high byte of sample 4321
    auto bad = CheckStreamFiles(WriteSplit("check-bad", changed, {3001}), 3);
    EXPECT_FALSE(bad.matches);
    EXPECT_EQ(bad.firstDifference, 4321u);
    EXPECT_EQ(bad.expected, orvane::sim::SampleValue(4321 / 3, 4321 % 3));
    EXPECT_EQ(bad.found, orvane::sim::SampleValue(4321 / 3, 4321 % 3) ^ 0x0100);

    // A file that lost one byte shifts everything after it.
    std::string shortened = stream;
    shortened.erase(100, 1);
    auto shifted = CheckStreamFiles(WriteSplit("check-shifted", shortened, {}), 3);
    EXPECT_FALSE(shifted.matches);
    EXPECT_EQ(shifted.firstDifference, 50u);

    // The wrong channel count is a mismatch too.
    EXPECT_FALSE(CheckStreamFiles(WriteSplit("check-channels", stream, {}), 4).matches);

    // A last odd byte matches as far as it goes and is counted apart.
    auto odd = CheckStreamFiles(WriteSplit("check-odd", stream.substr(0, 2001), {1000}), 3);
    EXPECT_TRUE(odd.matches);
    EXPECT_EQ(odd.samples, 1000u);
    EXPECT_EQ(odd.oddBytes, 1u);
}

TEST(StreamCheck, PacketsWholeAndInOrder) {
    std::string packets;
    for (uint32_t k = 0; k < 10; ++k) packets += orvane::sim::ExpectedPacket(k);
    auto good = CheckPacketFiles(WriteSplit("packets-good", packets, {34, 80}));
    EXPECT_TRUE(good.matches);
    EXPECT_EQ(good.samples, 10u);

    std::string missing;
    for (uint32_t k = 0; k < 10; ++k) {
        if (k != 3) missing += orvane::sim::ExpectedPacket(k);
    }
    auto bad = CheckPacketFiles(WriteSplit("packets-bad", missing, {}));
    EXPECT_FALSE(bad.matches);
    EXPECT_EQ(bad.firstDifference, 3u);

    // Files that end inside a packet do not hold what the module sent.
    auto cut = CheckPacketFiles(WriteSplit("packets-cut", packets.substr(0, 100), {}));
    EXPECT_FALSE(cut.matches);
    EXPECT_EQ(cut.firstDifference, 2u);

    auto unreadable = CheckPacketFiles({"/no/such/file.txt"});
    EXPECT_FALSE(unreadable.readable);
}

}  // namespace
