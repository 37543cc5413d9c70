// Helpers shared by the fuzz targets: a connected socket pair whose one end the library
// uses as a connection, and a private drive root so that nothing lands outside it.
#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/programs.h"

namespace orvane::fuzz {

// A stream socket pair: [0] for the library, [1] for the peer the target plays.
struct SocketPair {
    int ends[2] = {-1, -1};
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends); }
};

// A private drive root (the diagnostic log's folder is not made, so no log is written)
// and a folder in it for the target's files; made once per process.
inline const std::string& WorkFolder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/orvane-fuzz-XXXXXX";
        const char* root = ::mkdtemp(pattern);
        std::string made = root ? root : "/tmp";
        orvane::platform::SetEnvironment("ORVANE_DRIVE_ROOT", made.c_str());
        return made;
    }();
    return folder;
}

// Takes bytes off the front of the fuzzer's input.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return size_ == 0; }
    uint8_t Byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }
    // Up to `n` bytes as text (which may hold NULs).
    std::string Bytes(size_t n) {
        if (n > size_) n = size_;
        std::string out(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return out;
    }
    std::string Rest() { return Bytes(size_); }

private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace orvane::fuzz
