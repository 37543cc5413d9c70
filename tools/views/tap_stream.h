// One consumer's live sample stream: frames (tools/records/tap_frame.h) made from the
// library's ring of the newest samples of one module's acquisition, at the consumer's own
// place in the ring. A consumer that reads slowly falls behind in its own place only: once
// the ring has overwritten what it had not taken, its next frame says how much it lost.
// Nothing here ever waits: the HTTP server asks for bytes when the consumer can take them,
// and asks whether there is something to send while it holds the consumer back.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "tools/http/http_routes.h"

namespace orvane::tools {

class TapStream {
public:
    // Where the stream begins: at the newest sample (the default), at the oldest the ring
    // holds, or at a sample index.
    struct Start {
        enum class Kind { kNewest, kOldest, kIndex } kind = Kind::kNewest;
        uint64_t index = 0;
    };
    // Empty when `text` ("newest", "oldest" or a sample index) names a start, else why not.
    static std::string ParseStart(const std::string& text, Start* start);

    static constexpr std::chrono::milliseconds kHeartbeat{1000};

    TapStream(int32_t dataSkt, Start start);

    // Up to `max` bytes of whole frames into `out`: their size, 0 when there is nothing to
    // send now (see Ready), or -1 once the end frame has been sent.
    long Produce(uint8_t* out, size_t max);
    // Whether Produce has something to send now: samples, the end, or a heartbeat.
    bool Ready();

    uint64_t framesSent() const { return sequence_; }

private:
    using Clock = std::chrono::steady_clock;
    // Reads the ring from the stream's place; the library's result.
    int32_t ReadRing(int16_t* into, uint32_t maxSamples);
    void Begin();
    long Frame(uint8_t* out, uint32_t flags, uint64_t first, uint32_t count);
    int64_t HostTimeOf(uint64_t end) const;

    const int32_t data_;
    const Start start_;
    bool begun_ = false;
    bool ended_ = false;
    uint64_t next_ = 0;      // the index of the next sample to send
    uint64_t lost_ = 0;      // lost since the last frame
    uint64_t newest_ = 0;    // the acquisition's newest index, as last read
    uint32_t sequence_ = 0;  // frames sent
    uint32_t acquisition_ = 0;
    uint32_t channels_ = 1;
    Clock::time_point lastFrame_ = Clock::now();
    OrvaneTapRead read_{};
    std::vector<int16_t> samples_;
};

// The streams a server is sending: how many it still holds, and the bytes made for them.
struct TapStreamCounts {
    std::atomic<int> open{0};
    std::atomic<uint64_t> bytes{0};
};

// The answer to a request for the live stream of the module on `dataSkt`: the stream, from
// where the request's "from" says (newest, oldest or a sample index), or a refusal.
// `counts`, when given, counts the stream until the server lets go of it.
void AnswerTapRequest(const live::HttpRequest& request, int32_t dataSkt,
                      live::HttpResponse& response,
                      const std::shared_ptr<TapStreamCounts>& counts = nullptr);

}  // namespace orvane::tools
