/*
 * Checks each command on the link's thread, then queues it for a small pool of workers that call
 * the run registry and publish the result. A queued command stands in two lists: queue_ until a
 * worker takes it, and open_ until it is answered, so that the overdue check sees running commands
 * too. A worker, the overdue check and the destructor may all try to answer the same command; the
 * first one does and the others are dropped. Answer takes mutex_ itself, so it must be called with
 * the lock released.
 */
#include "tools/fleet/command_desk.h"

#include <algorithm>
#include <atomic>

#include "tools/fleet/clock_exchange.h"
#include "tools/http/access_token.h"

namespace orvane::tools::fleet {

namespace {

constexpr int kWorkers = 4;

std::string UserProperty(const BrokerMessage& message, const std::string& name) {
    for (const auto& pair : message.userProperties) {
        if (pair.first == name) return pair.second;
    }
    return "";
}

// "runs/ID/ACTION" into its id and action; false for another shape or an id that is not
// a number of at most 9 digits (as the HTTP API's paths).
bool RunCommand(const std::string& path, std::string* id, std::string* action) {
    const std::string prefix = "runs/";
    // "runs/12/stop" gives "12" and "stop". The first slash ends the id, so "runs/12/a/b" gives
    // the action "a/b", which Execute answers with 404.
    if (path.rfind(prefix, 0) != 0) return false;
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.find('/');
    if (slash == std::string::npos) return false;
    *id = rest.substr(0, slash);
    *action = rest.substr(slash + 1);
    if (id->empty() || id->size() > 9) return false;
    return std::all_of(id->begin(), id->end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// Shared by the two lists and the worker that runs it, so it stays alive for the worker even after
// a 504 has taken it out of open_.
struct CommandDesk::Command {
    BrokerMessage request;
    std::string path;  // the topic after the prefix
    std::chrono::steady_clock::time_point due;
    std::atomic<bool> answered{false};
};

CommandDesk::CommandDesk(BrokerLink& link, RunRegistry& runs, std::string prefix, std::string token,
                         std::chrono::milliseconds bound)
    : link_(link),
      runs_(runs),
      prefix_(std::move(prefix)),
      token_(std::move(token)),
      bound_(bound) {
    // The threads start in the body, once every member is built, because Work uses the mutex and
    // the queue at once. The link and the registry are held by reference and must outlive them.
    for (int i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
}

CommandDesk::~CommandDesk() {
    std::deque<std::shared_ptr<Command>> left;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        // Emptied under the lock but answered after it, since Answer locks the same mutex. Workers
        // then find nothing queued and end; a command already running is finished before the join
        // returns.
        left.swap(queue_);
    }
    changed_.notify_all();
    for (const auto& command : left) Answer(*command, ApiError(503, "the service is stopping"));
    for (std::thread& worker : workers_) worker.join();
}

void CommandDesk::Answer(Command& command, const ApiAnswer& answer) {
    // Sets and tests the flag in one step, so two threads cannot both go on. A result that comes
    // after the 504 ends here unpublished, but what the registry did stays done.
    if (command.answered.exchange(true)) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(std::remove_if(open_.begin(), open_.end(),
                                   [&](const auto& c) { return c.get() == &command; }),
                    open_.end());
    }
    Json payload = Json::Object();
    payload.Set("status", answer.status);
    payload.Set("body", answer.body);
    BrokerMessage reply;
    reply.topic = command.request.responseTopic;
    reply.payload = payload.Write();
    reply.correlation = command.request.correlation;
    reply.userProperties = {{"status", std::to_string(answer.status)}};
    link_.Publish(std::move(reply));
}

void CommandDesk::Take(const BrokerMessage& request) {
    const double received = UtcNow();
    auto command = std::make_shared<Command>();
    command->request = request;
    // The min keeps substr from throwing on a topic shorter than the prefix.
    command->path = request.topic.substr(std::min(prefix_.size(), request.topic.size()));
    command->due = std::chrono::steady_clock::now() + bound_;
    // Without a response topic there is nobody to answer, so nothing is done: a command
    // is never carried out unanswered.
    if (request.responseTopic.empty()) return;
    // A retained command would be carried out again on every connection.
    if (request.retain) return Answer(*command, ApiError(400, "a command may not be retained"));
    if (request.payload.size() > kMaxCommandBytes) {
        return Answer(*command, ApiError(413, "the command is over " +
                                                  std::to_string(kMaxCommandBytes) + " bytes"));
    }
    const std::string token = UserProperty(request, "token");
    // An empty token_ turns the check off. It stands before the clock branch, so a clock exchange
    // needs the token as well.
    if (!token_.empty() && (token.empty() || !live::TokensEqual(token, token_))) {
        return Answer(*command, ApiError(401,
                                         "the command needs the service's token (user property "
                                         "\"token\")"));
    }
    if (command->path == "clock") return AnswerClock(*command, received);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!stopping_ && queue_.size() < kMaxCommandsWaiting) {
            queue_.push_back(command);
            open_.push_back(command);
            // Tells the line after the block that the queue took the command; one still held there
            // met a stopping desk or a full queue.
            command.reset();
        }
    }
    if (command) return Answer(*command, ApiError(503, "too many commands wait; try again"));
    changed_.notify_one();
}

// A clock exchange is answered at once, on the link's thread, with the time the command
// came (t2) and the time of the answer (t3), so that no queue stands between them.
void CommandDesk::AnswerClock(Command& command, double received) {
    Json body = Json::Object();
    Json asked;
    std::string ignored;
    const bool parsed = Json::Parse(command.request.payload, &asked, &ignored);
    body.Set("t1", parsed ? asked["t1"] : Json());
    body.Set("t2", received);
    // Read after the parsing, so that this work falls between t2 and t3, which the round trip
    // leaves out.
    body.Set("t3", UtcNow());
    Answer(command, {200, body});
}

void CommandDesk::AnswerOverdue() {
    // Collected first and answered without the lock: Answer locks mutex_ and erases from open_,
    // which would deadlock and break the loop over it.
    std::vector<std::shared_ptr<Command>> overdue;
    const auto now = std::chrono::steady_clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& command : open_) {
            if (now >= command->due) overdue.push_back(command);
        }
    }
    for (const auto& command : overdue) {
        Answer(*command,
               ApiError(504, "no answer within " + std::to_string(bound_.count() / 1000) + " s"));
    }
}

ApiAnswer CommandDesk::Execute(const Command& command) {
    const std::string& path = command.path;
    if (path == "runs") return runs_.Start(command.request.payload);
    std::string id, action;
    if (RunCommand(path, &id, &action) && action == "stop") return runs_.Stop(id);
    if (RunCommand(path, &id, &action) && action == "markers")
        return runs_.Mark(id, command.request.payload);
    return ApiError(404, "no such command: " + path);
}

void CommandDesk::Work() {
    for (;;) {
        std::shared_ptr<Command> command;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The wait ends with an empty queue only when the desk is stopping.
            if (queue_.empty()) return;
            command = queue_.front();
            queue_.pop_front();
        }
        if (command->answered) continue;  // its bound passed while it waited
        Answer(*command, Execute(*command));
    }
}

}  // namespace orvane::tools::fleet
