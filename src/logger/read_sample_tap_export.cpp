// The exported reader of a data connection's sample ring, in a file of its own (as every
// export beside internal code is).
#include <memory>

#include "OrvaneLogger/orvane.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "frame/last_error.h"
#include "logger/sample_tap_registry.h"

namespace {

constexpr int32_t kMaxWaitMs = 60000;

}  // namespace

int32_t ReadSampleTap(int32_t dataSkt, uint64_t fromIndex, int16_t* samples, uint32_t maxSamples,
                      int32_t waitMs, OrvaneTapRead* read) {
    if (!orvane::Require(read, "ReadSampleTap", "read")) return -1;
    *read = OrvaneTapRead{};
    if (maxSamples > 0 && !orvane::Require(samples, "ReadSampleTap", "samples")) return -1;
    if (waitMs < 0 || waitMs > kMaxWaitMs) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT,
                              "ReadSampleTap: a wait of %ld ms is outside 0 to %ld",
                              static_cast<long>(waitMs), static_cast<long>(kMaxWaitMs));
        return -1;
    }
    std::shared_ptr<orvane::logger::SampleTap> tap;
    {
        // The entry is held only to find its ring: a wait never holds up its removal.
        orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
        if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
        tap = orvane::logger::CurrentTap(data.get());
    }
    if (!tap) return 0;  // no acquisition yet, or the ring is off
    if (waitMs > 0) tap->WaitFor(fromIndex, waitMs);
    return static_cast<int32_t>(tap->Read(fromIndex, samples, maxSamples, read));
}
