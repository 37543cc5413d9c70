/*
 * Converts the header of a sample stream frame to and from its fixed 56-byte layout. Both
 * directions go byte by byte through Put and Get, so neither the byte order of the host nor the
 * alignment of the buffer matters. The offsets in the encoder and the decoder mirror each other
 * and have to change together.
 */
#include "tools/records/tap_frame.h"

#include <cstring>

namespace orvane::tools {

namespace {

// The lowest byte goes first: the 16-bit value 56 is written as 56, 0. A negative value is widened
// with its sign, and the low bytes kept are its two's complement form.
template <class T>
void Put(uint8_t* out, size_t at, T value) {
    auto bits = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<uint8_t>(bits >> (8 * i));
}

template <class T>
T Get(const uint8_t* in, size_t at) {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<uint64_t>(in[at + i]) << (8 * i);
    return static_cast<T>(bits);
}

}  // namespace

void EncodeTapFrameHeader(const TapFrameHeader& h, uint8_t* out) {
    std::memcpy(out, TapFrameHeader::kMagic, 4);
    Put<uint16_t>(out, 4, TapFrameHeader::kVersion);
    Put<uint16_t>(out, 6, static_cast<uint16_t>(TapFrameHeader::kBytes));
    Put<uint32_t>(out, 8, h.sequence);
    Put<uint32_t>(out, 12, h.flags);
    Put<uint64_t>(out, 16, h.firstSample);
    Put<uint64_t>(out, 24, h.skipped);
    Put<int64_t>(out, 32, h.hostTimeNs);
    Put<uint32_t>(out, 40, h.count);
    Put<uint32_t>(out, 44, h.channels);
    Put<int32_t>(out, 48, h.sampleRate);
    Put<uint32_t>(out, 52, h.acquisition);
}

// The caller must supply at least 56 bytes. The magic and version are checked before the layout is
// relied on; the fields are stored before the size checks, so after such an error the header holds
// the rejected values.
std::string DecodeTapFrameHeader(const uint8_t* in, TapFrameHeader* h) {
    if (std::memcmp(in, TapFrameHeader::kMagic, 4) != 0) return "not a frame of a sample stream";
    const auto version = Get<uint16_t>(in, 4);
    if (version != TapFrameHeader::kVersion)
        return "frames of version " + std::to_string(version) + "; this reader knows version 1";
    h->headerBytes = Get<uint16_t>(in, 6);
    h->sequence = Get<uint32_t>(in, 8);
    h->flags = Get<uint32_t>(in, 12);
    h->firstSample = Get<uint64_t>(in, 16);
    h->skipped = Get<uint64_t>(in, 24);
    h->hostTimeNs = Get<int64_t>(in, 32);
    h->count = Get<uint32_t>(in, 40);
    h->channels = Get<uint32_t>(in, 44);
    h->sampleRate = Get<int32_t>(in, 48);
    h->acquisition = Get<uint32_t>(in, 52);
    if (h->headerBytes < TapFrameHeader::kBytes)
        return "a frame header of " + std::to_string(h->headerBytes) + " bytes";
    // The test for 0 channels comes first, as it keeps the remainder from dividing by 0.
    if (h->channels == 0 || h->count > TapFrameHeader::kMaxSamples || h->count % h->channels != 0)
        return "a frame of " + std::to_string(h->count) + " samples of " +
               std::to_string(h->channels) + " channels";
    return "";
}

}  // namespace orvane::tools
