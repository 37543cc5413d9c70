// The commands that come over the broker: start, stop and marker, answered as the HTTP
// API answers them (the same calls into the run registry, the same bodies and codes).
// Each command carries the service's token (user property "token"; none when the service
// asks none, --no-token) and names where its answer goes (MQTT 5 response topic, with its
// correlation data sent back unchanged). A command is answered within its bound, or with 504 when
// its bound passed first; one over the size bound, or beyond the desk's queue, is refused at once.
// The commands run on the desk's own threads, never on the broker link's; only the clock exchange
// ("clock",
// {"t1": the asker's time}) is answered at once, with the service's receive and answer
// times.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/fleet/broker_link.h"
#include "tools/views/run_registry.h"

namespace orvane::tools::fleet {

inline constexpr size_t kMaxCommandBytes = 64 * 1024;
inline constexpr size_t kMaxCommandsWaiting = 32;

class CommandDesk {
public:
    // `prefix`: the topics of the commands ("{root}/command/"); `bound`: how long a
    // command may take before it is answered with 504.
    CommandDesk(BrokerLink& link, RunRegistry& runs, std::string prefix, std::string token,
                std::chrono::milliseconds bound = std::chrono::seconds(60));
    // Answers what still waits with 503 and joins the threads.
    ~CommandDesk();
    CommandDesk(const CommandDesk&) = delete;
    CommandDesk& operator=(const CommandDesk&) = delete;

    // Takes a command from the link's thread: refused or queued at once, never waited on.
    void Take(const BrokerMessage& request);
    // Answers with 504 the commands whose bound passed (called every few hundred ms).
    void AnswerOverdue();

private:
    struct Command;
    void Work();
    ApiAnswer Execute(const Command& command);
    void Answer(Command& command, const ApiAnswer& answer);
    void AnswerClock(Command& command, double received);

    BrokerLink& link_;
    RunRegistry& runs_;
    std::string prefix_, token_;
    std::chrono::milliseconds bound_;
    std::mutex mutex_;  // guards the queue, the commands in hand and the stop
    std::condition_variable changed_;
    std::deque<std::shared_ptr<Command>> queue_;
    std::vector<std::shared_ptr<Command>> open_;  // queued or running, not yet answered
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace orvane::tools::fleet
