/*
 * Collects headings, rows and check results, and writes them as a Markdown table or as
 * tab-separated figure lines. Section and Add append to one list in call order and both printers
 * walk it, so a row belongs to the last heading added before it. Check keeps its own count and the
 * texts of the failures, which Print lists under the table and PrintFigures leaves out.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdarg>

namespace orvane::bench {

// Text beyond 511 characters is cut off, since vsnprintf keeps the last byte of the buffer for the
// terminator. Strings must be passed as c_str(), because a std::string cannot go through the
// variable arguments.
std::string Format(const char* format, ...) {
    char buffer[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    return buffer;
}

// The step name is copied into the entry, here and in Add, so Step has to be called first; a later
// Step leaves earlier entries alone.
void Report::Section(const std::string& title) {
    entries_.push_back({true, {title, "", "", "", ""}, step_});
}

void Report::Add(const Row& row) {
    entries_.push_back({false, row, step_});
}

namespace {

// A field of a figure line: no tabs or line ends inside, "-" for nothing.
std::string Field(const std::string& text) {
    if (text.empty()) return "-";
    std::string field = text;
    // Replaced one for one, so a "\r\n" becomes two spaces and the line keeps its seven
    // tab-separated fields.
    for (char& c : field)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return field;
}

}  // namespace

void Report::PrintFigures(std::FILE* out) const {
    std::string heading;
    for (const Entry& entry : entries_) {
        if (entry.heading) {
            heading = entry.row.measure;
            continue;
        }
        const std::string name =
            entry.step.empty() ? entry.row.measure : entry.step + ": " + entry.row.measure;
        // The baseline goes before the library's figure here, the reverse of the order in Print.
        // The strings from Field live until the call ends, so their c_str() pointers hold.
        std::fprintf(out, "figure\t%s\t%s\t%s\t%s\t%s\t%s\n", Field(name).c_str(),
                     Field(heading).c_str(), Field(entry.row.baseline).c_str(),
                     Field(entry.row.library).c_str(), Field(entry.row.ratio).c_str(),
                     Field(entry.row.note).c_str());
    }
}

void Report::Check(const std::string& what, bool held) {
    ++checks_;
    if (!held) failed_.push_back(what);
}

// Also true when no check was made at all.
bool Report::AllChecksHeld() const {
    return failed_.empty();
}

size_t Report::ChecksFailed() const {
    return failed_.size();
}

// Works in two passes, because a column's width is known only after all its cells have been seen.
void Report::Print(std::FILE* out) const {
    const char* headers[5] = {"measure", "library", "raw baseline", "ratio", "notes"};
    size_t width[5];
    for (int c = 0; c < 5; ++c) width[c] = std::string(headers[c]).size();
    for (const Entry& entry : entries_) {
        const std::string* cells[5] = {&entry.row.measure, &entry.row.library, &entry.row.baseline,
                                       &entry.row.ratio, &entry.row.note};
        // A heading is printed in bold in the first column only.
        const size_t first = entry.heading ? cells[0]->size() + 4 : cells[0]->size();
        // The 4 is for the "**" on either side of a heading.
        width[0] = std::max(width[0], first);
        if (entry.heading) continue;
        for (int c = 1; c < 5; ++c) width[c] = std::max(width[c], cells[c]->size());
    }
    auto line = [&](const std::string* cells[5]) {
        std::fputc('|', out);
        for (int c = 0; c < 5; ++c) {
            // Figures are right-aligned, words left-aligned.
            const bool right = c >= 1 && c <= 3;
            // The "*" in the format takes its width as an int, hence the cast.
            std::fprintf(out, right ? " %*s |" : " %-*s |", static_cast<int>(width[c]),
                         cells[c]->c_str());
        }
        std::fputc('\n', out);
    };
    std::string headerCells[5];
    const std::string* headerRow[5];
    for (int c = 0; c < 5; ++c) {
        headerCells[c] = headers[c];
        headerRow[c] = &headerCells[c];
    }
    line(headerRow);
    std::fputc('|', out);
    for (int c = 0; c < 5; ++c) {
        const bool right = c >= 1 && c <= 3;
        // Two more than the width, for the spaces around each cell; a closing ":" is Markdown's
        // mark for right alignment. A right-aligned column of width 5 gives "------:".
        std::string rule(width[c] + 2, '-');
        if (right) rule.back() = ':';
        std::fprintf(out, "%s|", rule.c_str());
    }
    std::fputc('\n', out);
    const std::string empty;
    for (const Entry& entry : entries_) {
        if (entry.heading) {
            const std::string bold = "**" + entry.row.measure + "**";
            const std::string* cells[5] = {&bold, &empty, &empty, &empty, &empty};
            line(cells);
            continue;
        }
        const std::string* cells[5] = {&entry.row.measure, &entry.row.library, &entry.row.baseline,
                                       &entry.row.ratio, &entry.row.note};
        line(cells);
    }
    std::fprintf(out, "\ndata checks: %zu made, %zu failed\n", checks_, failed_.size());
    for (const std::string& what : failed_) std::fprintf(out, "FAILED: %s\n", what.c_str());
}

}  // namespace orvane::bench
