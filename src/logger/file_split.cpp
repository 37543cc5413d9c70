// The record of why each sample file of an acquisition began.
#include "logger/file_split.h"

namespace orvane::logger {

void FileSplits::Began(FileReason reason, const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    starts_.push_back({reason, name});
}

uint32_t FileSplits::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<uint32_t>(starts_.size());
}

bool FileSplits::At(uint32_t index, FileReason* reason, std::string* name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= starts_.size()) return false;
    *reason = starts_[index].reason;
    *name = starts_[index].name;
    return true;
}

}  // namespace orvane::logger
