// AgeFlush: keeps what the sample file's buffer holds from waiting in memory for longer
// than about a second. The buffer is large (it holds seconds of data at common rates), and
// what it holds has already been acknowledged to the module, so a host that ends
// abnormally would lose it; the writer writes the buffer out once its oldest part has
// waited kLimitMs, both at a write and while no data comes.
//
// Times are the writer's own clock, in milliseconds, never a file's age: a file change
// closes the old file (which writes its buffer out), and the first write to the new file
// is then the oldest data waiting, however old the file it replaced was.
#pragma once

#include "logger/binary_file.h"

namespace orvane::logger {

class AgeFlush {
public:
    static constexpr double kLimitMs = 1000.0;

    // Samples were written to the buffer of `file` at `nowMs`.
    void Wrote(BinaryFile& file, double nowMs) { Wrote(file, nowMs, nowMs); }
    // Samples received at `receivedMs` (they waited in the write queue until `nowMs`): their
    // age counts from their receive, so the queue adds nothing to how long they may wait.
    void Wrote(BinaryFile& file, double receivedMs, double nowMs);
    // The file that took the samples was closed or replaced: nothing waits any more.
    void FileChanged() { pending_ = false; }

    // Whether samples wait in the buffer, and how long from `nowMs` until they are due.
    bool Waiting() const { return pending_; }
    double DueInMs(double nowMs) const;
    // No data came: writes the buffer out when it is due.
    void Idle(BinaryFile& file, double nowMs);

private:
    void FlushWhenDue(BinaryFile& file, double nowMs);

    double since_ = 0.0;  // when the oldest write not yet flushed was made
    bool pending_ = false;
};

}  // namespace orvane::logger
