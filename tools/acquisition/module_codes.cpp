#include "tools/acquisition/module_codes.h"

#include <mutex>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"

namespace orvane::tools {

namespace {

constexpr int kExternalDevices = 8;

}  // namespace

Json ReadModuleCodes(const ModuleSession& session, int channels) {
    // The library prints each code it reads on standard output, among the tool's own lines.
    platform::QuietStandardOutput quiet;
    Json gains = Json::Array(), offsets = Json::Array(), external = Json::Array();
    // Once a query goes unanswered the rest are not asked: each would wait as long.
    bool answering = true;
    for (int channel = 0; channel < channels; ++channel) {
        int16_t gain = 0, offset = 0;
        answering = answering && ReadGainOffset(session.command(), channel, &gain, &offset);
        if (!answering && channel == 0) return Json();
        // The four hexadecimal digits of each, as the module sent them.
        gains.Push(answering ? Json(static_cast<int64_t>(static_cast<uint16_t>(gain))) : Json());
        offsets.Push(answering ? Json(static_cast<int64_t>(static_cast<uint16_t>(offset)))
                               : Json());
    }
    for (int device = 0; device < kExternalDevices; ++device) {
        float gain = 0.0f;
        answering = answering && GetExtDevGain(session.command(), device, &gain);
        external.Push(answering ? Json(static_cast<double>(gain)) : Json());
    }
    Json codes = Json::Object();
    codes.Set("gain_codes", gains);
    codes.Set("offset_codes", offsets);
    codes.Set("external_gains", external);
    codes.Set("source", "read from the module at the start (~01GC per channel, ~01ED per device)");
    return codes;
}

}  // namespace orvane::tools
