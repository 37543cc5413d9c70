// Samples as CSV, and reading them back from files.
#include "tools/records/csv_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/test_support.h"
#include "tools/records/sample_reader.h"

using orvane::tools::CsvWriter;
using orvane::tools::SampleScale;

namespace {

std::string Csv(const std::vector<int16_t>& samples, int channels, const SampleScale& scale,
                size_t chunk, double rate = 0.0, int* partial = nullptr) {
    std::ostringstream out;
    CsvWriter writer(out, channels, scale, rate);
    writer.Header();
    for (size_t at = 0; at < samples.size(); at += chunk) {
        writer.Add(samples.data() + at, std::min(chunk, samples.size() - at));
    }
    if (partial) *partial = writer.Partial();
    return out.str();
}

// A scan split over two chunks is one row; an incomplete last scan makes no row and is
// counted; with a rate each row carries its time.
TEST(Csv, OneRowPerScanWhateverTheChunks) {
    const std::vector<int16_t> samples = {1, -2, 3, 4, 5, -32768, 32767};
    for (size_t chunk : {1u, 2u, 7u}) {
        SCOPED_TRACE(chunk);
        int partial = -1;
        EXPECT_EQ(Csv(samples, 3, SampleScale{}, chunk, 0.0, &partial),
                  "scan,ch0,ch1,ch2\n"
                  "0,1,-2,3\n"
                  "1,4,5,-32768\n");
        EXPECT_EQ(partial, 1);
        EXPECT_EQ(Csv(samples, 3, SampleScale{}, chunk, 4000.0),
                  "scan,time_s,ch0,ch1,ch2\n"
                  "0,0,1,-2,3\n"
                  "1,0.00025,4,5,-32768\n");
    }
    // Times stay exact far into a long recording.
    std::vector<int16_t> many(2 * 100001, 0);
    const std::string csv = Csv(many, 2, SampleScale{}, 4096, 3.0);
    EXPECT_NE(csv.find("\n100000,33333.3333333,0,0\n"), std::string::npos);
}

TEST(Csv, UnsignedCodesAndVolts) {
    SampleScale codes;
    codes.unsignedCodes = true;
    EXPECT_EQ(Csv({-1, 0, -32768}, 1, codes, 3), "scan,ch0\n0,65535\n1,0\n2,32768\n");

    // The codes divide the voltage range into 65536 equal steps from its low end: code 0 is
    // 0 V on a range symmetric about it, the highest code one step below the top. The
    // columns say their unit.
    SampleScale volts;
    volts.volts = true;
    volts.low = -10.0f;
    volts.high = 10.0f;
    EXPECT_EQ(Csv({-32768, 0, 32767}, 3, volts, 3),
              "scan,ch0_V,ch1_V,ch2_V\n0,-10.000000,0.000000,9.999695\n");
    EXPECT_EQ(Csv({1, -1}, 2, volts, 1), "scan,ch0_V,ch1_V\n0,0.000305,-0.000305\n");

    SampleScale unsignedVolts = volts;
    unsignedVolts.unsignedCodes = true;
    unsignedVolts.low = 0.0f;
    unsignedVolts.high = 5.0f;
    EXPECT_EQ(Csv({0, -32768, -1}, 3, unsignedVolts, 1),
              "scan,ch0_V,ch1_V,ch2_V\n0,0.000000,2.500000,4.999924\n");
}

// Samples are little-endian; every file is shaped into scans on its own (the logger begins
// each with a whole scan), so what one file holds beyond its whole scans, an odd byte
// included, is reported and never shifts the next file.
TEST(SampleReader, LittleEndianEachFileInWholeScans) {
    std::filesystem::path folder = orvane::test::MakeTempFolder("reader");
    std::string a = (folder / "a.bin").string(), b = (folder / "b.bin").string();
    std::ofstream(a, std::ios::binary) << std::string("\x01\x02\xff\xff\x07", 5);
    std::ofstream(b, std::ios::binary) << std::string("\x00\x80\x03\x00\x04\x00", 6);
    struct Case {
        uint32_t channels;
        std::vector<int16_t> samples;
        std::vector<std::pair<uint64_t, uint64_t>> rests;  // samples, odd bytes per file
    };
    for (const Case& c : {Case{1, {0x0201, -1, -32768, 3, 4}, {{0, 1}}},
                          Case{2, {0x0201, -1, -32768, 3}, {{0, 1}, {1, 0}}}}) {
        std::vector<int16_t> got;
        std::vector<orvane::tools::FileRest> rests;
        std::string error;
        ASSERT_TRUE(orvane::tools::ReadSamples(
            {a, b}, c.channels,
            [&](const int16_t* s, size_t n) { got.insert(got.end(), s, s + n); }, &rests, &error))
            << error;
        EXPECT_EQ(got, c.samples) << c.channels;
        ASSERT_EQ(rests.size(), c.rests.size()) << c.channels;
        for (size_t i = 0; i < rests.size(); ++i) {
            EXPECT_EQ(rests[i].path, i == 0 ? a : b);
            EXPECT_EQ(std::make_pair(rests[i].samples, rests[i].oddBytes), c.rests[i]);
        }
        EXPECT_EQ(orvane::tools::WholeScans({a, b}, c.channels), c.samples.size() / c.channels);
    }

    std::vector<orvane::tools::FileRest> rests;
    std::string error;
    EXPECT_FALSE(orvane::tools::ReadSamples(
        {a, (folder / "missing.bin").string()}, 1, [](const int16_t*, size_t) {}, &rests, &error));
    EXPECT_NE(error.find("missing.bin"), std::string::npos);
}

}  // namespace
