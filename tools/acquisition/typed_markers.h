// Markers typed during a run: each line read from standard input sets a marker with that
// text, from a thread of its own that looks for input a few times a second, so that it
// ends promptly with the run.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace orvane::tools {

class TypedMarkers {
public:
    // `mark` is called with each line (without its line end, and not when empty).
    explicit TypedMarkers(std::function<void(const std::string&)> mark);
    // Stops reading and joins the thread.
    ~TypedMarkers();
    TypedMarkers(const TypedMarkers&) = delete;
    TypedMarkers& operator=(const TypedMarkers&) = delete;

private:
    void Read();

    std::function<void(const std::string&)> mark_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace orvane::tools
