/*
 * Turns a flat run of interleaved samples into CSV text, one row per scan. The row being built and
 * its column are kept between Add calls, so a chunk may end in the middle of a scan; a row goes
 * out only once its last channel is in.
 */
#include "tools/files/csv_writer.h"

#include <cstdio>

namespace orvane::tools {

CsvWriter::CsvWriter(std::ostream& out, int channels, const SampleScale& scale, double rate)
    : out_(out), channels_(channels > 0 ? channels : 1), scale_(scale), rate_(rate) {}

void CsvWriter::Header() {
    out_ << "scan";
    if (rate_ > 0) out_ << ",time_s";
    const char* unit = scale_.volts ? "_V" : "";
    for (int channel = 0; channel < channels_; ++channel) out_ << ",ch" << channel << unit;
    out_ << '\n';
}

void CsvWriter::Add(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (column_ == 0) {
            row_ = std::to_string(rows_);
            // Same test as in Header, so names and values stay aligned. Row 5 at 1000 scans per
            // second gets 0.005.
            if (rate_ > 0) {
                char time[40];
                std::snprintf(time, sizeof time, ",%.12g", static_cast<double>(rows_) / rate_);
                row_ += time;
            }
        }
        row_ += ',';
        row_ += scale_.Text(samples[i]);
        if (++column_ == channels_) EndRow();
    }
}

void CsvWriter::EndRow() {
    row_ += '\n';
    out_ << row_;
    column_ = 0;
    ++rows_;
}

}  // namespace orvane::tools
