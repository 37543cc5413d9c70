/*
 * Turns two ways of checking a run's files into one-line verdicts: arithmetic on counts, and a
 * comparison with what the simulated module sent. A report names only the first problem found,
 * because each failed test returns at once. A default report means that nothing was compared: made
 * is false while passed is true, so callers need to look at made first.
 */
#include "tools/acquisition/check_report.h"

#include "sim/sim.h"
#include "tools/base/plural.h"

namespace orvane::tools {

namespace {

CheckReport Failed(const std::string& why) {
    CheckReport report;
    report.made = true;
    report.passed = false;
    report.text = "FAILED: " + why;
    return report;
}

std::string N(uint64_t value) {
    return std::to_string(value);
}

}  // namespace

Json CheckReport::ToJson() const {
    if (!made) return {};
    Json json = Json::Object();
    json.Set("passed", passed);
    json.Set("text", text);
    return json;
}

CheckReport CheckAgainstCount(uint64_t fileSamples, uint64_t received, uint64_t cut,
                              bool packetMode) {
    // Cut samples were received but are not in the files: 4000 received with 3 cut passes when the
    // files hold 3997. A count that agrees gives an unmade report too, so only a mismatch says
    // anything here.
    if (packetMode || fileSamples + cut == received) return {};
    return Failed("the files hold " + N(fileSamples) + " samples but " + N(received) +
                  " were received" + (cut ? " (" + N(cut) + " cut from a partial scan)" : ""));
}

CheckReport CheckAgainstModule(const std::vector<std::string>& paths, int channels, bool packetMode,
                               uint64_t received,
                               const std::vector<std::pair<uint64_t, uint64_t>>& lost) {
    const sim::StreamCheck check =
        packetMode ? sim::CheckPacketFiles(paths)
                   : sim::CheckStreamFiles(paths, static_cast<uint32_t>(channels), lost);
    if (!check.readable) return Failed(check.error);
    if (!check.matches && packetMode) {
        return Failed("packet " + N(check.firstDifference) +
                      " in the files is not what the module sent");
    }
    if (!check.matches) {
        // The samples of a scan lie next to each other, counted from zero: with 4 channels, sample
        // 10 is scan 2, channel 2.
        const uint64_t perScan = static_cast<uint64_t>(channels);
        return Failed("sample " + N(check.firstDifference) + " (scan " +
                      N(check.firstDifference / perScan) + ", channel " +
                      N(check.firstDifference % perScan) + ") is " + std::to_string(check.found) +
                      " in the files, the module sent " + std::to_string(check.expected));
    }
    if (check.oddBytes > 0) {
        return Failed(N(check.oddBytes) + " byte(s) at file ends make no whole sample");
    }
    // CheckAgainstCount passes over packet mode, so the number of packets is compared here.
    if (packetMode && check.samples != received) {
        return Failed("the files hold " + N(check.samples) + " packets but " + N(received) +
                      " were received");
    }
    CheckReport report;
    report.made = true;
    report.text = (check.samples == 1 ? "the " : "all ") +
                  Counted(check.samples, packetMode ? "packet" : "sample") + " in the files " +
                  (check.samples == 1 ? "matches" : "match") + " what the module sent" +
                  (lost.empty() ? "" : " (it sent what it did not lose)");
    return report;
}

}  // namespace orvane::tools
