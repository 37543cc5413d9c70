// Every function of the C interface that fails says why: the calling thread's last failure,
// as GetOrvaneLastError gives it, with a code and a text that names what failed. And the
// connect time limit with its cancel, which decide how long an add may take.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "sim/sim.h"
#include "support/listener.h"
#include "support/module.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

// One snapshot of the record. `code` has no initial value, so a Reason declared empty has to be
// assigned before it is read.
struct Reason {
    int32_t code;
    std::string text;
};

// Reads the record of the calling thread, so it has to run on the thread that made the failing
// call, and before any later call that may fail and replace the record.
Reason LastFailure() {
    char text[512];
    // The fill shows that the library writes the terminator itself: without one, the text would
    // come back with x's in it, and an empty record would not compare equal to "".
    std::memset(text, 'x', sizeof text);
    const int32_t code = GetOrvaneLastError(text, sizeof text);
    return {code, text};
}

// A failure of another kind first, so that a case shows that its own call set the record.
void RecordAnotherFailure() {
    // -7 lies below the range 0 to 1000, so the setter refuses it and the wait in force stays. The
    // text it leaves, "poll wait of -7 ms is outside 0 to 1000 ms", is what later tests compare
    // with to show that a record was left alone.
    ASSERT_EQ(SetDataPollWait(-7), -1);
    ASSERT_EQ(LastFailure().code, ORVANE_ERROR_ARGUMENT);
}

// Uses the steady clock, so that a change of the system time during the body cannot distort the
// result.
double SecondsOf(const std::function<void()>& body) {
    const auto start = std::chrono::steady_clock::now();
    body();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Case {
    const char* name;
    // Makes the failing call and checks its return value itself; the record is checked afterwards
    // by ExpectReason.
    std::function<void()> call;
    int32_t code;
    std::string text;  // the whole text, or a part of it when `part` is set
    // Set only where the full text is not worth spelling out; rows that leave it out demand an
    // exact match.
    bool part = false;
    friend void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }
};

// Seeds the record, makes the call, then compares. Where a case also expects
// ORVANE_ERROR_ARGUMENT, the code equals the seeded one, so only the text proves that the call
// wrote its own record.
void ExpectReason(const Case& c) {
    RecordAnotherFailure();
    c.call();
    const Reason r = LastFailure();
    EXPECT_EQ(r.code, c.code) << c.name << ": " << r.text;
    if (c.part) {
        EXPECT_NE(r.text.find(c.text), std::string::npos) << c.name << ": " << r.text;
    } else {
        EXPECT_EQ(r.text, c.text) << c.name;
    }
}

// The number is also written out in the expected texts of the next test, so the two have to change
// together.
constexpr int32_t kNobody = 4242;  // a socket that no connection has

}  // namespace

