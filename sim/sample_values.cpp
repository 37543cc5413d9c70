// Deterministic sample values, stream bytes and packet-mode packets.
#include <algorithm>
#include <cstdio>

#include "sim/sim.h"
#include "sim/stream_bytes.h"

namespace orvane::sim {

// Both inputs wrap: scan 4097 of channel 18 gives 0x2001, the same as scan 1 of channel 2.
uint16_t SampleValue(uint32_t scan, uint32_t channel) {
    return static_cast<uint16_t>(((channel & 0xFu) << 12) | (scan & 0x0FFFu));
}

// Appends exactly `count` bytes from any stream offset, odd ones included. With 3 channels,
// firstByte 7 lies in sample 3, so the output begins with the high byte of scan 1, channel 0.
void AppendStreamBytes(std::string& out, uint32_t chCnt, uint64_t firstByte, uint64_t count) {
    if (chCnt < 1) chCnt = 1;
    if (count == 0) return;
    const size_t base = out.size();
    out.resize(base + static_cast<size_t>(count));
    char* at = &out[base];
    // Scan and channel are carried along instead of divided out for every sample: the fast
    // stream generates hundreds of megabytes per second.
    const uint64_t first = firstByte / 2;
    // Cutting the scan number to 32 bits changes no value, as SampleValue uses its low 12 bits
    // only.
    uint32_t scan = static_cast<uint32_t>(first / chCnt);
    uint32_t channel = static_cast<uint32_t>(first % chCnt);
    const auto next = [&] {
        if (++channel == chCnt) {
            channel = 0;
            ++scan;
        }
    };
    uint64_t left = count;
    if (firstByte & 1) {  // the range begins with the high byte of a sample
        *at++ = static_cast<char>(SampleValue(scan, channel) >> 8);
        next();
        --left;
    }
    for (; left >= 2; left -= 2) {
        const uint16_t value = SampleValue(scan, channel);
        at[0] = static_cast<char>(value & 0xFF);
        at[1] = static_cast<char>(value >> 8);
        at += 2;
        next();
    }
    if (left == 1) *at = static_cast<char>(SampleValue(scan, channel) & 0xFF);
}

// The stream repeats after 4096 scans, when the scan's 12 bits wrap; 8 channels give 65536 bytes.
// An empty result makes AppendFromPeriod generate the bytes directly.
std::string StreamPeriod(uint32_t chCnt) {
    if (chCnt < 1) chCnt = 1;
    if (chCnt > 256) return {};  // more than 2 MB
    std::string period;
    AppendStreamBytes(period, chCnt, 0, 2ull * 4096 * chCnt);
    return period;
}

void AppendFromPeriod(std::string& out, const std::string& period, uint32_t chCnt,
                      uint64_t firstByte, uint64_t count) {
    if (period.empty()) {
        AppendStreamBytes(out, chCnt, firstByte, count);
        return;
    }
    // The period must start at stream byte 0 for this to hold. With one channel (8192 bytes), 4
    // bytes from 8190 are copied as 2 from the period's end and 2 from its start.
    uint64_t offset = firstByte % period.size();
    while (count > 0) {
        const uint64_t piece = std::min<uint64_t>(count, period.size() - offset);
        out.append(period, static_cast<size_t>(offset), static_cast<size_t>(piece));
        count -= piece;
        offset = 0;
    }
}

std::string ExpectedStream(uint32_t chCnt, uint64_t samples) {
    std::string bytes;
    AppendStreamBytes(bytes, chCnt, 0, samples * 2);
    return bytes;
}

std::string ExpectedPacket(uint32_t k) {
    char field[16];
    // Ten digits hold the largest uint32_t, so the text takes 12 characters and its terminator.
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
