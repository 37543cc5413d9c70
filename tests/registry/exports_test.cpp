// The library's dynamic symbol table holds exactly its export list: the module functions
// under plain names, everything else under decorated C++ names, and nothing more.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/export_list.h"

using namespace orvane::test;

namespace {

struct Symbol {
    char type;              // nm's letter: T/W a function, B/D data
    std::string raw;        // as in the table
    std::string demangled;  // as nm -C gives it
};

std::vector<std::string> RunLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    pclose(pipe);
    return lines;
}

// Defined symbols of the library: "<value> <type> <name>" lines of nm, raw and demangled
// in the same order.
std::vector<Symbol> DefinedSymbols() {
    const std::string library = ORVANE_LIBRARY_PATH;
    const auto raw = RunLines("nm -D --defined-only '" + library + "'");
    const auto demangled = RunLines("nm -D --defined-only -C '" + library + "'");
    std::vector<Symbol> symbols;
    for (size_t i = 0; i < raw.size() && i < demangled.size(); ++i) {
        const size_t a = raw[i].find(' ', raw[i].find(' ') + 1);
        const size_t b = demangled[i].find(' ', demangled[i].find(' ') + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        symbols.push_back({raw[i][a - 1], raw[i].substr(a + 1), demangled[i].substr(b + 1)});
    }
    return symbols;
}

std::vector<ListedExport> Listed() {
    return ParseExportList(ReadWholeFile(ORVANE_EXPORT_LIST));
}

std::string Lines(const std::multiset<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += "\n  " + name;
    return text;
}

// What one set holds and the other does not, both ways.
std::string Difference(const std::multiset<std::string>& expected,
                       const std::multiset<std::string>& actual) {
    std::multiset<std::string> missing, extra;
    for (const std::string& name : expected)
        if (actual.count(name) < expected.count(name)) missing.insert(name);
    for (const std::string& name : actual)
        if (expected.count(name) < actual.count(name)) extra.insert(name);
    return "missing:" + Lines(missing) + "\nnot listed:" + Lines(extra);
}

}  // namespace

// The list names every symbol of the table, and each as what it is: a function as a
// function, the library's data as data.
TEST(Exports, TheLibraryExportsExactlyItsList) {
    const std::vector<Symbol> symbols = DefinedSymbols();
    ASSERT_FALSE(symbols.empty()) << "nm gave no symbols for " << ORVANE_LIBRARY_PATH;
    const std::vector<ListedExport> listed = Listed();
    ASSERT_GE(listed.size(), 100u) << ORVANE_EXPORT_LIST;
    std::map<std::string, std::string> kinds;
    std::multiset<std::string> expected, actual;
    for (const ListedExport& e : listed) {
        expected.insert(e.name);
        kinds[e.name] = e.kind;
    }
    for (const Symbol& s : symbols) {
        actual.insert(s.raw);
        const bool function = s.type == 'T' || s.type == 'W';
        const bool data = s.type == 'B' || s.type == 'D' || s.type == 'V';
        if (kinds.count(s.raw) != 0) {
            EXPECT_TRUE(kinds[s.raw] == "function" ? function : data)
                << s.raw << " is listed as " << kinds[s.raw] << ", nm gives type " << s.type;
        }
    }
    EXPECT_EQ(expected, actual) << Difference(expected, actual);
}

// The DLL's exports are the module-definition file's decorated names, which the MinGW
// compiler must give the same declarations: spelled out, the generated file's names are the
// shared library's own, so that a name that means another signature (a parameter type that
// is another type on Win64, such as long) is found here too, not only by a Windows link.
TEST(Exports, TheModuleDefinitionFileSpelledOutIsTheLibrarysSurface) {
    const std::vector<std::string> names =
        DefinitionFileNames(ReadWholeFile(ORVANE_EXPORT_DEFINITIONS));
    ASSERT_GE(names.size(), 100u) << ORVANE_EXPORT_DEFINITIONS;
    std::multiset<std::string> fromDefinitions, fromLibrary;
    for (const std::string& name : names) fromDefinitions.insert(Demangle(name));
    for (const Symbol& s : DefinedSymbols()) fromLibrary.insert(s.demangled);
    EXPECT_EQ(fromDefinitions, fromLibrary) << Difference(fromDefinitions, fromLibrary);
}

// A GNU "unique" symbol makes glibc keep the library mapped after dlclose, so that its
// unload steps would run only at process exit. None may be defined, exported or local.
TEST(Exports, NoSymbolIsGnuUnique) {
    const auto lines =
        RunLines(std::string("readelf -W --syms --dyn-syms '") + ORVANE_LIBRARY_PATH + "'");
    ASSERT_GT(lines.size(), 100u) << "readelf gave no symbol tables";
    for (const std::string& line : lines)
        EXPECT_EQ(line.find(" UNIQUE "), std::string::npos) << line;
}
