// The library's export list (src/exports.txt), as the tests that hold the built
// library, the generated linker lists and the C header to it read it.
#pragma once

#include <string>
#include <vector>

namespace orvane::test {

struct ListedExport {
    std::string kind;       // "function" or "data"
    std::string language;   // "C" or "C++"
    std::string name;       // plain or decorated, as the linker exports it
    std::string signature;  // a C++ function's name as c++filt spells it out, else empty
};

// The exports of a list's text: one a line, "#" starts a comment. A line that does not
// read as KIND LANGUAGE NAME [SIGNATURE] gives an entry whose kind is the whole line, so
// that a comparison shows it.
std::vector<ListedExport> ParseExportList(const std::string& text);

// The names a module-definition file exports: the first word of each line after EXPORTS,
// without comment lines (";") and without the DATA keyword.
std::vector<std::string> DefinitionFileNames(const std::string& text);

// A decorated C++ name spelled out as c++filt does; a plain name as it is.
std::string Demangle(const std::string& name);

// A whole file as text ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

}  // namespace orvane::test
