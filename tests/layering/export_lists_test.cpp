// One list names the library's exports (src/exports.txt); the build writes the
// linkers' two lists from it, a version script for the shared library and a
// module-definition file for the DLL. Here, on any build machine: the generated lists hold
// the list's names and nothing else, every plain-named function is declared in the C header
// that hosts compile against, and every decorated name says what the list says it is.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/export_list.h"

using namespace orvane::test;

namespace {

// Names of a version script's global block.
std::vector<std::string> VersionScriptNames(const std::string& text) {
    std::string global = text.substr(0, text.find("local:"));
    global = std::regex_replace(global, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    const size_t start = global.find("global:");
    global = start == std::string::npos ? "" : global.substr(start + 7);
    std::vector<std::string> names;
    const std::regex name(R"(([A-Za-z_][A-Za-z0-9_]*)\s*;)");
    for (std::sregex_iterator it(global.begin(), global.end(), name), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// Functions the C header declares for export.
std::set<std::string> HeaderFunctions(const std::string& text) {
    std::set<std::string> names;
    const std::regex declaration(R"(ORVANE_EXPORT[^;(]*?([A-Za-z_][A-Za-z0-9_]*)\s*\()");
    for (std::sregex_iterator it(text.begin(), text.end(), declaration), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

std::vector<ListedExport> Listed() {
    return ParseExportList(ReadWholeFile(ORVANE_EXPORT_LIST));
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

}  // namespace

TEST(ExportLists, ReadersTakeEachFormatApart) {
    const auto listed = ParseExportList(
        "# comment\n\nfunction  C    Plain   # why\n"
        "data      C++  nData\n"
        "function  C++  _ZN3Cls1fEv   Cls::f()\n"
        "function  C++  _Z5SplitPcS_PA256_c  Split(char*, char*, char (*) [256])\n"
        "variable  C    Wrong\n");
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed[0].kind + "/" + listed[0].language + "/" + listed[0].name, "function/C/Plain");
    EXPECT_EQ(listed[0].signature, "");
    EXPECT_EQ(listed[1].kind + "/" + listed[1].language + "/" + listed[1].name, "data/C++/nData");
    EXPECT_EQ(listed[2].signature, "Cls::f()");
    EXPECT_EQ(listed[3].signature, "Split(char*, char*, char (*) [256])");
    EXPECT_EQ(listed[4].name, "") << "an unreadable line reads as no export";

    EXPECT_EQ(VersionScriptNames("/* made: X; */\n{\n  global:\n    A;\n    _ZN3Cls1fEv;\n"
                                 "  local: *;\n};\n"),
              (std::vector<std::string>{"A", "_ZN3Cls1fEv"}));
    EXPECT_EQ(DefinitionFileNames("; list\nLIBRARY X.dll\nEXPORTS\n    ; group\n    A\n"
                                  "    nData DATA\n    _ZN3Cls1fEv\n"),
              (std::vector<std::string>{"A", "nData", "_ZN3Cls1fEv"}));
    EXPECT_EQ(HeaderFunctions("ORVANE_EXPORT int32_t A(int x);\n"
                              "ORVANE_EXPORT const char* B(void);\nint32_t C(void);\n"),
              (std::set<std::string>{"A", "B"}));
    EXPECT_EQ(Demangle("_ZN3Cls1fEv"), "Cls::f()");
    EXPECT_EQ(Demangle("Plain"), "Plain");
}

TEST(ExportLists, EveryLineOfTheListReads) {
    const auto listed = Listed();
    ASSERT_GE(listed.size(), 100u) << ORVANE_EXPORT_LIST;
    for (const ListedExport& e : listed) EXPECT_FALSE(e.name.empty()) << "unreadable: " << e.kind;
}

// Both linkers get the list's names in the list's order, the DLL its data marked as data.
TEST(ExportLists, TheGeneratedLinkerListsHoldTheListAndNothingElse) {
    std::vector<std::string> names, definitionLines;
    for (const ListedExport& e : Listed()) {
        names.push_back(e.name);
        definitionLines.push_back(e.kind == "data" ? e.name + " DATA" : e.name);
    }
    const std::string script = ReadWholeFile(ORVANE_EXPORT_VERSION_SCRIPT);
    EXPECT_EQ(VersionScriptNames(script), names) << ORVANE_EXPORT_VERSION_SCRIPT;
    EXPECT_NE(script.find("local: *;"), std::string::npos) << "everything else stays local";

    const std::string definitions = ReadWholeFile(ORVANE_EXPORT_DEFINITIONS);
    EXPECT_EQ(DefinitionFileNames(definitions), names) << ORVANE_EXPORT_DEFINITIONS;
    // The export lines as written, DATA included.
    std::vector<std::string> written;
    std::istringstream lines(definitions.substr(definitions.find("EXPORTS")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t");
        const size_t last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos || line[first] == ';') continue;
        written.push_back(line.substr(first, last - first + 1));
    }
    EXPECT_EQ(written, definitionLines);
}

// Hosts compile against the C header: a plain-named function that it does not declare, or
// one that it declares and the library does not export, fails here.
TEST(ExportLists, ThePlainNamedFunctionsAreTheCHeaders) {
    std::set<std::string> plain;
    for (const ListedExport& e : Listed()) {
        if (e.language == "C") {
            EXPECT_EQ(e.kind, "function") << e.name;
            plain.insert(e.name);
        }
    }
    const auto header = HeaderFunctions(
        ReadWholeFile(std::string(ORVANE_SOURCE_DIR) + "/include/OrvaneLogger/orvane.h"));
    EXPECT_EQ(plain, header) << "list:" << Joined({plain.begin(), plain.end()})
                             << "\nheader:" << Joined({header.begin(), header.end()});
}

// A C++ function's listed signature is what its decorated name says, so that a reader of
// the list, and of a change to it, sees the declaration; plain names and data carry none.
TEST(ExportLists, ListedSignaturesSpellOutTheDecoratedNames) {
    for (const ListedExport& e : Listed()) {
        if (e.language == "C++" && e.kind == "function") {
            EXPECT_EQ(e.name.rfind("_Z", 0), 0u) << e.name;
            EXPECT_EQ(e.signature, Demangle(e.name)) << e.name;
        } else {
            EXPECT_EQ(e.name.rfind("_Z", 0), std::string::npos) << e.name;
            EXPECT_EQ(e.signature, "") << e.name;
        }
    }
}
