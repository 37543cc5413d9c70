// The benchmark report: a table of figures, printed as Markdown so that it can be quoted
// as it stands, and the list of data checks that the runs made.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/printf_format.h"

namespace orvane::bench {

// printf-style formatting into a std::string.
std::string Format(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);

struct Row {
    std::string measure;   // what was measured, and in which unit
    std::string library;   // the figure of the library
    std::string baseline;  // the figure of the raw baseline in the same run, or "-"
    std::string ratio;     // library against baseline, or "-"
    std::string note;      // how to read the figure
};

class Report {
public:
    // The benchmark section whose rows follow (its name for --only), for the figure lines.
    void Step(const std::string& name) { step_ = name; }
    // Starts a new group of rows under a heading row.
    void Section(const std::string& title);
    void Add(const Row& row);

    // Records a check of the data (every byte of the files, every acknowledgement, every
    // log line). Checks are what the tests look at; figures are only printed.
    void Check(const std::string& what, bool held);
    bool AllChecksHeld() const;
    size_t ChecksFailed() const;

    void Print(std::FILE* out) const;
    // Every row as one line "figure<TAB>name<TAB>what it measures<TAB>baseline<TAB>result
    // <TAB>ratio<TAB>notes", the form the table of docs/benchmarks.md is made from; the
    // name is the section's and the row's, what it measures the heading's.
    void PrintFigures(std::FILE* out) const;

private:
    struct Entry {
        bool heading;
        Row row;
        std::string step;
    };
    std::string step_;
    std::vector<Entry> entries_;
    std::vector<std::string> failed_;
    size_t checks_ = 0;
};

}  // namespace orvane::bench
