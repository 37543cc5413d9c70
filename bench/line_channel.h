// Text lines over a TCP connection: the control channel between orvane-bench and its
// module host.
#pragma once

#include <string>

#include "platform/programs.h"

namespace orvane::bench {

class LineChannel {
public:
    explicit LineChannel(platform::Socket socket = platform::kNoSocket) : socket_(socket) {}
    ~LineChannel();
    LineChannel(const LineChannel&) = delete;
    LineChannel& operator=(const LineChannel&) = delete;

    void Attach(platform::Socket socket);
    bool open() const { return socket_ >= 0; }
    void Close();

    // Sends `line` and a line feed.
    bool WriteLine(const std::string& line);
    // Reads one line without its line feed; false on close, error or after timeoutMs
    // (negative: no limit).
    bool ReadLine(std::string* line, int timeoutMs);

private:
    platform::Socket socket_;
    std::string pending_;
};

}  // namespace orvane::bench
