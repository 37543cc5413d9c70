/*
 * Turns an export list and a module-definition file into plain lists that a test can compare. Both
 * parsers go line by line over text already in memory and keep the order and the duplicates of
 * their input.
 */
#include "support/export_list.h"

#include <cxxabi.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

namespace orvane::test {

std::vector<ListedExport> ParseExportList(const std::string& text) {
    static const std::regex line(
        R"(^\s*(function|data)\s+(C\+\+|C)\s+([A-Za-z_][A-Za-z0-9_]*)\s*(.*?)\s*$)");
    std::vector<ListedExport> exports;
    std::istringstream lines(text);
    std::string raw;
    while (std::getline(lines, raw)) {
        // Without a '#', find gives npos and substr keeps the whole line.
        const std::string content = raw.substr(0, raw.find('#'));
        if (content.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::smatch match;
        if (std::regex_match(content, match, line)) {
            // "function C++ _Z3foov foo()" gives the fields "function", "C++", "_Z3foov" and
            // "foo()".
            exports.push_back({match[1], match[2], match[3], match[4]});
        } else {
            exports.push_back({content, "", "", ""});
        }
    }
    return exports;
}

std::vector<std::string> DefinitionFileNames(const std::string& text) {
    std::vector<std::string> names;
    std::istringstream lines(text);
    std::string line;
    bool exports = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        // A blank line fails the extraction first, so first[0] is read from a word that has a
        // character.
        if (!(words >> first) || first[0] == ';') continue;
        if (first == "EXPORTS") {
            exports = true;
        } else if (exports) {
            names.push_back(first);
        }
    }
    return names;
}

std::string Demangle(const std::string& name) {
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so free has to release it; on failure the
    // name goes back unchanged.
    std::unique_ptr<char, void (*)(void*)> spelled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status), std::free);
    return status == 0 && spelled ? std::string(spelled.get()) : name;
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace orvane::test
