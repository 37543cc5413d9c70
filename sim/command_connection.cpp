// One command connection: reads lines, executes them, and answers each through the reply
// knobs (drop, override, delay, split).
#include <chrono>
#include <deque>
#include <string>
#include <utility>

#include "sim/command_table.h"
#include "sim/line_reader.h"
#include "sim/module_impl.h"

namespace orvane::sim {

namespace {

// What is sent for one reply, as the knobs decided when its command was read.
struct PlannedReply {
    bool send = false;
    std::string bytes;
    int delayMs = 0;
    int splitGapMs = -1;  // -1: in one piece
    std::string before;   // a line sent just before the reply
    int afterGapMs = -1;  // -1: none; else `after` follows the reply this much later
    std::string after;
};

// The extra lines of a faulty module, as the knobs decide them for one reply.
void PlanExtraLines(ReplyKnobs& knobs, PlannedReply& plan) {
    if (knobs.unsolicitedCount > 0) {
        --knobs.unsolicitedCount;
        plan.before = knobs.unsolicitedLine;
    }
    if (knobs.extraCount > 0) {
        --knobs.extraCount;
        plan.afterGapMs = knobs.extraGapMs;
        plan.after = knobs.extraLine;
    }
}

using SteadyTime = std::chrono::steady_clock::time_point;

// Second lines waiting for their time, in the order they are due.
struct DueLines {
    std::deque<std::pair<SteadyTime, std::string>> lines;

    // How long the connection may wait for input before the next line is due (at most 50).
    int WaitMs() const {
        if (lines.empty()) return 50;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              lines.front().first - std::chrono::steady_clock::now())
                              .count();
        return left <= 0 ? 0 : (left < 50 ? static_cast<int>(left) : 50);
    }
};

// Applies the reply knobs, in their order: the delay sequence (whose negative entries
// drop), drops, the override queue, prefix overrides, then the delay and the split. Called under
// the module's lock.
PlannedReply PlanReply(ReplyKnobs& knobs, const std::string& line, const std::string& natural) {
    PlannedReply plan;
    plan.delayMs = knobs.delayMs;
    if (knobs.nextDelay < knobs.delaySequence.size()) {
        const int delay = knobs.delaySequence[knobs.nextDelay++];
        if (knobs.repeatDelays && knobs.nextDelay == knobs.delaySequence.size())
            knobs.nextDelay = 0;
        if (delay < 0) return plan;  // dropped
        plan.delayMs = delay;
    }
    if (knobs.dropCount != 0) {
        if (knobs.dropCount > 0) --knobs.dropCount;
        return plan;
    }
    plan.send = true;
    plan.bytes = natural;
    if (!knobs.nextReplies.empty()) {
        plan.bytes = knobs.nextReplies.front();
        knobs.nextReplies.pop_front();
    } else {
        size_t longest = 0;
        bool matched = false;
        for (const auto& [prefix, raw] : knobs.prefixReplies) {
            if (line.compare(0, prefix.size(), prefix) == 0 &&
                (!matched || prefix.size() > longest)) {
                matched = true;
                longest = prefix.size();
                plan.bytes = raw;
            }
        }
    }
    if (plan.bytes.size() >= 2 && knobs.splitCount > 0) {
        --knobs.splitCount;
        plan.splitGapMs = knobs.splitGapMs;
    }
    PlanExtraLines(knobs, plan);
    return plan;
}

}  // namespace

void Module::Impl::ServeCommands(Connection& connection) {
    LineReader reader(255);
    std::vector<ReceivedLine> lines;
    char buffer[1024];
    bool open = true;
    const auto giveUp = [this] { return stopping.load(); };
    DueLines due;
    while (open && !stopping) {
        while (open && !due.lines.empty() && due.WaitMs() == 0) {
            const std::string& line = due.lines.front().second;
            open = connection.socket.SendAll(line.data(), line.size(), giveUp);
            due.lines.pop_front();
        }
        if (!open) break;
        const int ready = platform::WaitReadable(connection.socket.handle(), due.WaitMs());
        if (ready < 0) break;
        if (ready == 0) continue;
        const int received = platform::Recv(connection.socket.handle(), buffer, sizeof buffer);
        if (received <= 0) break;
        lines.clear();
        reader.Feed(buffer, static_cast<size_t>(received), lines);
        for (const ReceivedLine& line : lines) {
            CommandResult result{ErrorReply()};
            PlannedReply reply;
            {
                // Recording, executing and deciding the reply happen together, so that a
                // test that sees the record also sees the command's effect and its fate.
                std::lock_guard<std::mutex> lock(mutex);
                if (commandRecords.size() < kMaxCommandRecords) {
                    commandRecords.push_back(CommandRecord{ElapsedMs(), line.text, line.overlong});
                }
                if (replyKnobs.closeAfterNextCommand) {
                    replyKnobs.closeAfterNextCommand = false;
                    open = false;
                    break;
                }
                if (!line.overlong)
                    result = ExecuteCommand(line.text, state, AcquiredInScanLocked());
                reply = PlanReply(replyKnobs, line.text, result.reply);
            }
            changed.notify_all();
            if (result.action == ScanAction::kStart) StartScan();
            if (result.action == ScanAction::kStop) StopScan();

            if (reply.delayMs > 0 && !SleepUnlessStopping(reply.delayMs)) open = false;
            if (!open) break;
            if (!reply.send || reply.bytes.empty()) continue;
            if (!reply.before.empty()) {
                open = connection.socket.SendAll(reply.before.data(), reply.before.size(), giveUp);
                if (!open) break;
            }
            const size_t first = reply.splitGapMs < 0 ? reply.bytes.size() : reply.bytes.size() / 2;
            open = connection.socket.SendAll(reply.bytes.data(), first, giveUp);
            if (open && first < reply.bytes.size()) {
                open = SleepUnlessStopping(reply.splitGapMs) &&
                       connection.socket.SendAll(reply.bytes.data() + first,
                                                 reply.bytes.size() - first, giveUp);
            }
            if (!open) break;
            if (reply.afterGapMs >= 0) {
                due.lines.emplace_back(
                    std::chrono::steady_clock::now() + std::chrono::milliseconds(reply.afterGapMs),
                    reply.after);
            }
        }
    }
    connection.socket.Close(false);
}

}  // namespace orvane::sim
