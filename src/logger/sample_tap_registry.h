// Which sample ring belongs to which data entry, and the ring size each entry's next
// acquisition gets. The acquisition thread never looks here: Start gives it its ring, and
// the lock of this table is taken only by host threads (Start, the size setter, readers
// finding the ring, the entry's destruction).
#pragma once

#include <cstdint>
#include <memory>

#include "logger/sample_tap.h"

class OrvaneLogger;

namespace orvane::logger {

// Ring sizes, in samples: the default holds this many seconds of the acquisition's data,
// within the two bounds; a size set by the host lies within 1 and the upper bound.
constexpr int64_t kTapDefaultSeconds = 4;
constexpr int64_t kTapMinDefaultSamples = 65536;
constexpr int64_t kTapMaxSamples = int64_t{1} << 26;  // 128 MiB of samples
// The setting that turns the ring off for an entry; 0 is the default size.
constexpr int32_t kTapOff = -1;

// The ring's size for an acquisition of these settings under `setting`; 0 for none.
size_t TapSamplesFor(int32_t setting, int32_t sampleRate, int32_t chCnt);

// Stores the entry's setting for its next acquisitions. False for a value outside -1 to
// kTapMaxSamples (nothing changes).
bool SetTapSetting(const OrvaneLogger* entry, int32_t setting);
int32_t TapSetting(const OrvaneLogger* entry);

// Makes the ring of the acquisition the entry begins now and makes it the entry's current
// one (the earlier one goes to the readers that still hold it). None when the entry's
// setting is off or there is no memory; readers then find no ring.
std::shared_ptr<SampleTap> BeginTap(const OrvaneLogger& entry);

// The entry's current ring: that of its running or last acquisition; none before the first.
std::shared_ptr<SampleTap> CurrentTap(const OrvaneLogger* entry);

// The entry is destroyed: its setting and ring are forgotten.
void ForgetTap(const OrvaneLogger* entry);

}  // namespace orvane::logger
