/*
 * Starts simulated modules and compares what was logged from them with the stream the simulator
 * expects.
 */
#include "sim_modules.h"

#include "support/test_support.h"
#include "tools/records/sample_files.h"

namespace orvane::test {

std::unique_ptr<sim::Module> StartSimModule(const std::string& address) {
    sim::Options options;
    options.address = address;
    auto module = std::make_unique<sim::Module>(options);
    EXPECT_TRUE(module->Start()) << address;
    return module;
}

::testing::AssertionResult HoldsStream(const std::string& folder, int channels, uint64_t samples) {
    // The files are joined in the order FindSampleFiles gives, so a stream split over several
    // compares as one, and a missing, extra or misplaced byte fails.
    std::string bytes;
    for (const tools::SampleFile& file : tools::FindSampleFiles(folder)) {
        bytes += ReadFile(file.path);
    }
    if (bytes == sim::ExpectedStream(static_cast<uint32_t>(channels), samples)) {
        return ::testing::AssertionSuccess();
    }
    // A sample takes two bytes: 1000 samples are 2000 bytes.
    return ::testing::AssertionFailure()
           << folder << " holds " << bytes.size() << " bytes, not the first " << samples
           << " samples of the stream (" << samples * 2 << " bytes)";
}

}  // namespace orvane::test
