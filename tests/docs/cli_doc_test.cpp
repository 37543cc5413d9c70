// The command-line page and the tool agree: every subcommand the tool lists has its section,
// every option its --help lists is in that section's tables and every option documented is
// one the tool knows, and every exit code the help names is in the table of exit codes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "markdown_text.h"
#include "platform/programs.h"
#include "support/test_support.h"

using orvane::test::CodeSpans;
using orvane::test::FirstCells;
using orvane::test::Sections;
using orvane::test::SourceFile;

namespace {

using Names = std::set<std::string>;

// The standard output of orvane-log with these arguments.
std::string ToolOutput(const std::vector<std::string>& args) {
    static int serial = 0;
    const std::string out =
        orvane::test::MakeTempFolder("help-" + std::to_string(serial++)) + "/out.txt";
    EXPECT_EQ(orvane::platform::RunChild(ORVANE_TOOL_PROGRAM, args, out, out + ".err"), 0);
    return orvane::test::ReadTextFile(out);
}

// The lines of the help's block that begins with `title` (up to its blank line).
std::vector<std::string> HelpBlock(const std::string& help, const std::string& title) {
    std::vector<std::string> lines;
    std::istringstream in(help);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line == title) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside) {
            lines.push_back(line);
        }
    }
    return lines;
}

// The subcommands that `orvane-log --help` lists.
Names Subcommands(const std::string& help) {
    Names names;
    const std::regex row(R"(^  ([a-z][a-z-]*)\s)");
    std::smatch m;
    for (const std::string& line : HelpBlock(help, "Subcommands:")) {
        if (std::regex_search(line, m, row)) names.insert(m[1]);
    }
    return names;
}

// The options of a --help: the names that begin the lines of its "Options:" block
// ("-c,--channels INT" gives -c and --channels), --help left out.
Names HelpOptions(const std::string& help) {
    Names names;
    const std::regex row(
        R"(^  (-[A-Za-z0-9]|--[a-z][a-z0-9-]*)((,(-[A-Za-z0-9]|--[a-z][a-z0-9-]*))*))");
    const std::regex name(R"(-[A-Za-z0-9]|--[a-z][a-z0-9-]*)");
    std::smatch m;
    for (const std::string& line : HelpBlock(help, "Options:")) {
        if (!std::regex_search(line, m, row)) continue;
        const std::string names_text = m[0];
        for (std::sregex_iterator it(names_text.begin(), names_text.end(), name), end; it != end;
             ++it) {
            names.insert(it->str());
        }
    }
    names.erase("-h");
    names.erase("--help");
    return names;
}

// The options a section documents: the names that begin the code spans of its tables' first
// cells ("`-o`, `--folder FOLDER`" gives -o and --folder).
Names DocumentedOptions(const std::string& section) {
    Names names;
    for (const std::string& cell : FirstCells(section)) {
        for (const std::string& span : CodeSpans(cell)) {
            if (span.size() > 1 && span[0] == '-') names.insert(span.substr(0, span.find(' ')));
        }
    }
    return names;
}

// The page's sections "## `orvane-log NAME`", by NAME.
std::map<std::string, std::string> SubcommandSections(const std::string& page) {
    std::map<std::string, std::string> sections;
    const std::regex heading(R"(^`orvane-log ([a-z][a-z-]*)`$)");
    std::smatch m;
    for (const auto& section : Sections(page, 2)) {
        if (std::regex_match(section.heading, m, heading)) sections[m[1]] = section.body;
    }
    return sections;
}

class CliReference : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::string(ORVANE_TOOL_PROGRAM).empty()) GTEST_SKIP() << "orvane-log is not built";
    }
};

TEST_F(CliReference, EverySubcommandHasItsSection) {
    const Names listed = Subcommands(ToolOutput({"--help"}));
    ASSERT_FALSE(listed.empty()) << "no subcommands read from orvane-log --help";
    std::map<std::string, std::string> sections = SubcommandSections(SourceFile("docs/cli.md"));
    for (const std::string& name : listed) {
        EXPECT_TRUE(sections.count(name)) << "orvane-log " << name << " has no section";
    }
    for (const auto& section : sections) {
        EXPECT_TRUE(listed.count(section.first))
            << "the page documents orvane-log " << section.first << ", which the tool lacks";
    }
}

TEST_F(CliReference, EveryOptionBothWays) {
    for (const auto& section : SubcommandSections(SourceFile("docs/cli.md"))) {
        const std::string& name = section.first;
        const Names known = HelpOptions(ToolOutput({name, "--help"}));
        const Names documented = DocumentedOptions(section.second);
        EXPECT_FALSE(known.empty()) << name;
        for (const std::string& option : known) {
            EXPECT_TRUE(documented.count(option))
                << "orvane-log " << name << " " << option << " is not documented";
        }
        for (const std::string& option : documented) {
            EXPECT_TRUE(known.count(option)) << "the page documents orvane-log " << name << " "
                                             << option << ", which the tool does not know";
        }
    }
}

TEST_F(CliReference, EveryExitCodeIsInTheTable) {
    const std::string help = ToolOutput({"--help"});
    const size_t at = help.find("Exit codes:");
    ASSERT_NE(at, std::string::npos) << help;
    Names codes;
    const std::string footer = help.substr(at);
    // A code follows the colon, a comma or a line break, and is followed by its words (which
    // may begin on the next line).
    const std::regex code(R"((?:: |, |\n)([0-9]+)[ \n])");
    for (std::sregex_iterator it(footer.begin(), footer.end(), code), end; it != end; ++it) {
        codes.insert((*it)[1]);
    }
    ASSERT_GE(codes.size(), 10u) << footer;

    Names table;
    for (const auto& section : Sections(SourceFile("docs/cli.md"), 2)) {
        if (section.heading != "Exit codes") continue;
        for (const std::string& cell : FirstCells(section.body)) table.insert(cell);
    }
    EXPECT_EQ(codes, table);
}

// The readers above on a help and a page of their own, so that a change of format shows
// here rather than as options silently not compared.
TEST(CliReferenceReaders, HelpAndPage) {
    const std::string help =
        "Usage: orvane-log run [OPTIONS]\n\nOptions:\n"
        "  -h,--help                   Print this help message and exit\n"
        "  -c,--channels INT:INT in [1 - 8]=8\n"
        "                              Channels per scan, unlike --not-an-option\n"
        "  --serve-token TEXT (Env:ORVANE_LIVE_TOKEN)\n\n"
        "Codes:\n  --gain G   the module's gain code\n";
    EXPECT_EQ(HelpOptions(help), (Names{"-c", "--channels", "--serve-token"}));

    const std::string page =
        "## `orvane-log run`\n\n| option | default |\n|---|---|\n"
        "| `-c`, `--channels N` | 8 |\n| `--volts RANGE` or `--volts LOW,HIGH` | |\n\n"
        "### Codes\n\n| key | what |\n|---|---|\n| `folder` | the run's |\n"
        "## Exit codes\n\n| code | meaning |\n|---|---|\n| 0 | ok |\n";
    const auto sections = SubcommandSections(page);
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(DocumentedOptions(sections.at("run")), (Names{"-c", "--channels", "--volts"}));
    EXPECT_EQ(FirstCells("| code | meaning |\n|---|---|\n| 130 | interrupted |\n"),
              (std::vector<std::string>{"130"}));
}

}  // namespace
