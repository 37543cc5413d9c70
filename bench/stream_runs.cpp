#include "bench/stream_runs.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "sim/sim.h"

namespace fs = std::filesystem;

namespace orvane::bench {

namespace {

constexpr int32_t kCommandPort = 9999;
constexpr int32_t kDataPort = 10000;
constexpr int32_t kFileMinutes = 60;  // one file per run: no file change inside the timing
// How often this thread looks at the runs: every millisecond at full speed, where the end
// is timed; paced runs last as long as their data, and a look every 10 ms keeps this
// thread's own wake-ups out of the CPU that the acquisitions are measured by.
uint32_t WatchIntervalMs(const StreamPlan& plan) {
    return plan.fast ? 1u : 10u;
}

// The raw reader asks for what the library asks for.
constexpr int kReceiveSize = OrvaneLogger::kMaxReceive;

// Generous bound for a run: ten times the time it should take, and a minute more.
double Deadline(double start, const StreamPlan& plan) {
    // 240000 samples on 8 channels at 10000 Hz make 3 s, so the bound is 90 s after the start. A
    // run at full speed has no expected time and gets 60 s.
    double expected = 0.0;
    if (!plan.fast && plan.sampleRate > 0 && plan.channels > 0)
        expected = static_cast<double>(plan.samplesPerModule) / plan.channels / plan.sampleRate;
    return start + 10.0 * expected + 60.0;
}

std::string ModuleFolder(const std::string& folder, int i) {
    const fs::path path = fs::path(folder) / ("m" + std::to_string(i));
    std::error_code ignored;
    fs::create_directories(path, ignored);
    return path.string();
}

// The control side that both kinds of run share: the modules, and the library's command
// connections that configure and start their scans.
struct Modules {
    Context& context;
    const StreamPlan& plan;
    // -1 until AddCmdClient succeeds; the destructor closes only the entries that are not
    // negative.
    std::vector<int32_t> cmd;
    std::string problem;

    Modules(Context& c, const StreamPlan& p) : context(c), plan(p), cmd(p.modules, -1) {}

    std::string Address(int i) const { return context.Address(plan.firstAddress + i); }

    // Starts and connects the modules one after another, then configures them in parallel. On
    // failure it sets problem, returns false and leaves the cleanup to the destructor.
    bool StartAndConfigure() {
        for (int i = 0; i < plan.modules; ++i) {
            if (!context.host.StartModule(plan.firstAddress + i, Address(i), plan.fast)) {
                problem = "module " + Address(i) + " did not start";
                return false;
            }
            std::string address = Address(i);
            cmd[i] = AddCmdClient(&address[0], kCommandPort);
            if (cmd[i] < 0) {
                problem = "AddCmdClient " + Address(i) + " failed";
                return false;
            }
        }
        // SetScanParam pauses between its commands; the modules are configured side by
        // side (one command at a time on each connection, as the host may).
        std::vector<char> configured(plan.modules, 0);
        std::vector<std::thread> threads;
        for (int i = 0; i < plan.modules; ++i) {
            // Each thread writes its own element of configured. They are chars because the packed
            // bits of a vector of bool would make such writes a data race.
            threads.emplace_back([&, i] {
                configured[i] = SetScanParam(cmd[i], plan.channels, 0, 0, plan.sampleRate,
                                             plan.samplesPerModule, 0, 0);
            });
        }
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < plan.modules; ++i) {
            if (!configured[i]) {
                problem = "SetScanParam " + Address(i) + " failed";
                return false;
            }
        }
        return true;
    }

    // The modules start one after another, so the first may already stream while the last is being
    // told to; both runs take their start time before this call.
    bool StartScans() {
        for (int i = 0; i < plan.modules; ++i) {
            if (!StartQuelmScan(cmd[i])) {
                problem = "StartQuelmScan " + Address(i) + " failed";
                return false;
            }
        }
        return true;
    }

    // Also runs after a start that failed halfway, so StopModule is called for addresses whose
    // module never started as well.
    ~Modules() {
        for (int i = 0; i < plan.modules; ++i) {
            if (cmd[i] >= 0) RemoveCmdClient(cmd[i]);
            context.host.StopModule(plan.firstAddress + i);
        }
    }
};

// Write system calls of this process so far ("syscw" of /proc/self/io), 0 where the system
// does not count them. Socket sends are not among them.
double WriteCalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    double value = 0.0;
    while (io >> key >> value) {
        if (key == "syscw:") return value;
    }
    return 0.0;
}

