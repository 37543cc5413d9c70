#include "tools/views/tap_stream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tools/records/tap_frame.h"

namespace orvane::tools {

namespace {

constexpr size_t kHeader = TapFrameHeader::kBytes;

}  // namespace

std::string TapStream::ParseStart(const std::string& text, Start* start) {
    if (text.empty() || text == "newest") {
        *start = Start{};
    } else if (text == "oldest") {
        *start = Start{Start::Kind::kOldest, 0};
    } else {
        char* end = nullptr;
        const unsigned long long index = std::strtoull(text.c_str(), &end, 10);
        if (text[0] < '0' || text[0] > '9' || end == nullptr || *end != '\0')
            return "from is \"newest\", \"oldest\" or a sample index, not \"" + text + "\"";
        *start = Start{Start::Kind::kIndex, index};
    }
    return "";
}

TapStream::TapStream(int32_t dataSkt, Start start) : data_(dataSkt), start_(start) {}

int32_t TapStream::ReadRing(int16_t* into, uint32_t maxSamples) {
    return ReadSampleTap(data_, next_, maxSamples ? into : nullptr, maxSamples, 0, &read_);
}

void TapStream::Begin() {
    // The first look at the ring sets the place: its acquisition, and where to begin.
    begun_ = true;
    acquisition_ = read_.acquisition;
    channels_ = read_.channels > 0 ? read_.channels : 1;
    const uint64_t oldest =
        read_.newestIndex > read_.capacity ? read_.newestIndex - read_.capacity : 0;
    switch (start_.kind) {
        case Start::Kind::kNewest:
            next_ = read_.newestIndex - read_.newestIndex % channels_;
            break;
        case Start::Kind::kOldest:
            next_ = oldest + (channels_ - oldest % channels_) % channels_;
            break;
        case Start::Kind::kIndex:
            next_ = start_.index;
            break;
    }
}

int64_t TapStream::HostTimeOf(uint64_t end) const {
    // The newest arrival, less the time of the samples after `end` at the acquisition's rate.
    const double perSecond = static_cast<double>(read_.sampleRate) * channels_;
    if (read_.newestHostTimeNs == 0 || perSecond <= 0 || end >= read_.newestIndex)
        return read_.newestHostTimeNs;
    return read_.newestHostTimeNs -
           static_cast<int64_t>(static_cast<double>(read_.newestIndex - end) / perSecond * 1e9);
}

long TapStream::Frame(uint8_t* out, uint32_t flags, uint64_t first, uint32_t count) {
    TapFrameHeader header;
    header.sequence = sequence_++;
    header.flags = flags | (lost_ > 0 ? TapFrameHeader::kGap : 0u);
    header.firstSample = first;
    header.skipped = lost_;
    header.hostTimeNs = HostTimeOf(first + count);
    header.count = count;
    header.channels = channels_;
    header.sampleRate = read_.sampleRate;
    header.acquisition = acquisition_;
    EncodeTapFrameHeader(header, out);
    lost_ = 0;
    lastFrame_ = Clock::now();
    return static_cast<long>(kHeader + 2u * count);
}

long TapStream::Produce(uint8_t* out, size_t max) {
    if (ended_) return -1;
    if (max < kHeader) return 0;
    const size_t room = (max - kHeader) / 2;
    const uint32_t most = static_cast<uint32_t>(
        room < TapFrameHeader::kMaxSamples ? room : TapFrameHeader::kMaxSamples);
    // The samples go from the ring straight into the frame when its place holds 16-bit
    // words (a copy fewer for every consumer), else through a buffer of the stream's own.
    uint8_t* const body = out + kHeader;
    int16_t* into = reinterpret_cast<int16_t*>(body);
    if (reinterpret_cast<uintptr_t>(body) % alignof(int16_t) != 0) {
        if (samples_.size() < most) samples_.resize(most);
        into = samples_.data();
    }
    const int32_t got = ReadRing(into, most);
    // The connection is gone, or the module began another acquisition: the stream ends,
    // and what it had not sent of the acquisition is lost.
    if (got < 0 || (begun_ && read_.acquisition != acquisition_)) {
        ended_ = true;
        if (newest_ > next_) {
            lost_ += newest_ - next_;
            next_ = newest_;
        }
        return Frame(out, TapFrameHeader::kEnd, next_, 0);
    }
    newest_ = read_.newestIndex;
    if (!begun_) {
        // No acquisition yet: heartbeats until there is one.
        if (read_.acquisition == 0)
            return Clock::now() - lastFrame_ >= kHeartbeat ? Frame(out, 0, 0, 0) : 0;
        Begin();
        return Produce(out, max);
    }
    uint64_t first = read_.firstIndex;
    uint32_t count = static_cast<uint32_t>(got);
    lost_ += read_.skipped;
    // Frames begin on a scan: what is left of a scan cut by a gap is lost as well.
    const uint32_t cut = static_cast<uint32_t>((channels_ - first % channels_) % channels_);
    const uint32_t dropped = cut < count ? cut : count;
    if (read_.skipped > 0 || first % channels_ != 0) {
        lost_ += dropped;
        first += dropped;
        count -= dropped;
    }
    count -= count % channels_;
    if (count > 0) {
        std::memmove(body, into + (first - read_.firstIndex), 2u * count);
        next_ = first + count;
        return Frame(out, 0, first, count);
    }
    next_ = first;
    if (read_.running == 0 && next_ + channels_ > read_.newestIndex) {
        ended_ = true;  // all whole scans sent
        return Frame(out, TapFrameHeader::kEnd, next_, 0);
    }
    if (Clock::now() - lastFrame_ >= kHeartbeat) return Frame(out, 0, next_, 0);
    return 0;
}

bool TapStream::Ready() {
    if (ended_) return true;
    if (ReadRing(nullptr, 0) < 0) return true;
    if (Clock::now() - lastFrame_ >= kHeartbeat) return true;
    if (!begun_) return read_.acquisition != 0;
    return read_.acquisition != acquisition_ || read_.running == 0 ||
           read_.newestIndex >= next_ + channels_;
}

void AnswerTapRequest(const live::HttpRequest& request, int32_t dataSkt,
                      live::HttpResponse& response,
                      const std::shared_ptr<TapStreamCounts>& counts) {
    TapStream::Start start;
    const std::string problem = TapStream::ParseStart(request.Query("from"), &start);
    if (!problem.empty()) return response.Refuse(400, problem);
    auto stream = std::make_shared<TapStream>(dataSkt, start);
    auto body = std::make_shared<live::HttpStreamBody>();
    // Counted while the server holds the stream: the count falls when it lets go of it.
    std::shared_ptr<void> counted;
    if (counts) {
        counts->open.fetch_add(1);
        counted = std::shared_ptr<void>(nullptr, [counts](void*) { counts->open.fetch_sub(1); });
    }
    body->produce = [stream, counts, counted](uint8_t* out, size_t max) {
        const long made = stream->Produce(out, max);
        if (counts && made > 0) counts->bytes.fetch_add(static_cast<uint64_t>(made));
        return made;
    };
    body->ready = [stream] { return stream->Ready(); };
    response.Stream(std::move(body), "application/x-orvane-tap");
}

}  // namespace orvane::tools
