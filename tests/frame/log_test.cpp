/*
 * Writes log lines through the library's Log and reads the file back, as raw bytes where line ends
 * matter and as parsed lines or messages elsewhere. Tests that count or match the whole log clear
 * it first, since the log is shared by the tests in the process.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneLogger/frame.hpp"
#include "platform/platform.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace orvane::test;

namespace {

char* Text(const char* s) {
    return const_cast<char*>(s);
}

}  // namespace

TEST(Log, WritesTimeStampLabelAndMessageWithCrLf) {
    ClearLog();
    Log(Text("CloseTcp"), Text("tcp"));
    const std::string bytes = LogBytes();
    // year/month/day hour:minute:second:ms, all without leading zeros.
    const std::regex line(
        R"(^[1-9]\d{3}/[1-9]\d?/[1-9]\d? (0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d?):(0|[1-9]\d{0,2}):: CloseTcp ==> tcp\r\n$)");
    EXPECT_TRUE(std::regex_match(bytes, line)) << bytes;
}

TEST(Log, TimeStampHasNoLeadingZeros) {
    ClearLog();
    Log(Text("Stamp"), Text("now"));
    const std::string line = LogLines().at(0);
    const orvane::platform::LocalTime now = orvane::platform::GetLocalTime();
    // The year and month are stable between the two readings except across midnight of
    // New Year's Eve, which a test run does not meet in practice.
    const std::string prefix = std::to_string(now.year) + "/" + std::to_string(now.month) + "/";
    // rfind with position 0 can match only at the start, so this is a starts-with test.
    EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
}

TEST(Log, EmptyLabelAndLineEndsInsideTexts) {
    ClearLog();
    Log(Text(""), Text("a\nb"));
    const std::string bytes = LogBytes();
    // The empty label leaves two spaces between "::" and "==>". The "\n" inside the message comes
    // out as "\r\n", so one call gives two lines in the file.
    EXPECT_NE(bytes.find("::  ==> a\r\nb\r\n"), std::string::npos) << bytes;
}

TEST(Log, AppendsOneLinePerCall) {
    ClearLog();
    for (int i = 0; i < 5; ++i) Log(Text("L"), Text(std::to_string(i).c_str()));
    EXPECT_EQ(LogMessages("L"), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
}

TEST(Log, MissingFolderDropsTheLineAndCreatesNothing) {
    const fs::path debug = fs::path(DriveRoot()) / "d" / "Debug";
    // Takes away just the last folder; its parent stays, which the checks below use to tell a
    // dropped line from a missing drive root.
    fs::remove_all(debug);
    Log(Text("x"), Text("y"));
    EXPECT_FALSE(fs::exists(debug));
    EXPECT_TRUE(fs::exists(fs::path(DriveRoot()) / "d"));
    // Puts the folder back, or the lines of later tests would be dropped too.
    fs::create_directories(debug);
}

TEST(Log, ConcurrentLinesStayWhole) {
    ClearLog();
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            // Long messages make a split or an overwrite visible.
            const std::string message = "thread" + std::to_string(t) + std::string(300, 'a' + t);
            for (int i = 0; i < kLines; ++i) Log(Text("Concurrent"), Text(message.c_str()));
        });
    }
    for (auto& thread : threads) thread.join();
    const auto messages = LogMessages("Concurrent");
    ASSERT_EQ(messages.size(), static_cast<size_t>(kThreads * kLines));
    std::vector<int> perThread(kThreads, 0);
    for (const auto& message : messages) {
        // "thread" and one digit make 7 characters, then come 300 of the thread's own letter:
        // thread 3 writes "thread3" and 300 times 'd'. The single digit limits kThreads to 10.
        ASSERT_EQ(message.size(), 7u + 300u) << message;
        const int t = message[6] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(message.substr(7), std::string(300, 'a' + t));
        ++perThread[t];
    }
    // The right total alone could hide one thread's line lost and another's doubled.
    for (int count : perThread) EXPECT_EQ(count, kLines);
    // Nothing but whole lines: the file is exactly the lines with their "\r\n".
    size_t expected = 0;
    // LogLines gives the lines without their ends, so 2 is added for each "\r\n".
    for (const auto& line : LogLines()) expected += line.size() + 2;
    EXPECT_EQ(LogBytes().size(), expected);
}