// Each function is called with valid arguments apart from the socket, and the text tells which
// kind of connection it missed. StartLogger and StopLogger get the unknown socket for both
// parameters and are expected to name the data connection. ClearCnt has no result checked here, so
// the record is the only sign of its failure.
TEST(FailureReasons, EveryModuleFunctionNamesTheSocketThatNoConnectionHas) {
    const std::string command = "no command connection has socket 4242";
    const std::string data = "no data connection has socket 4242";
    // Real variables for the out parameters: a NULL one is reported as an argument error even when
    // the socket is unknown, which would hide the reason tested here.
    int16_t i16 = 0, j16 = 0, k16 = 0, l16 = 0, m16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    float f = 0.0f, values[8] = {0};
    uint8_t bitsA[4] = {0}, bitsB[4] = {0};
    const int32_t s = kNobody;
    const int32_t none = ORVANE_ERROR_NO_CONNECTION;
    // The lambdas hold references to the locals above, so the cases must not outlive this
    // function.
    const std::vector<Case> cases = {
        {"RemoveDataClient", [&] { EXPECT_FALSE(RemoveDataClient(s)); }, none, data},
        {"RemoveCmdClient", [&] { EXPECT_FALSE(RemoveCmdClient(s)); }, none, command},
        {"SetScanParam", [&] { EXPECT_FALSE(SetScanParam(s, 8, 0, 0, 1000, 0, 0, 0)); }, none,
         command},
        {"GetScanParam",
         [&] { EXPECT_FALSE(GetScanParam(s, &i16, &j16, &k16, &i32, &u32, &l16, &m16)); }, 2,
         command},
        {"SetRMSParam", [&] { EXPECT_FALSE(SetRMSParam(s, 1, 2)); }, none, command},
        {"GetRMSParam", [&] { EXPECT_FALSE(GetRMSParam(s, &i16, &j16)); }, none, command},
        {"SetMiddleCnt", [&] { EXPECT_FALSE(SetMiddleCnt(s, 5)); }, none, command},
        {"GetMiddleCnt", [&] { EXPECT_FALSE(GetMiddleCnt(s, &u32)); }, none, command},
        {"GetExtDevGain", [&] { EXPECT_FALSE(GetExtDevGain(s, 0, &f)); }, none, command},
        {"SetExtDevGain", [&] { EXPECT_FALSE(SetExtDevGain(s, 0, 1.0f)); }, none, command},
        {"ReadGainOffset", [&] { EXPECT_FALSE(ReadGainOffset(s, 0, &i16, &j16)); }, none, command},
        {"ReadAI", [&] { EXPECT_FALSE(ReadAI(s, values)); }, none, command},
        {"ReadDIO", [&] { EXPECT_FALSE(ReadDIO(s, &i16, &j16, bitsA, bitsB)); }, none, command},
        {"WriteDO", [&] { EXPECT_FALSE(WriteDO(s, 3)); }, none, command},
        {"WriteDOBit", [&] { EXPECT_FALSE(WriteDOBit(s, 1, true)); }, none, command},
        {"StartQuelmScan", [&] { EXPECT_FALSE(StartQuelmScan(s)); }, none, command},
        {"StopQuelmScan", [&] { EXPECT_FALSE(StopQuelmScan(s)); }, none, command},
        {"TransmitData", [&] { EXPECT_FALSE(TransmitData(s)); }, none, command},
        {"GetTotalReadCnt", [&] { EXPECT_FALSE(GetTotalReadCnt(s, &u32)); }, none, command},
        {"ResetOrvane", [&] { EXPECT_FALSE(ResetOrvane(s)); }, none, command},
        {"Reboot", [&] { EXPECT_FALSE(Reboot(s)); }, none, command},
        {"StartLogger", [&] { EXPECT_EQ(StartLogger(s, s, "/tmp", 1), -1); }, none, data},
        {"StopLogger", [&] { EXPECT_EQ(StopLogger(s, s), -1); }, none, data},
        {"GetTCPReceivedCnt", [&] { EXPECT_EQ(GetTCPReceivedCnt(s, &u32), -1); }, none, data},
        {"ClearCnt", [&] { ClearCnt(s); }, none, data},
        {"SetlogfolderConfig", [&] { EXPECT_FALSE(SetlogfolderConfig(s, 0, 3)); }, none, command},
    };
    for (const Case& c : cases) ExpectReason(c);
}

