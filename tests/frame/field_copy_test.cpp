// The copy of a large array field that writes only the pages that differ: whatever the
// destination held, and wherever its pages begin, it ends equal to the source.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "frame/field_list.h"

namespace {

using orvane::fields::CopyWhereDifferent;
using orvane::fields::kPageBytes;

struct CopyCase {
    const char* what;
    size_t offset;  // where the destination begins past a page boundary
    size_t size;
    std::vector<size_t> differing;  // bytes where the destination differs before the copy
};

class CopyWhereDifferentTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyWhereDifferentTest, EndsEqualToTheSource) {
    const CopyCase& c = GetParam();
    std::vector<uint8_t> source(c.size);
    for (size_t i = 0; i < c.size; ++i) source[i] = static_cast<uint8_t>(i * 31 + 7);
    // A destination that lies `offset` bytes past a page boundary, equal to the source but
    // for the bytes the case names.
    std::vector<uint8_t> storage(c.size + 2 * kPageBytes);
    const uintptr_t base = reinterpret_cast<uintptr_t>(storage.data());
    uint8_t* to = storage.data() + (kPageBytes - base % kPageBytes) % kPageBytes + c.offset;
    for (size_t i = 0; i < c.size; ++i) to[i] = source[i];
    for (size_t at : c.differing) to[at] = static_cast<uint8_t>(~source[at]);
    // Bytes just outside are not the copy's.
    const uint8_t before = to[-1], after = to[c.size];

    CopyWhereDifferent(to, source.data(), c.size);

    for (size_t i = 0; i < c.size; ++i) ASSERT_EQ(to[i], source[i]) << c.what << ", byte " << i;
    EXPECT_EQ(to[-1], before) << c.what;
    EXPECT_EQ(to[c.size], after) << c.what;
}

constexpr size_t kBuffer = 58400;  // an entry's receive buffer

INSTANTIATE_TEST_SUITE_P(
    Cases, CopyWhereDifferentTest,
    ::testing::Values(CopyCase{"all equal", 0, kBuffer, {}},
                      CopyCase{"the first byte", 0, kBuffer, {0}},
                      CopyCase{"the last byte", 0, kBuffer, {kBuffer - 1}},
                      CopyCase{"the last byte of a page", 0, kBuffer, {kPageBytes - 1}},
                      CopyCase{"the first byte of a page", 0, kBuffer, {kPageBytes}},
                      CopyCase{"either side of a page boundary, unaligned",
                               100,
                               kBuffer,
                               {kPageBytes - 101, kPageBytes - 100}},
                      CopyCase{"one byte in each of several pages, unaligned",
                               4000,
                               kBuffer,
                               {0, 95, 96, 5000, 30000, kBuffer - 1}},
                      CopyCase{"all equal, unaligned, not whole pages", 17, 3 * kPageBytes + 5, {}},
                      CopyCase{"less than a page, across a boundary", 4090, 20, {3, 6, 19}}));

// A destination that differs in every byte, as a reused node's memory may.
TEST(CopyWhereDifferent, AnUnrelatedDestination) {
    std::vector<uint8_t> source(kBuffer), to(kBuffer, 0xEE);
    for (size_t i = 0; i < kBuffer; ++i) source[i] = static_cast<uint8_t>(i);
    CopyWhereDifferent(to.data(), source.data(), kBuffer);
    EXPECT_EQ(to, source);
}

}  // namespace
