/*
 * Runs chronyc with its report sent to a temporary file, reads the first line back and turns its
 * comma-separated fields into JSON. A missing program, a run that fails or takes too long, and a
 * line that does not parse all end in the same "unknown" object, so callers get an answer and no
 * error. The parsing stands apart from the running, so it can be used on a line from elsewhere.
 */
#include "tools/fleet/clock_discipline.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/programs.h"
#include "tools/fleet/broker_settings.h"

namespace fs = std::filesystem;

namespace orvane::tools::fleet {

namespace {

constexpr int kChronycMs = 3000;

Json Unknown() {
    Json json = Json::Object();
    json.Set("discipline", "unknown");
    return json;
}

bool Number(const std::string& text, double* value) {
    // Without this test an empty field would pass as 0: strtod stops at once, and *end is already
    // the terminator.
    if (text.empty()) return false;
    char* end = nullptr;
    *value = std::strtod(text.c_str(), &end);
    return end && *end == '\0';
}

}  // namespace

// Ref ID, source name, stratum, ref time, system time offset, last offset, RMS offset,
// frequency, residual frequency, skew, root delay, root dispersion, update interval, leap.
Json DisciplineOfTracking(const std::string& csv) {
    std::vector<std::string> fields;
    std::stringstream in(csv);
    std::string field;
    while (std::getline(in, field, ',')) fields.push_back(field);
    if (fields.size() < 14) return Unknown();
    double stratum = 0, offset = 0, delay = 0, dispersion = 0;
    if (!Number(fields[2], &stratum) || !Number(fields[4], &offset) ||
        !Number(fields[10], &delay) || !Number(fields[11], &dispersion))
        return Unknown();
    // A root delay of 0.002 and a dispersion of 0.0005 give an error of 0.0015 below.
    Json json = Json::Object();
    json.Set("discipline", "chrony");
    json.Set("source", fields[1]);
    json.Set("stratum", stratum);
    json.Set("offset", offset);
    // chrony's bound of the clock's error: the root dispersion and half the root delay.
    json.Set("error", dispersion + delay / 2);
    std::string leap = fields[13];
    while (!leap.empty() && (leap.back() == '\n' || leap.back() == '\r')) leap.pop_back();
    json.Set("leap", leap);
    return json;
}

Json ClockDiscipline() {
    std::string program;
    for (const char* path : {"/usr/bin/chronyc", "/usr/sbin/chronyc"}) {
        // The loop goes on after a match, so the later path wins when both can be run.
        if (access(path, X_OK) == 0) program = path;
    }
    if (program.empty()) return Unknown();
    const std::string out =
        (fs::temp_directory_path() / ("orvane-tracking-" + std::to_string(getpid()) + ".csv"))
            .string();
    Json json = Unknown();
    {
        platform::ChildProcess chronyc(program, {"-c", "tracking"}, out, "/dev/null");
        if (chronyc.started() && chronyc.Wait(kChronycMs) && chronyc.exitCode() == 0) {
            std::string line;
            if (FirstLineOf(out, &line)) json = DisciplineOfTracking(line);
        }
    }
    std::error_code ignored;
    fs::remove(out, ignored);
    return json;
}

}  // namespace orvane::tools::fleet