TEST(FailureReasons, ArgumentsThatCannotBeTakenAreNamed) {
    // 300 characters, past the limit of 255. The case matches only a part of the message.
    const std::string tooLong(300, '1');
    int16_t i16 = 0;
    int32_t i32 = 0;
    uint32_t u32 = 0;
    int16_t samples[4] = {0};
    // Serves two cases: as the parent of a file that does not exist, and as a path that exists but
    // is a folder.
    const std::string folder = MakeTempFolder("arguments");
    const int32_t bad = ORVANE_ERROR_ARGUMENT, file = ORVANE_ERROR_FILE;
    // The cases with a NULL out parameter use kNobody on purpose: the expected argument error
    // shows that the pointers are checked before the socket is looked up. GetScanParam may get the
    // same i16 several times because the call is refused, and only its seventh pointer is NULL, so
    // the check has to reach the last one.
    const std::vector<Case> cases = {
        {"NullAddress", [] { EXPECT_EQ(AddDataClient(nullptr, 10000), -1); }, bad,
         "the address is NULL"},
        {"HostName", [] { EXPECT_EQ(AddCmdClient("no-such-host.invalid", 9999), -1); }, bad,
         "connect to \"no-such-host.invalid\": not a dotted IPv4 address (host names are not "
         "looked up)"},
        {"LongAddress", [&] { EXPECT_EQ(AddDataClient(tooLong.c_str(), 10000), -1); }, bad,
         "the address is longer than 255 characters", true},
        {"NullOutParameter", [] { EXPECT_FALSE(ReadAI(kNobody, nullptr)); }, bad,
         "ReadAI: values is NULL"},
        {"LastOfSevenOutParameters",
         [&] { EXPECT_FALSE(GetScanParam(kNobody, &i16, &i16, &i16, &i32, &u32, &i16, nullptr)); },
         bad, "GetScanParam: acqMode is NULL"},
        {"PollWait", [] { EXPECT_EQ(SetDataPollWait(1001), -1); }, bad,
         "poll wait of 1001 ms is outside 0 to 1000 ms"},
        {"ConnectTimeout", [] { EXPECT_EQ(SetConnectTimeout(-5), -1); }, bad,
         "connect time-out of -5 ms is outside 0 to 3600000 ms"},
        {"DumpWithoutPath", [&] { EXPECT_EQ(DumpBinary(nullptr, nullptr, 0, 4, samples), 0u); },
         bad, "DumpBinary: path is NULL"},
        {"DumpOfAMissingFile",
         [&] { EXPECT_EQ(DumpBinary((folder + "/none.bin").c_str(), "", 0, 4, samples), 0u); },
         file, "sample file " + folder + "/none.bin cannot be opened: it does not exist"},
        {"DumpOfAFolder",
         [&] { EXPECT_EQ(DumpBinary(folder.c_str(), nullptr, 0, 4, samples), 0u); }, file,
         "sample file " + folder + " cannot be opened: it is a folder"},
    };
    for (const Case& c : cases) ExpectReason(c);
}

TEST(FailureReasons, ARefusedConnectSaysWhereAndWhy) {
    const std::string address = LoopbackAddress(0);  // nothing listens there
    RecordAnotherFailure();
    EXPECT_EQ(AddCmdClient(address.c_str(), 9999), -1);
    const Reason r = LastFailure();
    EXPECT_EQ(r.code, ORVANE_ERROR_CONNECT);
    // 10061 is the Winsock number for a refused connection; the text carries it on every platform
    // the test runs on.
    EXPECT_EQ(r.text, "connect to " + address + ":9999: connection refused (10061)");
    // A failed add leaves no entry behind. The check needs an empty list at the start, which is
    // why other tests remove the connections they add.
    EXPECT_EQ(cmdList->head, nullptr);
}

// A module without an identity answer is no failure of the add: the record stays as it was.
TEST(FailureReasons, AnIdentityThatFailsLeavesTheRecordOfTheSuccessfulAdd) {
    orvane::sim::Options options;
    // The module answers identity queries on its data port, so with that port closed the command
    // connection succeeds while the identity query cannot.
    options.listenDataPort = false;
    auto module = StartModule(LoopbackAddress(0), options);
    ASSERT_NE(module, nullptr);
    RecordAnotherFailure();
    const int32_t cmd = AddCmdClient(LoopbackAddress(0).c_str(), 9999);
    ASSERT_GE(cmd, 0);
    // Still the seeded text: had the failed identity query been recorded, it would stand here
    // instead.
    EXPECT_EQ(LastFailure().text, "poll wait of -7 ms is outside 0 to 1000 ms");
    EXPECT_TRUE(RemoveCmdClient(cmd));
}

TEST(FailureReasons, TheConnectTimeLimitGivesUpAndSaysSo) {
    // A connect to this listener is expected to stay pending, neither accepted nor refused, so
    // that only the time limit can end it.
    FullListener hanging(LoopbackAddress(0));
    ASSERT_GT(hanging.port(), 0);
    // The result is the limit before, so 0 also requires that earlier tests put the system's own
    // limit back.
    EXPECT_EQ(SetConnectTimeout(300), 0);
    const double seconds = SecondsOf(
        [&] { EXPECT_EQ(AddDataClient(LoopbackAddress(0).c_str(), hanging.port()), -1); });
    // Taken before the setter calls below, one of which fails on purpose and would replace the
    // record.
    const Reason r = LastFailure();
    EXPECT_EQ(r.code, ORVANE_ERROR_TIMEOUT);
    EXPECT_EQ(r.text, "connect to " + LoopbackAddress(0) + ":" + std::to_string(hanging.port()) +
                          ": no connection within 300 ms (10060)");
    // The lower bound, a little under the 300 ms limit, shows that the call really waited; the
    // upper one is wide so that a loaded machine does not fail the test.
    EXPECT_GE(seconds, 0.25);
    EXPECT_LT(seconds, 30.0);
    EXPECT_EQ(dataList->head, nullptr);
    // Back to the system's own limit; the setter reports the limit it replaces.
    EXPECT_EQ(SetConnectTimeout(0), 300);
    // One past the largest value. The next line gets 0 back, which shows that the refused value
    // did not change the limit.
    EXPECT_EQ(SetConnectTimeout(3600001), -1);
    EXPECT_EQ(SetConnectTimeout(3600000), 0);
    EXPECT_EQ(SetConnectTimeout(0), 3600000);
}

