/*
 * Splits a socket's byte stream into lines: bytes received past a line feed wait in pending_ for
 * the next ReadLine, so lines that arrive together come out one per call.
 */
#include "bench/line_channel.h"

namespace orvane::bench {

LineChannel::~LineChannel() {
    Close();
}

void LineChannel::Attach(platform::Socket socket) {
    Close();
    socket_ = socket;
    // Leftovers of the old connection must not be read as lines of the new one.
    pending_.clear();
}

void LineChannel::Close() {
    if (socket_ >= 0) platform::CloseSocket(socket_);
    socket_ = platform::kNoSocket;
}

bool LineChannel::WriteLine(const std::string& line) {
    if (socket_ < 0) return false;
    const std::string text = line + "\n";
    return platform::SendAll(socket_, text.data(), static_cast<int>(text.size()));
}

bool LineChannel::ReadLine(std::string* line, int timeoutMs) {
    if (socket_ < 0) return false;
    for (;;) {
        const size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            *line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        // The timeout applies to each wait, not to the whole line, so a line that arrives in
        // pieces can take longer.
        if (platform::WaitReadable(socket_, timeoutMs) <= 0) return false;
        char buffer[512];
        const int n = platform::Recv(socket_, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

}  // namespace orvane::bench
