// orvane-log info, as a process: what a module says about itself.
#include <gtest/gtest.h>

#include "sim/sim.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"

using orvane::test::LoopbackAddress;
using orvane::test::RunTool;
using orvane::test::ToolResult;

namespace {

TEST(ToolInfo, ShowsIdentitySettingsAndInputsOfAModule) {
    orvane::sim::Options options;
    options.address = LoopbackAddress(0);
    options.moduleId = 0x3C;
    options.moduleName = "Bench";
    orvane::sim::Module module(options);
    ASSERT_TRUE(module.Start());
    // The state is copied out, changed and put back whole, so fields not set here keep the values
    // the started module gave them.
    orvane::sim::ScanState state = module.state();
    state.chCnt = 4;
    state.gain = 2;
    state.sampleRate = 250;
    state.targetCnt = 1200;
    state.digitalA = 3;
    state.digitalB = 5;
    module.setState(state);
    ToolResult r = RunTool({"info", "--address", LoopbackAddress(0)});
    module.Stop();
    ASSERT_EQ(r.exitCode, orvane::tools::kExitOk) << r.out << r.err;
    // Port bits print lowest first: 3 is 1 1 0 0 and 5 is 1 0 1 0. The inputs are not set above,
    // so their volts are the simulator's own, 1.25 V apart per channel: AI7 is -2.5 + 7 * 1.25 =
    // 6.25. Id 0x3C is padded to four digits.
    for (const std::string& line : {
             "Module:  the module at " + LoopbackAddress(0) +
                 ", command port 9999, data port 10000",
             std::string("  identity   id 0x003C, name \"Bench\""),
             std::string("  channels   4\n  gain       2\n"),
             std::string("  rate       250 scans/s\n  target     1200 samples\n"),
             std::string("  AI0    -2.5000  AI1    -1.2500"),
             std::string("  AI7     6.2500\n"),
             std::string("  port A   3  1 1 0 0\n  port B   5  1 0 1 0\n"),
         }) {
        // Each text is matched as a substring, so one holding a line feed also pins that its two
        // rows are neighbours.
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
    }
    EXPECT_EQ(r.err, "");
}

TEST(ToolInfo, EmbeddedModuleAndAnUnreachableOne) {
    // No simulator is started here: the tool brings up its own module on the address it is given.
    ToolResult embedded = RunTool({"info", "--embedded-address", LoopbackAddress(1)});
    EXPECT_EQ(embedded.exitCode, orvane::tools::kExitOk) << embedded.out << embedded.err;
    EXPECT_NE(embedded.out.find("the embedded module on " + LoopbackAddress(1)), std::string::npos)
        << embedded.out;

    // This test starts nothing at this address, which differs from the embedded module's, so the
    // tool must report its own exit code for an unreachable module.
    ToolResult unreachable = RunTool({"info", "--address", LoopbackAddress(2)});
    EXPECT_EQ(unreachable.exitCode, orvane::tools::kExitUnreachable);
    EXPECT_NE(unreachable.err.find("cannot reach the module at " + LoopbackAddress(2)),
              std::string::npos)
        << unreachable.err;
}

}  // namespace
