// One data-port connection: an identity query ("01\r"), a data connection that receives
// the stream and sends acknowledgements, or something to ignore.
#include <cstdio>

#include "sim/line_reader.h"
#include "sim/module_impl.h"

namespace orvane::sim {

// Runs on the connection's own thread and closes the socket only at its end. Each receive is
// handled under `mutex` by the role the connection has at that moment; the loop ends on Stop, a
// requested close or reset, a failed wait, a receive of zero or less, or once an identity query is
// dealt with.
void Module::Impl::ServeData(Connection& connection) {
    LineReader request(255);
    std::vector<ReceivedLine> lines;
    std::string carry;  // the bytes of an acknowledgement that has not arrived whole
    char buffer[4096];
    while (!stopping) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (connection.closeRequested || connection.resetRequested) break;
        }
        // A short wait: a reset asked for by the stream is done by this thread, which alone
        // closes the socket, and should not wait long.
        const int ready = platform::WaitReadable(connection.socket.handle(), 20);
        if (ready < 0) break;
        // Nothing arrived within 20 ms: go round again to look at the stop and close flags.
        if (ready == 0) continue;
        const int received = platform::Recv(connection.socket.handle(), buffer, sizeof buffer);
        if (received <= 0) break;

        std::string identityReply;
        bool answerIdentity = false;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (connection.role == DataRole::kStream) {
                // An acknowledgement can be split over receives, so the bytes join what the last
                // one left over.
                carry.append(buffer, static_cast<size_t>(received));
                RecordAcknowledgements(connection, carry);
            } else if (connection.role == DataRole::kPending) {
                lines.clear();
                request.Feed(buffer, static_cast<size_t>(received), lines);
                // Only the first line decides the role, and it must be exactly "01"; further lines
                // in the same receive are dropped.
                if (!lines.empty() && lines.front().text == "01" && !lines.front().overlong) {
                    ++identityRequests;
                    // A connection that asks for the identity no longer counts as a data
                    // connection.
                    --dataConnections;
                    if (replyKnobs.ignoreIdentity) {
                        connection.role = DataRole::kIdentityIgnored;
                    } else {
                        connection.role = DataRole::kIdentity;
                        ++identityQueries;
                        answerIdentity = true;
                        if (replyKnobs.identityOverridden) {
                            identityReply = replyKnobs.identityReply;
                        } else {
                            char text[64];
                            // With a moduleId of 10 the reply is "!010A ", the name and "\r".
                            std::snprintf(text, sizeof text, "!01%02X ",
                                          static_cast<unsigned>(options.moduleId));
                            identityReply = text + options.moduleName + "\r";
                        }
                    }
                } else if (!lines.empty() || request.pending() >= 255) {
                    // Reached by a first line other than "01", or by 255 bytes without a "\r",
                    // which can no longer become "01".
                    connection.role = DataRole::kIgnored;
                    ++ignoredConnections;
                }
            }
            // Other roles: whatever comes is dropped.
        }
        changed.notify_all();
        if (answerIdentity) {
            // An empty override sends nothing, yet the connection still closes. Sending happens
            // outside the lock, so a slow peer does not block the other threads.
            if (!identityReply.empty()) {
                connection.socket.SendAll(identityReply.data(), identityReply.size(),
                                          [this] { return stopping.load(); });
            }
            break;
        }
    }
    bool abortive;
    {
        std::lock_guard<std::mutex> lock(mutex);
        abortive = connection.resetRequested;
    }
    connection.socket.Close(abortive);
}

// The caller holds `mutex`. Takes every whole 4-byte count out of `carry` and then times the sends
// that the new total covers.
void Module::Impl::RecordAcknowledgements(Connection& connection, std::string& carry) {
    size_t used = 0;
    while (carry.size() - used >= 4) {
        const auto byte = [&](size_t i) {
            return static_cast<uint32_t>(static_cast<uint8_t>(carry[used + i]));
        };
        // Low byte first: the bytes 00 02 00 00 acknowledge 512 words.
        const uint32_t words = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
        used += 4;
        // Only the record list is bounded; the sums below go on counting after it is full.
        if (ackRecords.size() < kMaxAckRecords) ackRecords.push_back(words);
        ackSum += words;
        connection.wordsAcknowledged += words;
        // Two bytes make a word. The flag stays set even if later sends catch up, until
        // clearRecords.
        if (ackSum > bytesSent / 2) ackExceeded = true;
    }
    // Keeps the 0 to 3 bytes of an unfinished count: of 6 bytes, 4 are used and 2 stay.
    carry.erase(0, used);
    const Clock::time_point now = Clock::now();
    // Entries hold running word counts in send order. With sends ending at 512, 1024 and 1536, a
    // total of 1024 removes the first two, both timed to the same `now`.
    while (!unacknowledgedSends.empty() && unacknowledgedSends.front().first <= ackSum) {
        if (ackDelaysMs.size() < kMaxAckRecords) {
            ackDelaysMs.push_back(
                std::chrono::duration<float, std::milli>(now - unacknowledgedSends.front().second)
                    .count());
        }
        unacknowledgedSends.pop_front();
    }
}

}  // namespace orvane::sim
