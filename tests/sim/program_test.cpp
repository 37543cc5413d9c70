// The program orvane-sim, run from the build: it listens where it is told, serves, and stops
// cleanly on SIGINT and SIGTERM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/raw_client.h"
#include "support/test_support.h"

namespace orvane::test {
namespace {

const std::string kProgram = std::string(ORVANE_BINARY_DIR) + "/sim/orvane-sim";

// Runs the program through a shell that prints its own process id and then becomes the
// program, so the test can signal it by that id.
class RunningProgram {
public:
    explicit RunningProgram(const std::string& arguments) {
        const std::string command = "echo $$; exec " + kProgram + " " + arguments + " 2>&1";
        pipe_ = popen(command.c_str(), "r");
        if (pipe_) pid_ = std::atol(ReadLine().c_str());
    }
    ~RunningProgram() {
        if (pipe_) {
            Signal("KILL");
            pclose(pipe_);
        }
    }
    bool started() const { return pipe_ != nullptr && pid_ > 0; }
    std::string ReadLine() {
        char line[512];
        return std::fgets(line, sizeof line, pipe_) ? std::string(line) : std::string();
    }
    void Signal(const char* name) {
        const std::string command = "kill -" + std::string(name) + " " + std::to_string(pid_);
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // Waits for the program to end; its exit status.
    int Finish() {
        const int status = pclose(pipe_);
        pipe_ = nullptr;
        return status;
    }

private:
    FILE* pipe_ = nullptr;
    long pid_ = 0;
};

class Program : public ::testing::TestWithParam<const char*> {};

TEST_P(Program, ServesWhereToldAndStopsCleanlyOnASignal) {
    const std::string address = LoopbackAddress(1);
    RunningProgram program("--address " + address +
                           " --command-port 0 --data-port 0 --id 60 --name PROG --fast");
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

    program.Signal(GetParam());
    EXPECT_EQ(program.ReadLine(), "orvane-sim stopped\n");
    EXPECT_EQ(program.Finish(), 0);
    EXPECT_TRUE(command.WaitClosed(10000));
}

INSTANTIATE_TEST_SUITE_P(Signals, Program, ::testing::Values("INT", "TERM"));

TEST(ProgramErrors, BadOptionsAndAnAddressItCannotTakeFail) {
    for (const char* arguments : {"--bogus", "--address 10.255.255.1", "--command-port 70000"}) {
        RunningProgram program(arguments);
        ASSERT_TRUE(program.started());
        std::string output;
        for (std::string line = program.ReadLine(); !line.empty(); line = program.ReadLine()) {
            output += line;
        }
        EXPECT_NE(program.Finish(), 0) << arguments << ": " << output;
        EXPECT_EQ(output.find("listening"), std::string::npos) << arguments;
    }
}

}  // namespace
}  // namespace orvane::test
