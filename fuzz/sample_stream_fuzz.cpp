// The sample stream cut at fuzzed receive boundaries, outside packet mode and in packet
// mode (trigger mode 8): the peer sends each piece once the library has taken the one
// before, so every piece is a receive of its own. Afterwards the count, the
// acknowledgements and the files must agree with what was sent: every whole word outside
// packet mode, every byte and one count per receive in packet mode.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/frame.hpp"
#include "fuzz/fuzz_support.h"
#include "logger/binary_file.h"
#include "logger/text_file.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

// Waits until the library has read everything sent to it.
void WaitTaken(int librarySide) {
    for (int i = 0; i < 1000000; ++i) {  // 10 s at the least
        int queued = 0;
        if (::ioctl(librarySide, FIONREAD, &queued) != 0 || queued == 0) return;
        if (i > 1000) orvane::platform::SleepMs(1);
    }
    __builtin_trap();  // the acquisition thread stopped reading
}

// Waits until the entry has counted `count`.
void WaitCounted(const OrvaneLogger& entry, uint32_t count) {
    for (int i = 0; i < 10000 && entry.totalRead.load() != count; ++i) orvane::platform::SleepMs(1);
}

// The files of the acquisition in the order written: by time stamp, then by "_N" suffix.
std::string FilesInOrder(const std::string& folder) {
    std::vector<std::tuple<std::string, long, std::string>> files;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string stem = e.path().stem().string();
        if (!e.is_regular_file() || stem.size() < 19) continue;
        // "T_YYYY_MM_DD_hh_mm_ss" and an optional "_N": the stamp is the 19 characters
        // after the tag's 4 parts "1_2_3_4_".
        const std::string stamp = stem.substr(8, 19);
        const long suffix = stem.size() > 27 ? std::strtol(stem.c_str() + 28, nullptr, 10) : 0;
        files.emplace_back(stamp, suffix, e.path().string());
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& f : files) {
        std::FILE* in = std::fopen(std::get<2>(f).c_str(), "rb");
        if (in == nullptr) continue;
        char buffer[65536];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) all.append(buffer, n);
        std::fclose(in);
    }
    return all;
}

uint64_t AcknowledgedWords(int peer) {
    uint64_t words = 0;
    unsigned char ack[4];
    int queued = 0;
    while (::ioctl(peer, FIONREAD, &queued) == 0 && queued >= 4 && ::read(peer, ack, 4) == 4)
        words += ack[0] | ack[1] << 8 | ack[2] << 16 | static_cast<uint64_t>(ack[3]) << 24;
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orvane::fuzz::Input input(data, size);
    const uint8_t mode = input.Byte();
    const bool packetMode = mode & 1;
    const int32_t chCnt = 1 + (mode >> 1) % 16;
    const bool fileChanges = (mode & 0x80) != 0;  // a file change at every receive
    std::vector<size_t> pieces;
    for (int i = 0; i < 32 && !input.empty(); ++i) {
        const size_t piece = 1 + (input.Byte() | input.Byte() << 8) % 4000;
        pieces.push_back(piece);
    }
    if (pieces.empty()) return 0;
    std::string stream;
    for (size_t piece : pieces)
        for (size_t i = 0; i < piece; ++i)
            stream += static_cast<char>((stream.size() * 131u + 7u) >> 3 ^ stream.size());

    const std::string folder = orvane::fuzz::WorkFolder() + "/stream";
    fs::remove_all(folder);
    fs::create_directories(folder);
    orvane::fuzz::SocketPair pair;
    {
        char address[] = "1.2.3.4";
        OrvaneLogger entry(address, 10000);
        entry.skt = pair.ends[0];
        entry.connected = true;
        entry.chCnt = chCnt;
        entry.trigMode = packetMode ? 8 : 0;
        entry.targetCnt = 0;
        entry.fileMinutes = fileChanges ? 0 : 10;
        entry.noDataTimeout = 0x7FFFFFF;  // no time limit within a run
        entry.folderMode = 0;
        std::snprintf(entry.fileTag, sizeof entry.fileTag, "1_2_3_4");
        entry.dataFile = Shared<BinaryFile>::Make((folder + "\\").c_str(), "", "");
        if (!entry.Start()) return 0;
        size_t at = 0;
        uint32_t sentPieces = 0;
        for (size_t piece : pieces) {
            if (::write(pair.ends[1], stream.data() + at, piece) != static_cast<ssize_t>(piece))
                __builtin_trap();
            at += piece;
            WaitTaken(pair.ends[0]);
            // In packet mode each receive is one count: the next piece waits for it, so
            // that two pieces never meet in one receive.
            if (packetMode) WaitCounted(entry, ++sentPieces);
        }
        // The last receive is counted once the thread has handled it.
        const uint64_t expected = packetMode ? pieces.size() : stream.size() / 2;
        WaitCounted(entry, static_cast<uint32_t>(expected));
        entry.Stop();
        if (entry.totalRead.load() != expected) __builtin_trap();
        entry.skt = -1;  // the pair closes its own ends
    }
    // Packet mode acknowledges whole words of each receive; otherwise every word once.
    uint64_t words = 0;
    for (size_t piece : pieces) words += piece / 2;
    if (AcknowledgedWords(pair.ends[1]) != (packetMode ? words : stream.size() / 2))
        __builtin_trap();
    const std::string written = FilesInOrder(folder);
    if (written != stream.substr(0, packetMode ? stream.size() : stream.size() / 2 * 2))
        __builtin_trap();
    ::close(pair.ends[0]);
    ::close(pair.ends[1]);
    return 0;
}
