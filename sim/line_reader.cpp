/*
 * Builds lines byte by byte, keeping the unfinished line and its over-long mark between calls, so
 * that a line split over several receives still comes out once, when its "\r" arrives.
 */
#include "sim/line_reader.h"

namespace orvane::sim {

void LineReader::Feed(const char* data, size_t size, std::vector<ReceivedLine>& lines) {
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r') {
            lines.push_back(ReceivedLine{current_, overlong_});
            current_.clear();
            overlong_ = false;
        } else if (c == '\n' && current_.empty() && !overlong_) {
            continue;
        } else if (current_.size() < maxLength_) {
            current_.push_back(c);
        } else {
            overlong_ = true;
        }
    }
}

}  // namespace orvane::sim
