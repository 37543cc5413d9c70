// A module (the simulated one) with both connections added, for the logger-control tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "sim/sim.h"
#include "support/module.h"
#include "support/test_support.h"

namespace orvane::test {

inline char* Text(const std::string& s) {
    return const_cast<char*>(s.c_str());
}

struct Connection {
    std::string address;
    std::unique_ptr<sim::Module> module;
    int32_t cmd = -1;
    int32_t data = -1;
};

// Starts a module on `address` and adds its command and data connections.
inline void Connect(Connection& c, const std::string& address, sim::Options options = {}) {
    c.address = address;
    c.module = StartModule(address, std::move(options));
    ASSERT_NE(c.module, nullptr);
    c.cmd = AddCmdClient(Text(address), 9999);
    c.data = AddDataClient(Text(address), 10000);
    ASSERT_GE(c.cmd, 0);
    ASSERT_GE(c.data, 0);
}

// The received count and whether the acquisition runs, as GetTCPReceivedCnt tells them.
struct Progress {
    int32_t state;
    uint32_t count;
};

inline Progress Received(int32_t data) {
    Progress p{-1, 0};
    p.state = GetTCPReceivedCnt(data, &p.count);
    return p;
}

// Waits until the acquisition has ended by itself.
inline bool WaitEnded(int32_t data, int timeoutMs = 30000) {
    return WaitFor([&] { return Received(data).state == 0; }, timeoutMs);
}

// The sample files below `folder` (".bin", or ".txt" in packet mode) in the order the
// logger wrote them: by their time stamp, then by the number of a "_N" suffix that a file
// of the same second carries.
std::vector<std::string> SampleFiles(const std::string& folder,
                                     const std::string& extension = ".bin");

// The bytes of all sample files below `folder`, in the order they were written.
std::string Concatenated(const std::vector<std::string>& files);

// How many bytes the sample files below `folder` hold on disk now.
uint64_t BytesOnDisk(const std::string& folder);

class LoggerControl : public ::testing::Test {
protected:
    void SetUp() override {
        ClearLog();
        folder_ = MakeTempFolder("logs");
    }
    void TearDown() override {
        dataList->clearAll();
        cmdList->clearAll();
        for (Connection* c : {&a_, &b_}) {
            if (c->module) c->module->Stop();
        }
    }
    std::string folder_;
    Connection a_, b_;
};

}  // namespace orvane::test
