// Wide paths for the Win32 calls that take them (folders, profile files).
#pragma once

#include <string>

namespace orvane::platform::win32 {

// The wide counterpart of NativePath: the path as given, or under $ORVANE_DRIVE_ROOT when
// that is set and the path starts with a drive.
std::wstring NativeWidePath(const wchar_t* path);

}  // namespace orvane::platform::win32
