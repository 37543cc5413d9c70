/*
 * Carries out one fleet action: it settles the token, connects, gives the retained states time to
 * arrive, and works from that snapshot of the site. Stop and marker act on the runs the snapshot
 * shows as running, while a fleet file starts a run on each host it names, waits for their ends
 * and stops them. Commands go to the hosts in parallel, each answer landing in its own Target, but
 * clocks are measured one host at a time. The stops' answers are the summaries from which both the
 * printed table and the exit code come.
 */
#include "tools/fleet/fleet_coordinator.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/fleet/fleet_client.h"
#include "tools/http/token_file.h"
#include "tools/records/run_metadata.h"

namespace fs = std::filesystem;

namespace orvane::tools::fleet {

namespace {

constexpr const char* kFleetFormat = "orvane-fleet/1";

// The answer is that of the last command asked: a start's reply at first, and the stop's summary
// once AskAll has run over it.
struct Target {
    std::string host, run;  // a host's run
    Json answer;
};

// Asks each target's command at once, each from a thread of its own, so that the hosts
// start (and mark) as close together as the broker lets them.
void AskAll(FleetClient& client, std::vector<Target>* targets,
            const std::function<std::string(const Target&)>& command, const std::string& body,
            const FleetOptions& options) {
    // Each thread writes only its own target's answer, so no lock is needed. The vector must not
    // grow or shrink until the joins, since the threads hold references into it.
    std::vector<std::thread> threads;
    for (Target& target : *targets) {
        threads.emplace_back([&client, &target, &command, &body, &options] {
            target.answer = client.Ask(target.host, command(target), body, options.token,
                                       options.answerSeconds * 1000);
        });
    }
    for (std::thread& thread : threads) thread.join();
}

// The runs that are running, on hosts that are online.
std::vector<Target> RunningRuns(const std::map<std::string, Json>& states) {
    std::vector<Target> targets;
    for (const auto& [host, state] : states) {
        // A host that is not online would only use up the whole answer time.
        if (!state["online"].AsBool()) continue;
        for (const Json& run : state["runs"].items()) {
            if (run["state"].AsString() == "running")
                targets.push_back({host, run["id"].AsString(), {}});
        }
    }
    return targets;
}

// Exchanges per host; ClockJson takes its offset from the one with the least round trip, so a
// single slow one does no harm.
constexpr int kClockExchanges = 5;

// A host's clock as measured now: "+0.250123 s +- 0.000400" (offset +- half the least
// round trip), or "-" when no exchange came back.
std::string ClockText(const Json& clock) {
    if (clock["offset"].IsNull()) return "-";
    char text[64];
    // The sign is printed for a clock that is ahead too, so the direction can be read at a glance.
    std::snprintf(text, sizeof text, "%+.6f s +- %.6f", clock["offset"].AsNumber(),
                  clock["error"].AsNumber());
    return text;
}

// Every online host's clock, measured one host after the other.
std::map<std::string, Json> MeasureClocks(FleetClient& client,
                                          const std::map<std::string, Json>& states,
                                          const FleetOptions& options) {
    std::map<std::string, Json> clocks;
    for (const auto& [host, state] : states) {
        if (!state["online"].AsBool()) continue;
        // Each exchange may wait 5000 ms, so a host that stays silent holds up the hosts after it
        // for about 25 s.
        clocks[host] = ClockJson(client.MeasureClock(host, options.token, kClockExchanges, 5000));
    }
    return clocks;
}

// Prints one row per host from the snapshot, whether it is online or not. Only the clock column
// asks anything of the services, which is why this action can do without a token.
int Status(FleetClient& client, const std::map<std::string, Json>& states,
           const FleetOptions& options) {
    // Without the token the services answer no clock exchange.
    const std::map<std::string, Json> clocks = options.token.empty() && !options.noToken
                                                   ? std::map<std::string, Json>{}
                                                   : MeasureClocks(client, states, options);
    std::printf("%-20s %-12s %-26s %s\n", "Host", "State", "Clock", "Runs");
    for (const auto& [host, state] : states) {
        std::string runs;
        bool running = false;
        for (const Json& run : state["runs"].items()) {
            runs +=
                (runs.empty() ? "" : ", ") + run["id"].AsString() + " " + run["state"].AsString();
            // Any running run is enough, whatever its place in the list; it decides between
            // "unreachable" and "offline" below.
            running = running || run["state"].AsString() == "running";
        }
        // Gone from the broker while a run was going: it may well log on, unseen.
        const char* seen = state["online"].AsBool() ? "online"
                           : running                ? "unreachable"
                                                    : "offline";
        // No entry means that the host was not online or that no clocks were measured; both print
        // "-", as does a measurement that got no answer.
        const auto clock = clocks.find(host);
        const std::string clockText = clock == clocks.end() ? "-" : ClockText(clock->second);
        std::printf("%-20s %-12s %-26s %s\n", host.c_str(), seen, clockText.c_str(),
                    runs.empty() ? "-" : runs.c_str());
    }
    std::fflush(stdout);
    return kExitOk;
}

// One row per module and a total, from the stops' summaries; the exit code as run's.
int PrintSummaries(const std::vector<Target>& targets) {
    std::printf("%-16s %-6s %-16s %12s %10s %6s  %s\n", "Host", "Run", "Module", "Samples", "Scans",
                "Files", "Stopped");
    int64_t samples = 0, scans = 0, files = 0;
    // Keeps the first code that is not kExitOk, in the order of the targets. If the first run ends
    // well, the second reports 3 and the third gives no summary, the result is 3.
    int code = kExitOk;
    for (const Target& t : targets) {
        const Json& summary = t.answer["body"];
        // A run without a summary still gets its row, with the error in the last column, and adds
        // nothing to the totals.
        if (t.answer["status"].AsInteger() != 200) {
            std::printf("%-16s %-6s %-16s %12s %10s %6s  %s\n", t.host.c_str(), t.run.c_str(), "-",
                        "-", "-", "-", summary["error"].AsString().c_str());
            if (code == kExitOk) code = kExitUnreachable;
            continue;
        }
        for (const Json& m : summary["modules"].items()) {
            std::printf(
                "%-16s %-6s %-16s %12lld %10lld %6lld  %s\n", t.host.c_str(), t.run.c_str(),
                m["name"].AsString().c_str(), static_cast<long long>(m["samples"].AsInteger()),
                static_cast<long long>(m["scans"].AsInteger()),
                static_cast<long long>(m["files"].items().size()), m["stopped"].AsString().c_str());
        }
        // Added from each run's own total and not from the module rows above. There files is a
        // number, while in a module it is a list that has to be counted.
        samples += summary["total"]["samples"].AsInteger();
        scans += summary["total"]["scans"].AsInteger();
        files += summary["total"]["files"].AsInteger();
        if (code == kExitOk) code = static_cast<int>(summary["exit_code"].AsInteger());
    }
    std::printf("%-16s %-6s %-16s %12lld %10lld %6lld\n", "Total", "", "",
                static_cast<long long>(samples), static_cast<long long>(scans),
                static_cast<long long>(files));
    std::fflush(stdout);
    return code;
}

// Takes its targets by value because AskAll writes the answers into them. Nothing to stop counts
// as success, unlike a marker with no run to go to.
int Stop(FleetClient& client, std::vector<Target> targets, const FleetOptions& options) {
    if (targets.empty()) {
        std::printf("No run is running\n");
        return kExitOk;
    }
    AskAll(
        client, &targets, [](const Target& t) { return "runs/" + t.run + "/stop"; }, "", options);
    return PrintSummaries(targets);
}

// Sends the same text to every running run and prints where it landed in each module. One host's
// failure makes the exit code kExitFailure, but the other hosts' positions are still printed.
int Mark(FleetClient& client, std::vector<Target> targets, const FleetOptions& options) {
    if (targets.empty()) {
        PrintError("no run is running: a marker needs one");
        return kExitFailure;
    }
    Json body = Json::Object();
    body.Set("text", options.argument);
    // Taken before the requests leave, in whole seconds of this machine's clock; the host_time
    // printed below comes from each service.
    const double sent = static_cast<double>(std::time(nullptr));
    AskAll(
        client, &targets, [](const Target& t) { return "runs/" + t.run + "/markers"; },
        body.Write(), options);
    std::printf("Marker \"%s\", sent at %.0f\n", options.argument.c_str(), sent);
    int code = kExitOk;
    for (const Target& t : targets) {
        const Json& answer = t.answer["body"];
        // Success is 201 here, as for a start, whereas a stop answers with 200.
        if (t.answer["status"].AsInteger() != 201) {
            std::printf("%-16s run %-6s %s\n", t.host.c_str(), t.run.c_str(),
                        answer["error"].AsString().c_str());
            code = kExitFailure;
            continue;
        }
        const Json& positions = answer["positions"];
        // Keys and items are walked with one index, as the two lists run in the same order.
        for (size_t i = 0; i < positions.keys().size(); ++i) {
            std::printf("%-16s run %-6s %-16s %12lld  host time %.6f\n", t.host.c_str(),
                        t.run.c_str(), positions.keys()[i].c_str(),
                        static_cast<long long>(positions.items()[i].AsInteger()),
                        answer["host_time"].AsNumber());
        }
    }
    std::fflush(stdout);
    return code;
}

// Declared early because RunFleet calls it, while its definition stands in the second unnamed
// namespace; within one source file both blocks are the same namespace.
int RunFleetFile(FleetClient& client, const std::map<std::string, Json>& states,
                 const FleetOptions& options);

// The token the commands carry: --token's, else --token-file's, else the one in this user's
// token file of the service when there is one; none with --no-token.
bool ChooseToken(FleetOptions* options, std::string* error) {
    if (options->noToken) {
        if (!options->token.empty() || !options->tokenFile.empty()) {
            *error = "--no-token: give it without --token and --token-file";
            return false;
        }
        return true;
    }
    // A token given directly wins, and the token file is then not read.
    if (!options->token.empty()) return true;
    if (!options->tokenFile.empty())
        return live::ReadToken(options->tokenFile, &options->token, error);
    const std::string path = live::DefaultTokenFile();
    std::error_code ignored;
    // No default file is not an error: the token stays empty, and RunFleet decides whether the
    // action can go on without one.
    if (path.empty() || !fs::exists(path, ignored)) return true;
    return live::ReadToken(path, &options->token, error);
}

}  // namespace

// Settles everything that can be refused locally before it connects, so a missing token is
// reported without waiting for the broker. The exit code tells arguments that cannot work from a
// broker or site that cannot be reached.
int RunFleet(const FleetOptions& given) {
    CatchInterrupts();
    // A copy, because ChooseToken writes the token it finds into the options.
    FleetOptions options = given;
    std::string error;
    if (!ChooseToken(&options, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    // Only status may go on without a token, as it can show the retained states and leave the
    // clocks out.
    if (options.token.empty() && !options.noToken && options.action != "status") {
        PrintError("fleet " + options.action +
                   " needs the services' token: --token, --token-file, or --no-token for "
                   "services that ask none");
        return kExitBadArguments;
    }
    FleetClient client;
    if (!client.Connect(options.broker, 10000, &error)) {
        PrintError(error);
        // Depends on the wording in FleetClient::Connect: only its timeout text begins with "no
        // answer". Changing that text there would turn an unreachable broker into bad arguments
        // here.
        return error.rfind("no answer", 0) == 0 ? kExitUnreachable : kExitBadArguments;
    }
    // The states come one by one after the connection stands, with nothing to mark the last. A
    // host whose state comes later than this is missing from the snapshot below.
    WaitUnlessInterrupted(options.waitSeconds);
    const std::map<std::string, Json> states = client.States();
    if (states.empty()) {
        PrintError("no service of site " + options.broker.site + " on the broker");
        return kExitUnreachable;
    }
    if (options.action == "status") return Status(client, states, options);
    if (options.action == "stop") return Stop(client, RunningRuns(states), options);
    if (options.action == "marker") return Mark(client, RunningRuns(states), options);
    // Any other action ends up here, with options.argument read as the path of the fleet file.
    return RunFleetFile(client, states, options);
}

namespace {

// Gives back only the "hosts" object, which must name at least one host. What stands under each
// host is not looked at here; it goes to that host's service as the body of the start.
bool ReadFleetFile(const std::string& path, Json* hosts, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the fleet file " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    Json file;
    if (!Json::Parse(text.str(), &file, error)) {
        *error = path + ": not JSON: " + *error;
        return false;
    }
    *hosts = file["hosts"];
    if (hosts->type() != Json::Type::kObject || hosts->keys().empty()) {
        *error = path + ": hosts: an object of each host's run ({\"HOST\": {run file}})";
        return false;
    }
    return true;
}

// Builds the record of a fleet run, once after the starts and once after the stops. The first has
// a null end_time, null end clocks and no summaries; the second has them filled in from the stops'
// answers.
Json FleetMetadata(const FleetOptions& options, const std::string& start,
                   const std::vector<Target>& targets, bool ended,
                   const std::map<std::string, Json>& clocksBefore,
                   const std::map<std::string, Json>& clocksAfter) {
    Json json = Json::Object();
    json.Set("format", kFleetFormat);
    json.Set("site", options.broker.site);
    json.Set("broker", options.broker.url);
    json.Set("start_time", start);
    json.Set("end_time", ended ? Json(LocalIsoTime(std::time(nullptr))) : Json());
    Json hosts = Json::Array();
    for (const Target& t : targets) {
        Json host = Json::Object();
        host.Set("host", t.host);
        host.Set("run", t.run);
        // Read from whichever answer the target holds at the time: the start's reply on the first
        // call, the stop's on the second.
        host.Set("folder", t.answer["body"]["folder"]);
        host.Set("metadata", t.answer["body"]["metadata"]);
        Json clock = Json::Object();
        const auto before = clocksBefore.find(t.host);
        // A host without a measurement gets null, which stays apart from a measurement whose
        // exchanges all failed: that one is an object with a null offset.
        clock.Set("start", before == clocksBefore.end() ? Json() : before->second);
        const auto after = clocksAfter.find(t.host);
        clock.Set("end", after == clocksAfter.end() ? Json() : after->second);
        host.Set("clock", clock);
        if (ended) host.Set("summary", t.answer["body"]);
        hosts.Push(host);
    }
    json.Set("hosts", hosts);
    return json;
}

// Every run of the file over, as the hosts' states tell it.
bool AllEnded(FleetClient& client, const std::vector<Target>& targets) {
    // Only copies what the link has already received, so calling this often sends nothing to the
    // broker.
    const std::map<std::string, Json> states = client.States();
    for (const Target& t : targets) {
        const auto found = states.find(t.host);
        if (found == states.end()) return false;
        // A run that its host does not list counts as still going. This covers the moments after a
        // start, before the host's new state has come.
        bool ended = false;
        for (const Json& run : found->second["runs"].items()) {
            if (run["id"].AsString() == t.run) ended = run["state"].AsString() == "ended";
        }
        if (!ended) return false;
    }
    return true;
}

// Starts every host's run of the file at once, then waits for their ends or Ctrl-C, and
// stops them all (a stop answers with the summary also for a run that has ended).
int RunFleetFile(FleetClient& client, const std::map<std::string, Json>& states,
                 const FleetOptions& options) {
    Json hosts;
    std::string error;
    if (!ReadFleetFile(options.argument, &hosts, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    std::vector<Target> targets;
    // Every host is checked before any run is started, so one absent host leaves the whole fleet
    // untouched.
    for (const std::string& host : hosts.keys()) {
        const auto found = states.find(host);
        if (found == states.end() || !found->second["online"].AsBool()) {
            PrintError("host " + host + " is not online on the broker: no run started");
            return kExitUnreachable;
        }
        targets.push_back({host, "", {}});
    }
    // Measured before the starts, because the hosts are taken one after the other and doing it
    // between the starts would pull them apart.
    const std::map<std::string, Json> clocksBefore = MeasureClocks(client, states, options);
    // Written out before the threads start, so that they only read. Bodies and targets both follow
    // the order of hosts.keys(), so one index fits both.
    std::vector<std::string> bodies;
    for (const std::string& host : hosts.keys()) bodies.push_back(hosts[host].Write());
    {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < targets.size(); ++i) {
            // The index is captured by value; by reference, a thread could see it after the loop
            // has moved on.
            threads.emplace_back([&, i] {
                targets[i].answer = client.Ask(targets[i].host, "runs", bodies[i], options.token,
                                               options.answerSeconds * 1000);
            });
        }
        for (std::thread& thread : threads) thread.join();
    }
    // Taken when all the starts have been answered, not when they were sent.
    const std::string start = LocalIsoTime(std::time(nullptr));
    // One refusal is enough to give up the fleet run, but the loop goes on so that every refusing
    // host is named and the ids of the started runs are kept for the stop.
    bool refused = false;
    for (Target& t : targets) {
        t.run = t.answer["body"]["id"].AsString();
        if (t.answer["status"].AsInteger() != 201) {
            PrintError("host " + t.host + ": " + t.answer["body"]["error"].AsString());
            refused = true;
        }
    }
    const std::string path =
        (fs::path(options.folder) / ("orvane-fleet-" + FileTimeStamp(std::time(nullptr)) + ".json"))
            .string();
    // Written while the runs go on, so the file already tells which runs belong together if this
    // process ends early. A failure is only a warning, because the runs have started by now.
    if (!WriteJsonFile(path, FleetMetadata(options, start, targets, false, clocksBefore, {}),
                       &error))
        PrintError("warning: " + error);
    std::printf("Fleet run: %zu hosts, metadata %s (Ctrl-C stops them all)\n", targets.size(),
                path.c_str());
    std::fflush(stdout);
    // After a refusal the loop is not entered at all, and the runs that did start are stopped at
    // once.
    while (!refused && !Interrupted() && !AllEnded(client, targets)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<Target> started;
    // Targets without a run id have nothing to stop; they are left out of the summaries and of the
    // final metadata too.
    for (const Target& t : targets) {
        if (!t.run.empty()) started.push_back(t);
    }
    AskAll(
        client, &started, [](const Target& t) { return "runs/" + t.run + "/stop"; }, "", options);
    // Asks for the states anew, since a host may have come or gone since the first snapshot and
    // only those online are measured.
    const std::map<std::string, Json> clocksAfter = MeasureClocks(client, client.States(), options);
    // Goes to the same path as the first record, now with the end time, the end clocks and the
    // summaries.
    WriteJsonFile(path, FleetMetadata(options, start, started, true, clocksBefore, clocksAfter),
                  &error);
    const int code = PrintSummaries(started);
    // A refused start outweighs the code from the summaries, even if every run that did start was
    // stopped cleanly.
    return refused ? kExitStartRefused : code;
}

}  // namespace

}  // namespace orvane::tools::fleet
