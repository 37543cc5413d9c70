// One command connection: reads lines, executes them, and answers each through the reply
// knobs (drop, override, delay, split).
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
    return plan;
}

}  // namespace

void Module::Impl::ServeCommands(Connection& connection) {
    LineReader reader(255);
    std::vector<ReceivedLine> lines;
    char buffer[1024];
    bool open = true;
    const auto giveUp = [this] { return stopping.load(); };
    while (open && !stopping) {
        const int ready = platform::WaitReadable(connection.socket.handle(), 50);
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
            const size_t first = reply.splitGapMs < 0 ? reply.bytes.size() : reply.bytes.size() / 2;
            open = connection.socket.SendAll(reply.bytes.data(), first, giveUp);
            if (open && first < reply.bytes.size()) {
                open = SleepUnlessStopping(reply.splitGapMs) &&
                       connection.socket.SendAll(reply.bytes.data() + first,
                                                 reply.bytes.size() - first, giveUp);
            }
            if (!open) break;
        }
    }
    connection.socket.Close(false);
}

}  // namespace orvane::sim
