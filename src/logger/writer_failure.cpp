/*
 * Latches the first nonzero code with its reason under one mutex, so that a reader gets a matching
 * pair.
 */
#include "logger/writer_failure.h"

#include <cstdio>

namespace orvane::logger {

void WriterFailure::Set(int32_t code, const char* text) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (code_ != 0) return;
    code_ = code;
    std::snprintf(text_, sizeof text_, "%s", text != nullptr ? text : "");
    // Stored last, so whoever sees the flag finds code and text already set.
    stopped_.store(true);
}

int32_t WriterFailure::Get(char* text, size_t size) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (text != nullptr && size > 0) std::snprintf(text, size, "%s", text_);
    return code_;
}

}  // namespace orvane::logger
