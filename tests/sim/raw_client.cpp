/*
 * Drives one TCP connection with blocking calls that have time limits, and leaves the outcome of
 * each receive in lastResult_. ReceiveOnce is the base: ReceiveLine, WaitClosed and CaptureStream
 * loop over it and read that result to tell data, silence, a close and an error apart. ReceiveLine
 * keeps surplus bytes in pending_, which the other readers do not look at, so raw receives after
 * it can miss bytes that have already arrived.
 */
#include "sim/raw_client.h"

#include <chrono>

namespace orvane::test {

RawClient::RawClient(const std::string& address, uint16_t port) {
    uint32_t binary = 0;
    if (!platform::ParseIpv4(address.c_str(), &binary)) return;
    socket_ = platform::TcpSocket();
    if (socket_ < 0) return;
    if (!platform::Connect(socket_, binary, port)) {
        // The error is read before the socket is closed, because closing may overwrite it.
        lastError_ = platform::LastSocketError();
        platform::CloseSocket(socket_);
        socket_ = platform::kNoSocket;
        return;
    }
    // Small sends go out at once and are not held back to be merged with later ones.
    platform::SetNoDelay(socket_);
}

RawClient::~RawClient() {
    Close();
}

void RawClient::Close() {
    if (socket_ >= 0) platform::CloseSocket(socket_);
    socket_ = platform::kNoSocket;
}

bool RawClient::Send(const std::string& bytes) {
    return socket_ >= 0 && platform::SendAll(socket_, bytes.data(), static_cast<int>(bytes.size()));
}

std::string RawClient::Command(const std::string& line, int timeoutMs) {
    if (!Send(line + "\r")) return {};
    return ReceiveLine(timeoutMs);
}

std::string RawClient::ReceiveOnce(int timeoutMs) {
    if (socket_ < 0) return {};
    // Zero and negative results of the wait both end as -2, which keeps "nothing to read" distinct
    // from a close (0) and a failed receive (-1).
    if (platform::WaitReadable(socket_, timeoutMs) <= 0) {
        lastResult_ = -2;  // nothing within the time
        return {};
    }
    char buffer[65536];
    lastResult_ = platform::Recv(socket_, buffer, sizeof buffer);
    if (lastResult_ < 0) lastError_ = platform::LastSocketError();
    return lastResult_ > 0 ? std::string(buffer, static_cast<size_t>(lastResult_)) : std::string();
}

std::string RawClient::ReceiveLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        // The buffer is searched before the time is checked, so a line that came along with an
        // earlier one is returned without touching the socket.
        const size_t end = pending_.find('\r');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end + 1);
            pending_.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return {};
        const std::string piece = ReceiveOnce(static_cast<int>(left));
        // A time-out (-2) passes through with an empty piece, and the deadline check ends the loop
        // on the next round.
        if (lastResult_ == 0 || lastResult_ == -1) return {};
        pending_ += piece;
    }
}

bool RawClient::WaitClosed(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Short waits let the loop look at the deadline about every 50 ms, and any bytes received
        // are discarded.
        ReceiveOnce(50);
        if (lastResult_ == 0 || lastResult_ == -1) return true;
    }
    return false;
}

std::string Acknowledgement(uint32_t words) {
    std::string bytes(4, '\0');
    // The lowest byte goes first on any host: 730 words, 0x02DA, become DA 02 00 00.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((words >> (8 * i)) & 0xFF);
    return bytes;
}

void CaptureStream(RawClient& client, StreamCapture& capture, size_t bytes, int quietMs,
                   bool acknowledge) {
    // The count covers what the capture held before the call. A receive is never cut short, so the
    // capture can end up larger than `bytes`.
    while (capture.bytes.size() < bytes) {
        const std::string piece = client.ReceiveOnce(quietMs);
        if (client.lastResult() == 0) {
            capture.closed = true;
            return;
        }
        if (client.lastResult() == -1) {
            capture.reset = client.lastError() == platform::kWsaEconnreset;
            capture.closed = true;
            return;
        }
        if (piece.empty()) return;  // quiet for quietMs
        capture.bytes += piece;
        capture.receiveEnds.push_back(capture.bytes.size());
        // Only whole words are acknowledged: 5 bytes count as 2 words, and a single byte sends
        // nothing.
        if (acknowledge && piece.size() >= 2) {
            client.Send(Acknowledgement(static_cast<uint32_t>(piece.size() / 2)));
        }
    }
}

}  // namespace orvane::test
