// Acquisition cost: what one acquisition at 8 channels x 10 kHz costs the host beside the
// least the same job can cost, a raw reader to the protocol that waits up to 1 ms in its
// poll, receives, acknowledges every receive and writes with fwrite through a buffer of
// the size of the library's sample-file buffer (128 KiB). The library runs with
// its waiting poll of 1 ms, so both wait for data the same way. Resident memory is read
// after longer than the write queue's automatic size holds (8 s of data), so that a queue
// whose pages all became resident would show; CPU is read from 1 to 128 modules with the
// host kept to 4 cores, where the threads that are woken compete for them.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/sections.h"
#include "bench/stream_runs.h"
#include "platform/programs.h"

namespace orvane::bench {

namespace {

constexpr int16_t kChannels = 8;
constexpr int32_t kRate = 10000;
constexpr int32_t kPollWaitMs = 1;
constexpr int kProcessors = 4;
// The raw readers write through a buffer of the size the library's sample files have, so
// that the comparison is of everything else.
constexpr size_t kFileBuffer = size_t{128} << 10;

StreamPlan Paced(int modules, double seconds) {
    StreamPlan plan = PacedPlan(modules, kChannels, kRate, seconds);
    plan.pollWaitMs = kPollWaitMs;
    plan.protocol = true;  // raw runs only: poll, receive, acknowledge, write
    plan.rawFileBuffer = kFileBuffer;
    return plan;
}

std::string Ratio(double library, double raw) {
    return raw > 0 ? RatioText(library / raw) : "-";
}

// What the acquisitions of one kind added to a process of their own.
struct MemoryReading {
    bool held = false;
    double residentBytes = 0.0;
    double pageFaults = 0.0;
};

constexpr const char* kResidentKey = "resident-added";
constexpr const char* kFaultsKey = "page-faults";

// The kinds of a memory probe: the library as a host runs it (with the ring of live
// samples at its default size, 4 s of data), the library without that ring (the logging
// alone), and the raw readers.
enum class ProbeKind { kLibrary, kLibraryNoTap, kRaw };

const char* ProbeName(ProbeKind kind) {
    switch (kind) {
        case ProbeKind::kLibrary:
            return "library";
        case ProbeKind::kLibraryNoTap:
            return "library-no-tap";
        case ProbeKind::kRaw:
            return "raw";
    }
    return "raw";
}

// Each kind is read in a fresh process: in this one, the heap and the thread stacks that
// earlier runs freed stay resident, and the next run would seem to need no memory.
MemoryReading ReadInChild(Context& context, ProbeKind kind, int modules, double seconds,
                          double after) {
    const std::string folder = context.FreshFolder(std::string("probe-") + ProbeName(kind));
    const std::string output = folder + "/probe.txt";
    const std::string request = Format("%s,%d,%.3f,%.3f", ProbeName(kind), modules, seconds, after);
    const int timeoutMs = static_cast<int>(seconds * 10.0 + 120.0) * 1000;
    const int status =
        platform::RunChild(context.program, {"--memory-probe", request, "--dir", folder + "/work"},
                           output, output, timeoutMs);
    MemoryReading reading;
    bool resident = false, faults = false;
    std::ifstream in(output);
    std::string key;
    double value = 0.0;
    while (in >> key) {
        if (key == kResidentKey && in >> value) resident = true, reading.residentBytes = value;
        if (key == kFaultsKey && in >> value) faults = true, reading.pageFaults = value;
    }
    reading.held = status == 0 && resident && faults;
    context.report.Check(Format("acquisition cost: %s memory of %d acquisitions read in a child "
                                "process, every data check held there (status %d)",
                                ProbeName(kind), modules, status),
                         reading.held);
    context.Discard(folder);
    return reading;
}

void Memory(Context& context) {
    const int modules = context.Pick(64, 4);
    const double seconds = context.Pick(10.0, 1.5);
    const double after = context.Pick(9.0, 1.0);
    const MemoryReading lib = ReadInChild(context, ProbeKind::kLibrary, modules, seconds, after);
    const MemoryReading bare =
        ReadInChild(context, ProbeKind::kLibraryNoTap, modules, seconds, after);
    const MemoryReading raw = ReadInChild(context, ProbeKind::kRaw, modules, seconds, after);
    const double perModule = 1024.0 * modules;
    const double libKiB = lib.residentBytes / perModule;
    const double bareKiB = bare.residentBytes / perModule;
    const double rawKiB = raw.residentBytes / perModule;
    context.report.Add(
        {Format("%d acquisitions: resident memory each (KiB)", modules), Format("%.1f", libKiB),
         Format("%.1f", rawKiB), Ratio(libKiB, rawKiB),
         Format("each kind in a process of its own, read %.0f s into %.0f s of data against "
                "before the data connections; page faults each %.0f vs %.0f; the ring of live "
                "samples (by default 4 s of data) included",
                after, seconds, lib.pageFaults / modules, raw.pageFaults / modules)});
    context.report.Add(
        {Format("%d acquisitions without the ring of live samples: resident memory each (KiB)",
                modules),
         Format("%.1f", bareKiB), Format("%.1f", rawKiB), Ratio(bareKiB, rawKiB),
         Format("SetSampleTapSize -1: the logging alone; page faults each %.0f; the receive "
                "buffer of an entry is 58400 bytes, the raw reader's 29200; target 1.3",
                bare.pageFaults / modules)});
}

// One pair of runs, the library's and the raw readers', side by side.
struct CpuPair {
    StreamResult lib, raw;
    double ratio() const { return Cores(raw) > 0 ? Cores(lib) / Cores(raw) : 0.0; }
};

void Cpu(Context& context) {
    const std::vector<int> counts =
        context.options.quick ? std::vector<int>{1, 4} : std::vector<int>{1, 4, 16, 32, 64, 128};
    const double seconds = context.Pick(3.0, 0.5);
    // On a shared machine one pair can be off by a fifth either way: the ratio shown is the
    // median pair's.
    const int pairs = context.Pick(3, 1);
    // Fewer where the machine has fewer.
    const int processors = std::min(kProcessors, platform::ProcessorsAvailable());
    for (int modules : counts) {
        StreamPlan plan = Paced(modules, seconds);
        plan.processors = processors;
        const std::string where =
            Format("%d module%s on %d core%s", modules, modules == 1 ? "" : "s", processors,
                   processors == 1 ? "" : "s");
        const std::string label = "acquisition cost, " + where;
        std::vector<CpuPair> runs;
        for (int i = 0; i < pairs; ++i) {
            CpuPair pair;
            pair.lib = RunChecked(context, plan, true, label);
            pair.raw = RunChecked(context, plan, false, label);
            runs.push_back(pair);
        }
        std::sort(runs.begin(), runs.end(),
                  [](const CpuPair& a, const CpuPair& b) { return a.ratio() < b.ratio(); });
        const CpuPair& median = runs[runs.size() / 2];
        auto perSecond = [](double count, const StreamResult& r) {
            return r.seconds > 0 ? count / r.seconds : 0.0;
        };
        context.report.Add(
            {where + ": CPU in use (cores)", Format("%.4f", Cores(median.lib)),
             Format("%.4f", Cores(median.raw)), RatioText(median.ratio()),
             Format("median of %d pair%s (%.2f-%.2f); context switches %.0f/s vs %.0f/s; "
                    "acknowledged after %.3f vs %.3f ms (99th percentile); every sample "
                    "checked; target 1.05",
                    pairs, pairs == 1 ? "" : "s", runs.front().ratio(), runs.back().ratio(),
                    perSecond(median.lib.contextSwitches, median.lib),
                    perSecond(median.raw.contextSwitches, median.raw), median.lib.delays.p99,
                    median.raw.delays.p99)});
    }
}

}  // namespace

int RunMemoryProbe(Context& context, const std::string& request) {
    char kind[32] = {};
    int modules = 0;
    double seconds = 0.0, after = 0.0;
    const bool parsed =
        std::sscanf(request.c_str(), "%31[a-z-],%d,%lf,%lf", kind, &modules, &seconds, &after) == 4;
    const std::string what = kind;
    const bool known = what == ProbeName(ProbeKind::kLibrary) ||
                       what == ProbeName(ProbeKind::kLibraryNoTap) ||
                       what == ProbeName(ProbeKind::kRaw);
    if (!parsed || !known || modules < 1 || modules > 200 || !(after > 0.0) || !(seconds > after)) {
        std::fprintf(stderr, "bad --memory-probe: %s\n", request.c_str());
        return 2;
    }
    const bool library = what != ProbeName(ProbeKind::kRaw);
    const int32_t tapSize = what == ProbeName(ProbeKind::kLibraryNoTap) ? -1 : 0;
    // One acquisition first: what a process makes once (the lists, the log, the first
    // threads' heaps) is no one acquisition's.
    StreamPlan warmUp = Paced(1, 0.5);
    warmUp.tapSize = tapSize;
    RunChecked(context, warmUp, library, "memory probe, warm-up");
    StreamPlan plan = Paced(modules, seconds);
    plan.tapSize = tapSize;
    plan.residentAfterSeconds = after;
    const StreamResult result = RunChecked(context, plan, library, "memory probe");
    std::printf("%s %.0f\n%s %.0f\n", kResidentKey, result.residentAdded, kFaultsKey,
                result.pageFaults);
    if (!context.report.AllChecksHeld()) context.report.Print(stdout);
    return context.report.AllChecksHeld() ? 0 : 1;
}

void RunAcquisitionCost(Context& context) {
    context.report.Section(
        Format("Acquisition cost at 8 x 10 kHz: the library (waiting poll, %d ms) against raw "
               "readers to the protocol polling with a %d ms wait",
               kPollWaitMs, kPollWaitMs));
    Memory(context);
    Cpu(context);
}

}  // namespace orvane::bench