// Keeps the expected stream of the last size asked for: the runs of one section all
// compare with the same stream.
const std::string& ExpectedStream(int16_t channels, uint32_t samples) {
    // One cached stream, replaced when the size changes: a reference from an earlier call then
    // shows the new stream. The readers of one run share a plan and thus the same string. The
    // cache has no lock; RunRawReading fills it before it starts its threads.
    static int16_t cachedChannels = -1;
    static uint32_t cachedSamples = 0;
    static std::string cached;
    if (channels != cachedChannels || samples != cachedSamples) {
        cached.clear();
        cached.shrink_to_fit();
        cached = sim::ExpectedStream(static_cast<uint32_t>(channels), samples);
        cachedChannels = channels;
        cachedSamples = samples;
    }
    return cached;
}

struct RawReader {
    platform::Socket socket = platform::kNoSocket;
    std::FILE* file = nullptr;              // where the stream goes; none: compared in memory
    const std::string* expected = nullptr;  // the stream, for a reader without a file
    uint64_t want = 0;
    uint64_t got = 0;
    uint64_t receives = 0;
    double end = 0.0;
    bool failed = false;
    bool protocol = false;
    // With a scan start and the stream's rate: each receive's delay from the moment the
    // paced module sent its newest sample (when that sample was due).
    std::atomic<double> scanStart{0.0};
    double bytesPerSecond = 0.0;
    std::vector<double> delaysMs;
    int32_t pollWaitMs = 0;
    std::atomic<bool> done{false};
    std::vector<char> buffer = std::vector<char>(kReceiveSize);
    // The file's stdio buffer when the plan gives one; left uninitialised, as a file's own
    // buffer is, so that only the pages written become resident.
    std::unique_ptr<char[]> fileBuffer;

    void Run() {
        while (got < want) {
            const uint64_t left = want - got;
            const int ask =
                left < static_cast<uint64_t>(kReceiveSize) ? static_cast<int>(left) : kReceiveSize;
            if (protocol) {
                while ((pollWaitMs > 0 ? platform::PollReadableWithin(socket, pollWaitMs)
                                       : platform::PollReadable(socket)) == 0) {
                }
            }
            const int n = platform::Recv(socket, buffer.data(), ask);
            if (n <= 0) {
                failed = true;
                break;
            }
            if (protocol) {
                // The words this receive completes: a receive may end inside a sample (Wine
                // cannot keep segments to whole words), and that sample's word is
                // acknowledged with the receive that brings its second byte.
                const uint32_t words =
                    static_cast<uint32_t>((got + static_cast<uint64_t>(n)) / 2u - got / 2u);
                const uint8_t bytes[4] = {
                    static_cast<uint8_t>(words), static_cast<uint8_t>(words >> 8),
                    static_cast<uint8_t>(words >> 16), static_cast<uint8_t>(words >> 24)};
                platform::Send(socket, bytes, 4);
            }
            const bool kept = file != nullptr
                                  ? std::fwrite(buffer.data(), 1, static_cast<size_t>(n), file) ==
                                        static_cast<size_t>(n)
                                  : std::memcmp(buffer.data(), expected->data() + got,
                                                static_cast<size_t>(n)) == 0;
            if (!kept) {
                failed = true;
                break;
            }
            got += static_cast<uint64_t>(n);
            ++receives;
            const double start = scanStart.load();
            if (bytesPerSecond > 0.0 && start > 0.0)
                delaysMs.push_back(
                    1000.0 * (NowSeconds() - start - static_cast<double>(got) / bytesPerSecond));
        }
        end = NowSeconds();
        done.store(true);
    }
};

// What a run costs this process (and the module host), from its start to Stop.
class Meter {
public:
    Meter(Context& context, const StreamPlan& plan, uint64_t resident0)
        : context_(context),
          plan_(plan),
          resident0_(resident0),
          moduleCpu0_(context.host.CpuSeconds()),
          cpu0_(platform::ProcessCpuSeconds()),
          writes0_(WriteCalls()),
          switches0_(static_cast<double>(platform::ContextSwitches())),
          faults0_(static_cast<double>(platform::PageFaults())),
          t0_(NowSeconds()) {}

