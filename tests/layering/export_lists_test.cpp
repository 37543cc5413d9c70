// The shared library and the DLL take their exports from two lists, a linker version script
// and a module-definition file, because the two linkers read different formats. Their plain
// names must be the same set, and every plain-named function must be declared in the C
// header that hosts compile against: a name added to one place only fails here, on any
// build machine, before a host meets a missing export.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

const std::string kSource = ORVANE_SOURCE_DIR;

std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Plain names of the version script: the names of its global block before the C++ block.
std::set<std::string> VersionScriptNames(const std::string& text) {
    std::string global = text.substr(0, text.find("extern \"C++\""));
    global = global.substr(global.find("global:") + 7);
    global = std::regex_replace(global, std::regex(R"(/\*[\s\S]*?\*/)"), " ");
    std::set<std::string> names;
    const std::regex name(R"(([A-Za-z_][A-Za-z0-9_]*)\s*;)");
    for (std::sregex_iterator it(global.begin(), global.end(), name), end; it != end; ++it) {
        names.insert((*it)[1]);
    }
    return names;
}

// Plain names of the module-definition file: export lines that are not decorated C++ names.
std::set<std::string> DefinitionFileNames(const std::string& text) {
    std::set<std::string> names;
    std::istringstream lines(text);
    std::string line;
    bool exports = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first[0] == ';') continue;
        if (first == "EXPORTS") {
            exports = true;
        } else if (exports && first.rfind("_Z", 0) != 0) {
            names.insert(first);
        }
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

const std::set<std::string> kData = {"dataList", "cmdList", "nLinkedList"};

std::string Listed(const std::set<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text;
}

std::set<std::string> Without(std::set<std::string> names, const std::set<std::string>& drop) {
    for (const std::string& name : drop) names.erase(name);
    return names;
}

}  // namespace

TEST(ExportLists, ReadersFindThePlainNamesOfEachFormat) {
    const std::string script =
        "{ global:\n  /* plain */ A; B;\n  /* more: C; */ D;\n"
        "  extern \"C++\" { Cls::*; Free*; };\n  local: *; };\n";
    EXPECT_EQ(VersionScriptNames(script), (std::set<std::string>{"A", "B", "D"}));
    const std::string definitions =
        "; list\nLIBRARY X.dll\nEXPORTS\n    ; group\n    A\n    nData DATA\n    _ZN3Cls1fEv\n";
    EXPECT_EQ(DefinitionFileNames(definitions), (std::set<std::string>{"A", "nData"}));
    EXPECT_EQ(HeaderFunctions("ORVANE_EXPORT int32_t A(int x);\nORVANE_EXPORT const char* B(void);\n"
                              "int32_t C(void);\n"),
              (std::set<std::string>{"A", "B"}));
}

TEST(ExportLists, BothLinkersExportTheSamePlainNamesAndTheHeaderDeclaresThem) {
    const auto script = VersionScriptNames(ReadText(kSource + "/src/frame/exports.map"));
    const auto definitions =
        DefinitionFileNames(ReadText(kSource + "/src/platform/win32/OrvaneLogger.def"));
    const auto header = HeaderFunctions(ReadText(kSource + "/include/OrvaneLogger/orvane.h"));
    ASSERT_GE(script.size(), 32u) << Listed(script);
    EXPECT_EQ(script, definitions) << "version script:" << Listed(script)
                                   << "\nmodule-definition file:" << Listed(definitions);
    EXPECT_EQ(Without(script, kData), header) << "version script:" << Listed(script)
                                              << "\nheader:" << Listed(header);
}
