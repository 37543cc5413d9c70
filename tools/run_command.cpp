// orvane-log run: the main job. Connect, configure the scan, log into a folder until the
// target, the duration or Ctrl-C, stop through the library so every file is closed, then
// summarise the files (and, with the embedded module, check every sample in them).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "platform/peer.h"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/module_session.h"
#include "tools/progress.h"
#include "tools/sample_files.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

// Set by the interrupt handler (Ctrl-C, SIGINT, SIGTERM); the main loop does the stopping.
std::atomic<bool> interrupted{false};
void OnInterruptSignal() {
    interrupted.store(true);
}

enum class StopReason { kTarget, kDuration, kInterrupted, kEnded };

const char* ReasonText(StopReason reason) {
    switch (reason) {
        case StopReason::kTarget:
            return "target reached";
        case StopReason::kDuration:
            return "duration over";
        case StopReason::kInterrupted:
            return "interrupted";
        case StopReason::kEnded:
            return "the module stopped sending";
    }
    return "";
}

// The longest folder path that leaves room for what the library adds below it: a
// sub-folder of up to 16 characters and a file name of up to about 45 (tag, time, suffix,
// extension) within its file paths of 259 characters.
constexpr size_t kMaxFolderLength = 190;

// The folder as a native absolute path, made if missing. Windows-style folders ("D:\data")
// are taken the way the library takes them.
bool PrepareFolder(const std::string& folder, std::string* native, std::string* error) {
    std::error_code code;
    fs::path path = fs::absolute(platform::NativePath(folder.c_str()), code).lexically_normal();
    if (!code && path.string().size() > kMaxFolderLength) {
        *error = "the folder " + path.string() + " is too long (" +
                 std::to_string(path.string().size()) + " characters, at most " +
                 std::to_string(kMaxFolderLength) + " leave room for the file names)";
        return false;
    }
    if (!code) fs::create_directories(path, code);
    if (!code && !fs::is_directory(path, code)) {
        code = std::make_error_code(std::errc::not_a_directory);
    }
    if (code) {
        *error = "cannot make the folder " + folder + ": " + code.message();
        return false;
    }
    *native = path.string();
    if (native->size() > 1 && native->back() == '/') native->pop_back();
    return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The progress output: a live line on a terminal, a plain line a second otherwise.
class ProgressOutput {
public:
    ProgressOutput(bool quiet, const std::string& folder, const std::string& tag,
                   std::set<std::string> before)
        : quiet_(quiet),
          live_(platform::IsTerminal(stdout)),
          folder_(folder),
          tag_(tag),
          before_(std::move(before)) {}

    void Update(Progress progress, bool force = false) {
        if (quiet_) return;
        progress.rate = rate_.Update(progress.elapsedSeconds, progress.samples);
        double interval = live_ ? 0.2 : 1.0;
        if (!force && progress.elapsedSeconds - last_ < interval) return;
        last_ = progress.elapsedSeconds;
        if (progress.samples != filesAt_) {  // look for a new file only when data came
            filesAt_ = progress.samples;
            std::vector<SampleFile> files = FindSampleFiles(folder_, tag_, before_);
            if (!files.empty()) current_ = RelativeTo(files.back().path, folder_);
        }
        progress.currentFile = current_;
        if (live_) {
            std::printf("\r%s\x1b[K", LiveLine(progress).c_str());
            drawn_ = true;
        } else {
            std::printf("%s\n", PlainLine(progress).c_str());
        }
        std::fflush(stdout);
    }

    // Ends the live line so the summary starts on a line of its own.
    void Finish() {
        if (drawn_) std::printf("\n");
        drawn_ = false;
        std::fflush(stdout);
    }

private:
    bool quiet_;
    bool live_;
    std::string folder_, tag_;
    std::set<std::string> before_;
    RateMeter rate_;
    double last_ = -1e9;
    uint64_t filesAt_ = 0;
    std::string current_;
    bool drawn_ = false;
};

void PrintFiles(const std::vector<SampleFile>& files, const std::string& folder) {
    auto line = [&](const SampleFile& file) {
        std::printf("  %s  %llu bytes\n", RelativeTo(file.path, folder).c_str(),
                    static_cast<unsigned long long>(file.bytes));
    };
    constexpr size_t kShown = 8;
    if (files.size() <= kShown) {
        for (const SampleFile& file : files) line(file);
        return;
    }
    for (size_t i = 0; i < 3; ++i) line(files[i]);
    std::printf("  ... %zu more ...\n", files.size() - 6);
    for (size_t i = files.size() - 3; i < files.size(); ++i) line(files[i]);
}

// Compares the files with what the embedded module sent and says how it went. In packet
// mode the files must also hold every packet that was received.
bool ReportCheck(const std::vector<std::string>& paths, int channels, bool packetMode,
                 uint32_t received) {
    StreamCheck check =
        packetMode ? CheckPacketsAgainstModule(paths) : CheckAgainstModule(paths, channels);
    const char* unit = packetMode ? "packets" : "samples";
    if (!check.readable) {
        std::printf("Check:   FAILED: %s\n", check.error.c_str());
    } else if (!check.matches) {
        if (packetMode) {
            std::printf("Check:   FAILED: packet %llu in the files is not what the module sent\n",
                        static_cast<unsigned long long>(check.firstDifference));
        } else {
            std::printf(
                "Check:   FAILED: sample %llu (scan %llu, channel %llu) is %d in the files, the "
                "module sent %d\n",
                static_cast<unsigned long long>(check.firstDifference),
                static_cast<unsigned long long>(check.firstDifference / channels),
                static_cast<unsigned long long>(check.firstDifference % channels), check.found,
                check.expected);
        }
    } else if (check.oddBytes > 0) {
        std::printf("Check:   FAILED: %llu byte(s) at file ends make no whole sample\n",
                    static_cast<unsigned long long>(check.oddBytes));
    } else if (packetMode && check.samples != received) {
        std::printf("Check:   FAILED: the files hold %llu packets but %u were received\n",
                    static_cast<unsigned long long>(check.samples), received);
    } else {
        std::printf("Check:   all %llu %s in the files match what the module sent\n",
                    static_cast<unsigned long long>(check.samples), unit);
        return true;
    }
    return false;
}

}  // namespace

