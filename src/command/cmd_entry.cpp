// The connection lists' hold on an OrvaneCmd entry's shared handles. It sits apart from the
// entry's exported members, so that a program linking the command layer for it never takes a
// second copy of them.
#include "command/cmd_entry.h"

#include <tuple>

#include "OrvaneLogger/entry_layout.hpp"
#include "frame/field_list.h"
#include "frame/hires_timer.h"

namespace {

// Every field of the entry, from its layout table, in declaration order. Copies are the class's own
// member-wise assignment; this list lets the add's temporary entry let go of its shared handles.
constexpr auto kFields = ORVANE_FIELDS_OF(ORVANE_LAYOUT_ORVANECMD);
static_assert(orvane::fields::LaidOutInOrder(kFields),
              "a field of OrvaneCmd is missing from its layout table");

}  // namespace

void orvane::ReleaseShared(OrvaneCmd& entry) {
    fields::ReleaseSharedFields(entry, kFields);
}
