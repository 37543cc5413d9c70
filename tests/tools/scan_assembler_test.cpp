// Samples at stream positions put together into whole scans: rows only from whole scans,
// holes reported where they are, the samples of torn scans kept one by one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/records/scan_assembler.h"

using orvane::tools::ScanAssembler;

namespace {

// What the assembler made, as text: "r@position:a,b" for a row, "p@position/channel=code" for a
// partial sample, "g<row>:first+count" for a hole.
std::string Assemble(int channels,
                     const std::vector<std::pair<uint64_t, std::vector<int16_t>>>& pieces) {
    // Declared before the assembler because its callbacks hold a reference to this string. All
    // three append here, so the order between rows, partial samples and holes is compared too.
    std::string made;
    ScanAssembler assembler(channels,
                            {[&](const int16_t* scan, uint64_t position) {
                                 // The position counts samples, not rows: with two channels the
                                 // second row is r@2.
                                 made += "r@" + std::to_string(position) + ":";
                                 for (int c = 0; c < channels; ++c) {
                                     made += (c ? "," : "") + std::to_string(scan[c]);
                                 }
                                 made += " ";
                             },
                             [&](uint64_t position, int channel, int16_t code) {
                                 made += "p@" + std::to_string(position) + "/" +
                                         std::to_string(channel) + "=" + std::to_string(code) + " ";
                             },
                             [&](uint64_t row, uint64_t first, uint64_t count) {
                                 made += "g" + std::to_string(row) + ":" + std::to_string(first) +
                                         "+" + std::to_string(count) + " ";
                             }});
    // A refused piece is recorded as a failure but the loop goes on; the ASSERT macros cannot be
    // used in a function that returns a value.
    for (const auto& [position, samples] : pieces) {
        EXPECT_TRUE(assembler.Add(position, samples.data(), samples.size()));
    }
    // Samples of a last, unfilled scan come out only here, since until then another piece could
    // still complete it.
    assembler.Finish();
    return made;
}

TEST(ScanAssembler, RowsHolesAndTornScans) {
    struct Case {
        const char* what;
        int channels;
        std::vector<std::pair<uint64_t, std::vector<int16_t>>> pieces;
        std::string made;
    };
    // Every sample is its position plus one, so a misplaced one shows. In the torn case with three
    // channels, position 3 is channel 0 of the scan 3 to 5, and the hole covers 4 to 6. Positions
    // 7 and 8 are then channels 1 and 2 of the scan 6 to 8, and whole rows resume at 9.
    const Case cases[] = {
        {"whole scans across pieces", 2, {{0, {1, 2, 3}}, {3, {4}}}, "r@0:1,2 r@2:3,4 "},
        {"a stream that ends inside a scan", 3, {{0, {1, 2, 3, 4}}}, "r@0:1,2,3 p@3/0=4 "},
        {"a hole on scan boundaries", 2, {{0, {1, 2}}, {4, {5, 6}}}, "r@0:1,2 g1:2+2 r@4:5,6 "},
        {"a hole inside a scan tears both sides",
         3,
         {{0, {1, 2, 3, 4}}, {7, {8, 9, 10, 11, 12}}},
         "r@0:1,2,3 p@3/0=4 g1:4+3 p@7/1=8 p@8/2=9 r@9:10,11,12 "},
        {"a hole before the first sample", 2, {{3, {4, 5, 6}}}, "g0:0+3 p@3/1=4 r@4:5,6 "},
        {"nothing at all", 4, {}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Assemble(c.channels, c.pieces), c.made) << c.what;
    }
}

TEST(ScanAssembler, APositionBehindWhatWasAddedIsRefused) {
    // The callbacks do nothing, as only the return values and the next position matter here.
    ScanAssembler assembler(2, {[](const int16_t*, uint64_t) {}, [](uint64_t, int, int16_t) {},
                                [](uint64_t, uint64_t, uint64_t) {}});
    const int16_t samples[] = {1, 2, 3};
    EXPECT_TRUE(assembler.Add(0, samples, 3));
    // Positions 0 to 2 are already taken, so 2 lies behind the next expected position, 3.
    EXPECT_FALSE(assembler.Add(2, samples, 1));
    // The refused call must leave the position where it was.
    EXPECT_EQ(assembler.next(), 3u);
}

}  // namespace
