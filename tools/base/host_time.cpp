/*
 * Reads the host's two clocks together and turns readings and markers into JSON. A RunClock fixes
 * its origin when it is made, and every Now() counts its monotonic part from there.
 */
#include "tools/base/host_time.h"

namespace orvane::tools {

namespace {

double Seconds(std::chrono::nanoseconds since) {
    return std::chrono::duration<double>(since).count();
}

}  // namespace

Json ClockReading::ToJson() const {
    Json json = Json::Object();
    json.Set("host_time", utcSeconds);
    json.Set("monotonic", monotonicSeconds);
    return json;
}

// Reads the two keys that ToJson writes; a key renamed in one must be renamed in the other.
ClockReading ClockReading::FromJson(const Json& json) {
    ClockReading time;
    time.utcSeconds = json["host_time"].AsNumber();
    time.monotonicSeconds = json["monotonic"].AsNumber();
    return time;
}

RunClock::RunClock() : origin_(std::chrono::steady_clock::now()) {}

ClockReading RunClock::Now() const {
    ClockReading time;
    time.monotonicSeconds = Seconds(std::chrono::steady_clock::now() - origin_);
    time.utcSeconds = Seconds(std::chrono::system_clock::now().time_since_epoch());
    return time;
}

Json ModuleMarker::ToJson() const {
    Json json = Json::Object();
    json.Set("text", text);
    json.Set("samples", samples);
    // The moment lies flat beside the text, under the keys of ClockReading::ToJson, not in an
    // object of its own.
    json.Set("host_time", time.utcSeconds);
    json.Set("monotonic", time.monotonicSeconds);
    return json;
}

}  // namespace orvane::tools