// A limited connect works as any other when the module answers.
TEST(FailureReasons, AConnectWithinTheTimeLimitGivesAWorkingConnection) {
    auto module = StartModule(LoopbackAddress(0));
    ASSERT_NE(module, nullptr);
    // Far more than a loopback connect needs, so the limited path is taken without the limit
    // running out.
    SetConnectTimeout(5000);
    const int32_t cmd = AddCmdClient(LoopbackAddress(0).c_str(), 9999);
    ASSERT_GE(cmd, 0);
    uint32_t middle = 0;
    EXPECT_TRUE(SetMiddleCnt(cmd, 1234));
    EXPECT_TRUE(GetMiddleCnt(cmd, &middle));
    EXPECT_EQ(middle, 1234u);
    // The add asks for the identity once, and the two commands after it ask no further.
    EXPECT_EQ(module->identityQueries(), 1);
    EXPECT_TRUE(RemoveCmdClient(cmd));
    // The limit outlives the test, so it is put back for those that follow.
    SetConnectTimeout(0);
}

TEST(FailureReasons, CancelConnectCutsAWaitingConnectShortButNotALaterOne) {
    FullListener hanging(LoopbackAddress(0));
    ASSERT_GT(hanging.port(), 0);
    // Ten minutes, so that a return within the 60 s checked below can only come from the cancel
    // and not from the limit.
    SetConnectTimeout(600000);
    std::thread canceller([] {
        // Gives the main thread time to be inside its connect. A cancel that came earlier would
        // find nothing waiting and have no effect, and the connect would run on to its limit.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CancelConnect();
    });
    // The connect runs on the main thread and the cancel on the other, so the failure is recorded
    // for the main thread, where LastFailure reads it.
    const double seconds = SecondsOf(
        [&] { EXPECT_EQ(AddDataClient(LoopbackAddress(0).c_str(), hanging.port()), -1); });
    canceller.join();
    const Reason r = LastFailure();
    EXPECT_EQ(r.code, ORVANE_ERROR_CANCELLED);
    EXPECT_EQ(r.text, "connect to " + LoopbackAddress(0) + ":" + std::to_string(hanging.port()) +
                          ": cancelled (10004)");
    EXPECT_LT(seconds, 60.0);

    // A cancel counts only for the connects waiting at the time.
    auto module = StartModule(LoopbackAddress(1));
    ASSERT_NE(module, nullptr);
    // Nothing waits now. If the cancel were remembered, the add on the next line would fail.
    CancelConnect();
    const int32_t data = AddDataClient(LoopbackAddress(1).c_str(), 10000);
    EXPECT_GE(data, 0);
    EXPECT_TRUE(RemoveDataClient(data));
    SetConnectTimeout(0);
}

TEST(FailureReasons, ASuccessLeavesTheRecordAndEveryThreadHasItsOwn) {
    RecordAnotherFailure();
    // The 0 returned is the wait before, so the refused -7 did not change it.
    EXPECT_EQ(SetDataPollWait(0), 0);  // succeeds
    EXPECT_EQ(LastFailure().text, "poll wait of -7 ms is outside 0 to 1000 ms");
    Reason fresh, own;
    std::thread other([&] {
        // Read before this thread has failed at anything, so it shows the state a new thread
        // starts with: ORVANE_OK and an empty text, although the main thread already has a
        // failure.
        fresh = LastFailure();
        SetConnectTimeout(-1);
        own = LastFailure();
    });
    // The join comes before `fresh` and `own` are read, since the other thread writes them.
    other.join();
    EXPECT_EQ(fresh.code, ORVANE_OK);
    EXPECT_EQ(fresh.text, "");
    EXPECT_EQ(own.text, "connect time-out of -1 ms is outside 0 to 3600000 ms");
    // The other thread's failure in between did not reach this thread's record.
    EXPECT_EQ(LastFailure().text, "poll wait of -7 ms is outside 0 to 1000 ms");
}

