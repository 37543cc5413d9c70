// Allocations that fail inside the library: an add that finds no memory for its entry or
// its list node returns -1 and leaves neither a connection nor a list entry behind; a
// start whose acquisition thread cannot be made returns -1.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "control/control_fixture.h"
#include "oom/failing_allocator.h"

namespace fs = std::filesystem;
using namespace orvane::test;

namespace {

size_t OpenDescriptors() {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

int ListLength(SocketList<OrvaneLogger>* list) {
    int n = 0;
    for (tcpNode<OrvaneLogger>* node = list->head; node != nullptr; node = node->next) ++n;
    return n;
}

struct FailingStep {
    const char* name;
    int nth;  // which allocation of a data entry's size fails: 1 the entry, 2 the list node
};

std::ostream& operator<<(std::ostream& out, const FailingStep& s) {
    return out << s.name;
}

class OutOfMemoryAdd : public LoggerControl, public ::testing::WithParamInterface<FailingStep> {};

}  // namespace

TEST_P(OutOfMemoryAdd, ReturnsMinusOneAndLeavesNothingBehind) {
    a_.module = StartModule(LoopbackAddress(0));
    ASSERT_NE(a_.module, nullptr);
    const std::string address = LoopbackAddress(0);
    const size_t descriptors = OpenDescriptors();
    const int entries = ListLength(dataList);

    FailAllocation(GetParam().nth, sizeof(OrvaneLogger) / 2);
    EXPECT_EQ(AddDataClient(Text(address), 10000), -1);
    StopFailing();
    EXPECT_TRUE(AllocationFailed());
    EXPECT_EQ(ListLength(dataList), entries);
    // The module runs in this process: its side of a closed connection goes a moment later.
    EXPECT_TRUE(WaitFor([&] { return OpenDescriptors() == descriptors; }, 5000))
        << OpenDescriptors() << " descriptors, " << descriptors << " before";
    // Memory back: the same add works.
    EXPECT_GE(AddDataClient(Text(address), 10000), 0);
}

INSTANTIATE_TEST_SUITE_P(Steps, OutOfMemoryAdd,
                         ::testing::Values(FailingStep{"Entry", 1}, FailingStep{"ListNode", 2}),
                         [](const ::testing::TestParamInfo<FailingStep>& info) {
                             return info.param.name;
                         });

// No thread can be made: in a child process that has given up root for a user whose
// process limit is 0, after the module and both connections are up.
int StartWithoutThreads(const std::string& folder) {
    Connection c;
    c.module = StartModule(LoopbackAddress(1));
    if (!c.module) return 10;
    c.cmd = AddCmdClient(Text(LoopbackAddress(1)), 9999);
    c.data = AddDataClient(Text(LoopbackAddress(1)), 10000);
    if (c.cmd < 0 || c.data < 0 || !SetScanParam(c.cmd, 4, 0, 0, 1000, 0, 0, 0)) return 11;
    // The user may still write the files and the log.
    for (const std::string& path : {folder, DriveRoot() + "/d/Debug"})
        fs::permissions(path, fs::perms::all);
    if (fs::exists(LogFilePath())) fs::permissions(LogFilePath(), fs::perms::all);
    struct rlimit none {
        0, 0
    };
    if (::setrlimit(RLIMIT_NPROC, &none) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 12;
    if (StartLogger(c.cmd, c.data, Text(folder), 1) != -1) return 13;
    uint32_t count = 0;
    if (GetTCPReceivedCnt(c.data, &count) != 0) return 14;
    const auto lines = LogMessages("OrvaneLogger");
    bool logged = false;
    for (const std::string& line : lines)
        logged = logged || line == "Start: the acquisition thread could not be created";
    return logged ? 0 : 15;
}

TEST_F(LoggerControl, StartWhoseThreadCannotBeMadeReturnsMinusOne) {
    if (::geteuid() != 0) GTEST_SKIP() << "taking a user's process limit needs root";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(StartWithoutThreads(folder_)), ::testing::ExitedWithCode(0), "");
}
