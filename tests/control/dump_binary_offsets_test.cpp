// DumpBinary on a file beyond 4 GiB: seeks and sizes take 64 bits, so a start beyond 2^30
// samples (a byte offset past 2^31) and a file longer than 32 bits can hold are read right.
// The file is sparse: only the samples the test reads take room on the disk.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

void WriteSamplesAt(const std::string& path, uint64_t sampleIndex,
                    const std::vector<int16_t>& samples) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(sampleIndex * 2));
    file.write(reinterpret_cast<const char*>(samples.data()),
               static_cast<std::streamsize>(samples.size() * 2));
}

}  // namespace

TEST(DumpBinaryOffsets, ReadsPastTwoAndFourGibibytes) {
    const std::string folder = orvane::test::MakeTempFolder("dump-large");
    const std::string path = folder + "/large.bin";
    const uint64_t totalSamples = (uint64_t{1} << 31) + 100;  // 4 GiB and 200 bytes
    std::ofstream(path, std::ios::binary).close();
    std::error_code error;
    fs::resize_file(path, totalSamples * 2, error);
    if (error) GTEST_SKIP() << "no room for a sparse file of 4 GiB here: " << error.message();

    struct Case {
        uint32_t start;  // sample index
        std::vector<int16_t> samples;
    } cases[] = {
        {(1u << 30) + 3, {11, -12, 13}},  // byte offset just past 2^31
        {(1u << 31) + 5, {21, 22, -23}},  // byte offset past 2^32
        {(1u << 31) + 97, {31, 32, 33}},  // the last three samples
    };
    for (const Case& c : cases) WriteSamplesAt(path, c.start, c.samples);
    std::string name = "large.bin";
    std::string where = folder;
    for (const Case& c : cases) {
        std::vector<int16_t> out(8, 0);
        const uint32_t read = DumpBinary(&where[0], &name[0], c.start, 3, out.data());
        EXPECT_EQ(read, 3u) << c.start;
        out.resize(3);
        EXPECT_EQ(out, c.samples) << c.start;
    }
    // Near the end only what is there; at the end nothing.
    std::vector<int16_t> out(8, 0);
    EXPECT_EQ(DumpBinary(&where[0], &name[0], (1u << 31) + 98, 8, out.data()), 2u);
    EXPECT_EQ(DumpBinary(&where[0], &name[0], (1u << 31) + 100, 8, out.data()), 0u);
    fs::remove(path, error);
}
