// Samples as CSV: a header row, then one row per scan with the scan number, its time in
// seconds when the rate is known, and one column per channel. Samples arrive in chunks of
// any size; a scan may span two chunks.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/records/sample_scale.h"

namespace orvane::tools {

class CsvWriter {
public:
    // `rate` in scans per second; 0 leaves the time column out. Rows are numbered (and
    // timed) from `firstScan`, the index in the run of the first scan written.
    CsvWriter(std::ostream& out, int channels, const SampleScale& scale, double rate = 0.0,
              uint64_t firstScan = 0);

    // "scan,time_s,ch0,ch1,..." (without "time_s" when the rate is not known), with
    // "ch0_V,ch1_V,..." for volts.
    void Header();
    // The channels' numbers in the header when the columns are some of a run's channels
    // ("ch0,ch2" for {0, 2}); one per column.
    void NameChannels(std::vector<int> numbers) { numbers_ = std::move(numbers); }
    // Samples in scan order, continuing where the previous call stopped.
    void Add(const int16_t* samples, size_t count);
    // The samples of an incomplete last scan, which make no row: how many there are.
    int Partial() const { return column_; }

    uint64_t rows() const { return rows_; }

private:
    void EndRow();
    // The run's channel of a column.
    int ChannelOf(int column) const {
        const size_t i = static_cast<size_t>(column);
        return i < numbers_.size() ? numbers_[i] : column;
    }

    std::ostream& out_;
    int channels_;
    SampleScale scale_;
    double rate_;
    uint64_t firstScan_;
    std::vector<int> numbers_;  // empty: 0, 1, ...
    int column_ = 0;            // channel of the next sample
    uint64_t rows_ = 0;
    std::string row_;
};

}  // namespace orvane::tools
