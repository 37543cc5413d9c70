#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneLogger/frame.hpp"
#include "platform/programs.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/module.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

// Runs the load probe in a child process; returns its exit status.
int RunProbe(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), ORVANE_LIBRARY_PATH);
    return orvane::platform::RunChild(ORVANE_LOAD_PROBE, arguments);
}

// The probe's arguments: `words`, and "exit" (leave through exit()) when `how` says so.
std::vector<std::string> With(std::vector<std::string> words, const std::string& how) {
    if (!how.empty()) words.emplace_back("exit");
    return words;
}

// The log lines without their time stamps: "label ==> message".
std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) lines.push_back(line.substr(line.find(":: ") + 3));
    return lines;
}

const std::vector<std::string> kDataRelease = {
    "Orvane_Data ==>  Destructor", "OrvaneLogger ==>  Close Socket", "CloseTcp ==> tcp"};
const std::vector<std::string> kCmdRelease = {"Orvane_Cmd ==>  Destructor",
                                              "OrvaneCmd ==>  Close Socket", "CloseTcp ==> tcp"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

}  // namespace

TEST(Lifecycle, LoadAndUnloadWriteThreeLines) {
    ClearLog();
    ASSERT_EQ(RunProbe({"plain"}), 0);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"OrvaneLogger DLL Main ==> WSAStartup",
                                                 "OrvaneLogger DLL Main ==> WSACleanup",
                                                 "dll Main  ==> ClearAll"}));
}

TEST(Lifecycle, ListsStartEmptyAndNLinkedListIsZero) {
    ASSERT_NE(dataList, nullptr);
    ASSERT_NE(cmdList, nullptr);
    EXPECT_EQ(dataList->head, nullptr);
    EXPECT_EQ(cmdList->tail, nullptr);
    EXPECT_EQ(nLinkedList, 0);
    EXPECT_EQ(CaptureStdout([] { Show(); }), "list length 0 \nlist length 0 \n");
}

class LifecycleWithModule : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = StartModule(address_);
        ASSERT_NE(module_, nullptr);
    }
    std::string address_ = LoopbackAddress(0);
    std::unique_ptr<orvane::sim::Module> module_;
};

TEST_F(LifecycleWithModule, UnloadReleasesDataEntriesBeforeCommandEntries) {
    for (const char* how : {"", " exit"}) {
        ClearLog();
        ASSERT_EQ(RunProbe(With({"entries", address_}, how)), 0) << how;
        // The identity connection of the add closes first, then load order is kept.
        EXPECT_EQ(Lines(), Join({{"OrvaneLogger DLL Main ==> WSAStartup", "CloseTcp ==> tcp",
                                  "OrvaneLogger DLL Main ==> WSACleanup"},
                                 kDataRelease,
                                 kCmdRelease,
                                 {"dll Main  ==> ClearAll"}}))
            << how;
    }
}

TEST_F(LifecycleWithModule, UnloadReleasesThreeDataEntriesInOrder) {
    Listener second(address_, 10001), third(address_, 10002);
    ASSERT_TRUE(second.ok() && third.ok());
    ClearLog();
    ASSERT_EQ(RunProbe({"data3", address_}), 0);
    EXPECT_EQ(
        Lines(),
        Join({{"OrvaneLogger DLL Main ==> WSAStartup", "OrvaneLogger DLL Main ==> WSACleanup"},
              kDataRelease,
              kDataRelease,
              kDataRelease,
              {"dll Main  ==> ClearAll"}}));
}

TEST_F(LifecycleWithModule, UnloadStopsARunningAcquisitionBeforeReleasingIt) {
    const std::string folder = MakeTempFolder("unload-running");
    for (const char* how : {"", " exit"}) {
        ClearLog();
        ASSERT_EQ(RunProbe(With({"running", address_, folder}, how)), 0) << how;
        const auto lines = Lines();
        // The data entry's three release lines come after the cleanup line and before the
        // command entry's: its thread was stopped and joined on the way.
        auto at = std::find(lines.begin(), lines.end(), "OrvaneLogger DLL Main ==> WSACleanup");
        ASSERT_NE(at, lines.end()) << how;
        std::vector<std::string> tail(at + 1, lines.end());
        EXPECT_EQ(tail, Join({kDataRelease, kCmdRelease, {"dll Main  ==> ClearAll"}})) << how;
    }
}

TEST_F(LifecycleWithModule, AHostWrittenInCUsesThePlainNamedFunctions) {
    const std::string output = MakeTempFolder("c-host") + "/stdout.txt";
    EXPECT_EQ(orvane::platform::RunChild(ORVANE_C_HOST, {address_}, output), 0);
    EXPECT_EQ(ReadTextFile(output), "1 8 100\n");  // the module's defaults, read back
    EXPECT_EQ(orvane::platform::RunChild(ORVANE_C_HOST, {}), 0);
}

// Unloading must unload at dlclose, not at process exit: the probe unloads while an
// acquisition runs, checks that the unload is complete when dlclose returns (log lines,
// mappings, threads, sockets, files), loads again into empty lists, runs a whole session
// and unloads again.
TEST_F(LifecycleWithModule, UnloadAtDlcloseAndLoadAgainStartsClean) {
    if (std::string(ORVANE_RELOAD_PROBE).empty()) GTEST_SKIP() << "the reload probe reads /proc";
    const std::string folder = MakeTempFolder("reload");
    const std::string output = MakeTempFolder("reload-output") + "/output.txt";
    ClearLog();
    const int status = orvane::platform::RunChild(
        ORVANE_RELOAD_PROBE, {ORVANE_LIBRARY_PATH, address_, folder, LogFilePath()}, output,
        output);
    const std::string printed = ReadTextFile(output);
    ASSERT_EQ(status, 0) << printed;
    // The library's own console lines come first.
    EXPECT_EQ(printed.substr(printed.rfind('\n', printed.size() - 2) + 1), "ok\n") << printed;

    // Each life starts and ends on its own; the first one's running entries are released
    // by its unload, the second one's were removed by the host before it.
    const auto lines = Lines();
    const auto starts =
        std::count(lines.begin(), lines.end(), "OrvaneLogger DLL Main ==> WSAStartup");
    const auto ends = std::count(lines.begin(), lines.end(), "dll Main  ==> ClearAll");
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(ends, 2);
    auto cleanup = std::find(lines.begin(), lines.end(), "OrvaneLogger DLL Main ==> WSACleanup");
    ASSERT_NE(cleanup, lines.end());
    EXPECT_EQ(std::vector<std::string>(cleanup + 1, cleanup + 8),
              Join({kDataRelease, kCmdRelease, {"dll Main  ==> ClearAll"}}));
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"OrvaneLogger DLL Main ==> WSACleanup",
                                        "dll Main  ==> ClearAll"}));
}
