/*
 * Gives each test process its own addresses and files, with small tools to read, wait and capture.
 * A global test environment makes the root folder before the first test and stores its path in
 * RootStorage and in the process environment. DriveRoot and MakeTempFolder read it from there, so
 * they are of use only once that setup has run; the constructor of a static object comes too
 * early.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/programs.h"

namespace fs = std::filesystem;

namespace orvane::test {

// Process id 1000 with index 1 gives 4001, which is 0x0FA1, and so 127.0.15.161.
std::string LoopbackAddress(int index) {
    // 22 bits of the process id and 2 bits of the index give 24 bits: 127.a.b.c. Values
    // 0 and 1 (127.0.0.0, 127.0.0.1) are skipped: the latter is where people run modules.
    uint32_t value =
        ((platform::ProcessId() & 0x3FFFFFu) << 2) | (static_cast<uint32_t>(index) & 3u);
    if (value < 2) value += 0x010000;
    if (value == 0xFFFFFF) value = 0xFFFFFE;
    char text[32];
    std::snprintf(text, sizeof text, "127.%u.%u.%u", (value >> 16) & 0xFF, (value >> 8) & 0xFF,
                  value & 0xFF);
    return text;
}

namespace {

// The static inside the function is built on first use, so the order in which other static objects
// are initialised does not matter.
std::string& RootStorage() {
    static std::string root;
    return root;
}

// Creates the drive root before the first test and removes it after the last one, unless
// a test failed (its files are then left for a look).
class DriveRootEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::random_device random;
        // The random part makes it unlikely that a reused process id meets a folder that an
        // earlier run left behind.
        fs::path root =
            fs::temp_directory_path() / ("orvane-test-" + std::to_string(platform::ProcessId()) +
                                         "-" + std::to_string(random() % 1000000));
        fs::create_directories(root / "d" / "Debug");
        RootStorage() = root.string();
        platform::SetEnvironment("ORVANE_DRIVE_ROOT", RootStorage().c_str());
    }
    void TearDown() override {
        if (!::testing::UnitTest::GetInstance()->Failed() &&
            platform::GetEnvironment("ORVANE_KEEP_TEST_FILES").empty()) {
            std::error_code ignored;
            fs::remove_all(RootStorage(), ignored);
        }
    }
};

// Registration happens while statics are initialised, before the tests run; googletest takes
// ownership of the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new DriveRootEnvironment);

}  // namespace

const std::string& DriveRoot() {
    return RootStorage();
}

std::string LogFilePath() {
    return platform::NativePath("D:\\Debug\\execption.txt");
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string LogBytes() {
    return ReadFile(LogFilePath());
}

std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    const std::string bytes = LogBytes();
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find("\r\n", start);
        // Text after the last "\r\n" still counts as a line, but a final "\r\n" adds no empty one:
        // "a\r\nb" gives a and b, "a\r\n" gives a alone.
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::vector<std::string> LogMessages(const std::string& label) {
    std::vector<std::string> messages;
    const std::string prefix = ":: " + label + " ==> ";
    for (const std::string& line : LogLines()) {
        // With the label Read, a line "x :: Read ==> late" gives "late".
        size_t at = line.find(prefix);
        if (at != std::string::npos) messages.push_back(line.substr(at + prefix.size()));
    }
    return messages;
}

void ClearLog() {
    std::error_code ignored;
    fs::remove(LogFilePath(), ignored);
}

std::string MakeTempFolder(const std::string& name) {
    fs::path folder = fs::path(DriveRoot()) / "tmp" / name;
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder);
    return folder.string();
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> files;
    // A missing folder sets the error and gives an empty list instead of an exception.
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // The last look after the deadline catches a condition that came true during the final
        // sleep.
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::string CaptureStdout(const std::function<void()>& body) {
    // Text still buffered from before would otherwise end up in the capture.
    std::fflush(stdout);
    ::testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace orvane::test
