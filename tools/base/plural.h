// Counts in words: "1 scan", "2 scans", "0 channels".
#pragma once

#include <cstdint>
#include <string>

namespace orvane::tools {

inline std::string Counted(uint64_t count, const std::string& one, const std::string& many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The plural with an "s" added: Counted(3, "scan") is "3 scans".
inline std::string Counted(uint64_t count, const std::string& one) {
    return Counted(count, one, one + "s");
}

}  // namespace orvane::tools
