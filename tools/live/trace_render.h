// /traces as JSON: the last seconds of every channel, reduced to columns.
#pragma once

#include <cstdint>
#include <string>

#include "tools/live/run_description.h"
#include "tools/live/run_files.h"

namespace orvane::tools::live {

// The most samples one request reads back, whatever the seconds and the rate ask: 8 MiB
// of file, a few milliseconds to read and reduce.
constexpr uint64_t kMaxTraceSamples = uint64_t{1} << 22;

// The last `seconds` of the files (fewer when they hold less, or when that would be more
// than kMaxTraceSamples) in at most `columns` columns per channel. In packet mode, and
// before the first whole scan, there are no columns.
std::string RenderTracesJson(const RunDescription& description, const RunFiles& files,
                             double seconds, uint32_t columns);

}  // namespace orvane::tools::live
