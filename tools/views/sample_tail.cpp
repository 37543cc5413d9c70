/*
 * Treats the listed files as one byte stream and returns its newest whole scans as 16-bit samples.
 * ReadSampleTail turns the listed sizes into a byte range, ReadStreamBytes gathers that range
 * across file borders, and DecodeSamples joins the byte pairs.
 */
#include "tools/views/sample_tail.h"

#include <algorithm>
#include <fstream>

namespace orvane::tools::live {

SampleTail ReadSampleTail(const std::vector<SampleFile>& files, int channels, uint64_t maxScans) {
    SampleTail tail;
    if (channels < 1) return tail;
    const uint64_t scanBytes = 2 * static_cast<uint64_t>(channels);
    uint64_t total = 0;
    for (const SampleFile& file : files) total += file.bytes;
    const uint64_t endScan = total / scanBytes;
    const uint64_t scans = std::min(maxScans, endScan);
    // Both ends fall on scan borders. With 2 channels (4 bytes a scan), 103 bytes and maxScans 10,
    // endScan is 25 and the range is [60, 100); the 3 bytes of the unfinished scan stay out.
    const uint64_t begin = (endScan - scans) * scanBytes;
    const uint64_t end = endScan * scanBytes;

    std::vector<char> bytes(static_cast<size_t>(end - begin));
    if (!ReadStreamBytes(files, begin, end, bytes.data())) return tail;

    tail.firstScan = endScan - scans;
    tail.scans = scans;
    tail.samples.resize(static_cast<size_t>(scans) * channels);
    DecodeSamples(bytes.data(), tail.samples.size(), tail.samples.data());
    return tail;
}

bool ReadStreamBytes(const std::vector<SampleFile>& files, uint64_t begin, uint64_t end,
                     char* out) {
    uint64_t offset = 0;  // where the current file starts in the stream
    for (const SampleFile& file : files) {
        const uint64_t from = std::max(begin, offset);
        const uint64_t to = std::min(end, offset + file.bytes);
        if (from < to) {
            std::ifstream in(file.path, std::ios::binary);
            in.seekg(static_cast<std::streamoff>(from - offset));
            in.read(out + (from - begin), static_cast<std::streamsize>(to - from));
            if (!in || static_cast<uint64_t>(in.gcount()) != to - from) return false;
        }
        offset += file.bytes;
        if (offset >= end) break;
    }
    return offset >= end;
}

void DecodeSamples(const char* bytes, size_t count, int16_t* samples) {
    for (size_t i = 0; i < count; ++i) {
        // Without the unsigned casts a negative char would extend its sign over the high byte.
        // Bytes FE FF give 0xFFFE, which is -2.
        const auto low = static_cast<uint8_t>(bytes[2 * i]);
        const auto high = static_cast<uint8_t>(bytes[2 * i + 1]);
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    }
}

}  // namespace orvane::tools::live
