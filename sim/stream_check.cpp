// The check that files hold what the module sent.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/sim.h"
#include "sim/stream_bytes.h"

namespace orvane::sim {

namespace {

// Reads the files one after the other, calling `chunk(bytes, count)` for every read.
template <typename Chunk>
bool ReadInOrder(const std::vector<std::string>& paths, StreamCheck* check, Chunk chunk) {
    std::vector<char> buffer(1 << 20);
    for (const std::string& path : paths) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (file == nullptr) {
            check->error = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        size_t got;
        bool more = true;
        while (more && (got = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) {
            more = chunk(buffer.data(), got);
        }
        const bool failed = std::ferror(file) != 0;
        std::fclose(file);
        if (failed) {
            check->error = "cannot read " + path;
            return false;
        }
        if (!more) break;
    }
    return true;
}

// The stream byte that is byte `kept` of the stream without the lost samples.
uint64_t StreamByteOf(uint64_t kept, const std::vector<std::pair<uint64_t, uint64_t>>& lost) {
    uint64_t byte = kept;
    for (const auto& range : lost) {
        if (2 * range.first > byte) break;
        byte += 2 * (range.second - range.first);
    }
    return byte;
}

// AppendStreamBytes over the stream without the lost samples: `count` bytes from byte
// `kept` of it on.
void AppendStreamBytesWithout(std::string& out, uint32_t chCnt, uint64_t kept, uint64_t count,
                              const std::vector<std::pair<uint64_t, uint64_t>>& lost) {
    while (count > 0) {
        const uint64_t byte = StreamByteOf(kept, lost);
        // Up to the next lost range (or all that is asked for).
        uint64_t piece = count;
        for (const auto& range : lost) {
            if (2 * range.first > byte) {
                piece = std::min(piece, 2 * range.first - byte);
                break;
            }
        }
        AppendStreamBytes(out, chCnt, byte, piece);
        kept += piece;
        count -= piece;
    }
}

}  // namespace

StreamCheck CheckStreamFiles(const std::vector<std::string>& paths, uint32_t channels,
                             const std::vector<std::pair<uint64_t, uint64_t>>& lost) {
    if (channels < 1) channels = 1;
    StreamCheck check;
    check.matches = true;
    uint64_t offset = 0;  // bytes read so far
    std::string expected;
    char previous = 0;  // the last byte read, the low half of a sample cut by a read
    check.readable = ReadInOrder(paths, &check, [&](const char* bytes, size_t count) {
        expected.clear();
        AppendStreamBytesWithout(expected, channels, offset, count, lost);
        if (std::memcmp(bytes, expected.data(), count) != 0) {
            size_t at = 0;
            while (bytes[at] == expected[at]) ++at;
            const uint64_t byte = StreamByteOf(offset + at, lost);
            const uint64_t sample = byte / 2;
            // The sample's two bytes as the files hold them; the high one may be missing.
            const char low = byte % 2 == 0 ? bytes[at] : (at > 0 ? bytes[at - 1] : previous);
            const char high = byte % 2 == 0 ? (at + 1 < count ? bytes[at + 1] : 0) : bytes[at];
            check.matches = false;
            check.firstDifference = sample;
            check.found = static_cast<uint16_t>(static_cast<unsigned char>(low) |
                                                (static_cast<unsigned char>(high) << 8));
            check.expected = SampleValue(static_cast<uint32_t>(sample / channels),
                                         static_cast<uint32_t>(sample % channels));
            return false;
        }
        previous = bytes[count - 1];
        offset += count;
        return true;
    });
    if (check.matches) {
        check.samples = offset / 2;
        check.oddBytes = offset % 2;
    }
    return check;
}

StreamCheck CheckPacketFiles(const std::vector<std::string>& paths) {
    StreamCheck check;
    check.matches = true;
    std::string pending;  // bytes of packets not yet whole
    uint32_t k = 0;
    std::string packet = ExpectedPacket(0);
    check.readable = ReadInOrder(paths, &check, [&](const char* bytes, size_t count) {
        pending.append(bytes, count);
        size_t at = 0;
        while (pending.size() - at >= packet.size()) {
            if (pending.compare(at, packet.size(), packet) != 0) {
                check.matches = false;
                check.firstDifference = k;
                return false;
            }
            at += packet.size();
            packet = ExpectedPacket(++k);
        }
        pending.erase(0, at);
        return true;
    });
    if (check.readable && check.matches && !pending.empty()) {
        // The files end inside a packet: not a packet the module sent.
        check.matches = false;
        check.firstDifference = k;
    }
    check.samples = k;
    return check;
}

}  // namespace orvane::sim
