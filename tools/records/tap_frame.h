// The frames of the live sample stream that the tool serves over HTTP (docs/tap.md): a
// 56-byte header, little-endian, then the frame's int16 samples. The server makes them
// and `orvane-log tap` reads them; a frame holds whole scans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::tools {

struct TapFrameHeader {
    static constexpr char kMagic[4] = {'O', 'V', 'T', 'P'};
    static constexpr uint16_t kVersion = 1;
    static constexpr size_t kBytes = 56;
    static constexpr uint32_t kGap = 1;  // samples were lost right before this frame
    static constexpr uint32_t kEnd = 2;  // the acquisition has ended: the last frame
    // A frame holds at most this many samples; a reader takes more for a stream out of step.
    static constexpr uint32_t kMaxSamples = 1u << 24;

    uint16_t headerBytes = kBytes;
    uint32_t sequence = 0;
    uint32_t flags = 0;
    uint64_t firstSample = 0;
    uint64_t skipped = 0;
    int64_t hostTimeNs = 0;
    uint32_t count = 0;  // samples
    uint32_t channels = 1;
    int32_t sampleRate = 0;
    uint32_t acquisition = 0;
};

// Writes the header's 56 bytes at `out`.
void EncodeTapFrameHeader(const TapFrameHeader& header, uint8_t* out);

// Reads a header from its first 56 bytes; empty when it is one, else what is wrong with
// it. Fields past the 56 bytes of a later minor version (headerBytes larger) are the
// reader's to skip.
std::string DecodeTapFrameHeader(const uint8_t* bytes, TapFrameHeader* header);

}  // namespace orvane::tools
