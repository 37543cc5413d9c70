/*
 * Tests the exported calls that add, remove, look up and print connections, run against a
 * simulated module on a loopback address. An add returns a socket number, and that number is the
 * key for the later calls. The library keeps its connections in two process-wide lists, dataList
 * and cmdList, which the tests inspect directly beside the return values and the log. Adding a
 * command connection also asks the module for its identity over a second, short-lived connection
 * to the data port, so several tests change that port or the reply and check what the stored entry
 * holds.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "frame/hires_timer.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/module.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

// The exports take a non-const char*, so constness is cast away here. The pointer is good only
// while the string lives unchanged.
char* Text(const std::string& s) {
    return const_cast<char*>(s.c_str());
}

class ClientManagement : public ::testing::Test {
protected:
    // Several tests expect an empty log or an exact number of lines, so lines from an earlier test
    // must go first.
    void SetUp() override { ClearLog(); }
    // The lists outlive the fixture. An entry left behind would be found by the next test's add of
    // the same address and port, which would then return the old socket. module_ is null in a test
    // that starts no module.
    void TearDown() override {
        dataList->clearAll();
        cmdList->clearAll();
        if (module_) module_->Stop();
    }
    void StartModule(orvane::sim::Options options = {}) {
        // The qualified name is needed: inside the class, plain StartModule means this member.
        // ASSERT_NE returns from the enclosing function, so the helper must return void.
        module_ = orvane::test::StartModule(address_, std::move(options));
        ASSERT_NE(module_, nullptr);
    }
    // The pointer leads into the list's own node, so it must not be used after the entry is
    // removed or the list cleared.
    OrvaneCmd* StoredCmd(int32_t skt) { return cmdList->get_Socket_Obj(skt); }

    std::string address_ = LoopbackAddress(0);
    std::unique_ptr<orvane::sim::Module> module_;
};

}  // namespace

TEST_F(ClientManagement, AddDataClientTwiceGivesOneConnection) {
    StartModule();
    const int32_t first = AddDataClient(Text(address_), 10000);
    ASSERT_GE(first, 0);
    EXPECT_EQ(AddDataClient(Text(address_), 10000), first);
    ASSERT_NE(dataList->head, nullptr);
    // Equal head and tail mean a single node only because the line before rules out an empty list,
    // where both are null.
    EXPECT_EQ(dataList->head, dataList->tail);
    EXPECT_TRUE(dataList->head->entry.connected);
    EXPECT_EQ(dataList->head->entry.skt, first);
    // The simulator may count the connection a little after the add has returned, so this polls;
    // the next check reports the actual number.
    EXPECT_TRUE(WaitFor([&] { return module_->dataConnections() == 1; }));
    EXPECT_EQ(module_->dataConnections(), 1);
    // The add itself writes no log line: the temporary entry goes silently.
    EXPECT_TRUE(LogLines().empty());
}

// The add connects a temporary entry and stores a copy; the temporary goes without its
// destructor, so it must let go of every shared handle itself, or the handles leak.
TEST_F(ClientManagement, TheStoredEntryIsTheOnlyHolderOfItsHandles) {
    StartModule();
    const int32_t data = AddDataClient(Text(address_), 10000);
    ASSERT_GE(data, 0);
    const OrvaneLogger& logger = dataList->get_Socket_Obj(data)[0];
    // A count of 2 here would mean that the temporary entry never let go of its share.
    EXPECT_EQ(logger.fileTimer.use_count(), 1u);
    EXPECT_EQ(logger.rxTimer.use_count(), 1u);
    EXPECT_FALSE(logger.dataFile);
    EXPECT_FALSE(logger.intervalLog);
    EXPECT_FALSE(logger.hThread);

    const int32_t cmd = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(cmd, 0);
    EXPECT_EQ(StoredCmd(cmd)->timer.use_count(), 1u);
}

TEST_F(ClientManagement, TwoPortsGiveTwoEntries) {
    StartModule();
    // The simulated module serves port 10000 only, so the second add needs a listener of its own
    // to connect to.
    Listener second(address_, 10001);
    ASSERT_TRUE(second.ok());
    const int32_t a = AddDataClient(Text(address_), 10000);
    const int32_t b = AddDataClient(Text(address_), 10001);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(dataList->get_Socket_Obj(a)->port, 10000);
    EXPECT_EQ(dataList->get_Socket_Obj(b)->port, 10001);
}

// No module is started, so both connects fail. A failed add must leave neither an entry nor a log
// line.
TEST_F(ClientManagement, NothingListeningGivesMinusOneAndNoEntry) {
    EXPECT_EQ(AddDataClient(Text(address_), 10000), -1);
    EXPECT_EQ(AddCmdClient(Text(address_), 9999), -1);
    EXPECT_EQ(dataList->head, nullptr);
    EXPECT_EQ(cmdList->head, nullptr);
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(ClientManagement, AddCmdClientReadsTheIdentity) {
    orvane::sim::Options options;
    options.moduleId = 0xA5;
    options.moduleName = "NAME";  // "!01A5 NAME\r": the 11-byte reply
    StartModule(options);
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    OrvaneCmd* entry = StoredCmd(skt);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->connected);
    EXPECT_EQ(entry->moduleId, 0xA5);
    EXPECT_STREQ(entry->moduleName, "NAME");
    EXPECT_EQ(LogMessages("CloseTcp").size(), 1u);  // the identity connection
    EXPECT_EQ(module_->identityQueries(), 1);
    // A second add of the same address and port returns at once, without a query.
    EXPECT_EQ(AddCmdClient(Text(address_), 9999), skt);
    EXPECT_EQ(module_->identityQueries(), 1);
}

TEST_F(ClientManagement, IdentityReplyShapes) {
    // In "!013FAB\r" the bytes A and B count twice: the number from byte 3 runs on to 3FAB, and
    // the name from byte 5 is AB. In "!01A5NAMEXY\r" the number ends at N, the first byte that is
    // no hex digit, which gives A5.
    struct Case {
        const char* reply;
        uint16_t id;
        const char* name;
    } cases[] = {
        {"!01A5 NAME\r", 0xA5, "NAME"},
        // No blank among bytes 4 to n - 5: the name is the two bytes before the last.
        {"!01A5NAMEXY\r", 0xA5, "XY"},
        // 8 bytes or fewer: the name from byte 5, the number from byte 3.
        {"!013FAB\r", 0x3FAB, "AB"},
        // Byte 3 is no hex digit: the identifier stays as it was (zero), the name is set.
        {"!01G7 NAME\r", 0, "NAME"},
        // A name longer than 25 characters is cut to 25.
        {"!0101 ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\r", 0x01, "ABCDEFGHIJKLMNOPQRSTUVWXY"},
    };
    StartModule();
    for (const Case& c : cases) {
        module_->OverrideIdentity(c.reply);
        const int32_t skt = AddCmdClient(Text(address_), 9999);
        ASSERT_GE(skt, 0);
        OrvaneCmd* entry = StoredCmd(skt);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->moduleId, c.id) << c.reply;
        EXPECT_STREQ(entry->moduleName, c.name) << c.reply;
        // The same through the export that threads use.
        uint16_t id = 0xFFFF;
        // Both outputs start with values that no case expects, so a call that wrote nothing would
        // fail the checks. The result is 1 even for the reply with G7: a name alone counts as an
        // identity.
        char name[32] = "x";
        EXPECT_EQ(GetModuleIdentity(skt, &id, name, sizeof name), 1) << c.reply;
        EXPECT_EQ(id, c.id) << c.reply;
        EXPECT_STREQ(name, c.name) << c.reply;
        // Without this the next add would return the existing entry without a query, and the next
        // reply would never be read.
        cmdList->clearAll();
    }
}

TEST_F(ClientManagement, AnEntryStoredByTheHostIsConnectedInPlace) {
    StartModule();
    module_->OverrideIdentity("!01G7 NAME\r");
    OrvaneCmd own(Text(address_), 9999);
    // A value other than zero shows that an unreadable number leaves the field alone rather than
    // resetting it.
    own.moduleId = 0x1234;
    cmdList->add_Socket_Obj(own);
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    EXPECT_EQ(cmdList->head, cmdList->tail);  // no second entry
    OrvaneCmd* entry = StoredCmd(skt);
    // The same address as the head's entry proves that the host's stored entry was connected, not
    // replaced by a new one.
    ASSERT_EQ(entry, &cmdList->head->entry);
    EXPECT_TRUE(entry->connected);
    EXPECT_EQ(entry->moduleId, 0x1234);  // no hex digit at byte 3: kept
    EXPECT_STREQ(entry->moduleName, "NAME");
}

TEST_F(ClientManagement, RefusedIdentityPortLeavesTheEntryWithoutIdentity) {
    orvane::sim::Options options;
    // The identity query finds no listener, yet the command connection itself succeeds. No
    // identity connection opens, so no CloseTcp line is logged.
    options.listenDataPort = false;
    StartModule(options);
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    OrvaneCmd* entry = StoredCmd(skt);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->moduleId, 0);
    EXPECT_STREQ(entry->moduleName, "");
    EXPECT_TRUE(LogMessages("CloseTcp").empty());
}

TEST_F(ClientManagement, ModuleIdentityTellsWhetherTheModuleGaveOne) {
    orvane::sim::Options options;
    options.listenDataPort = false;  // no identity
    StartModule(options);
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    uint16_t id = 7;
    char name[8] = "x";
    // The result is 1 with an identity, 0 without one and -1 for an unknown socket. On 0 the
    // outputs are still written: id goes from 7 to 0 and the name becomes empty.
    EXPECT_EQ(GetModuleIdentity(skt, &id, name, sizeof name), 0);
    EXPECT_EQ(id, 0);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(GetModuleIdentity(skt, nullptr, nullptr, 0), 0);
    EXPECT_EQ(GetModuleIdentity(skt + 1000, &id, name, sizeof name), -1);
    EXPECT_EQ(GetOrvaneLastError(nullptr, 0), ORVANE_ERROR_NO_CONNECTION);
}

TEST_F(ClientManagement, ModuleIdentityIsCutToTheBuffer) {
    orvane::sim::Options options;
    options.moduleName = "LONGNAME";
    StartModule(options);
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    // Five bytes hold four characters and the terminator, so LONGNAME becomes LONG, and the call
    // still returns 1.
    char name[5] = "xxxx";
    EXPECT_EQ(GetModuleIdentity(skt, nullptr, name, sizeof name), 1);
    EXPECT_STREQ(name, "LONG");
}

// One thread reads the identity while others add and remove connections to other modules:
// the read never walks a list that is being changed (the sanitizer's build sees it).
TEST_F(ClientManagement, ModuleIdentityIsReadWhileOtherThreadsChangeTheLists) {
    StartModule();
    orvane::sim::Options other;
    other.address = LoopbackAddress(1);
    // Port 0 lets the system choose a free port; the thread below reads the chosen one from
    // second.options().
    other.commandPort = 0;
    other.listenDataPort = false;
    orvane::sim::Module second(other);
    ASSERT_TRUE(second.Start());
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    std::atomic<bool> done{false};
    std::thread changer([&] {
        for (int i = 0; i < 50; ++i) {
            const int32_t s = AddCmdClient(Text(other.address), second.options().commandPort);
            if (s >= 0) RemoveCmdClient(s);
        }
        done = true;
    });
    int reads = 0;
    // Only EXPECT checks may stand between the thread's start and its join: an ASSERT would return
    // early and destroy a joinable thread, which ends the process.
    while (!done) {
        uint16_t id = 0;
        char name[32] = "";
        EXPECT_EQ(GetModuleIdentity(skt, &id, name, sizeof name), 1);
        EXPECT_STREQ(name, "SIM1");
        ++reads;
    }
    changer.join();
    EXPECT_GT(reads, 0);
}

TEST_F(ClientManagement, UnansweredIdentityGivesUpAfterAboutOneSecond) {
    StartModule();
    module_->IgnoreIdentity(true);
    const auto start = std::chrono::steady_clock::now();
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_GE(skt, 0);
    // The bound lies slightly under one second to allow for timer rounding. The add still
    // succeeds, only without an identity.
    EXPECT_GE(waited, std::chrono::milliseconds(990));
    OrvaneCmd* entry = StoredCmd(skt);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->moduleId, 0);
    EXPECT_STREQ(entry->moduleName, "");
    // Unlike with a refused port, the identity connection did open here, so its close is logged.
    EXPECT_EQ(LogMessages("CloseTcp").size(), 1u);
}

TEST_F(ClientManagement, RemoveReleasesOnceAndThenFails) {
    StartModule();
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    // Drops the CloseTcp line of the identity connection, so that only the removal's own lines are
    // compared, in their exact order.
    ClearLog();
    EXPECT_TRUE(RemoveCmdClient(skt));
    std::vector<std::string> lines;
    for (const std::string& line : LogLines()) lines.push_back(line.substr(line.find(":: ") + 3));
    EXPECT_EQ(lines, (std::vector<std::string>{"Orvane_Cmd ==>  Destructor",
                                               "OrvaneCmd ==>  Close Socket", "CloseTcp ==> tcp"}));
    EXPECT_FALSE(RemoveCmdClient(skt));
    EXPECT_EQ(cmdList->head, nullptr);

    const int32_t data = AddDataClient(Text(address_), 10000);
    ASSERT_GE(data, 0);
    ClearLog();
    EXPECT_TRUE(RemoveDataClient(data));
    lines.clear();
    for (const std::string& line : LogLines()) lines.push_back(line.substr(line.find(":: ") + 3));
    EXPECT_EQ(lines,
              (std::vector<std::string>{"Orvane_Data ==>  Destructor",
                                        "OrvaneLogger ==>  Close Socket", "CloseTcp ==> tcp"}));
    EXPECT_FALSE(RemoveDataClient(data));
}

TEST_F(ClientManagement, ShowAndTestPrintTheRegistry) {
    StartModule();
    // The command list is printed first, then the data list, as the output after the add below
    // shows.
    EXPECT_EQ(CaptureStdout([] { Show(); }), "list length 0 \nlist length 0 \n");
    const int32_t skt = AddCmdClient(Text(address_), 9999);
    ASSERT_GE(skt, 0);
    const std::string line = "ip " + address_ + ", port 9999, skt " + std::to_string(skt) + " \n";
    EXPECT_EQ(CaptureStdout([] { Show(); }), "list length 1 \nprint " + line + "list length 0 \n");
    // The leading :: is needed because inside a TEST_F body plain Test names the GoogleTest base
    // class. Port 9999 selects the command list; 0 and 10000 select the data list, where a command
    // socket is not found.
    EXPECT_EQ(CaptureStdout([&] { ::Test(9999, skt); }), "cmd Logger " + line);
    EXPECT_EQ(CaptureStdout([&] { ::Test(0, skt); }), "not orvaneData Logger found\n");
    EXPECT_EQ(CaptureStdout([&] { ::Test(9999, skt + 1000); }), "not cmd Logger found\n");
    const int32_t data = AddDataClient(Text(address_), 10000);
    EXPECT_EQ(CaptureStdout([&] { ::Test(10000, data); }),
              "data Logger ip " + address_ + ", port 10000, skt " + std::to_string(data) + " \n");
}
