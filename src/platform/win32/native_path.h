// The Win32 backend's paths, used by its file and profile functions and offered to peers
// through peer.h's NativePath.
//
// Paths are the host's own. One exception serves the test suite: when ORVANE_DRIVE_ROOT is
// set, a path on another drive than the root's own ("D:\Debug\execption.txt" with the
// root on C:) maps to $ORVANE_DRIVE_ROOT\d\Debug\execption.txt as on POSIX, so that test
// processes running side by side each have a drive D: (and a diagnostic log) of their own,
// while their folders on the root's drive stay where they are. Unset, which is how hosts
// run, every path is left exactly as given.
#pragma once

#include <string>

namespace orvane::platform::win32 {

std::string NativePath(const char* path);
std::wstring NativeWidePath(const wchar_t* path);

}  // namespace orvane::platform::win32
