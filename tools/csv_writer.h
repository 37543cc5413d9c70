// Samples as CSV: a header row, then one row per scan with the scan number and one column
// per channel. Samples arrive in chunks of any size; a scan may span two chunks.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "tools/sample_scale.h"

namespace orvane::tools {

class CsvWriter {
public:
    CsvWriter(std::ostream& out, int channels, const SampleScale& scale);

    // "scan,ch0,ch1,..."
    void Header();
    // Samples in scan order, continuing where the previous call stopped.
    void Add(const int16_t* samples, size_t count);
    // Ends an incomplete last scan with empty cells for its missing channels.
    void Finish();

    uint64_t rows() const { return rows_; }

private:
    void EndRow();

    std::ostream& out_;
    int channels_;
    SampleScale scale_;
    int column_ = 0;  // channel of the next sample
    uint64_t rows_ = 0;
    std::string row_;
};

}  // namespace orvane::tools
