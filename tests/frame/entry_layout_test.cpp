// The exported layout table (OrvaneLogger/entry_layout.hpp) pins the offsets that hosts read
// entries, nodes and lists at, one column per ABI. The build checks this ABI's column against
// the classes; here both columns are checked to be layouts a compiler makes: the rows of a
// class one after the other, each at the first place its type's alignment allows after the
// one before, and the class's size the end of its last row rounded up to its alignment. So the
// column of the ABI this machine does not build for cannot drift either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "OrvaneLogger/entry_layout.hpp"
#include "OrvaneLogger/frame.hpp"

namespace {

struct Row {
    std::string owner;
    std::string name;
    size_t alignment;  // of the field's type: the same in both ABIs for every type here
    size_t offset[2];  // System V, Win64
    size_t size[2];
};

#define ORVANE_TEST_ROW(Class, name, type, sysvOffset, sysvSize, win64Offset, win64Size) \
    Row{#Class, #name, alignof(type), {sysvOffset, win64Offset}, {sysvSize, win64Size}},
#define ORVANE_TEST_SIZE(Class, sysvSize, win64Size) {#Class, {sysvSize, win64Size}},

// clang-format off
const std::vector<Row> kRows = {
    ORVANE_LAYOUT_ORVANECMD(ORVANE_TEST_ROW)
    ORVANE_LAYOUT_ORVANELOGGER(ORVANE_TEST_ROW)
    ORVANE_LAYOUT_LISTS(ORVANE_TEST_ROW)
};
// clang-format on
const std::map<std::string, std::vector<size_t>> kSizes = {ORVANE_LAYOUT_SIZES(ORVANE_TEST_SIZE)};

size_t AlignUp(size_t offset, size_t alignment) {
    return (offset + alignment - 1) / alignment * alignment;
}

}  // namespace

TEST(EntryLayout, EachAbisColumnLaysTheRowsOutAsACompilerDoes) {
    for (int abi = 0; abi < 2; ++abi) {
        const char* abiName = abi == 0 ? "System V" : "Win64";
        std::map<std::string, size_t> next, alignment;
        for (const Row& row : kRows) {
            const size_t expected = AlignUp(next[row.owner], row.alignment);
            EXPECT_EQ(row.offset[abi], expected) << abiName << " " << row.owner << "::" << row.name;
            next[row.owner] = row.offset[abi] + row.size[abi];
            alignment[row.owner] = std::max(alignment[row.owner], row.alignment);
        }
        ASSERT_EQ(next.size(), kSizes.size()) << "every class of the rows has its size";
        for (const auto& [owner, end] : next) {
            ASSERT_EQ(kSizes.count(owner), 1u) << owner;
            EXPECT_EQ(kSizes.at(owner)[abi], AlignUp(end, alignment[owner]))
                << abiName << " size of " << owner;
        }
    }
}

// A list node holds its own copy of the entry first, so that the address of a node's entry
// is the address of the node: hosts walk head and next and read the entry there.
TEST(EntryLayout, ANodesEntryComesFirstAndTheNextPointerAfterIt) {
    for (const Row& row : kRows) {
        if (row.owner.rfind("tcpNode<", 0) != 0) continue;
        const std::string entry = row.owner.substr(8, row.owner.size() - 9);
        for (int abi = 0; abi < 2; ++abi) {
            if (row.name == "entry") {
                EXPECT_EQ(row.offset[abi], 0u) << row.owner;
                EXPECT_EQ(row.size[abi], kSizes.at(entry)[abi]) << row.owner;
            } else {
                EXPECT_EQ(row.offset[abi], kSizes.at(entry)[abi]) << row.owner << "::" << row.name;
            }
        }
    }
}
