// The library's connection lists take no lock of their own: a host that uses them from
// several threads (the service, with a run per thread) adds, finds and removes connections
// one call at a time. Every call of the tool into the lists goes through this lock; the
// acquisition threads never touch the lists.
#pragma once

#include <mutex>

namespace orvane::tools {

std::mutex& LibraryLock();

}  // namespace orvane::tools