    double t0() const { return t0_; }

    // Called at each look at the run: reads the resident memory once when it is due.
    void Look(StreamResult* result) {
        if (plan_.residentAfterSeconds <= 0.0 || residentRead_ ||
            NowSeconds() - t0_ < plan_.residentAfterSeconds)
            return;
        residentRead_ = true;
        result->residentAdded =
            static_cast<double>(platform::ResidentBytes()) - static_cast<double>(resident0_);
    }

    void Stop(StreamResult* result) const {
        result->cpuSeconds = platform::ProcessCpuSeconds() - cpu0_;
        result->writeCalls = WriteCalls() - writes0_;
        result->contextSwitches = static_cast<double>(platform::ContextSwitches()) - switches0_;
        result->pageFaults = static_cast<double>(platform::PageFaults()) - faults0_;
        result->moduleCpuSeconds = context_.host.CpuSeconds() - moduleCpu0_;
    }

private:
    Context& context_;
    const StreamPlan& plan_;
    uint64_t resident0_;
    double moduleCpu0_, cpu0_, writes0_, switches0_, faults0_, t0_;
    bool residentRead_ = false;
};

}  // namespace

StreamPlan PacedPlan(int modules, int16_t channels, int32_t rate, double seconds) {
    StreamPlan plan;
    plan.modules = modules;
    plan.fast = false;
    plan.channels = channels;
    plan.sampleRate = rate;
    plan.samplesPerModule = static_cast<uint32_t>(seconds * rate) * static_cast<uint32_t>(channels);
    return plan;
}

bool FilesHoldStream(const std::string& folder, int16_t channels, uint32_t samples,
                     std::string* problem) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file() && it->path().extension() == ".bin")
            files.push_back(it->path().string());
    }
    // A directory is listed in no particular order, while the files have to be read in the order
    // of the stream; this relies on names that sort that way.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        *problem = "no sample file in " + folder;
        return false;
    }
    const sim::StreamCheck check =
        sim::CheckStreamFiles(files, static_cast<uint32_t>(channels > 0 ? channels : 1));
    // The length is compared last, because files that merely stop early can match as far as they
    // go. An odd byte left over is a failure too, even when the sample count is right.
    if (!check.readable) {
        *problem = check.error;
    } else if (!check.matches) {
        *problem = Format("%s differs from the stream at sample %llu", folder.c_str(),
                          static_cast<unsigned long long>(check.firstDifference));
    } else if (check.samples != samples || check.oddBytes != 0) {
        *problem = Format("%s holds %llu bytes, the stream had %llu", folder.c_str(),
                          static_cast<unsigned long long>(check.samples) * 2 + check.oddBytes,
                          static_cast<unsigned long long>(samples) * 2);
    } else {
        return true;
    }
    return false;
}

namespace {

// A run that streamed to the end: every module's files against the stream it sent.
void CheckFiles(const std::string& folder, const StreamPlan& plan, StreamResult* result) {
    result->ran = true;
    result->dataHeld = true;
    for (int i = 0; i < plan.modules && result->dataHeld; ++i)
        result->dataHeld = FilesHoldStream(ModuleFolder(folder, i), plan.channels,
                                           plan.samplesPerModule, &result->problem);
}

}  // namespace

