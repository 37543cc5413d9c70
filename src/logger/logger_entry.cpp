// The connection lists' hold on an OrvaneLogger entry's shared handles. It sits apart from
// the entry's exported members, so that a program linking the logger layer for it never takes
// a second copy of them.
#include "logger/logger_entry.h"

#include <tuple>

#include "OrvaneLogger/entry_layout.hpp"
#include "frame/entry_hold.h"
#include "frame/field_list.h"
#include "frame/hires_timer.h"
#include "logger/acquisition_thread.h"
#include "logger/binary_file.h"
#include "logger/text_file.h"

namespace {

// Every field of the entry, from its layout table (orvane_logger.cpp holds it to the class).
constexpr auto kFields = ORVANE_FIELDS_OF(ORVANE_LAYOUT_ORVANELOGGER);

}  // namespace

void orvane::ReleaseShared(OrvaneLogger& entry) {
    fields::ReleaseSharedFields(entry, kFields);
}

Shared<AcquisitionThread> orvane::ThreadRecordOf(const OrvaneLogger& entry) {
    const RegistryLock lock;
    return entry.hThread;
}

void orvane::PublishThreadRecord(OrvaneLogger& entry, const Shared<AcquisitionThread>& record) {
    const RegistryLock lock;
    entry.hThread = record;
}
