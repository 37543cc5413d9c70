/*
 * Checks that the platform layer behaves the same way on POSIX and Windows hosts: paths, text
 * files, error codes, text conversion, sockets, threads and clocks. Expected values that depend on
 * the host are picked at run time, by path style or ANSI code page, and tests that cannot hold on
 * a host skip themselves. The socket tests pair a client with a listener on a loopback address and
 * read the outcome from the return value and, after a failure, from LastSocketError. That error
 * stays recorded between calls, so the order of the calls matters there.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/programs.h"
#include "support/listener.h"
#include "support/platform_facts.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace platform = orvane::platform;
using namespace orvane::test;

// The drive letter is lowered, its colon dropped and each backslash turned into one slash, so the
// doubled one in `c:\data\run1\\x.bin` stays doubled. A path without a slash after the drive, such
// as `F:rel`, still gets one.
TEST(NativePath, MapsDrivesUnderTheDriveRootAndBackslashesToSlashes) {
    const std::string& root = DriveRoot();
    struct Case {
        std::string windows;
        std::string native;
    } posixCases[] = {
        {"D:\\Debug\\execption.txt", root + "/d/Debug/execption.txt"},
        {"c:\\data\\run1\\\\x.bin", root + "/c/data/run1//x.bin"},
        {"E:", root + "/e"},
        {"F:rel", root + "/f/rel"},
        {"/tmp/native/path", "/tmp/native/path"},
        {"relative\\name.ini", "relative/name.ini"},
        {"", ""},
    };
    const Case windowsCases[] = {
        // On Windows only the drives other than the root's own map under it; paths on
        // the root's drive and relative ones stay as they are.
        {"D:\\Debug\\execption.txt", root + "\\d\\Debug\\execption.txt"},
        {"E:", root + "\\e"},
        {"F:rel", root + "\\f\\rel"},
        {root + "\\tmp\\x.bin", root + "\\tmp\\x.bin"},
        {"relative\\name.ini", "relative\\name.ini"},
        {"", ""},
    };
    if (orvane::test::WindowsPaths()) {
        for (const auto& c : windowsCases)
            EXPECT_EQ(platform::NativePath(c.windows.c_str()), c.native) << c.windows;
    } else {
        for (const auto& c : posixCases)
            EXPECT_EQ(platform::NativePath(c.windows.c_str()), c.native) << c.windows;
    }
}

TEST(NativePath, DefaultDriveRootIsMnt) {
    const std::string& saved = DriveRoot();
    // The expectation below does not end the test when it fails, so the variable is set back
    // either way.
    platform::SetEnvironment("ORVANE_DRIVE_ROOT", "");
    // On Windows, paths are the host's own without the suite's mapping.
    EXPECT_EQ(platform::NativePath("D:\\Debug"),
              orvane::test::WindowsPaths() ? "D:\\Debug" : "/mnt/d/Debug");
    // The environment belongs to the whole process, and the tests that run later expect the
    // suite's own root.
    platform::SetEnvironment("ORVANE_DRIVE_ROOT", saved.c_str());
}

// The carriage returns must come from the open mode on every host, since a POSIX stdio adds none
// by itself. The raw bytes are compared through ReadFile, and then a text mode read has to give
// plain line ends back.
TEST(OpenFile, TextModeWritesCrLfAndBinaryModeDoesNot) {
    const std::string folder = MakeTempFolder("openfile");
    const std::string text = folder + "/text.txt";
    const std::string binary = folder + "/binary.bin";
    FILE* f = platform::OpenFile(text.c_str(), "w+");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "%s\n", "Interval, ReadCnt, TotalRead");
    std::fprintf(f, "a\nb\n");
    std::fclose(f);
    EXPECT_EQ(ReadFile(text), "Interval, ReadCnt, TotalRead\r\na\r\nb\r\n");
    // Appending translates only what is newly written: the earlier CR LF pairs must not gain a
    // second carriage return.
    f = platform::OpenFile(text.c_str(), "a+");
    ASSERT_NE(f, nullptr);
    std::fputs("c\n", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile(text), "Interval, ReadCnt, TotalRead\r\na\r\nb\r\nc\r\n");
    f = platform::OpenFile(text.c_str(), "r");
    ASSERT_NE(f, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "Interval, ReadCnt, TotalRead\n");
    std::fclose(f);

    // Two line ends could hide a partial translation; here a single "\n" between two letters must
    // stay one byte, three in all.
    f = platform::OpenFile(binary.c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    std::fwrite("x\ny", 1, 3, f);
    std::fclose(f);
    EXPECT_EQ(ReadFile(binary), "x\ny");
}

// On Linux plain fopen opens a folder for reading and only the later read fails, so the refusal
// has to come from OpenFile itself.
TEST(OpenFile, AFolderIsNotAFile) {
    const std::string folder = MakeTempFolder("folder-is-not-a-file");
    EXPECT_EQ(platform::OpenFile(folder.c_str(), "r"), nullptr);
    EXPECT_EQ(platform::OpenFile(folder.c_str(), "rb"), nullptr);
}

TEST(AppendText, TranslatesLineEndsAndNeverCreatesTheFolder) {
    const std::string folder = MakeTempFolder("append");
    const std::string file = folder + "/log.txt";
    EXPECT_TRUE(platform::AppendText(file.c_str(), "one\n"));
    EXPECT_TRUE(platform::AppendText(file.c_str(), "two\n"));
    EXPECT_EQ(ReadFile(file), "one\r\ntwo\r\n");
    // A missing file is created, as the first append showed, but a missing folder is an error and
    // must not appear as a side effect.
    EXPECT_FALSE(platform::AppendText((folder + "/missing/log.txt").c_str(), "x\n"));
    EXPECT_FALSE(fs::exists(folder + "/missing"));
}

// The results are Windows error numbers on every host: 0 for success, 183 when the name already
// exists and 3 when the parent folder is missing. Only the last path element is created.
TEST(CreateDirectory, ReportsWindowsCodes) {
    const std::string folder = MakeTempFolder("mkdir");
    EXPECT_EQ(platform::CreateDirectory((folder + "/a").c_str()), 0u);
    EXPECT_TRUE(platform::IsDirectory((folder + "/a").c_str()));
    EXPECT_EQ(platform::CreateDirectory((folder + "/a").c_str()), 183u);
    EXPECT_EQ(platform::CreateDirectory((folder + "/missing/b").c_str()), 3u);
    EXPECT_FALSE(platform::IsDirectory((folder + "/missing").c_str()));
}

TEST(TextConversion, RoundTripsNonAsciiText) {
    if (orvane::test::AnsiCodePage() != 65001) {
        GTEST_SKIP() << "UTF-8 expectations; the ANSI code page here is "
                     << orvane::test::AnsiCodePage() << " (CodePage1252 covers 1252)";
    }
    const wchar_t* wide = L"Gr\u00fc\u00dfe \u65e5\u672c \U0001F600";
    // With length -1 the terminator is converted and counted too, and a null buffer only asks for
    // the size: 19 bytes of UTF-8 plus the terminator make 20.
    const int size = platform::WideToAnsi(wide, -1, nullptr, 0);
    std::string narrow(static_cast<size_t>(size), '\0');
    ASSERT_EQ(platform::WideToAnsi(wide, -1, &narrow[0], size), size);
    // The string keeps its terminator as a real character, so the expected value needs one
    // appended. The literal is split before "e" because the hex escape would otherwise swallow
    // that letter.
    EXPECT_EQ(narrow, std::string("Gr\xc3\xbc\xc3\x9f"
                                  "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x98\x80",
                                  size - 1) +
                          '\0');
    wchar_t back[32] = {};
    ASSERT_GT(platform::AnsiToWide(narrow.c_str(), -1, back, 32), 0);
    EXPECT_STREQ(back, wide);
}

TEST(TextConversion, WhatCannotBeConvertedBecomesAQuestionMark) {
    if (orvane::test::AnsiCodePage() != 65001) {
        GTEST_SKIP() << "UTF-8 expectations; the ANSI code page here is "
                     << orvane::test::AnsiCodePage() << " (CodePage1252 covers 1252)";
    }
    wchar_t back[8] = {};
    // 0xFF never occurs in UTF-8. The "b" is a separate literal because it is itself a hex digit
    // and would join the escape.
    platform::AnsiToWide(
        "a\xff"
        "b",
        -1, back, 8);
    EXPECT_STREQ(back, L"a?b");
    // 0xD800 is one half of a surrogate pair, which stands for no character alone and has no UTF-8
    // form.
    const wchar_t bad[] = {L'x', static_cast<wchar_t>(0xD800), 0};
    char narrow[8] = {};
    platform::WideToAnsi(bad, -1, narrow, 8);
    EXPECT_STREQ(narrow, "x?");
    // "abc" needs 4 bytes with its terminator; a buffer of 2 gives 0, not the length of a
    // shortened text.
    EXPECT_EQ(platform::WideToAnsi(L"abc", -1, narrow, 2), 0);  // does not fit
}

// Windows' usual ANSI code page (and Wine's whatever the locale): what it holds round
// trips, what it cannot hold becomes '?', and its own bytes above 0x7F are its characters.
TEST(TextConversion, CodePage1252) {
    if (orvane::test::AnsiCodePage() != 1252) GTEST_SKIP() << "the ANSI code page is not 1252";
    const wchar_t* wide = L"Gr\u00fc\u00dfe \u20ac \u65e5\U0001F600";
    char narrow[32] = {};
    // With 16-bit wide characters the text has 11 units, the last symbol taking two, and each
    // becomes one byte; the terminator makes 12.
    ASSERT_EQ(platform::WideToAnsi(wide, -1, narrow, 32), 12);
    EXPECT_STREQ(narrow,
                 "Gr\xFC\xDF"
                 "e \x80 ???");  // the CJK one and each half of the pair
    wchar_t back[32] = {};
    // Seven bytes, each one character in this code page, and the terminator give 8.
    ASSERT_EQ(platform::AnsiToWide("Gr\xFC\xDF"
                                   "e \x80",
                                   -1, back, 32),
              8);
    EXPECT_STREQ(back, L"Gr\u00fc\u00dfe \u20ac");
    EXPECT_EQ(platform::WideToAnsi(L"abc", -1, narrow, 2), 0);  // does not fit
}

TEST(Sockets, RefusedConnectReportsTheWinsockCode) {
    platform::Socket s = platform::TcpSocket();
    ASSERT_GE(s, 0);
    uint32_t address = 0;
    ASSERT_TRUE(platform::ParseIpv4(LoopbackAddress(1).c_str(), &address));
    EXPECT_FALSE(platform::Connect(s, address, 9));
    // The code must be Winsock's on every host, so a POSIX errno has to be translated before it is
    // recorded.
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEconnrefused);
    platform::CloseSocket(s);
}

TEST(Sockets, PollOfAClosedSocketFails) {
    platform::Socket s = platform::TcpSocket();
    ASSERT_GE(s, 0);
    // Nothing may be opened between this close and the polls: POSIX hands out the lowest free
    // descriptor, so the number could become valid again.
    platform::CloseSocket(s);
    EXPECT_EQ(platform::PollReadable(s), -1);
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEnotsock);
    // POSIX poll() skips negative descriptors instead of failing on them, so this case needs its
    // own check.
    EXPECT_EQ(platform::PollReadable(-1), -1);
    EXPECT_EQ(platform::PollReadableWithin(s, 50), -1);  // at once, not after the wait
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEnotsock);
}

// The waiting poll waits its time when nothing comes and returns as soon as data does.
TEST(Sockets, PollReadableWithinWaitsUntilDataComes) {
    const std::string address = LoopbackAddress(1);
    Listener listener(address);
    ASSERT_TRUE(listener.ok());
    uint32_t binary = 0;
    ASSERT_TRUE(platform::ParseIpv4(address.c_str(), &binary));
    platform::Socket client = platform::TcpSocket();
    ASSERT_TRUE(platform::Connect(client, binary, listener.port()));
    platform::Socket peer = listener.AcceptOne();
    ASSERT_GE(peer, 0);

    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(platform::PollReadableWithin(client, 50), 0);
    // Five milliseconds of slack allow for a wait that a coarse timer ends slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
    EXPECT_EQ(platform::PollReadableWithin(client, 0), 0);

    std::thread sender([&] {
        // The delay lets the poll below start waiting first; data already there would not show
        // that an arrival ends the wait.
        platform::SleepMs(20);
        platform::SendAll(peer, "z", 1);
    });
    EXPECT_EQ(platform::PollReadableWithin(client, 60000), 1);  // long before the minute
    // The sender uses `peer`, so it has to finish before that socket is closed.
    sender.join();
    platform::CloseSocket(peer);
    platform::CloseSocket(client);
}

// A peer's send that fails leaves its reason for LastSocketError, as the library's calls do;
// each case first leaves a different error behind, so a stale one cannot pass.
TEST(Sockets, SendWithinRecordsWhyItFailed) {
    uint32_t unused = 0;
    // The parsed address serves both halves: first for the refused connect to port 9, later for
    // the connect to the listener.
    ASSERT_TRUE(platform::ParseIpv4(LoopbackAddress(3).c_str(), &unused));

    platform::Socket closed = platform::TcpSocket();
    ASSERT_GE(closed, 0);
    platform::CloseSocket(closed);
    platform::Socket refused = platform::TcpSocket();
    EXPECT_FALSE(platform::Connect(refused, unused, 9));
    // On POSIX this socket probably got the number that `closed` had, so it must be closed before
    // that number is used as an invalid one. The close must also leave the recorded refusal in
    // place.
    platform::CloseSocket(refused);
    ASSERT_EQ(platform::LastSocketError(), platform::kWsaEconnrefused);
    EXPECT_EQ(platform::SendWithin(closed, "x", 1, 1000), -1);
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEnotsock);

    const std::string address = LoopbackAddress(3);
    Listener listener(address);
    ASSERT_TRUE(listener.ok());
    platform::Socket client = platform::TcpSocket();
    ASSERT_TRUE(platform::Connect(client, unused, listener.port()));
    platform::Socket peer = listener.AcceptOne();
    ASSERT_GE(peer, 0);
    platform::AbortiveClose(peer);
    // Without this wait the send could run before the reset and succeed, because a send only hands
    // its bytes to the system.
    ASSERT_EQ(platform::WaitReadable(client, 10000), 1);  // the reset has arrived
    // Replaces the last error with "not a socket", so that the connection reset expected below can
    // only come from the send.
    EXPECT_EQ(platform::PollReadable(-1), -1);
    ASSERT_EQ(platform::LastSocketError(), platform::kWsaEnotsock);
    EXPECT_EQ(platform::SendWithin(client, "x", 1, 1000), -1);
    EXPECT_EQ(platform::LastSocketError(), platform::kWsaEconnreset);
    platform::CloseSocket(client);
}

// A select() with the usual fd_set of 1024 bits can hold descriptors 0 to 1023 only; polling must
// not have that limit.
TEST(Sockets, PollWorksAboveDescriptor1023) {
    const std::string address = LoopbackAddress(2);
    Listener listener(address);
    ASSERT_TRUE(listener.ok());
    // Fill the descriptor table past 1023 so that the next socket numbers above it.
    std::vector<platform::Socket> fillers;
    platform::Socket high = -1;
    while (true) {
        platform::Socket s = platform::TcpSocket();
        if (s < 0) GTEST_SKIP() << "descriptor limit below 1024 here";
        if (s > 1023) {
            high = s;
            break;
        }
        // Kept open on purpose: a closed one would free its number and the next socket would get
        // it again, so the loop would never climb.
        fillers.push_back(s);
    }
    uint32_t binary = 0;
    platform::ParseIpv4(address.c_str(), &binary);
    ASSERT_TRUE(platform::Connect(high, binary, listener.port()));
    platform::Socket peer = listener.AcceptOne();
    // Nothing has been sent yet, so 0 here and 1 after the send show that the poll really looks at
    // this descriptor.
    EXPECT_EQ(platform::PollReadable(high), 0);
    ASSERT_TRUE(platform::SendAll(peer, "z", 1));
    EXPECT_EQ(platform::WaitReadable(high, 10000), 1);
    platform::CloseSocket(peer);
    platform::CloseSocket(high);
    for (platform::Socket s : fillers) platform::CloseSocket(s);
}

TEST(Threads, StartJoinAndCurrent) {
    std::atomic<bool> ran{false};
    struct Arg {
        std::atomic<bool>* ran;
    } arg{&ran};
    platform::Thread* thread =
        platform::StartThread([](void* p) { static_cast<Arg*>(p)->ran->store(true); }, &arg);
    ASSERT_NE(thread, nullptr);
    platform::RaiseThreadPriority(thread);  // best effort: must not fail or abort
    EXPECT_FALSE(platform::IsCurrentThread(thread));
    // Once the join has returned the thread's store is complete, so the flag can be checked
    // without waiting.
    platform::JoinAndRelease(thread);
    EXPECT_TRUE(ran.load());
}

TEST(Clocks, TickCountAndLocalTimeAreSane) {
    // The tick count moves in the steps of the system timer (up to 16 ms on Windows).
    const uint32_t before = platform::TickCountMs();
    platform::SleepMs(50);
    // Unsigned subtraction stays right when the 32-bit count wraps: from 0xFFFFFFF0 to 0x22 gives
    // 50.
    EXPECT_GE(platform::TickCountMs() - before, 34u);
    const platform::LocalTime now = platform::GetLocalTime();
    // The year is the full one and the month starts at 1, unlike the fields of the C library's
    // struct tm.
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.dayOfWeek >= 0 && now.dayOfWeek <= 6);
    EXPECT_TRUE(now.millisecond >= 0 && now.millisecond <= 999);
}