StreamResult RunLibraryLogging(Context& context, const StreamPlan& plan,
                               const std::string& folder) {
    StreamResult result;
    Modules modules(context, plan);
    if (!modules.StartAndConfigure()) {
        result.problem = modules.problem;
        return result;
    }
    const uint64_t resident0 = platform::ResidentBytes();
    std::vector<int32_t> data(plan.modules, -1);
    for (int i = 0; i < plan.modules; ++i) {
        std::string address = modules.Address(i);
        data[i] = AddDataClient(&address[0], kDataPort);
        if (data[i] < 0) {
            result.problem = "AddDataClient " + address + " failed";
            for (int j = 0; j < i; ++j) RemoveDataClient(data[j]);
            return result;
        }
        std::string moduleFolder = ModuleFolder(folder, i);
        SetDataPollWait(plan.pollWaitMs);
        SetSampleTapSize(data[i], plan.tapSize);
        if (StartLogger(modules.cmd[i], data[i], &moduleFolder[0], kFileMinutes) != 1) {
            result.problem = "StartLogger " + address + " failed";
            for (int j = 0; j <= i; ++j) RemoveDataClient(data[j]);
            return result;
        }
    }

    Meter meter(context, plan, resident0);
    const double t0 = meter.t0();
    bool streamed = modules.StartScans();
    if (plan.tapReaders != nullptr) plan.tapReaders->Begin(data[0], NowSeconds());
    double end = t0;
    // One module is watched at a time, the first that has not ended: a look at every
    // module at every pass would cost the library's side (each count is a walk of the
    // list) what no raw reader pays, and the run ends when the last module has ended.
    int next = 0;
    const double deadline = Deadline(t0, plan);
    while (streamed && next < plan.modules) {
        while (next < plan.modules) {
            uint32_t count = 0;
            const int32_t running = GetTCPReceivedCnt(data[next], &count);
            if (count < plan.samplesPerModule && running == 1) break;
            end = NowSeconds();
            if (count < plan.samplesPerModule) {
                streamed = false;
                result.problem =
                    Format("%s ended after %u of %u samples", modules.Address(next).c_str(), count,
                           plan.samplesPerModule);
            }
            ++next;
        }
        if (next == plan.modules) break;
        meter.Look(&result);
        if (NowSeconds() > deadline) {
            streamed = false;
            result.problem = "the stream did not end in time";
            break;
        }
        platform::SleepMs(WatchIntervalMs(plan));
    }
    meter.Stop(&result);
    result.seconds = end - t0;
    result.bytes = 2.0 * plan.samplesPerModule * plan.modules;

    for (int i = 0; i < plan.modules; ++i) {
        StopLogger(modules.cmd[i], data[i]);
        const ModuleStats stats = context.host.Stats(plan.firstAddress + i);
        result.receives += static_cast<double>(stats.acknowledgements);
        if (!stats.acknowledgementsMatch) {
            result.acksHeld = false;
            if (result.problem.empty())
                result.problem = "acknowledgements of " + modules.Address(i) + " did not match";
        }
        RemoveDataClient(data[i]);
    }
    SetDataPollWait(0);
    result.delays = context.host.Delays(plan.firstAddress, plan.modules);
    if (streamed) CheckFiles(folder, plan, &result);
    return result;
}

// Closes the readers' files and connections.
void CloseRawReaders(std::vector<std::unique_ptr<RawReader>>& readers) {
    for (auto& reader : readers) {
        if (reader->file) std::fclose(reader->file);
        if (reader->socket >= 0) platform::CloseSocket(reader->socket);
        reader->file = nullptr;
        reader->socket = platform::kNoSocket;
    }
}

// A raw reader for every module, connected to its data port, with its file when the plan
// writes files: "" when all started, else what did not (the readers made so far are in
// `readers`, for the caller to close).
std::string OpenRawReaders(Modules& modules, const StreamPlan& plan, const std::string& folder,
                           std::vector<std::unique_ptr<RawReader>>* readers) {
    for (int i = 0; i < plan.modules; ++i) {
        auto reader = std::make_unique<RawReader>();
        reader->want = 2ull * plan.samplesPerModule;
        reader->protocol = plan.protocol;
        if (plan.rawDelays && !plan.fast)
            reader->bytesPerSecond = 2.0 * plan.channels * static_cast<double>(plan.sampleRate);
        reader->pollWaitMs = plan.pollWaitMs;
        uint32_t address = 0;
        platform::ParseIpv4(modules.Address(i).c_str(), &address);
        reader->socket = platform::TcpSocket();
        const bool connected =
            reader->socket >= 0 && platform::Connect(reader->socket, address, kDataPort);
        if (plan.writeFiles) {
            reader->file = platform::OpenFile((ModuleFolder(folder, i) + "/raw.bin").c_str(), "wb");
            if (reader->file != nullptr && plan.rawFileBuffer > 0) {
                reader->fileBuffer.reset(new char[plan.rawFileBuffer]);
                std::setvbuf(reader->file, reader->fileBuffer.get(), _IOFBF, plan.rawFileBuffer);
            }
        } else
            reader->expected = &ExpectedStream(plan.channels, plan.samplesPerModule);
        readers->push_back(std::move(reader));
        if (!connected || (plan.writeFiles && readers->back()->file == nullptr))
            return "raw reader of " + modules.Address(i) + " cannot start";
    }
    return "";
}

