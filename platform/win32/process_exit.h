// Whether the process is ending: the library's entry point sets it when its process detach
// comes from the end of the process rather than from an unload, after the system has
// ended every other thread.
#pragma once

namespace orvane::platform::win32 {

void MarkProcessExiting();
bool ProcessExiting();

}  // namespace orvane::platform::win32
