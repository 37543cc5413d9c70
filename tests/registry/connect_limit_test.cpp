// Connect limits that go with their connection: two threads that connect at once, each
// with its own limit, each give up after their own, and the process-wide limit is left as
// it was.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "OrvaneLogger/orvane.h"
#include "support/listener.h"
#include "support/test_support.h"

using orvane::test::FullListener;
using orvane::test::LoopbackAddress;

namespace {

// Connects with `limitMs` to a listener whose backlog is full, so that the connect never
// completes; the seconds it took, and the failure code.
double GiveUpSeconds(bool command, const FullListener& listener, int32_t limitMs, int32_t* code) {
    const std::string address = LoopbackAddress(command ? 0 : 1);
    const auto start = std::chrono::steady_clock::now();
    const int32_t s = command ? AddCmdClientWithin(address.c_str(), listener.port(), limitMs)
                              : AddDataClientWithin(address.c_str(), listener.port(), limitMs);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(s, -1);
    *code = GetOrvaneLastError(nullptr, 0);
    return seconds;
}

}  // namespace

TEST(ConnectLimit, ConcurrentConnectsKeepTheirOwnLimits) {
    FullListener slow(LoopbackAddress(0));
    FullListener quick(LoopbackAddress(1));
    ASSERT_GT(slow.port(), 0);
    ASSERT_GT(quick.port(), 0);
    ASSERT_EQ(SetConnectTimeout(0), 0);
    double slowSeconds = 0.0, quickSeconds = 0.0;
    int32_t slowCode = 0, quickCode = 0;
    std::thread other([&] { slowSeconds = GiveUpSeconds(true, slow, 3000, &slowCode); });
    quickSeconds = GiveUpSeconds(false, quick, 300, &quickCode);
    other.join();
    EXPECT_EQ(slowCode, ORVANE_ERROR_TIMEOUT);
    EXPECT_EQ(quickCode, ORVANE_ERROR_TIMEOUT);
    // Each gave up after its own limit (generous bounds for a loaded machine).
    EXPECT_LT(quickSeconds, 2.5);
    EXPECT_GE(slowSeconds, 2.5);
    EXPECT_LT(slowSeconds, 20.0);
    // The process-wide limit was never touched.
    EXPECT_EQ(SetConnectTimeout(0), 0);
}
