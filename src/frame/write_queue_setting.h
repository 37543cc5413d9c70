// The size of the write queue between an acquisition's receiving and its writing, for the
// whole process: automatic (0, several seconds of the acquisition's data, within a bound)
// unless set by the exported SetWriteQueueSize or, at load, by the environment variable
// ORVANE_WRITE_QUEUE_MIB.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// The largest queue that can be asked for, in MiB.
constexpr int32_t kMaxWriteQueueMiB = 1024;
constexpr const char* kWriteQueueVariable = "ORVANE_WRITE_QUEUE_MIB";

// The size in force, in MiB; 0 is automatic.
int32_t WriteQueueMiB();

// Sets it; false (and nothing changed) outside 0..kMaxWriteQueueMiB.
bool SetWriteQueueMiB(int32_t mebibytes);

// At load: back to automatic, then the environment variable's value when it is set. A
// value that is not a whole number in range is ignored and logged.
void LoadWriteQueueSize();

// The queue for an acquisition of `bytesPerSecond`: the size in force, or automatic:
// kAutomaticSeconds of data, at least kMinAutomaticBytes and at most kMaxAutomaticBytes.
constexpr double kAutomaticSeconds = 8.0;
constexpr size_t kMinAutomaticBytes = size_t{1} << 20;
constexpr size_t kMaxAutomaticBytes = size_t{64} << 20;
size_t WriteQueueBytes(double bytesPerSecond);

}  // namespace orvane
