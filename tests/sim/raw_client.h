// A plain TCP client for the module's own tests: it speaks to the module byte by byte, as
// the library would, without any of the library's code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/programs.h"

namespace orvane::test {

class RawClient {
public:
    RawClient(const std::string& address, uint16_t port);
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return socket_ >= 0; }
    platform::Socket socket() const { return socket_; }

    bool Send(const std::string& bytes);
    // Sends `line` and "\r", then returns the reply up to and including its "\r" ("" when
    // none came within the time).
    std::string Command(const std::string& line, int timeoutMs = 5000);
    // Bytes up to and including the next "\r" (kept across calls), or "" on time-out/close.
    std::string ReceiveLine(int timeoutMs = 5000);
    // One receive: what arrives within timeoutMs (empty when nothing did or on close).
    std::string ReceiveOnce(int timeoutMs);
    // True when the peer closes the connection within the time (bytes before are dropped).
    bool WaitClosed(int timeoutMs);
    // The result of the last receive: bytes, 0 for a close, -1 for an error; and the error.
    int lastResult() const { return lastResult_; }
    int lastError() const { return lastError_; }
    void Close();

private:
    platform::Socket socket_ = platform::kNoSocket;
    std::string pending_;  // received bytes after the last line handed out
    int lastResult_ = 0;
    int lastError_ = 0;
};

// The host side of a data connection, as the library runs it: every receive is
// acknowledged with its whole word count (uint32 little-endian).
struct StreamCapture {
    std::string bytes;                // everything received
    std::vector<size_t> receiveEnds;  // cumulative byte count after each receive
    bool closed = false;              // the module closed the connection
    bool reset = false;               // ... with a reset
};

// Receives on `client` until `bytes` have arrived, the connection ends, or no byte came for
// `quietMs`. Acknowledges each receive when `acknowledge`.
void CaptureStream(RawClient& client, StreamCapture& capture, size_t bytes, int quietMs = 10000,
                   bool acknowledge = true);

// A little-endian uint32 acknowledgement.
std::string Acknowledgement(uint32_t words);

}  // namespace orvane::test
