/*
 * Builds CSV rows from a stream of interleaved samples. Add gathers the text of one scan in row_,
 * and EndRow sends it to the stream once column_ reaches the channel count. Both survive between
 * calls, so with 3 channels a chunk of 4 samples writes one row and leaves column_ at 1 for the
 * next chunk. Header writes only the names and should come before the first Add.
 */
#include "tools/records/csv_writer.h"

#include <cstdio>

namespace orvane::tools {

CsvWriter::CsvWriter(std::ostream& out, int channels, const SampleScale& scale, double rate,
                     uint64_t firstScan)
    : out_(out),
      channels_(channels > 0 ? channels : 1),
      scale_(scale),
      rate_(rate),
      firstScan_(firstScan) {}

void CsvWriter::Header() {
    out_ << "scan";
    if (rate_ > 0) out_ << ",time_s";
    const char* unit = scale_.volts ? "_V" : "";
    for (int column = 0; column < channels_; ++column) {
        const int channel = ChannelOf(column);
        if (scale_.PerChannel()) {
            // "bridge_mV": the channel's name (ch0 when it has none) and its unit.
            const std::string of = scale_.UnitOf(channel);
            out_ << ',' << scale_.NameOf(channel) << (of == "code" ? "" : "_" + of);
            continue;
        }
        out_ << ",ch" << channel << unit;
    }
    out_ << '\n';
}

void CsvWriter::Add(const int16_t* samples, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // The scan number and time open a row, so they are written only before its first channel.
        if (column_ == 0) {
            const uint64_t scan = firstScan_ + rows_;
            row_ = std::to_string(scan);
            if (rate_ > 0) {
                char time[40];
                std::snprintf(time, sizeof time, ",%.12g", static_cast<double>(scan) / rate_);
                row_ += time;
            }
        }
        row_ += ',';
        row_ += scale_.TextOf(samples[i], ChannelOf(column_));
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
