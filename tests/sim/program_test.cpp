// The program orvane-sim, run from the build: it listens where it is told, serves, and stops
// cleanly on SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/programs.h"
#include "sim/raw_client.h"
#include "support/platform_facts.h"
#include "support/test_support.h"

namespace orvane::test {
namespace {

// Runs the program with its output and errors in one file, which the test reads line by
// line as the program writes it.
class RunningProgram {
public:
    explicit RunningProgram(const std::vector<std::string>& arguments)
        : path_(MakeTempFolder("program-" + std::to_string(serial_++)) + "/output.txt"),
          child_(ORVANE_SIM_PROGRAM, arguments, path_, path_) {}
    bool started() const { return child_.started(); }
    // The next whole line, waiting up to 10 s for it; "" when none came.
    std::string ReadLine() {
        std::string line;
        WaitFor([&] {
            const std::string all = ReadFile(path_);
            const size_t end = all.find('\n', read_);
            if (end == std::string::npos) {
                // The program ended: what is left is the last line, maybe without its end.
                if (!child_.Wait(0)) return false;
                line = all.substr(read_);
                read_ = all.size();
                return true;
            }
            line = all.substr(read_, end + 1 - read_);
            read_ = end + 1;
            return true;
        });
        if (line.size() > 1 && line[line.size() - 2] == '\r') line.erase(line.size() - 2, 1);
        return line;
    }
    void Signal(const char* name) {
        if (std::string(name) == "INT")
            child_.Interrupt();
        else
            child_.Terminate();
    }
    // Waits for the program to end; its exit status.
    int Finish() { return child_.Wait(60000) ? child_.exitCode() : -1; }

private:
    static inline int serial_ = 0;
    std::string path_;
    orvane::platform::ChildProcess child_;
    size_t read_ = 0;
};

class Program : public ::testing::TestWithParam<const char*> {};

TEST_P(Program, ServesWhereToldAndStopsCleanlyOnASignal) {
    const std::string address = LoopbackAddress(1);
    RunningProgram program({"--address", address, "--command-port", "0", "--data-port", "0", "--id",
                            "60", "--name", "PROG", "--fast"});
    ASSERT_TRUE(program.started());
    const std::string banner = program.ReadLine();
    unsigned commandPort = 0, dataPort = 0;
    const std::string expectedStart = "orvane-sim listening on " + address + ": ";
    ASSERT_EQ(banner.compare(0, expectedStart.size(), expectedStart), 0) << banner;
    ASSERT_EQ(std::sscanf(banner.c_str() + expectedStart.size(), "command port %u, data port %u",
                          &commandPort, &dataPort),
              2)
        << banner;

    RawClient command(address, static_cast<uint16_t>(commandPort));
    EXPECT_EQ(command.Command("~01P"), "!01G0C8T0M0\r");
    RawClient identity(address, static_cast<uint16_t>(dataPort));
    ASSERT_TRUE(identity.Send("01\r"));
    EXPECT_EQ(identity.ReceiveLine(), "!013C PROG\r");
    // Nothing listens on the standard ports of that address.
    RawClient other(address, 9999);
    EXPECT_FALSE(other.connected());

    if (UnderWine()) {
        GTEST_SKIP() << "Wine makes no console without a display, so no console control event "
                        "reaches the program (GenerateConsoleCtrlEvent fails with error 6)";
    }
    program.Signal(GetParam());
    EXPECT_EQ(program.ReadLine(), "orvane-sim stopped\n");
    EXPECT_EQ(program.Finish(), 0);
    EXPECT_TRUE(command.WaitClosed(10000));
}

INSTANTIATE_TEST_SUITE_P(Signals, Program, ::testing::Values("INT", "TERM"));

TEST(ProgramErrors, BadOptionsAndAnAddressItCannotTakeFail) {
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"}, {"--address", "10.255.255.1"}, {"--command-port", "70000"}};
    for (const auto& arguments : cases) {
        RunningProgram program(arguments);
        ASSERT_TRUE(program.started());
        std::string output;
        for (std::string line = program.ReadLine(); !line.empty(); line = program.ReadLine()) {
            output += line;
        }
        EXPECT_NE(program.Finish(), 0) << arguments[0] << ": " << output;
        EXPECT_EQ(output.find("listening"), std::string::npos) << arguments[0];
    }
}

}  // namespace
}  // namespace orvane::test
