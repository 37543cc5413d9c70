// Samples at their positions in a run's stream put together into whole scans. Where the
// stream has a hole (a file of the run that is missing or shorter than the run recorded),
// the scans on both sides of it are kept apart: the hole is reported, never filled, and the
// samples of a scan it tore are reported one by one instead of making a row.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace orvane::tools {

class ScanAssembler {
public:
    struct Callbacks {
        // One whole scan, `channels` samples, at stream position `position`.
        std::function<void(const int16_t* scan, uint64_t position)> row;
        // A sample of a scan that is not whole: its stream position, channel and code.
        std::function<void(uint64_t position, int channel, int16_t code)> partial;
        // Samples missing from the stream: before row `row` (the rows made so far), from
        // stream position `first`, `count` of them.
        std::function<void(uint64_t row, uint64_t first, uint64_t count)> gap;
    };

    ScanAssembler(int channels, Callbacks callbacks);

    // Samples from stream position `position` on. Positions only grow: a position behind
    // what was added is refused (false).
    bool Add(uint64_t position, const int16_t* samples, size_t count);
    // The samples of a last scan that is not whole become partial samples.
    void Finish();

    uint64_t rows() const { return rows_; }
    uint64_t next() const { return next_; }

private:
    void FlushPartial();

    int channels_;
    Callbacks callbacks_;
    uint64_t next_ = 0;  // stream position of the next sample
    uint64_t rows_ = 0;
    uint64_t scanStart_ = 0;  // stream position of scan_[0]
    std::vector<int16_t> scan_;
};

}  // namespace orvane::tools
