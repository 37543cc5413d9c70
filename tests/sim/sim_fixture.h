// A started module on this process's own loopback address (standard ports), and clients
// that talk to it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/raw_client.h"
#include "sim/sim.h"
#include "support/test_support.h"

namespace orvane::test {

// Every setting of two states is the same.
inline bool SameSettings(const sim::ScanState& a, const sim::ScanState& b) {
    bool same = a.gain == b.gain && a.chCnt == b.chCnt && a.trigMode == b.trigMode &&
                a.scanMode == b.scanMode && a.sampleRate == b.sampleRate &&
                a.targetCnt == b.targetCnt && a.acqMode == b.acqMode && a.rmsPF == b.rmsPF &&
                a.rmsDT == b.rmsDT && a.middleCnt == b.middleCnt && a.digitalA == b.digitalA &&
                a.digitalB == b.digitalB && a.outputs == b.outputs;
    for (int i = 0; i < 8; ++i) {
        same = same && a.extGainBits[i] == b.extGainBits[i] && a.gainCode[i] == b.gainCode[i] &&
               a.offsetCode[i] == b.offsetCode[i] && a.analogIn[i] == b.analogIn[i];
    }
    return same;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(sim::Options{}); }

    // Starts a fresh module with `options` on this process's address.
    void Restart(sim::Options options) {
        module_.reset();
        options.address = LoopbackAddress(0);
        module_ = std::make_unique<sim::Module>(options);
        ASSERT_TRUE(module_->Start());
    }

    sim::Module& module() { return *module_; }
    std::unique_ptr<RawClient> CommandClient() {
        auto client =
            std::make_unique<RawClient>(module_->options().address, module_->options().commandPort);
        EXPECT_TRUE(client->connected());
        return client;
    }
    std::unique_ptr<RawClient> DataClient() {
        auto client =
            std::make_unique<RawClient>(module_->options().address, module_->options().dataPort);
        EXPECT_TRUE(client->connected());
        return client;
    }
    // Sets the scan settings directly.
    void SetScan(int chCnt, int trigMode, int32_t sampleRate, uint32_t targetCnt) {
        sim::ScanState state = module_->state();
        state.chCnt = chCnt;
        state.trigMode = trigMode;
        state.sampleRate = sampleRate;
        state.targetCnt = targetCnt;
        module_->setState(state);
    }

    // Sets the scan, connects a data client (accepted before the scan starts, so it is the
    // newest data connection) and sends "~01S" on the command client.
    void StartScan(int chCnt, int trigMode, int32_t sampleRate, uint32_t targetCnt) {
        SetScan(chCnt, trigMode, sampleRate, targetCnt);
        const int before = module_->dataConnections();
        data_ = DataClient();
        ASSERT_TRUE(WaitFor([&] { return module_->dataConnections() == before + 1; }));
        if (!command_) command_ = CommandClient();
        ASSERT_EQ(command_->Command("~01S"), "!01\r");
    }

    std::unique_ptr<sim::Module> module_;
    std::unique_ptr<RawClient> data_;
    std::unique_ptr<RawClient> command_;
};

}  // namespace orvane::test
