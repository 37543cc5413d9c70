/*
 * Sets up an entry for a test and turns what the logger leaves behind into values a test can
 * compare. Prepare puts closed records on a chosen folder; after the run the file names come from
 * the log, the contents from disk, and the check walks them against the bytes sent. The names
 * cover everything since the log was last cleared, so a test clears it before the run.
 */
#include "logger_support.h"

#include <cstdio>

#include "logger/binary_file.h"
#include "logger/text_file.h"
#include "support/test_support.h"

namespace orvane::test {

std::string TagOf(const std::string& address) {
    std::string tag = address;
    for (char& c : tag) {
        if (c == '.') c = '_';
    }
    return tag;
}

void Prepare(OrvaneLogger& entry, const EntrySettings& settings, const std::string& folder) {
    entry.chCnt = settings.chCnt;
    entry.trigMode = settings.trigMode;
    entry.targetCnt = settings.targetCnt;
    entry.sampleRate = settings.sampleRate;
    entry.fileMinutes = settings.fileMinutes;
    entry.noDataTimeout = settings.noDataTimeout;
    entry.folderMode = settings.folderMode;
    std::snprintf(entry.fileTag, sizeof entry.fileTag, "%s", TagOf(entry.ip).c_str());
    // An entry may be prepared twice, so records it already holds are closed before they are
    // replaced.
    if (entry.dataFile) entry.dataFile->Close();
    if (entry.intervalLog) entry.intervalLog->Close();
    entry.dataFile = Shared<BinaryFile>::Make((folder + "\\").c_str(), "", "");
    entry.intervalLog = Shared<TextFile>::Make(folder.c_str(), entry.fileTag);
}

std::vector<std::string> OpenedFiles() {
    std::vector<std::string> names;
    const std::string suffix = " ==> Opened";
    for (const std::string& line : LogLines()) {
        if (line.size() < suffix.size() ||
            line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const size_t start = line.find(":: ");
        if (start == std::string::npos) continue;
        // The name lies between the first ":: " and the suffix: "t:: a.bin ==> Opened" has 20
        // characters, and 20 - 11 - 1 - 3 leaves the 5 of "a.bin".
        names.push_back(line.substr(start + 3, line.size() - suffix.size() - start - 3));
    }
    return names;
}

std::vector<std::string> OpenedFileContents(const std::string& folder) {
    std::vector<std::string> contents;
    for (const std::string& name : OpenedFiles()) contents.push_back(ReadFile(folder + "/" + name));
    return contents;
}

std::string CheckFilesHoldStream(const std::vector<std::string>& files, const std::string& stream,
                                 uint32_t chCnt) {
    size_t at = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& file = files[i];
        // With 4 channels a file starting at byte 24 (sample 12) passes and one at byte 20 (sample
        // 10) fails. A channel count of 0 skips the check and the division.
        if (i > 0 && chCnt > 0 && (at / 2) % chCnt != 0) {
            return "file " + std::to_string(i) + " begins at sample " + std::to_string(at / 2) +
                   ", inside a scan of " + std::to_string(chCnt);
        }
        // A file reaching past the stream ends the check here, so `at` stays within the stream, as
        // compare requires.
        if (stream.compare(at, file.size(), file) != 0 || at + file.size() > stream.size()) {
            return "file " + std::to_string(i) + " differs from the stream at byte " +
                   std::to_string(at);
        }
        at += file.size();
    }
    if (at != stream.size()) {
        return "the files hold " + std::to_string(at) + " of " + std::to_string(stream.size()) +
               " bytes";
    }
    return "";
}

}  // namespace orvane::test
