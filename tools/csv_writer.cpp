/*
 * Builds each CSV row in row_ across calls to Add and writes it once its last column is filled, so
 * chunks may end inside a scan; Finish belongs after the last Add.
 */
#include "tools/csv_writer.h"

namespace orvane::tools {

CsvWriter::CsvWriter(std::ostream& out, int channels, const SampleScale& scale)
    : out_(out), channels_(channels > 0 ? channels : 1), scale_(scale) {}

void CsvWriter::Header() {
    out_ << "scan";
    for (int channel = 0; channel < channels_; ++channel) out_ << ",ch" << channel;
    out_ << '\n';
}

void CsvWriter::Add(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (column_ == 0) row_ = std::to_string(rows_);
        row_ += ',';
        row_ += scale_.Text(samples[i]);
        if (++column_ == channels_) EndRow();
    }
}

void CsvWriter::Finish() {
    if (column_ == 0) return;
    // With 3 channels and 4 samples the last row is "1,x" here and becomes "1,x,,".
    while (column_ < channels_) {
        row_ += ',';
        ++column_;
    }
    EndRow();
}

void CsvWriter::EndRow() {
    row_ += '\n';
    out_ << row_;
    column_ = 0;
    ++rows_;
}

}  // namespace orvane::tools
