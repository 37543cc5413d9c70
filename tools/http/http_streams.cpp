#include "tools/http/http_streams.h"

#include <microhttpd.h>

#include <chrono>
#include <vector>

namespace orvane::tools::live {

namespace {

// How often held streams are asked whether they have something to send.
constexpr std::chrono::milliseconds kLookEvery{2};
// The library asks a stream for at most this many bytes at a time.
constexpr size_t kBlockBytes = 64 * 1024;

}  // namespace

struct HttpStreams::Slot {
    HttpStreams* owner;
    MHD_Connection* connection;
    std::shared_ptr<HttpStreamBody> body;
    // A stream that has nothing is held in two steps, since the library's calls are made
    // outside this object's lock: `holding` once it asked to be held, `held` once its
    // connection is suspended; only a held one is let go.
    bool holding = false;
    bool held = false;
};

HttpStreams::~HttpStreams() {
    Stop();
}

void HttpStreams::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (thread_.joinable()) return;
    stopping_ = false;
    thread_ = std::thread([this] { Pump(); });
}

MHD_Response* HttpStreams::Respond(MHD_Connection* connection,
                                   std::shared_ptr<HttpStreamBody> body) {
    auto* slot = new Slot{this, connection, std::move(body)};
    MHD_Response* response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, kBlockBytes,
        [](void* cls, uint64_t position, char* out, size_t max) -> ssize_t {
            return static_cast<ssize_t>(Read(cls, position, out, max));
        },
        slot, &Free);
    if (response == nullptr) {
        delete slot;
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    slots_.insert(slot);
    return response;
}

long HttpStreams::Read(void* cls, uint64_t /*position*/, char* out, size_t max) {
    auto* slot = static_cast<Slot*>(cls);
    HttpStreams* owner = slot->owner;
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        if (owner->stopping_) return MHD_CONTENT_READER_END_WITH_ERROR;
    }
    const long made = slot->body->produce(reinterpret_cast<uint8_t*>(out), max);
    if (made > 0) return made;
    if (made < 0) return MHD_CONTENT_READER_END_OF_STREAM;
    // Nothing now: the connection is held back until the stream has something.
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        if (owner->stopping_) return MHD_CONTENT_READER_END_WITH_ERROR;
        slot->holding = true;
    }
    MHD_suspend_connection(slot->connection);
    bool stopped;
    {
        std::lock_guard<std::mutex> lock(owner->mutex_);
        stopped = owner->stopping_;
        slot->held = !stopped;
        slot->holding = false;
    }
    if (stopped) {
        MHD_resume_connection(slot->connection);  // Stop came meanwhile: nothing may stay held
    } else {
        owner->wake_.notify_one();
    }
    return 0;
}

void HttpStreams::Free(void* cls) {
    auto* slot = static_cast<Slot*>(cls);
    {
        std::lock_guard<std::mutex> lock(slot->owner->mutex_);
        slot->owner->slots_.erase(slot);
    }
    delete slot;
}

void HttpStreams::Pump() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        std::vector<Slot*> due;
        bool anyHeld = false;
        for (Slot* slot : slots_) {
            if (!slot->held) continue;
            anyHeld = true;
            if (slot->body->ready()) {
                slot->held = false;
                due.push_back(slot);
            }
        }
        if (!anyHeld) {
            wake_.wait(lock);
            continue;
        }
        // A held connection cannot close, so its slot stays while it is let go here.
        lock.unlock();
        for (Slot* slot : due) MHD_resume_connection(slot->connection);
        std::this_thread::sleep_for(kLookEvery);
        lock.lock();
    }
}

void HttpStreams::Stop() {
    std::vector<Slot*> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (Slot* slot : slots_) {
            if (!slot->held) continue;
            slot->held = false;
            held.push_back(slot);
        }
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
    for (Slot* slot : held) MHD_resume_connection(slot->connection);
}

}  // namespace orvane::tools::live