namespace {

// Configures the scan and the folder mode, starts the logger and then the scan. Returns
// kExitOk or the exit code after printing why not.
int StartLogging(const ModuleSession& session, const RunOptions& options,
                 const std::string& folder) {
    if (!SetScanParam(session.command(), static_cast<int16_t>(options.channels),
                      static_cast<int16_t>(options.gain), static_cast<int16_t>(options.trigger),
                      options.rate, static_cast<uint32_t>(options.target),
                      static_cast<int16_t>(options.scanMode),
                      static_cast<int16_t>(options.acqMode))) {
        PrintError(session.Description() + " did not take the scan settings (no answer)");
        return kExitStartRefused;
    }
    if (!SetlogfolderConfig(session.command(), 0, options.folderMode)) {
        PrintError("the library refused the folder mode");
        return kExitStartRefused;
    }
    std::vector<char> folderText(folder.begin(), folder.end());
    folderText.push_back('\0');
    if (StartLogger(session.command(), session.data(), folderText.data(), options.fileMinutes) !=
        1) {
        PrintError("the library refused to start logging from " + session.Description());
        return kExitStartRefused;
    }
    StartQuelmScan(session.command());
    return kExitOk;
}

// Polls the received count until the run is to end, showing the progress; says why it ends.
// `lost` tells that the library no longer knows the data connection.
StopReason Watch(const ModuleSession& session, const RunOptions& options,
                 std::chrono::steady_clock::time_point start, ProgressOutput* output,
                 Progress* progress, bool* lost) {
    *lost = false;
    while (true) {
        uint32_t count = 0;
        int32_t state = GetTCPReceivedCnt(session.data(), &count);
        progress->samples = count;
        progress->elapsedSeconds = SecondsSince(start);
        if (state < 0) {
            *lost = true;
            return StopReason::kEnded;
        }
        if (interrupted.load()) return StopReason::kInterrupted;
        if (options.target > 0 && count >= options.target) return StopReason::kTarget;
        if (options.seconds > 0 && progress->elapsedSeconds >= options.seconds) {
            return StopReason::kDuration;
        }
        // The acquisition ended by itself short of its target: the stream ended.
        if (state == 0) return StopReason::kEnded;
        output->Update(*progress);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The summary after the files are closed. Returns kExitOk, or kExitVerifyFailed when the
// files do not hold what was received (or, with the embedded module, what it sent).
int Summarise(const RunOptions& options, const std::vector<SampleFile>& files,
              const std::string& folder, StopReason reason, double seconds, uint32_t received,
              bool embedded) {
    const bool packetMode = options.trigger == protocol::kPacketMode;
    uint64_t bytes = 0;
    std::vector<std::string> paths;
    for (const SampleFile& file : files) {
        bytes += file.bytes;
        paths.push_back(file.path);
    }
    const uint64_t fileSamples = bytes / 2;

    std::printf("Stopped: %s after %.2f s\n", ReasonText(reason), seconds);
    std::printf("Folder:  %s\n", folder.c_str());
    std::printf("Files:   %zu written\n", files.size());
    PrintFiles(files, folder);
    if (packetMode) {
        std::printf("Packets: %u received, %llu bytes in the files\n", received,
                    static_cast<unsigned long long>(bytes));
    } else {
        // A stop by the host can fall inside a scan: the files end with its first samples.
        const uint64_t partial = fileSamples % options.channels;
        std::printf(
            "Samples: %llu (%llu scans of %d channels%s), %llu bytes\n",
            static_cast<unsigned long long>(fileSamples),
            static_cast<unsigned long long>(fileSamples / options.channels), options.channels,
            partial ? (" and " + std::to_string(partial) + " samples of the next").c_str() : "",
            static_cast<unsigned long long>(bytes));
    }
    std::printf("Rate:    %.0f %s/s on average\n", seconds > 0 ? received / seconds : 0.0,
                packetMode ? "packets" : "samples");

    int result = kExitOk;
    if (!packetMode && fileSamples != received) {
        std::printf("Check:   FAILED: the files hold %llu samples but %u were received\n",
                    static_cast<unsigned long long>(fileSamples), received);
        result = kExitVerifyFailed;
    }
    if (embedded && !ReportCheck(paths, options.channels, packetMode, received)) {
        result = kExitVerifyFailed;
    }
    std::fflush(stdout);
    return result;
}

}  // namespace

int RunLogging(const RunOptions& options) {
    interrupted.store(false);
    platform::OnInterrupt(OnInterruptSignal);
    const char* unit = options.trigger == protocol::kPacketMode ? "packets" : "samples";

    std::string folder, error;
    if (!PrepareFolder(options.folder, &folder, &error)) {
        PrintError(error);
        return kExitStartRefused;
    }
    ModuleSession session;
    int code = session.Open(options.module, true);
    if (code != kExitOk) return code;
    const std::string tag = FileTagForAddress(session.address());
    // Files already in the folder belong to earlier runs.
    std::set<std::string> before;
    for (const SampleFile& file : FindSampleFiles(folder, tag)) before.insert(file.path);

    code = StartLogging(session, options, folder);
    if (code != kExitOk) return code;
    const auto start = std::chrono::steady_clock::now();
    if (!options.quiet) {
        std::printf("Logging %d channel%s at %d scans/s from %s into %s (Ctrl-C stops)\n",
                    options.channels, options.channels == 1 ? "" : "s", options.rate,
                    session.Description().c_str(), folder.c_str());
        std::fflush(stdout);
    }

    ProgressOutput output(options.quiet, folder, tag, before);
    Progress progress;
    progress.target = static_cast<uint64_t>(options.target);
    progress.durationSeconds = options.seconds;
    progress.unit = unit;
    bool lost = false;
    const StopReason reason = Watch(session, options, start, &output, &progress, &lost);

    // Stop the scan and the acquisition (the library closes the files), then let go of the
    // connections and the embedded module.
    StopLogger(session.command(), session.data());
    uint32_t received = static_cast<uint32_t>(progress.samples);
    GetTCPReceivedCnt(session.data(), &received);
    const double seconds = SecondsSince(start);
    progress.samples = received;
    progress.elapsedSeconds = seconds;
    output.Update(progress, true);
    output.Finish();
    const bool embedded = session.embedded();
    const std::string description = session.Description();
    session.Close();

    int result = Summarise(options, FindSampleFiles(folder, tag, before), folder, reason, seconds,
                           received, embedded);
    if (lost) {
        PrintError("the library lost the data connection of " + description);
        return kExitFailure;
    }
    if (reason == StopReason::kEnded && result == kExitOk) {
        PrintError("the acquisition ended after " + std::to_string(received) + " " + unit + ": " +
                   description +
                   " stopped sending or dropped the connection; the files hold what arrived");
        return kExitEndedEarly;
    }
    return result;
}

}  // namespace orvane::tools
