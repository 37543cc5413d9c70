// Helpers for the logger tests: entries prepared as StartLogger prepares them, and the
// sample files of an acquisition in the order the logger opened them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"

namespace orvane::test {

inline char* Text(const std::string& s) {
    return const_cast<char*>(s.c_str());
}

// The settings StartLogger copies into a data entry, with values that suit short tests.
struct EntrySettings {
    int32_t chCnt = 4;
    int32_t trigMode = 0;
    uint32_t targetCnt = 0;
    int32_t sampleRate = 100;
    int32_t fileMinutes = 10;
    int32_t noDataTimeout = 20;  // 1 s
    int32_t folderMode = 0;
};

// Copies the settings and gives the entry the file tag of its address and fresh file
// records for the root folder `folder` (a native path), as StartLogger does.
void Prepare(OrvaneLogger& entry, const EntrySettings& settings, const std::string& folder);

// The file tag of an address: dots become underscores.
std::string TagOf(const std::string& address);

// The names of the files the logger opened, in order, from the "Opened" log lines.
std::vector<std::string> OpenedFiles();

// The contents of the opened files (in `folder`, or its sub-folders when given by path).
std::vector<std::string> OpenedFileContents(const std::string& folder);

// Checks that the files hold `stream` exactly, in order, and that every file after the
// first begins at a scan of `chCnt` samples. Returns a description of the first fault, or
// "" when there is none.
std::string CheckFilesHoldStream(const std::vector<std::string>& files, const std::string& stream,
                                 uint32_t chCnt);

}  // namespace orvane::test
