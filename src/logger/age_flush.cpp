#include "logger/age_flush.h"

namespace orvane::logger {

void AgeFlush::Wrote(BinaryFile& file, double fileAgeMs) {
    // Another record, or a younger age than the one noted (a new file reuses the address
    // of the one it replaced, but its age starts again): the pending data is in this file
    // since now. The file it replaced was closed, which wrote its buffer out.
    if (&file != file_ || fileAgeMs < since_) {
        file_ = &file;
        pending_ = false;
    }
    if (!pending_) {
        since_ = fileAgeMs;
        pending_ = true;
    }
    FlushWhenDue(file, fileAgeMs);
}

void AgeFlush::Idle(BinaryFile& file, double fileAgeMs) {
    if (!pending_ || &file != file_) return;
    if (fileAgeMs < since_) {
        pending_ = false;  // the file changed since: the old one was closed and written out
        return;
    }
    FlushWhenDue(file, fileAgeMs);
}

void AgeFlush::FlushWhenDue(BinaryFile& file, double fileAgeMs) {
    if (fileAgeMs - since_ < kLimitMs) return;
    // The buffer also writes itself out whenever it fills, so the data may be younger than
    // noted; an early write costs one system call, a late one could cost data.
    file.Flush();
    pending_ = false;
}

}  // namespace orvane::logger
