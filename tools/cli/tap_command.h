// orvane-log tap URL: a module's live samples from the stream that run --serve and the
// service offer (docs/tap.md), to standard output as raw int16 or as CSV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace orvane::tools {

struct TapOptions {
    std::string url;
    std::string token;         // sent as the bearer token; empty: none (or in the URL)
    std::string from;          // "newest", "oldest" or a sample index; empty: the server's
    bool csv = false;          // CSV rows instead of raw int16
    std::vector<float> volts;  // CSV in volts: RANGE, or LOW,HIGH
    uint64_t scans = 0;        // stop after this many scans; 0: at the stream's end
    double timeoutSeconds = 10.0;
};

void AddTapOptions(CLI::App* command, TapOptions* options);
int WriteTap(const TapOptions& options);

}  // namespace orvane::tools
