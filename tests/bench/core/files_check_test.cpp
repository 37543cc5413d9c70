// The harness's check of the sample files: it must fail for every way in which a file can
// differ from the stream, or the benchmark's "every byte checked" would mean nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bench/stream_runs.h"
#include "sim/sim.h"
#include "support/test_support.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

constexpr uint32_t kSamples = 3 * 14600 + 5;  // not a multiple of the 8 channels

struct Case {
    const char* name;
    bool holds;
    // Writes the files of the case into the folder, given the stream's bytes.
    void (*make)(const std::string& folder, std::string stream);
};

const Case kCases[] = {
    {"the whole stream in one file", true,
     [](const std::string& f, std::string s) { WriteFile(f + "/a.bin", s); }},
    {"the stream cut into two files, in path order, with a text file beside them", true,
     [](const std::string& f, std::string s) {
         WriteFile(f + "/a.bin", s.substr(0, 1001));
         WriteFile(f + "/b.bin", s.substr(1001));
         WriteFile(f + "/127_0_0_1", "interval log, not samples");
     }},
    {"one byte changed", false,
     [](const std::string& f, std::string s) {
         s[s.size() / 2] ^= 0x01;
         WriteFile(f + "/a.bin", s);
     }},
    {"the last sample missing", false,
     [](const std::string& f, std::string s) {
         WriteFile(f + "/a.bin", s.substr(0, s.size() - 2));
     }},
    {"one byte too many", false,
     [](const std::string& f, std::string s) { WriteFile(f + "/a.bin", s + "x"); }},
    {"two files in the wrong order", false,
     [](const std::string& f, std::string s) {
         WriteFile(f + "/a.bin", s.substr(1000));
         WriteFile(f + "/b.bin", s.substr(0, 1000));
     }},
    {"no sample file", false, [](const std::string&, std::string) {}},
};

TEST(BenchFilesCheck, HoldsOnlyForTheExactStream) {
    const std::string stream = orvane::sim::ExpectedStream(8, kSamples);
    int index = 0;
    for (const Case& c : kCases) {
        const std::string folder =
            orvane::test::MakeTempFolder("files-check-" + std::to_string(index++));
        c.make(folder, stream);
        std::string problem;
        EXPECT_EQ(orvane::bench::FilesHoldStream(folder, 8, kSamples, &problem), c.holds)
            << c.name << ": " << problem;
        EXPECT_EQ(problem.empty(), c.holds) << c.name;
    }
}

}  // namespace
