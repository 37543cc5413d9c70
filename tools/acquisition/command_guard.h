// Ctrl-C while the tool waits on a module's answer: the library waits up to its time limit
// for every reply (and longer for a command of several lines), and cannot be asked to stop.
// While a guard lives, an interrupt shuts down the session's connections, so that the wait
// in progress ends at once and every further command fails at once; the caller then sees
// Interrupted() and ends as interrupted. Only for the commands before logging: a running
// acquisition is stopped through the library instead.
#pragma once

#include <atomic>
#include <thread>

#include "tools/acquisition/module_session.h"

namespace orvane::tools {

class CommandGuard {
public:
    explicit CommandGuard(const ModuleSession& session);
    // Stops watching and joins the watching thread.
    ~CommandGuard();
    CommandGuard(const CommandGuard&) = delete;
    CommandGuard& operator=(const CommandGuard&) = delete;

private:
    const ModuleSession& session_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace orvane::tools
