// Splits received bytes into lines ended by "\r", with a bound on the line length, so that a
// peer that never sends "\r" cannot make the module hold more than one line of bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvane::sim {

struct ReceivedLine {
    std::string text;       // without the "\r"; for an over-long line its first bytes
    bool overlong = false;  // the line was longer than the limit and was discarded
};

class LineReader {
public:
    explicit LineReader(size_t maxLength = 255) : maxLength_(maxLength) {}

    // Takes the bytes of one receive; appends every line that they complete to `lines`.
    // A "\n" at the start of a line is skipped (so "\r\n" ends a line once). A line longer
    // than the limit is cut at the limit, the rest up to its "\r" is dropped, and it is
    // reported once, when its "\r" arrives.
    void Feed(const char* data, size_t size, std::vector<ReceivedLine>& lines);

    // Bytes of the line that has begun but not ended (at most the limit).
    size_t pending() const { return current_.size(); }

private:
    size_t maxLength_;
    std::string current_;
    bool overlong_ = false;
};

}  // namespace orvane::sim
