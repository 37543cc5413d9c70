/*
 * Reduces interleaved samples to per-channel extremes in one pass over each column's scans, with
 * Below alone deciding the order, so codes stay int16_t even where they count from 0.
 */
#include "tools/views/trace_columns.h"

#include <algorithm>

namespace orvane::tools::live {

namespace {

// The order of two samples by their codes: signed, or counting from 0.
bool Below(int16_t a, int16_t b, bool fromZero) {
    // The bits 0xFFFF are -1, below 0, when signed, but 65535, the highest code, when counting
    // from 0.
    return fromZero ? static_cast<uint16_t>(a) < static_cast<uint16_t>(b) : a < b;
}

}  // namespace

std::vector<ChannelColumns> ReduceToColumns(const std::vector<int16_t>& samples, int channels,
                                            uint64_t scans, uint32_t columns,
                                            const std::vector<bool>& fromZero) {
    std::vector<ChannelColumns> result(channels > 0 ? static_cast<size_t>(channels) : 0);
    if (channels < 1 || columns == 0) return result;
    // Keeps the indexing below inside `samples`: 7 samples of 2 channels allow at most 3 scans.
    scans = std::min<uint64_t>(scans, samples.size() / static_cast<size_t>(channels));
    // With no more columns than scans, each column has a first scan to start its extremes from;
    // zero scans skip the loop and its divisions.
    const uint64_t count = std::min<uint64_t>(columns, scans);
    for (ChannelColumns& channel : result) {
        channel.min.resize(static_cast<size_t>(count));
        channel.max.resize(static_cast<size_t>(count));
    }
    for (uint64_t column = 0; column < count; ++column) {
        // Neighbouring columns share a bound, so no scan is missed or taken twice: 7 scans in 3
        // columns split at 0, 2, 4 and 7.
        const uint64_t first = column * scans / count;
        const uint64_t last = (column + 1) * scans / count;  // one past
        for (int c = 0; c < channels; ++c) {
            // Channels past the end of `fromZero` count as signed.
            const bool unsignedCodes = static_cast<size_t>(c) < fromZero.size() && fromZero[c];
            int16_t low = samples[first * channels + c], high = low;
            for (uint64_t scan = first + 1; scan < last; ++scan) {
                const int16_t value = samples[scan * channels + c];
                if (Below(value, low, unsignedCodes)) low = value;
                if (Below(high, value, unsignedCodes)) high = value;
            }
            result[c].min[column] = low;
            result[c].max[column] = high;
        }
    }
    return result;
}

}  // namespace orvane::tools::live
