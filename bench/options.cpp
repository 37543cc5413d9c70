/*
 * Turns the command line into an Options value in one pass over the arguments, and holds the list
 * of section names and the usage text. ParseOptions splits the --only list, looks each name up in
 * SectionNames and appends it to the sections, the same list that Wants later searches. Parsing
 * stops at the first bad argument, and whatever was stored before it stays in the caller's
 * Options.
 */
#include "bench/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace orvane::bench {

const std::vector<std::string>& SectionNames() {
    // Built on the first call and shared by later ones, so callers may hold on to the reference.
    // PrintUsage spells the same names out by hand, so a new section has to be added there too.
    static const std::vector<std::string> names = {"memory",  "cost",    "throughput", "roundtrip",
                                                   "scaling", "polling", "log",        "stall",
                                                   "edges",   "tap"};
    return names;
}

bool Options::Wants(const std::string& section) const {
    return sections.empty() ||
           std::find(sections.begin(), sections.end(), section) != sections.end();
}

namespace {

// Empty pieces are dropped, so "log,,tap," gives "log" and "tap". Spaces are kept, and " tap"
// would not match a known name.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        // The last piece has no comma behind it, so the end of the text stands in for one. For
        // "log,tap" the second round gets comma = 7, and start = 8 then ends the loop.
        if (comma == std::string::npos) comma = text.size();
        if (comma > start) parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, bool* help, std::string* error) {
    *help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Options with a value take it as "--name=value" or as the next argument.
        auto value = [&](const char* name, std::string* out) {
            // The "=" belongs to the prefix, so "--directory=x" is not taken for "--dir".
            const std::string prefix = std::string(name) + "=";
            if (argument.compare(0, prefix.size(), prefix) == 0) {
                *out = argument.substr(prefix.size());
                return true;
            }
            // Moving i forward here keeps the loop from reading the value as an option. A name in
            // last place has no value to take and ends up as an unknown option.
            if (argument == name && i + 1 < argc) {
                *out = argv[++i];
                return true;
            }
            return false;
        };
        std::string text;
        // Help does not end the loop: a bad argument after it still makes the result false, with
        // help already set.
        if (argument == "--help" || argument == "-h") {
            *help = true;
        } else if (argument == "--quick") {
            options->quick = true;
        } else if (argument == "--keep") {
            options->keep = true;
        } else if (value("--only", &text)) {
            // Names add up over repeated --only options; a duplicate changes nothing for Wants.
            for (const std::string& name : SplitList(text)) {
                const auto& known = SectionNames();
                if (std::find(known.begin(), known.end(), name) == known.end()) {
                    *error = "unknown section: " + name;
                    return false;
                }
                options->sections.push_back(name);
            }
        } else if (value("--dir", &text)) {
            options->folder = text;
        } else if (value("--module-host", &text)) {
            options->moduleHost = text;
        } else if (value("--memory-probe", &text)) {
            options->memoryProbe = text;
        } else if (argument == "--figures") {
            options->figures = true;
        } else {
            *error = "unknown option: " + argument;
            return false;
        }
    }
    return true;
}

void PrintUsage(const char* program) {
    std::printf(
        "usage: %s [--quick] [--only SECTIONS] [--dir FOLDER] [--keep] [--figures]\n"
        "\n"
        "Measures the library against raw baselines on this machine, in the same run, and\n"
        "prints a table. The simulated modules run in a child process, so CPU and memory\n"
        "figures are those of the library's side alone.\n"
        "\n"
        "  --quick          small sizes: checks that everything runs (seconds, not minutes)\n"
        "  --only SECTIONS  comma-separated: "
        "memory,cost,throughput,roundtrip,scaling,polling,log,stall,edges,tap\n"
        "  --dir FOLDER     work folder for the sample files and the diagnostic log\n"
        "                   (default: a new folder in the system's temp folder)\n"
        "  --keep           keep the work folder afterwards\n"
        "  --figures        also print each figure as a line \"figure<TAB>name<TAB>what it\n"
        "                   measures<TAB>baseline<TAB>result<TAB>ratio<TAB>notes\", for\n"
        "                   scripts/bench-table.sh\n"
        "  --version        the version, then exit\n"
        "\n"
        "Exit status: 0 when every data check held, 1 when one failed, 2 on a setup error.\n",
        program);
}

}  // namespace orvane::bench