StreamResult RunRawReading(Context& context, const StreamPlan& plan, const std::string& folder) {
    StreamResult result;
    Modules modules(context, plan);
    if (!modules.StartAndConfigure()) {
        result.problem = modules.problem;
        return result;
    }
    const uint64_t resident0 = platform::ResidentBytes();
    std::vector<std::unique_ptr<RawReader>> readers;
    auto closeAll = [&] { CloseRawReaders(readers); };
    result.problem = OpenRawReaders(modules, plan, folder, &readers);
    if (!result.problem.empty()) {
        closeAll();
        return result;
    }

    std::vector<std::thread> threads;
    for (auto& reader : readers) threads.emplace_back([r = reader.get()] { r->Run(); });
    Meter meter(context, plan, resident0);
    const double t0 = meter.t0();
    bool started = modules.StartScans();
    const double scanStart = NowSeconds();
    for (auto& reader : readers) reader->scanStart.store(scanStart);
    // Watched the way the library's runs are (WatchIntervalMs), with the same
    // bound; a reader blocked in a receive wakes when its connection is ended.
    const double deadline = Deadline(t0, plan);
    auto allDone = [&] {
        for (auto& reader : readers)
            if (!reader->done.load()) return false;
        return true;
    };
    while (started && !allDone()) {
        if (NowSeconds() > deadline) {
            started = false;
            modules.problem = "the stream did not end in time";
            break;
        }
        meter.Look(&result);
        platform::SleepMs(WatchIntervalMs(plan));
    }
    if (!started) {
        for (auto& reader : readers) platform::Shutdown(reader->socket);
    }
    for (std::thread& t : threads) t.join();
    meter.Stop(&result);
    double end = t0;
    bool complete = started;
    for (auto& reader : readers) {
        end = std::max(end, reader->end);
        result.receives += static_cast<double>(reader->receives);
        result.readDelaysMs.insert(result.readDelaysMs.end(), reader->delaysMs.begin(),
                                   reader->delaysMs.end());
        if (reader->failed || reader->got != reader->want) complete = false;
    }
    result.seconds = end - t0;
    result.bytes = 2.0 * plan.samplesPerModule * plan.modules;
    for (int i = 0; i < plan.modules && plan.protocol && complete; ++i)
        result.acksHeld =
            context.host.Stats(plan.firstAddress + i).acknowledgementsMatch && result.acksHeld;
    if (plan.protocol) result.delays = context.host.Delays(plan.firstAddress, plan.modules);
    closeAll();
    if (!complete) {
        if (result.problem.empty())
            result.problem = "a raw reader ended before the stream did, or took other bytes";
        if (!started) result.problem = modules.problem;
        return result;
    }
    if (plan.writeFiles) {
        CheckFiles(folder, plan, &result);
    } else {
        result.ran = true;
        result.dataHeld = true;  // every receive was compared with the stream as it came
    }
    return result;
}

StreamResult RunChecked(Context& context, const StreamPlan& plan, bool library,
                        const std::string& label) {
    const std::string folder = context.FreshFolder(library ? "library" : "raw");
    // Threads inherit the limit from the thread that starts them: the acquisition threads,
    // the raw readers and this thread all keep to it.
    const bool limited = plan.processors > 0 && platform::LimitToProcessors(plan.processors);
    StreamResult result =
        library ? RunLibraryLogging(context, plan, folder) : RunRawReading(context, plan, folder);
    // Lifts the limit again, so that it does not carry over into the next run.
    if (limited) platform::LimitToProcessors(0);
    // A limit that could not be set becomes a failed check, so an unlimited run does not pass for
    // a limited one.
    if (plan.processors > 0)
        context.report.Check(
            label + ": host kept to " + std::to_string(plan.processors) + " processors", limited);
    const std::string who = label + (library ? ", library" : ", raw reader");
    context.report.Check(
        who + ": streamed to the end" + (result.problem.empty() ? "" : ": " + result.problem),
        result.ran);
    context.report.Check(who + (plan.writeFiles ? ": every byte sent is in its file"
                                                : ": every byte received matched the stream"),
                         result.dataHeld);
    if (library || plan.protocol)
        context.report.Check(who + ": every acknowledgement matched", result.acksHeld);
    context.Discard(folder);
    return result;
}

}  // namespace orvane::bench
