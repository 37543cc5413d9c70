// The example host in examples/ does the whole session against the simulated module.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/programs.h"
#include "sim/sim.h"
#include "support/module.h"
#include "support/test_support.h"

using namespace orvane::test;

namespace {

struct ExampleRun {
    int status = -1;
    std::string output;
};

// Runs the example and reads its output back as one text. The output file has a temporary folder
// of its own, so it does not turn up among the sample files a test lists.
ExampleRun RunExample(const std::vector<std::string>& arguments) {
    const std::string output = MakeTempFolder("example-output") + "/output.txt";
    ExampleRun run;
    run.status = orvane::platform::RunChild(ORVANE_EXAMPLE_SESSION, arguments, output, output);
    run.output = ReadTextFile(output);
    return run;
}

}  // namespace

TEST(SessionExample, LogsTheModulesStreamIntoItsFolder) {
    const std::string address = LoopbackAddress(0);
    auto module = StartModule(address);
    ASSERT_NE(module, nullptr);
    const std::string folder = MakeTempFolder("example");
    const ExampleRun run = RunExample({address, folder, "4000"});
    ASSERT_EQ(run.status, 0) << run.output;

    // Folder mode 0: the sample files lie in the folder itself, and hold exactly the stream
    // the module sent for 4 channels, from its first sample on.
    std::string logged;
    // The pieces are joined in listing order, so that order must be the order of recording for the
    // comparison below to hold.
    for (const std::string& file : ListFiles(folder)) {
        // The size test comes first because size() - 4 would wrap around for a shorter path.
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bin") == 0) {
            EXPECT_EQ(file.rfind(folder + "/", 0), 0u) << file;
            // The search starts just past the folder's own slash, so a further slash means a
            // sub-folder.
            EXPECT_EQ(file.find('/', folder.size() + 1), std::string::npos) << file;
            logged += ReadFile(file);
        }
    }
    // Samples take two bytes: 8000 bytes are 4000 samples, or 1000 scans of 4 channels. This
    // minimum also keeps an empty log from matching an empty expected stream.
    ASSERT_GE(logged.size(), 4000u * 2);
    EXPECT_EQ(logged, orvane::sim::ExpectedStream(4, logged.size() / 2));
    EXPECT_NE(run.output.find("received " + std::to_string(logged.size() / 2) + " samples"),
              std::string::npos)
        << run.output;
}

TEST(SessionExample, AnUnreachableModuleIsReported) {
    const ExampleRun run = RunExample({LoopbackAddress(1), MakeTempFolder("none")});
    EXPECT_EQ(run.status, 3);
    EXPECT_NE(run.output.find("no module at " + LoopbackAddress(1) + ":9999"), std::string::npos)
        << run.output;
    // 10061 is the Winsock number for a refused connection.
    EXPECT_NE(run.output.find("AddCmdClient: connect to " + LoopbackAddress(1) +
                              ":9999: connection refused (10061)"),
              std::string::npos)
        << run.output;
}
