// Building blocks of the sample stream, shared by the streamer and the Expected* helpers so
// that what a test expects is, by construction, what the module sends.
#pragma once

#include <cstdint>
#include <string>

namespace orvane::sim {

// Appends the stream bytes [firstByte, firstByte + count) of a scan stream with chCnt
// channels (chCnt at least 1) to `out`. A range may begin or end in the middle of a sample.
void AppendStreamBytes(std::string& out, uint32_t chCnt, uint64_t firstByte, uint64_t count);

}  // namespace orvane::sim
