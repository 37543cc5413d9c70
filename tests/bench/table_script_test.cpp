// scripts/bench-table.sh: every program of a build named *-bench is run with --figures and
// --quick, its figure lines become the rows of the table between the two markers of the
// document (cells with a bar escaped, the rest of the document untouched), other programs
// are passed over, and a bench whose checks failed is named and fails the script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/programs.h"
#include "support/platform_facts.h"
#include "support/test_support.h"

namespace {

const std::string kScript = std::string(ORVANE_SOURCE_DIR) + "/scripts/bench-table.sh";
const std::string kShell = "/bin/bash";

void WriteProgram(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add);
}

// Runs the script on `build`, rewriting `doc`; its exit status, its output in `output`.
int RunScript(const std::string& build, const std::string& doc, std::string* output) {
    orvane::platform::SetEnvironment("ORVANE_BENCH_DOC", doc.c_str());
    const std::string capture = orvane::test::MakeTempFolder("bench-table-run") + "/out.txt";
    const int status =
        orvane::platform::RunChild(kShell, {kScript, build}, capture, capture, 120000);
    orvane::platform::SetEnvironment("ORVANE_BENCH_DOC", "");
    *output = orvane::test::ReadTextFile(capture);
    return status;
}

class BenchTable : public ::testing::Test {
protected:
    void SetUp() override {
        // The script is a POSIX shell's; a Windows build has none to run it with.
        std::ifstream shell(kShell);
        if (orvane::test::WindowsPaths() || !shell) GTEST_SKIP() << "no " << kShell << " here";
        build_ = orvane::test::MakeTempFolder("bench-table-build");
        doc_ = build_ + "/benchmarks.md";
        std::ofstream(doc_) << "# Before\n\n<!-- bench-table:begin -->\nan old row\n"
                            << "<!-- bench-table:end -->\n\nAfter.\n";
        // A bench prints other lines too; its figure lines carry what it was given.
        WriteProgram(build_ + "/one-bench",
                     "echo 'a heading line'\n"
                     "printf 'figure\\tx: delay (ms)\\tdelay | as a module sees it\\t0.5\\t0.6"
                     "\\t1.200\\targs %s\\n' \"$*\"\n");
        ASSERT_TRUE(std::filesystem::create_directories(build_ + "/tools"));
        WriteProgram(build_ + "/tools/two-bench",
                     "printf 'figure\\ty: rate (MB/s)\\trate\\t-\\t900\\t-\\t-\\n'\n");
        WriteProgram(build_ + "/tools/orvane-log",
                     "printf 'figure\\tnot a bench\\t-\\t-\\t-\\t-\\t-\\n'\n");
    }

    std::string build_, doc_;
};

TEST_F(BenchTable, EveryBenchsFiguresReplaceTheTableBetweenTheMarkers) {
    std::string output;
    ASSERT_EQ(RunScript(build_, doc_, &output), 0) << output;
    const std::string doc = orvane::test::ReadTextFile(doc_);
    EXPECT_EQ(doc.rfind("# Before\n\n<!-- bench-table:begin -->\n", 0), 0u) << doc;
    EXPECT_NE(doc.find("<!-- bench-table:end -->\n\nAfter.\n"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("an old row"), std::string::npos) << doc;
    for (const char* row :
         {"| one-bench | x: delay (ms) | delay \\| as a module sees it | 0.5 | 0.6 | 1.200 | "
          "args --figures --quick |",
          "| two-bench | y: rate (MB/s) | rate | - | 900 | - | - |",
          "Every data check of every bench held."})
        EXPECT_NE(doc.find(row), std::string::npos) << row << "\n" << doc;
    EXPECT_EQ(doc.find("not a bench"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("a heading line"), std::string::npos) << doc;
}

TEST_F(BenchTable, ABenchWhoseChecksFailedIsNamedAndFailsTheScript) {
    WriteProgram(build_ + "/three-bench",
                 "printf 'figure\\tz: count\\tcount\\t1\\t2\\t2.000\\t-\\n'\nexit 1\n");
    std::string output;
    EXPECT_NE(RunScript(build_, doc_, &output), 0) << output;
    const std::string doc = orvane::test::ReadTextFile(doc_);
    EXPECT_NE(doc.find("| three-bench | z: count |"), std::string::npos) << doc;
    EXPECT_NE(doc.find("checks FAILED: three-bench: status 1"), std::string::npos) << doc;
    EXPECT_EQ(doc.find("Every data check of every bench held."), std::string::npos) << doc;
}

TEST_F(BenchTable, ADocumentWithoutTheMarkersIsLeftAsItIs) {
    std::ofstream(doc_) << "no markers here\n";
    std::string output;
    EXPECT_NE(RunScript(build_, doc_, &output), 0);
    EXPECT_NE(output.find("lacks the lines"), std::string::npos) << output;
    EXPECT_EQ(orvane::test::ReadTextFile(doc_), "no markers here\n");
}

}  // namespace
