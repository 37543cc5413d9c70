// The exported layout, checked at compile time: every field of the entries, the list nodes
// and the lists sits where the layout table (OrvaneLogger/entry_layout.hpp) pins it for the
// ABI of this build, with the table's type and size, and every class has the table's size.
// Hosts read these in place, so a field that moves stops the build here instead of
// reaching a host as misread data.
#include <cstddef>
#include <type_traits>

#include "OrvaneLogger/entry_layout.hpp"
#include "OrvaneLogger/frame.hpp"

namespace {

// The two ABIs of the table. x86-64 System V is LP64 and Win64 is LLP64, so the width of
// long tells them apart; a build for any other ABI (32-bit, say) has no column to check.
enum class Abi { kSystemV, kWin64, kOther };
constexpr Abi kAbi = sizeof(void*) != 8  ? Abi::kOther
                     : sizeof(long) == 8 ? Abi::kSystemV
                                         : Abi::kWin64;

constexpr bool Pinned(size_t actual, size_t systemV, size_t win64) {
    return kAbi == Abi::kOther || actual == (kAbi == Abi::kSystemV ? systemV : win64);
}

#define ORVANE_CHECK_ROW(Class, name, type, sysvOffset, sysvSize, win64Offset, win64Size)  \
    static_assert(std::is_same_v<decltype(Class::name), type>,                             \
                  #Class "::" #name " is not of the layout table's type");                 \
    static_assert(Pinned(offsetof(Class, name), sysvOffset, win64Offset),                  \
                  #Class "::" #name " moved: hosts read it at the layout table's offset"); \
    static_assert(Pinned(sizeof(Class::name), sysvSize, win64Size),                        \
                  #Class "::" #name " is not of the layout table's size");
#define ORVANE_CHECK_SIZE(Class, sysvSize, win64Size) \
    static_assert(Pinned(sizeof(Class), sysvSize, win64Size), #Class " changed its size");

ORVANE_LAYOUT_ORVANECMD(ORVANE_CHECK_ROW)
ORVANE_LAYOUT_ORVANELOGGER(ORVANE_CHECK_ROW)
// The lists' rows hold pointers, whose size the table pins as well.
// NOLINTNEXTLINE(bugprone-sizeof-expression)
ORVANE_LAYOUT_LISTS(ORVANE_CHECK_ROW)
ORVANE_LAYOUT_SIZES(ORVANE_CHECK_SIZE)

}  // namespace