// Each call returns the full code however little text fits, and since the same code comes back
// every time, reading does not clear the record.
TEST(FailureReasons, TheTextIsCutToTheCallersBuffer) {
    RecordAnotherFailure();
    // Ten bytes hold nine characters and the terminator: "poll wait" is exactly the first nine of
    // "poll wait of -7 ms...".
    char small[10];
    std::memset(small, 'x', sizeof small);
    EXPECT_EQ(GetOrvaneLastError(small, sizeof small), ORVANE_ERROR_ARGUMENT);
    EXPECT_STREQ(small, "poll wait");
    // Room for the terminator alone, so the text becomes empty.
    char one[1] = {'x'};
    EXPECT_EQ(GetOrvaneLastError(one, 1), ORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(one[0], '\0');
    // With a size of zero or less not even the terminator may be written, so "abc" has to survive
    // both calls.
    char untouched[4] = {'a', 'b', 'c', '\0'};
    EXPECT_EQ(GetOrvaneLastError(untouched, 0), ORVANE_ERROR_ARGUMENT);
    EXPECT_EQ(GetOrvaneLastError(untouched, -3), ORVANE_ERROR_ARGUMENT);
    EXPECT_STREQ(untouched, "abc");
    // A NULL buffer is allowed even with a positive size; the caller then gets just the code.
    EXPECT_EQ(GetOrvaneLastError(nullptr, 100), ORVANE_ERROR_ARGUMENT);
}

namespace {

// A connected module whose command connection misbehaves as the case says before the call.
struct ModuleCase {
    // Also becomes the end of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    // Runs after both connections are made, so the fault strikes the command under test and not
    // the adds.
    std::function<void(orvane::sim::Module&)> fault;
    std::function<void(int32_t cmd, int32_t data)> call;
    int32_t code;
    std::string text;  // "ADDR" stands for the module's address, "DATA" for the data socket
    // GoogleTest prints a parameter through this function; without it, a struct of this kind would
    // be shown as raw bytes.
    friend void PrintTo(const ModuleCase& c, std::ostream* out) { *out << c.name; }
};

class ModuleFailure : public ::testing::TestWithParam<ModuleCase> {
protected:
    // Clears the lists even when an ASSERT has left the body early, and also ends what
    // StartWhileRunning leaves running. The body's module is already destroyed by then, so the
    // entries are released without a peer.
    void TearDown() override {
        dataList->clearAll();
        cmdList->clearAll();
    }
};

// The case's text with the module's address for "ADDR" and the data socket for "DATA".
std::string Expected(std::string text, const std::string& address, int32_t data) {
    // ADDR goes first, then DATA. The address is made of digits and dots, so putting it in cannot
    // create a false DATA mark.
    for (const auto& [mark, value] :
         {std::pair<std::string, std::string>{"ADDR", address}, {"DATA", std::to_string(data)}}) {
        const size_t at = text.find(mark);
        // Replaces the first occurrence only, so a text may hold each mark once; a text without
        // the mark stays as it is. With data socket 7, "data socket DATA" becomes "data socket 7",
        // as the search minds upper and lower case.
        if (at != std::string::npos) text.replace(at, mark.size(), value);
    }
    return text;
}

// A command whose reply the module's faults spoil.
void ReadMiddleCount(int32_t cmd, int32_t) {
    uint32_t n = 0;
    EXPECT_FALSE(GetMiddleCnt(cmd, &n));
}

}  // namespace

// The order matters: connect both sockets, set the fault, seed the record, make the call, read the
// record. Seeding comes after the fault so that nothing but the call lies between it and the read.
TEST_P(ModuleFailure, SaysWhatTheModuleDid) {
    const ModuleCase& c = GetParam();
    const std::string address = LoopbackAddress(0);
    auto module = StartModule(address);
    ASSERT_NE(module, nullptr);
    const int32_t cmd = AddCmdClient(address.c_str(), 9999);
    const int32_t data = AddDataClient(address.c_str(), 10000);
    ASSERT_GE(cmd, 0);
    ASSERT_GE(data, 0);
    c.fault(*module);
    RecordAnotherFailure();
    c.call(cmd, data);
    const Reason r = LastFailure();
    EXPECT_EQ(r.code, c.code) << r.text;
    EXPECT_EQ(r.text, Expected(c.text, address, data));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModuleFailure,
    ::testing::Values(
        ModuleCase{"NoReply", [](orvane::sim::Module& m) { m.DropReplies(-1); }, ReadMiddleCount,
                   ORVANE_ERROR_TIMEOUT, "command \"~01M\" to ADDR:9999: no reply within 1000 ms"},
        ModuleCase{"ConnectionClosed",
                   [](orvane::sim::Module& m) { m.CloseCommandAfterNextCommand(); },
                   ReadMiddleCount, ORVANE_ERROR_CONNECTION_LOST,
                   "command \"~01M\" to ADDR:9999: the module closed the connection"},
        ModuleCase{
            "ReplyTooLong",
            [](orvane::sim::Module& m) { m.OverrideNextReply(std::string(300, 'A') + "\r"); },
            ReadMiddleCount, ORVANE_ERROR_REPLY,
            "command \"~01M\" to ADDR:9999: the reply is longer than 255 bytes"},
        ModuleCase{"ReplyOfTheWrongLength",
                   [](orvane::sim::Module& m) { m.OverrideReplyFor("~01RP", "!01\r"); },
                   [](int32_t cmd, int32_t) {
                       // The reply given is "!01", three characters without the carriage return,
                       // where five are required.
                       int16_t pf = 0, dt = 0;
                       EXPECT_FALSE(GetRMSParam(cmd, &pf, &dt));
                   },
                   ORVANE_ERROR_REPLY, "reply \"!01\" to ~01RP is not 5 characters long"},
        ModuleCase{"ReplyWithoutItsMark",
                   [](orvane::sim::Module& m) { m.OverrideReplyFor("~01N", "?0100001234\r"); },
                   [](int32_t cmd, int32_t) {
                       // Only the first character is wrong; what follows is in the form of a
                       // normal count reply, so the missing '!' is what gets reported.
                       uint32_t n = 0;
                       EXPECT_FALSE(GetTotalReadCnt(cmd, &n));
                   },
                   ORVANE_ERROR_REPLY, "reply \"?0100001234\" to ~01N does not begin with '!'"},
        ModuleCase{"IndexOutOfRange", [](orvane::sim::Module&) {},
                   [](int32_t cmd, int32_t) {
                       // 8 is the first index past the range. The connection is real here, so the
                       // failure cannot be put down to the socket.
                       float gain = 0.0f;
                       EXPECT_FALSE(GetExtDevGain(cmd, 8, &gain));
                   },
                   ORVANE_ERROR_ARGUMENT, "index 8 is outside 0 to 7"},
        ModuleCase{"CountWithoutItsOutParameter", [](orvane::sim::Module&) {},
                   [](int32_t, int32_t data) { EXPECT_EQ(GetTCPReceivedCnt(data, nullptr), -1); },
                   ORVANE_ERROR_ARGUMENT, "GetTCPReceivedCnt: count is NULL"},
        ModuleCase{"StartWhileRunning", [](orvane::sim::Module&) {},
                   [](int32_t cmd, int32_t data) {
                       const std::string folder = MakeTempFolder("busy");
                       ASSERT_TRUE(SetScanParam(cmd, 2, 0, 0, 100, 0, 0, 0));
                       // Returns 1 for a start that worked; the acquisition has to be running for
                       // the second start to be refused.
                       ASSERT_EQ(StartLogger(cmd, data, folder.c_str(), 1), 1);
                       // The same data socket again, refused as busy. The first acquisition is not
                       // stopped here but left to TearDown.
                       EXPECT_EQ(StartLogger(cmd, data, folder.c_str(), 1), -1);
                   },
                   ORVANE_ERROR_BUSY,
                   "the acquisition on data socket DATA still runs: stop it first"}),
    [](const ::testing::TestParamInfo<ModuleCase>& info) { return info.param.name; });
