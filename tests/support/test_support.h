// Test support shared by every test program: each test process gets its own loopback
// addresses and its own drive root, so that test cases run in parallel (ctest -j).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane::test {

// A loopback address of this process's own: 127.a.b.c derived from the process id and
// `index` (0..3), never 127.0.0.1. Linux routes all of 127.0.0.0/8 to the loopback device.
std::string LoopbackAddress(int index = 0);

// The temporary folder that stands for the drive root of this process
// ($ORVANE_DRIVE_ROOT); created, with d/Debug inside it, before the first test runs.
const std::string& DriveRoot();

// The native path of the diagnostic log and its lines (without "\r\n").
std::string LogFilePath();
std::vector<std::string> LogLines();
// The messages of the log lines whose label is `label` (text between ":: " and " ==> ").
std::vector<std::string> LogMessages(const std::string& label);
// The whole log file as bytes.
std::string LogBytes();
// Removes the log file, so a test can start from an empty log.
void ClearLog();

// A new empty folder under the drive root, for a test's own files.
std::string MakeTempFolder(const std::string& name);

// Reads a whole file as bytes ("" when missing); lists the regular files below a folder,
// recursively, sorted by path.
std::string ReadFile(const std::string& path);
// Reads a text file as the C++ streams read text: a program's output, whose lines end in
// "\r\n" on Windows, reads with "\n" alone.
std::string ReadTextFile(const std::string& path);
std::vector<std::string> ListFiles(const std::string& folder);

// Polls `condition` every millisecond until it holds or `timeoutMs` passed; returns
// whether it held. Generous bounds: these machines are shared and noisy.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 10000);

// Runs `body` with standard output captured; returns what it printed.
std::string CaptureStdout(const std::function<void()>& body);

}  // namespace orvane::test
