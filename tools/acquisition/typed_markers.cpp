#include "tools/acquisition/typed_markers.h"

#include "platform/programs.h"

namespace orvane::tools {

namespace {

constexpr int kLookMs = 100;
// A longer line is cut: a marker is a short note.
constexpr size_t kMaxLine = 1000;

}  // namespace

TypedMarkers::TypedMarkers(std::function<void(const std::string&)> mark)
    : mark_(std::move(mark)), thread_([this] { Read(); }) {}

TypedMarkers::~TypedMarkers() {
    stop_ = true;
    thread_.join();
}

void TypedMarkers::Read() {
    std::string line;
    char buffer[512];
    while (!stop_) {
        const int got = platform::ReadStandardInput(buffer, sizeof buffer, kLookMs);
        if (got < 0) return;  // the end of the input, or none to read
        for (int i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) mark_(line);
                line.clear();
            } else if (line.size() < kMaxLine) {
                line += c;
            }
        }
    }
}

}  // namespace orvane::tools
