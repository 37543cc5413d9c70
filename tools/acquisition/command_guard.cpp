/*
 * Runs a thread that looks at the interrupt flag every 5 ms and shuts down the session's
 * connections once it is set. The thread reads the session by reference, so the session must
 * outlive the guard, whose destructor waits for the thread to end.
 */
#include "tools/acquisition/command_guard.h"

#include <chrono>

#include "platform/programs.h"
#include "tools/base/interrupt.h"

namespace orvane::tools {

CommandGuard::CommandGuard(const ModuleSession& session) : session_(session) {
    thread_ = std::thread([this] {
        int32_t shutCommand = -1, shutData = -1;
        while (!done_.load()) {
            if (Interrupted()) {
                // Each connection once, including one that was opened after the interrupt.
                const int32_t command = session_.command(), data = session_.data();
                // Remembering the last descriptor keeps later passes from shutting it down again.
                if (command >= 0 && command != shutCommand) platform::Shutdown(command);
                if (data >= 0 && data != shutData) platform::Shutdown(data);
                shutCommand = command;
                shutData = data;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
}

CommandGuard::~CommandGuard() {
    done_.store(true);
    thread_.join();
}

}  // namespace orvane::tools
