/*
 * Supplies the benchmark sections with loopback addresses, scratch folders, a clock and table
 * text.
 */
#include "bench/context.h"

#include <cstdio>
#include <filesystem>

#include "platform/programs.h"

namespace fs = std::filesystem;

namespace orvane::bench {

std::string Context::Address(int index) const {
    const uint32_t pid = platform::ProcessId() & 0x7FFFu;
    char text[32];
    std::snprintf(text, sizeof text, "127.%u.%u.%d", 128u + (pid >> 8), pid & 0xFFu,
                  (index % 254) + 1);
    return text;
}

std::string Context::FreshFolder(const std::string& name) const {
    const fs::path folder = fs::path(root) / "runs" / name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    return folder.string();
}

void Context::Discard(const std::string& folder) const {
    if (options.keep) return;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

double NowSeconds() {
    // Read once, on the first call; without a usable frequency the counter is taken to tick in
    // nanoseconds.
    static const double frequency = [] {
        int64_t ticks = 0;
        return platform::PerfFrequency(&ticks) && ticks > 0 ? static_cast<double>(ticks) : 1e9;
    }();
    return static_cast<double>(platform::PerfCounter()) / frequency;
}

std::string MegabytesPerSecond(double bytes, double seconds) {
    if (seconds <= 0.0) return "-";
    return Format("%.0f MB/s", bytes / seconds / 1e6);
}

std::string RatioText(double value) {
    return Format("%.3f", value);
}

}  // namespace orvane::bench
