// A data entry connected to a plain loopback peer (not a module), for tests that need a
// connection with exact control of the bytes the entry receives.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/frame.hpp"
#include "logger_support.h"
#include "platform/platform.h"
#include "support/listener.h"
#include "support/test_support.h"

namespace orvane::test {

// A real connection with nothing to read, for Start and Stop without a stream.
class EntryConnected : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(listener_.ok());
        entry_ = std::make_unique<OrvaneLogger>(Text(address_), listener_.port());
        entry_->skt = OpenTcp(Text(address_), listener_.port());
        ASSERT_GE(entry_->skt, 0);
        entry_->connected = true;
        peer_ = listener_.AcceptOne();
        ASSERT_GE(peer_, 0);
        root_ = MakeTempFolder("entry");
        Prepare(*entry_, EntrySettings{}, root_);
    }
    void TearDown() override {
        entry_.reset();
        if (peer_ >= 0) orvane::platform::CloseSocket(peer_);
    }
    std::string address_ = LoopbackAddress(0);
    Listener listener_{address_};
    orvane::platform::Socket peer_ = -1;
    std::unique_ptr<OrvaneLogger> entry_;
    std::string root_;
};

}  // namespace orvane::test
