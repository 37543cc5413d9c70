// Deterministic sample values, stream bytes and packet-mode packets.
#include <cstdio>

#include "sim/sim.h"
#include "sim/stream_bytes.h"

namespace orvane::sim {

uint16_t SampleValue(uint32_t scan, uint32_t channel) {
    return static_cast<uint16_t>(((channel & 0xFu) << 12) | (scan & 0x0FFFu));
}

void AppendStreamBytes(std::string& out, uint32_t chCnt, uint64_t firstByte, uint64_t count) {
    if (chCnt < 1) chCnt = 1;
    if (count == 0) return;
    const uint64_t end = firstByte + count;
    uint64_t sample = firstByte / 2;
    // Scan and channel are carried along instead of divided out for every sample: the fast
    // stream generates tens of megabytes per second.
    uint32_t scan = static_cast<uint32_t>(sample / chCnt);
    uint32_t channel = static_cast<uint32_t>(sample % chCnt);
    uint64_t position = firstByte;
    out.reserve(out.size() + count);
    while (position < end) {
        const uint16_t value = SampleValue(scan, channel);
        const char low = static_cast<char>(value & 0xFF);
        const char high = static_cast<char>(value >> 8);
        if ((position & 1) == 0) {
            out.push_back(low);
            if (position + 1 < end) out.push_back(high);
            position += 2;
        } else {
            out.push_back(high);
            position += 1;
        }
        if (++channel == chCnt) {
            channel = 0;
            ++scan;
        }
    }
}

std::string ExpectedStream(uint32_t chCnt, uint64_t samples) {
    std::string bytes;
    AppendStreamBytes(bytes, chCnt, 0, samples * 2);
    return bytes;
}

std::string ExpectedPacket(uint32_t k) {
    char field[16];
    std::snprintf(field, sizeof field, "P%010u:", k);
    std::string packet = field;
    const uint32_t fields = 4 + 2 * (k % 4);
    for (uint32_t i = 0; i < fields; ++i) {
        std::snprintf(field, sizeof field, " %04X", static_cast<unsigned>(SampleValue(k, i)));
        packet += field;
    }
    packet += "\r\n";
    return packet;
}

}  // namespace orvane::sim
