// The C API page has an entry for every name the library exports, and none for a name it
// does not: a new export without its documentation, or a page that names a function long
// gone, fails here.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "markdown_text.h"
#include "support/test_support.h"

using orvane::test::CodeSpans;
using orvane::test::FirstCells;
using orvane::test::Sections;
using orvane::test::SourceFile;

namespace {

// How the page names an export: the plain name, or the qualified C++ name without its
// parameters, both list instances as one (SocketList<T>, tcpNode<T>).
std::string EntryName(const std::string& kind, const std::string& language, const std::string& name,
                      const std::string& signature) {
    if (kind == "data" || language == "C") return name;
    std::string entry = signature.substr(0, signature.find('('));
    for (const std::string instance : {"<OrvaneCmd>", "<OrvaneLogger>"}) {
        for (size_t at = entry.find(instance); at != std::string::npos; at = entry.find(instance)) {
            entry.replace(at, instance.size(), "<T>");
        }
    }
    return entry;
}

// Every export of the list, as the page names it.
std::set<std::string> ExportedEntries(const std::string& list) {
    std::set<std::string> entries;
    std::istringstream in(list);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string kind, language, name, signature;
        fields >> kind >> language >> name;
        std::getline(fields >> std::ws, signature);
        entries.insert(EntryName(kind, language, name, signature));
    }
    return entries;
}

// The names the page gives entries to: "### `Name`" headings and the code spans of the
// first cells of its tables, where a span is a name (the table of failure codes has the
// value first).
std::set<std::string> DocumentedEntries(const std::string& page) {
    const std::regex name(R"(~?[A-Za-z_][A-Za-z0-9_<>]*(::~?[A-Za-z_][A-Za-z0-9_]*=?)*)");
    std::set<std::string> entries;
    std::vector<std::string> places;
    for (const auto& section : Sections(page, 3)) places.push_back(section.heading);
    for (const std::string& cell : FirstCells(page)) places.push_back(cell);
    for (const std::string& place : places) {
        for (const std::string& span : CodeSpans(place)) {
            if (std::regex_match(span, name)) entries.insert(span);
        }
    }
    return entries;
}

TEST(CApiReference, EveryExportHasItsEntry) {
    const std::set<std::string> exported =
        ExportedEntries(orvane::test::ReadFile(ORVANE_EXPORT_LIST));
    ASSERT_GT(exported.size(), 40u) << "the export list was not read";
    const std::set<std::string> documented = DocumentedEntries(SourceFile("docs/c-api.md"));
    for (const std::string& name : exported) {
        EXPECT_TRUE(documented.count(name)) << name << " is exported but has no entry";
    }
}

TEST(CApiReference, NoEntryForANameThatIsNotExported) {
    const std::set<std::string> exported =
        ExportedEntries(orvane::test::ReadFile(ORVANE_EXPORT_LIST));
    for (const std::string& name : DocumentedEntries(SourceFile("docs/c-api.md"))) {
        EXPECT_TRUE(exported.count(name)) << name << " has an entry but is not exported";
    }
}

// The page's reading of the list, on a few lines of its own: C names as they are, C++
// members qualified and the two list instances folded into one entry.
TEST(CApiReference, EntryNamesOfTheListsKinds) {
    const std::set<std::string> entries = ExportedEntries(
        "# comment\n"
        "function  C    AddDataClient\n"
        "data      C++  dataList\n"
        "function  C++  _ZN9OrvaneCmd7SendRecEPcS0_i   OrvaneCmd::SendRec(char*, char*, int)\n"
        "function  C++  _ZN9OrvaneCmdD1Ev              OrvaneCmd::~OrvaneCmd()\n"
        "function  C++  _ZN10SocketListI9OrvaneCmdE8clearAllEv   "
        "SocketList<OrvaneCmd>::clearAll()\n"
        "function  C++  _ZN10SocketListI12OrvaneLoggerE8clearAllEv   "
        "SocketList<OrvaneLogger>::clearAll()\n"
        "function  C++  _ZN7tcpNodeI9OrvaneCmdEaSERKS1_   "
        "tcpNode<OrvaneCmd>::operator=(tcpNode<OrvaneCmd> const&)\n"
        "function  C++  _Z5SplitPcS_PA256_c   Split(char*, char*, char (*) [256])\n");
    const std::set<std::string> expected = {"AddDataClient",
                                            "dataList",
                                            "OrvaneCmd::SendRec",
                                            "OrvaneCmd::~OrvaneCmd",
                                            "SocketList<T>::clearAll",
                                            "tcpNode<T>::operator=",
                                            "Split"};
    EXPECT_EQ(entries, expected);

    const std::set<std::string> documented = DocumentedEntries(
        "### `AddDataClient`\n"
        "### Connections\n"
        "| value | code |\n|---|---|\n| 1 | `ORVANE_ERROR_ARGUMENT` |\n\n"
        "| export | what |\n|---|---|\n| `Show`, `tcpNode<T>::~tcpNode` | `NotAnEntry` |\n"
        "```\n### `InsideAFence`\n```\n");
    EXPECT_EQ(documented, (std::set<std::string>{"AddDataClient", "Show", "tcpNode<T>::~tcpNode"}));
}

}  // namespace
