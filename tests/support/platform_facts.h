// Facts about the platform the tests run on, for the few expectations that depend on it.
// One file per platform implements them (posix/, win32/).
#pragma once

namespace orvane::test {

// True when the tests run under Wine rather than on Windows or POSIX. Marks the
// expectations that Wine's emulation cannot meet (each test says which difference).
bool UnderWine();

// True where paths are Windows paths (drives, "\\"): the library then leaves them as they
// are, but for the test suite's own drive mapping.
bool WindowsPaths();

// The ANSI code page the library's narrow texts use: 65001 (UTF-8) on POSIX, GetACP() on
// Windows (1252 under Wine whatever the locale).
unsigned AnsiCodePage();

}  // namespace orvane::test
