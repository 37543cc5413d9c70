// The exported setter of a data connection's sample ring size, in a file of its own (as
// every export beside internal code is).
#include "OrvaneLogger/orvane.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "frame/last_error.h"
#include "logger/sample_tap_registry.h"

bool SetSampleTapSize(int32_t dataSkt, int32_t samples) {
    orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return false;
    if (orvane::logger::SetTapSetting(data.get(), samples)) return true;
    orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "sample ring of %ld samples is outside -1 to %ld",
                          static_cast<long>(samples),
                          static_cast<long>(orvane::logger::kTapMaxSamples));
    return false;
}
