// WriterFailure: why the writer of an acquisition stopped writing, when it did: a disk that
// is full (or down to the room kept for the host's other files), or a file that refused
// data for another reason. Set once by the writer thread, read by any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace orvane::logger {

class WriterFailure {
public:
    // The first failure stands; later ones are not kept.
    void Set(int32_t code, const char* text);
    bool stopped() const { return stopped_.load(); }
    // The code (0 when the writer has not stopped) and the reason, cut to `size`.
    int32_t Get(char* text, size_t size) const;

private:
    std::atomic<bool> stopped_{false};
    mutable std::mutex mutex_;
    int32_t code_ = 0;
    char text_[512] = {};
};

}  // namespace orvane::logger
