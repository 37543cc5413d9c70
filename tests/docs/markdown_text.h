// Reading the project's markdown pages the way a reader finds things in them: sections by
// heading, code spans, tables' first cells, and relative links.
#pragma once

#include <string>
#include <vector>

namespace orvane::test {

struct Section {
    std::string heading;  // the heading's text, without its #s
    std::string body;     // everything up to the next heading of the same or a higher level
};

// The sections of `text` whose headings have exactly `level` #s, in order.
std::vector<Section> Sections(const std::string& text, int level);

// The texts of the code spans (`...`) of `text`, in order; fenced blocks are skipped.
std::vector<std::string> CodeSpans(const std::string& text);

// The first cell of every table row of `text` (without its padding), header and separator
// rows left out.
std::vector<std::string> FirstCells(const std::string& text);

// The targets of the links ](target) of `text` that point into the tree (no scheme, no
// pure anchor), without their #anchor.
std::vector<std::string> RelativeLinks(const std::string& text);

// The project's source tree, and one of its files read whole.
std::string SourceDir();
std::string SourceFile(const std::string& relative);

}  // namespace orvane::test
