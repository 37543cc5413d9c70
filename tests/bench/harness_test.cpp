// The benchmark harness runs (in its quick mode) and every check it makes of the data
// holds. Its figures are printed, never judged here: tests never time the machine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/programs.h"
#include "support/test_support.h"

namespace {

const std::string kProgram = ORVANE_BENCH_PROGRAM;

// Being able to open the file for reading is the whole test; whether it can run shows only when
// RunBench starts it.
bool ProgramBuilt() {
    std::FILE* probe = std::fopen(kProgram.c_str(), "rb");
    if (probe == nullptr) return false;
    std::fclose(probe);
    return true;
}

// Runs the program with `arguments`; its standard output and error go to `output`.
int RunBench(const std::vector<std::string>& arguments, std::string* output) {
    const std::string folder = orvane::test::MakeTempFolder("bench-run");
    const std::string capture = folder + "/output.txt";
    // Both streams go to one capture file, so a search of `output` finds a message whichever
    // stream it was written to.
    const int status = orvane::platform::RunChild(kProgram, arguments, capture, capture, 600000);
    *output = orvane::test::ReadTextFile(capture);
    // The status is returned unjudged, because the callers differ: two tests need 0, the refusal
    // test needs anything else.
    return status;
}

TEST(BenchHarness, QuickRunPrintsEveryRowAndEveryDataCheckHolds) {
    if (!ProgramBuilt()) GTEST_SKIP() << "orvane-bench is not built (ORVANE_BUILD_BENCH off)";
    const std::string work = orvane::test::MakeTempFolder("bench-work");
    std::string output;
    const int status = RunBench({"--quick", "--dir", work}, &output);
    EXPECT_EQ(status, 0) << output;
    EXPECT_NE(output.find("| measure"), std::string::npos) << output;
    for (const char* row : {"stream logged to file (MB/s)",
                            "CPU seconds per GB",
                            "round trip, median (us)",
                            "round trip, 99th percentile (us)",
                            "1 module: CPU in use (cores)",
                            "4 modules: CPU in use (cores)",
                            "4 modules: aggregate (MB/s)",
                            "per connected data entry (KiB)",
                            "per running acquisition (KiB)",
                            "1 thread (lines/s)",
                            "8 threads (lines/s)",
                            "the same with the waiting poll, 1 ms (MB/s)",
                            "file write calls per MB",
                            "8 x 1 kHz, zero-wait poll (cores)",
                            "8 x 10 kHz, waiting poll 1 ms (cores)",
                            "4 modules on 1 core: CPU in use (cores)",
                            "4 modules on 1 core: acknowledgement delay, 99th percentile (ms)",
                            "4 acquisitions: resident memory each (KiB)",
                            "1 module on ",
                            "4 modules on "}) {
        EXPECT_NE(output.find(row), std::string::npos) << "missing row: " << row << "\n" << output;
    }
    EXPECT_NE(output.find(" failed\n"), std::string::npos) << output;
    EXPECT_NE(output.find(", 0 failed\n"), std::string::npos) << output;
    EXPECT_EQ(output.find("FAILED"), std::string::npos) << output;
}

TEST(BenchHarness, OneSectionRunsAlone) {
    if (!ProgramBuilt()) GTEST_SKIP() << "orvane-bench is not built (ORVANE_BUILD_BENCH off)";
    const std::string work = orvane::test::MakeTempFolder("bench-work");
    std::string output;
    EXPECT_EQ(RunBench({"--quick", "--only", "log", "--dir", work}, &output), 0) << output;
    EXPECT_NE(output.find("1 thread (lines/s)"), std::string::npos) << output;
    // The full run must print "round trip" rows, so their absence here shows that `--only` left
    // that section out.
    EXPECT_EQ(output.find("round trip"), std::string::npos) << output;
    EXPECT_NE(output.find(", 0 failed\n"), std::string::npos) << output;
}

TEST(BenchHarness, FiguresComeAsOneLineEachWithSevenFields) {
    if (!ProgramBuilt()) GTEST_SKIP() << "orvane-bench is not built (ORVANE_BUILD_BENCH off)";
    const std::string work = orvane::test::MakeTempFolder("bench-work");
    std::string output;
    EXPECT_EQ(RunBench({"--quick", "--only", "log", "--figures", "--dir", work}, &output), 0)
        << output;
    std::vector<std::string> figures;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        if (line.rfind("figure\t", 0) == 0) figures.push_back(line);
        start = end + 1;
    }
    ASSERT_EQ(figures.size(), 2u) << output;  // 1 and 8 threads
    for (const std::string& line : figures) {
        size_t tabs = 0;
        for (char c : line) tabs += c == '\t';
        EXPECT_EQ(tabs, 6u) << line;
    }
    EXPECT_EQ(figures[0].rfind("figure\tlog: 1 thread (lines/s)\tDiagnostic log", 0), 0u)
        << figures[0];
}

TEST(BenchHarness, UnknownOptionOrSectionIsRefused) {
    if (!ProgramBuilt()) GTEST_SKIP() << "orvane-bench is not built (ORVANE_BUILD_BENCH off)";
    std::string output;
    EXPECT_NE(RunBench({"--no-such-option"}, &output), 0);
    EXPECT_NE(output.find("unknown option: --no-such-option"), std::string::npos) << output;
    // RunBench replaces `output`, so the next search cannot match text from the first refusal.
    EXPECT_NE(RunBench({"--only", "nothing"}, &output), 0);
    EXPECT_NE(output.find("unknown section: nothing"), std::string::npos) << output;
}

}  // namespace
