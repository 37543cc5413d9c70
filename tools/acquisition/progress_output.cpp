#include "tools/acquisition/progress_output.h"

#include <cstdlib>

#include "platform/programs.h"
#include "tools/acquisition/progress.h"

namespace orvane::tools {

ProgressOutput::ProgressOutput(bool quiet, std::FILE* out)
    : quiet_(quiet), out_(out), live_(platform::IsTerminal(out)) {}

size_t ProgressOutput::Columns() const {
    // Asked at every line, so a resized window is followed. The last column stays free:
    // some terminals wrap when it is written.
    int columns = platform::TerminalColumns(out_);
    if (columns <= 0) columns = std::atoi(platform::GetEnvironment("COLUMNS").c_str());
    if (columns <= 0) columns = 80;
    return static_cast<size_t>(columns > 1 ? columns - 1 : 1);
}

void ProgressOutput::Update(const RunState& state, bool force) {
    if (quiet_) return;
    const double interval = live_ ? 0.2 : 1.0;
    if (!force && state.elapsedSeconds - last_ < interval) return;
    last_ = state.elapsedSeconds;
    if (live_) {
        std::fprintf(out_, "\r%s\x1b[K", LiveLine(state, Columns()).c_str());
        drawn_ = true;
    } else {
        std::fprintf(out_, "%s\n", PlainLine(state).c_str());
    }
    std::fflush(out_);
}

void ProgressOutput::Finish() {
    if (drawn_) std::fprintf(out_, "\n");
    drawn_ = false;
    std::fflush(out_);
}

}  // namespace orvane::tools
