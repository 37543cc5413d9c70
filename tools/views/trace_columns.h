// A trace reduced to what a width of pixels can show: the lowest and the highest sample of
// every column, so that a spike one sample wide stays visible however many samples a
// column covers.
#pragma once

#include <cstdint>
#include <vector>

namespace orvane::tools::live {

struct ChannelColumns {
    std::vector<int16_t> min, max;  // one of each per column
};

// Splits `scans` interleaved scans of `channels` channels into min(columns, scans) columns
// of as equal length as can be (the longer ones last) and gives each channel's extremes
// per column, by their codes: signed, or counting from 0 for the channels `fromZero` marks.
// No columns for no scans.
std::vector<ChannelColumns> ReduceToColumns(const std::vector<int16_t>& samples, int channels,
                                            uint64_t scans, uint32_t columns,
                                            const std::vector<bool>& fromZero = {});

}  // namespace orvane::tools::live
