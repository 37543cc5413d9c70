// Fixtures of the command tests: a simulated module of this test's own on
// LoopbackAddress(0) (standard ports), and either a bare OrvaneCmd connected to it or an
// entry registered in cmdList through AddCmdClient.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "sim/sim.h"
#include "support/module.h"
#include "support/test_support.h"

namespace orvane::test {

// The settings fields of an entry (gainCode up to rmsPF) as bytes, to show that a call
// changed none of them. Copying the entry itself would close its socket on destruction.
inline std::string SettingsBytes(const OrvaneCmd& entry) {
    const char* base = reinterpret_cast<const char*>(&entry);
    return std::string(base + offsetof(OrvaneCmd, gainCode), base + offsetof(OrvaneCmd, timer));
}

class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = StartModule(address_);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_) module_->Stop();
    }

    // The command lines the module received, in order.
    std::vector<std::string> Received() { return module_->commandLines(); }
    // Waits until the module has received `count` command lines.
    bool ReceivedCount(size_t count) {
        return WaitFor([&] { return module_->commandLines().size() >= count; });
    }

    char* Address() { return address_.data(); }

    std::string address_ = LoopbackAddress(0);
    std::unique_ptr<sim::Module> module_;
};

// An entry of cmdList, added with AddCmdClient; the command exports find it by `skt_`.
class RegisteredEntryTest : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        skt_ = AddCmdClient(Address(), 9999);
        ASSERT_GE(skt_, 0);
        entry_ = cmdList->get_Socket_Obj(skt_);
        ASSERT_NE(entry_, nullptr);
        module_->clearRecords();
    }
    void TearDown() override {
        if (skt_ >= 0) RemoveCmdClient(skt_);
        ModuleTest::TearDown();
    }

    int32_t skt_ = -1;
    OrvaneCmd* entry_ = nullptr;
};

}  // namespace orvane::test
