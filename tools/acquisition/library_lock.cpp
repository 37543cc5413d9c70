/*
 * Hands every caller the same process-wide mutex, constructed on first use.
 */
#include "tools/acquisition/library_lock.h"

namespace orvane::tools {

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace orvane::tools
