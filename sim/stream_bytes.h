// Building blocks of the sample stream, shared by the streamer and the Expected* helpers so
// that what a test expects is, by construction, what the module sends.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::sim {

// Appends the stream bytes [firstByte, firstByte + count) of a scan stream with chCnt
// channels (chCnt at least 1) to `out`. A range may begin or end in the middle of a sample.
void AppendStreamBytes(std::string& out, uint32_t chCnt, uint64_t firstByte, uint64_t count);

// The same from a copy of one period of the stream: the scan number is kept in 12 bits, so
// the stream repeats every 4096 scans. For the fast stream, which copies instead of
// computing. `period` is empty for channel counts too large to keep a period of.
std::string StreamPeriod(uint32_t chCnt);
void AppendFromPeriod(std::string& out, const std::string& period, uint32_t chCnt,
                      uint64_t firstByte, uint64_t count);

}  // namespace orvane::sim
