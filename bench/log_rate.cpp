// The diagnostic log: lines per second from 1 and from 8 threads, against a raw writer
// that does the same physical work per line (open for appending, one write, close) with a
// line formatted in advance. Afterwards every line is checked: all there, each whole.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrvaneLogger/frame.hpp"
#include "bench/sections.h"
#include "platform/programs.h"

namespace orvane::bench {

namespace {

char kLabel[] = "bench";

// Writes `lines` lines from each of `threads` threads; returns the seconds it took.
double LibraryLines(int threads, int lines) {
    std::vector<std::thread> workers;
    const double t0 = NowSeconds();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t, lines] {
            char message[64];
            for (int i = 0; i < lines; ++i) {
                std::snprintf(message, sizeof message, "thread %d line %d", t, i);
                Log(kLabel, message);
            }
        });
    }
    for (std::thread& w : workers) w.join();
    return NowSeconds() - t0;
}

// The baseline: the same line, formatted in advance, appended through the platform's
// one-write append (open for appending, one write, close), which is the least a line costs
// when no stream may stay open between lines.
double RawLines(const std::string& path, int threads, int lines) {
    std::vector<std::thread> workers;
    const double t0 = NowSeconds();
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&path, t, lines] {
            char line[128];
            for (int i = 0; i < lines; ++i) {
                std::snprintf(line, sizeof line, "2026/1/1 0:0:0:0:: bench ==> thread %d line %d\n",
                              t, i);
                platform::AppendText(path.c_str(), line);
            }
        });
    }
    for (std::thread& w : workers) w.join();
    return NowSeconds() - t0;
}

// Every line of the log ends in "\r\n", reads "<time stamp>:: bench ==> thread T line I",
// and each (T, I) of the run appears exactly once.
bool LogHoldsLines(const std::string& path, int threads, int lines, std::string* problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *problem = "no log file at " + path;
        return false;
    }
    std::set<std::pair<int, int>> seen;
    std::string line;
    size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        int y, mo, d, h, mi, s, ms, t, i;
        char tail[8] = {};
        if (line.empty() || line.back() != '\r' ||
            std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d:%d:: bench ==> thread %d line %d%7s", &y,
                        &mo, &d, &h, &mi, &s, &ms, &t, &i, tail) != 9 ||
            t < 0 || t >= threads || i < 0 || i >= lines || !seen.insert({t, i}).second) {
            *problem =
                Format("line %zu is not a whole line of this run: %.80s", number, line.c_str());
            return false;
        }
    }
    if (seen.size() != static_cast<size_t>(threads) * static_cast<size_t>(lines)) {
        *problem = Format("%zu of %d lines in the log", seen.size(), threads * lines);
        return false;
    }
    return true;
}

}  // namespace

void RunLogRate(Context& context) {
    const std::string logPath = platform::NativePath("D:\\Debug\\execption.txt");
    const std::string rawPath = context.root + "/d/Debug/raw-lines.txt";
    const int total = context.Pick(200000, 4000);

    context.report.Section("Diagnostic log: Log lines per second");
    for (int threads : {1, 8}) {
        const int lines = total / threads;
        std::remove(logPath.c_str());
        std::remove(rawPath.c_str());
        const double raw = RawLines(rawPath, threads, lines);
        const double library = LibraryLines(threads, lines);
        std::string problem;
        const bool held = LogHoldsLines(logPath, threads, lines, &problem);
        context.report.Check(
            Format("log, %d thread%s: every line there, whole and once%s%s", threads,
                   threads == 1 ? "" : "s", held ? "" : ": ", problem.c_str()),
            held);
        const double libraryRate = library > 0 ? total / library : 0.0;
        const double rawRate = raw > 0 ? total / raw : 0.0;
        context.report.Add(
            {Format("%d thread%s (lines/s)", threads, threads == 1 ? "" : "s"),
             Format("%.0f", libraryRate), Format("%.0f", rawRate),
             rawRate > 0 ? RatioText(libraryRate / rawRate) : "-",
             threads == 1 ? "raw: a preformatted line, open O_APPEND, one write, close" : ""});
        std::remove(rawPath.c_str());
    }
    std::remove(logPath.c_str());
}

}  // namespace orvane::bench
