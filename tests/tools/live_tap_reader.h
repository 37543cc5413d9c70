// A consumer of the tool's live sample stream for the tests: its own connection (with a
// receive buffer as small as asked, so that a slow consumer falls behind soon), the
// answer's head, then the frames one by one as the documented format lays them out, read
// here field by field without the tool's own code.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

struct TapFrame {
    uint32_t sequence = 0, flags = 0, count = 0, channels = 0, acquisition = 0;
    uint64_t first = 0, skipped = 0;
    int64_t hostTimeNs = 0;
    int32_t rate = 0;
    std::string samples;  // 2 x count bytes
    bool gap() const { return (flags & 1u) != 0; }
    bool end() const { return (flags & 2u) != 0; }
};

class TapReader {
public:
    // Connects and sends GET `target` (with the bearer token when not empty); 0 for the
    // system's receive buffer.
    TapReader(const std::string& host, int port, const std::string& target,
              const std::string& token = "", int receiveBuffer = 0);
    ~TapReader();
    TapReader(const TapReader&) = delete;
    TapReader& operator=(const TapReader&) = delete;

    // The answer's status and Content-Type, once its head has come (-1: none in time).
    int status();
    std::string contentType();
    // The next frame, waiting up to `seconds`; false at the stream's end or when it broke off.
    bool Next(TapFrame* frame, int seconds = 30);
    // Reads `bytes` of the body and then closes the connection at once: a consumer that
    // leaves in the middle of a frame.
    void LeaveAfter(size_t bytes);

private:
    bool Fill(int seconds);
    bool Body(size_t bytes, std::string* out, int seconds);
    bool Head(int seconds);

    int fd_ = -1;
    std::string in_;  // received, not yet taken
    bool headRead_ = false;
    int status_ = -1;
    std::string type_;
    uint64_t chunkLeft_ = 0;
    bool chunkCrlf_ = false;
};

}  // namespace orvane::test
