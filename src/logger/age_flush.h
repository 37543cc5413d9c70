// AgeFlush: keeps what the sample file's buffer holds from waiting in memory for longer
// than about a second. The buffer is large (it holds seconds of data at common rates), and
// what it holds has already been acknowledged to the module, so a host that ends
// abnormally would lose it; the acquisition thread writes the buffer out once its oldest
// part has waited kLimitMs, both at a receive and while no data comes.
//
// Ages are the file's own age (its fileTimer, which the thread reads at every receive
// anyway), so the check costs no clock reading of its own there.
#pragma once

#include "logger/binary_file.h"

namespace orvane::logger {

class AgeFlush {
public:
    static constexpr double kLimitMs = 1000.0;

    // Samples were written to `file` at the file age `fileAgeMs`.
    void Wrote(BinaryFile& file, double fileAgeMs);

    // No data came; `fileAgeMs` is the file's age now. Only read when something waits.
    bool Waiting() const { return pending_; }
    void Idle(BinaryFile& file, double fileAgeMs);

private:
    void FlushWhenDue(BinaryFile& file, double fileAgeMs);

    const BinaryFile* file_ = nullptr;  // the file the pending data went to
    double since_ = 0.0;                // the file's age at the oldest write not yet flushed
    bool pending_ = false;
};

}  // namespace orvane::logger
