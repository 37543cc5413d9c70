#include "bench/module_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "platform/programs.h"
#include "sim/sim.h"

namespace orvane::bench {

namespace {

constexpr int kConnectWaitMs = 20000;
// How long a closed module host may take to stop its modules and end.
constexpr int kChildEndWaitMs = 20000;
// Has to stay below the default timeout of Ask (30 s), or the parent would give up on a "stats"
// request while the child is still waiting for acknowledgements.
constexpr int kAcknowledgementWaitMs = 5000;

}  // namespace

ModuleHost::~ModuleHost() {
    Close();
}

bool ModuleHost::Launch(const std::string& program, const std::string& logPath,
                        std::string* error) {
    // Port 0 lets the system pick a free port, and LocalPort reads it back for the child's
    // argument. Listening starts before the child does, so its connection attempt cannot come too
    // early.
    const platform::Socket listener = platform::TcpListen("127.0.0.1", 0, 1);
    if (listener < 0) {
        *error = "cannot listen for the module host";
        return false;
    }
    const std::string control = "127.0.0.1:" + std::to_string(platform::LocalPort(listener));
    // The child runs in the background; it connects back, and it ends when the connection
    // closes (Close waits for that, and the child's end kills one that does not).
    child_ = std::make_unique<platform::ChildProcess>(
        program, std::vector<std::string>{"--module-host", control}, logPath, logPath);
    if (!child_->started()) {
        platform::CloseSocket(listener);
        *error = "cannot start the module host: " + program;
        return false;
    }
    // Accept alone could block for good on a child that fails before connecting; waiting for
    // readability first bounds that to kConnectWaitMs.
    platform::Socket connection = platform::kNoSocket;
    if (platform::WaitReadable(listener, kConnectWaitMs) > 0)
        connection = platform::Accept(listener);
    platform::CloseSocket(listener);
    if (connection < 0) {
        *error = "the module host did not connect (see " + logPath + ")";
        return false;
    }
    channel_.Attach(connection);
    std::string answer;
    if (!channel_.ReadLine(&answer, kConnectWaitMs) || answer != "ready") {
        // Only the channel is closed here; child_ stays set until Close, which waits for the
        // process or kills it.
        channel_.Close();
        *error = "the module host did not get ready (see " + logPath + ")";
        return false;
    }
    return true;
}

// Answers carry no request number and are matched by order alone, so the child must send exactly
// one line for each request.
bool ModuleHost::Ask(const std::string& request, std::string* answer, int timeoutMs) {
    return channel_.WriteLine(request) && channel_.ReadLine(answer, timeoutMs);
}

bool ModuleHost::StartModule(int id, const std::string& address, bool fast) {
    std::string answer;
    return Ask("start " + std::to_string(id) + " " + address + " " + (fast ? "1" : "0"), &answer) &&
           answer == "ok";
}

bool ModuleHost::StopModule(int id) {
    std::string answer;
    return Ask("stop " + std::to_string(id), &answer) && answer == "ok";
}

ModuleStats ModuleHost::Stats(int id) {
    ModuleStats stats;
    std::string answer;
    // A failed request or an answer that does not parse leaves the defaults, where
    // acknowledgementsMatch is false, so it cannot pass for a match.
    if (!Ask("stats " + std::to_string(id), &answer)) return stats;
    unsigned long long words = 0, bytes = 0, acks = 0;
    int match = 0;
    if (std::sscanf(answer.c_str(), "stats %llu %llu %d %llu", &words, &bytes, &match, &acks) ==
        4) {
        stats.wordsSent = words;
        stats.bytesSent = bytes;
        stats.acknowledgementsMatch = match != 0;
        stats.acknowledgements = acks;
    }
    return stats;
}

AcknowledgementDelays ModuleHost::Delays(int first, int count) {
    AcknowledgementDelays delays;
    std::string answer;
    if (!Ask("delays " + std::to_string(first) + " " + std::to_string(count), &answer))
        return delays;
    unsigned long long sends = 0;
    if (std::sscanf(answer.c_str(), "delays %llu %lf %lf %lf", &sends, &delays.median, &delays.p99,
                    &delays.worst) == 4)
        delays.sends = sends;
    return delays;
}

double ModuleHost::CpuSeconds() {
    std::string answer;
    double seconds = 0.0;
    if (Ask("cpu", &answer)) std::sscanf(answer.c_str(), "cpu %lf", &seconds);
    return seconds;
}

void ModuleHost::Close() {
    // The channel goes first because its closing is what ends the child's loop; waiting before
    // that would use up the whole of kChildEndWaitMs. A repeated call finds child_ null and has
    // nothing left to do.
    channel_.Close();
    // The child stops its modules and ends once the connection is closed; a child that
    // does not within the time is killed with it.
    if (child_ && !child_->Wait(kChildEndWaitMs)) child_->Kill();
    child_.reset();
}

namespace {

using Modules = std::map<int, std::unique_ptr<sim::Module>>;

// "start ID ADDRESS FAST": a module of its own on the address (in place of the one of that
// id); the answer line.
std::string StartModule(std::istringstream& words, int id, Modules& modules) {
    std::string where;
    int fast = 0;
    words >> where >> fast;
    auto found = modules.find(id);
    if (found != modules.end()) found->second->Stop();
    sim::Options options;
    options.address = where;
    options.fast = fast != 0;
    // The benchmarks measure the host; a module that never loses keeps every run's
    // data checkable, also while a host's disk is held.
    options.bufferBytes = uint64_t{1} << 34;
    auto made = std::make_unique<sim::Module>(options);
    const bool started = made->Start();
    if (started) modules[id] = std::move(made);
    return started ? "ok" : "error cannot listen on " + where;
}

// "stats ID": what the module sent and whether the host's acknowledgements matched it.
std::string StatsLine(sim::Module& module) {
    // Acknowledgements still on their way are waited for: the host's last one may arrive
    // after its count showed the end of the stream.
    module.WaitForAcknowledged(module.wordsSent(), kAcknowledgementWaitMs);
    char text[128];
    std::snprintf(text, sizeof text, "stats %llu %llu %d %llu",
                  static_cast<unsigned long long>(module.wordsSent()),
                  static_cast<unsigned long long>(module.bytesSent()),
                  module.acknowledgementsMatch() ? 1 : 0,
                  static_cast<unsigned long long>(module.acknowledgements().size()));
    return text;
}

// "delays FIRST COUNT": the acknowledgement delays of modules FIRST.. FIRST+COUNT-1 together,
// their number, median, 99th percentile and largest.
std::string DelaysLine(const Modules& modules, int first, int count) {
    std::vector<float> all;
    for (int i = first; i < first + count; ++i) {
        auto one = modules.find(i);
        if (one == modules.end()) continue;
        const std::vector<float> delays = one->second->acknowledgementDelaysMs();
        all.insert(all.end(), delays.begin(), delays.end());
    }
    std::sort(all.begin(), all.end());
    const auto at = [&](double share) {
        return all.empty()
                   ? 0.0
                   : static_cast<double>(all[static_cast<size_t>(share * (all.size() - 1))]);
    };
    char text[160];
    std::snprintf(text, sizeof text, "delays %llu %.4f %.4f %.4f",
                  static_cast<unsigned long long>(all.size()), at(0.5), at(0.99), at(1.0));
    return text;
}

}  // namespace

int RunModuleHost(const std::string& control) {
    const size_t colon = control.rfind(':');
    uint32_t address = 0;
    if (colon == std::string::npos ||
        !platform::ParseIpv4(control.substr(0, colon).c_str(), &address)) {
        std::fprintf(stderr, "module host: bad control address %s\n", control.c_str());
        return 2;
    }
    const int port = std::atoi(control.c_str() + colon + 1);
    const platform::Socket s = platform::TcpSocket();
    if (s < 0 || !platform::Connect(s, address, static_cast<uint16_t>(port))) {
        std::fprintf(stderr, "module host: cannot connect to %s\n", control.c_str());
        return 2;
    }
    LineChannel channel(s);
    channel.WriteLine("ready");

    Modules modules;
    std::string line;
    while (channel.ReadLine(&line, -1)) {
        std::istringstream words(line);
        std::string verb;
        int id = -1;
        words >> verb >> id;
        auto found = modules.find(id);
        sim::Module* module = found == modules.end() ? nullptr : found->second.get();
        if (verb == "start") {
            channel.WriteLine(StartModule(words, id, modules));
        } else if (verb == "stop") {
            if (module != nullptr) {
                module->Stop();
                modules.erase(found);
            }
            channel.WriteLine("ok");
        } else if (verb == "stats") {
            channel.WriteLine(module != nullptr ? StatsLine(*module) : "error no module");
        } else if (verb == "delays") {
            int count = 0;
            words >> count;
            channel.WriteLine(DelaysLine(modules, id, count));
        } else if (line == "cpu") {
            char text[64];
            std::snprintf(text, sizeof text, "cpu %.6f", platform::ProcessCpuSeconds());
            channel.WriteLine(text);
        } else {
            channel.WriteLine("error unknown request: " + line);
        }
    }
    for (auto& entry : modules) entry.second->Stop();
    return 0;
}

}  // namespace orvane::bench
