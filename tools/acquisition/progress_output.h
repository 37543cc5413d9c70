// The progress of a run as it is shown: a live line redrawn in place, fitted to the
// terminal's width, when the output is a terminal; else a plain line a second.
#pragma once

#include <cstdio>

#include "tools/acquisition/run_state.h"

namespace orvane::tools {

class ProgressOutput {
public:
    // `out` is standard output, or standard error when standard output carries JSON.
    ProgressOutput(bool quiet, std::FILE* out);

    void Update(const RunState& state, bool force = false);
    // Ends the live line so the summary starts on a line of its own.
    void Finish();

private:
    size_t Columns() const;

    bool quiet_;
    std::FILE* out_;
    bool live_;
    double last_ = -1e9;
    bool drawn_ = false;
};

}  // namespace orvane::tools
