/*
 * Turns markdown text into the pieces the documentation tests compare: sections, code spans, first
 * table cells and relative links. Each reader takes its lines from one filter that drops fenced
 * blocks, then scans them one at a time, so nothing is matched across a line break. Section bodies
 * are rebuilt from the filtered lines and can be passed to the other readers. The readers keep no
 * state between calls.
 */
#include "markdown_text.h"

#include <sstream>

#include "support/test_support.h"

namespace orvane::test {

namespace {

// The lines of `text` outside fenced code blocks.
std::vector<std::string> ProseLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool fenced = false;
    for (std::string line; std::getline(in, line);) {
        // Any line beginning with three backticks flips the state, so a fence left open hides the
        // rest of the text.
        if (line.compare(0, 3, "```") == 0) {
            fenced = !fenced;
            continue;
        }
        if (!fenced) lines.push_back(line);
    }
    return lines;
}

// The heading level of a line (its leading #s followed by a space), or 0.
int HeadingLevel(const std::string& line) {
    size_t hashes = 0;
    while (hashes < line.size() && line[hashes] == '#') ++hashes;
    return hashes > 0 && hashes < line.size() && line[hashes] == ' ' ? static_cast<int>(hashes) : 0;
}

}  // namespace

std::vector<Section> Sections(const std::string& text, int level) {
    std::vector<Section> sections;
    bool inside = false;
    for (const std::string& line : ProseLines(text)) {
        const int found = HeadingLevel(line);
        if (found == level) {
            // Skips the #s and the one space after them: at level 2, "## Exit codes" gives "Exit
            // codes".
            sections.push_back({line.substr(static_cast<size_t>(level) + 1), ""});
            inside = true;
            continue;
        }
        // Only a higher heading closes the section; a deeper one, such as ### within ##, stays in
        // the body as a line.
        if (found != 0 && found < level) inside = false;
        if (inside) sections.back().body += line + "\n";
    }
    return sections;
}

std::vector<std::string> CodeSpans(const std::string& text) {
    std::vector<std::string> spans;
    for (const std::string& line : ProseLines(text)) {
        for (size_t open = line.find('`'); open != std::string::npos;) {
            const size_t close = line.find('`', open + 1);
            // A backtick without a partner on its line begins no span.
            if (close == std::string::npos) break;
            spans.push_back(line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
    return spans;
}

std::vector<std::string> FirstCells(const std::string& text) {
    std::vector<std::string> cells;
    bool header = true;
    for (const std::string& line : ProseLines(text)) {
        if (line.empty() || line[0] != '|') {
            header = true;  // the next table begins with its header row
            continue;
        }
        const size_t end = line.find(" |", 1);
        // In "| 130 | interrupted |" the search finds end = 5, so four characters from index 1
        // give " 130", and the erase below strips the leading space.
        std::string cell = line.substr(1, end == std::string::npos ? end : end - 1);
        cell.erase(0, cell.find_first_not_of(' '));
        const bool separator = line.compare(0, 4, "|---") == 0;
        if (!header && !separator) cells.push_back(cell);
        header = false;
    }
    return cells;
}

std::vector<std::string> RelativeLinks(const std::string& text) {
    std::vector<std::string> links;
    for (const std::string& line : ProseLines(text)) {
        for (size_t at = line.find("]("); at != std::string::npos; at = line.find("](", at + 2)) {
            const size_t end = line.find(')', at);
            if (end == std::string::npos) break;
            std::string target = line.substr(at + 2, end - at - 2);
            if (target.empty() || target[0] == '#' || target.find("://") != std::string::npos) {
                continue;
            }
            // Without a '#', find returns npos and substr keeps the whole target.
            links.push_back(target.substr(0, target.find('#')));
        }
    }
    return links;
}

std::string SourceDir() {
    return ORVANE_SOURCE_DIR;
}

std::string SourceFile(const std::string& relative) {
    return ReadFile(SourceDir() + "/" + relative);
}

}  // namespace orvane::test
