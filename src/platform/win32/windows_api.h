// The Windows headers for the Win32 backend, included before the platform interface.
// Winsock 2 comes before windows.h (which would bring the old winsock.h), and the macros
// that windows.h defines over names of the interface are removed: the backend calls the
// A or W functions by their own names.
#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#undef CreateDirectory
#undef GetProfileString
#undef WriteProfileString
