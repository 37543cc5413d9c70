// The library at its edges: what a command costs against a module that stopped answering
// (its limit, plus the reopen of the connection that is out of step), and how long
// StopLogger takes on a running stream, next to the stop command alone.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "bench/sections.h"
#include "bench/stats.h"
#include "platform/programs.h"

namespace orvane::bench {

namespace {

// Times two awkward moments of the library against real sockets and adds the figures to the
// report. The first part sends commands to a thread that reads but never replies, and sets their
// duration against the call's limit. The second runs scans from a hosted module and compares
// StopLogger with a plain scan stop. Failures go to the report as checks, and in both parts a
// failed step ends the measuring loop early.
constexpr int32_t kLimitMs = 1000;

// A module that accepts command connections, reads every line and never answers, until
// `done`.
void SilentModule(platform::Socket listener, const std::atomic<bool>& done) {
    // Accepted sockets stay open until the end: closing one would show the client a disconnect
    // instead of silence.
    std::vector<platform::Socket> open;
    char buffer[256];
    while (!done.load()) {
        // The 20 ms wait paces the loop and bounds how long an idle thread takes to notice `done`.
        if (platform::WaitReadable(listener, 20) > 0) {
            const platform::Socket s = platform::Accept(listener);
            if (s >= 0) open.push_back(s);
        }
        for (const platform::Socket s : open) {
            // Polled first, so that a quiet connection cannot hold up the others in a blocking
            // receive.
            if (platform::PollReadable(s) > 0) platform::Recv(s, buffer, sizeof buffer);
        }
    }
    for (const platform::Socket s : open) platform::CloseSocket(s);
}

void RunDeadModule(Context& context) {
    const std::string address = context.Address(251);
    // Port 0 lets the system choose a free port, which LocalPort reads back below.
    const platform::Socket listener = platform::TcpListen(address.c_str(), 0, 8);
    context.report.Check("edges: the silent module listens on " + address, listener >= 0);
    if (listener < 0) return;
    const uint16_t port = platform::LocalPort(listener);
    std::atomic<bool> done{false};
    std::thread module(SilentModule, listener, std::cref(done));

    std::string text = address;
    OrvaneCmd command(&text[0], port);
    command.skt = OpenTcp(&text[0], port);
    std::vector<double> callsMs;
    // Without a connection this starts false, so the loop is skipped and the check below fails.
    bool allFailed = command.skt >= 0;
    char query[] = "~01M";
    char reply[256];
    for (int i = 0; i < context.Pick(8, 4) && allFailed; ++i) {
        const double t0 = NowSeconds();
        // Here a failed command is the expected outcome; the first one that succeeds ends the
        // loop.
        allFailed = !command.SendRec(query, reply, kLimitMs);
        callsMs.push_back((NowSeconds() - t0) * 1000.0);
    }
    // The thread uses the listener until it sees `done`, so the socket is closed only after the
    // join.
    done = true;
    module.join();
    platform::CloseSocket(listener);
    context.report.Check("edges: every command to the silent module failed", allFailed);

    context.report.Section("At the edges: a module that stopped answering");
    // The fraction 1.0 asks for the slowest call. A worst of 1500 ms gives a ratio of 1.5, within
    // the bound of 2.
    const double worst = callsMs.empty() ? 0.0 : Percentile(callsMs, 1.0);
    context.report.Add({"command to a silent module, median (ms)", Format("%.1f", Median(callsMs)),
                        Format("%d", kLimitMs), RatioText(Median(callsMs) / kLimitMs),
                        Format("%zu calls; baseline: the call's own limit", callsMs.size())});
    context.report.Add({"command to a silent module, worst (ms)", Format("%.1f", worst),
                        Format("%d", kLimitMs), RatioText(worst / kLimitMs),
                        "bound: twice the limit (the limit and one reopen)"});
}

// StopLogger on a running stream of `rate` scans per second, against StopQuelmScan alone.
void MeasureStop(Context& context, int index, int32_t rate) {
    // Indices 252 and 253 are the last two Address allows, next to the silent module's 251.
    const std::string address = context.Address(252 + index);
    if (!context.host.StartModule(252 + index, address, false)) {
        context.report.Check("edges: a module runs on " + address, false);
        return;
    }
    std::string text = address;
    const int32_t cmd = AddCmdClient(&text[0], 9999);
    const int32_t data = AddDataClient(&text[0], 10000);
    const std::string folder = context.root + "/edges-" + std::to_string(rate);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    bool held = cmd >= 0 && data >= 0 && SetScanParam(cmd, 8, 0, 0, rate, 0, 0, 0);
    std::vector<double> stopMs, scanStopMs;
    for (int round = 0; round < context.Pick(5, 2) && held; ++round) {
        std::string root = folder;
        held = StartLogger(cmd, data, &root[0], 10) == 1 && StartQuelmScan(cmd);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        double t0 = NowSeconds();
        // The baseline: the logger is still started, and only the scan stop lies between the two
        // clock readings.
        held = held && StopQuelmScan(cmd);
        scanStopMs.push_back((NowSeconds() - t0) * 1000.0);
        // The stop of the logger after a scan stop: its drain and its files.
        held = held && StartQuelmScan(cmd);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The clock restarts after the pause, so the 500 ms of streaming is not counted.
        t0 = NowSeconds();
        held = held && StopLogger(cmd, data) == 1;
        stopMs.push_back((NowSeconds() - t0) * 1000.0);
    }
    if (data >= 0) RemoveDataClient(data);
    if (cmd >= 0) RemoveCmdClient(cmd);
    context.host.StopModule(252 + index);
    context.report.Check("edges: StopLogger at " + std::to_string(rate) + " scans/s", held);
    context.report.Add(
        {Format("StopLogger at %d scans/s x 8, median (ms)", rate), Format("%.2f", Median(stopMs)),
         Format("%.2f", Median(scanStopMs)),
         Median(scanStopMs) > 0 ? RatioText(Median(stopMs) / Median(scanStopMs)) : "-",
         "baseline: StopQuelmScan alone on the same stream"});
}

}  // namespace

void RunEdges(Context& context) {
    RunDeadModule(context);
    context.report.Section("At the edges: StopLogger on a running stream");
    // With 8 channels this is 800000 samples per second, against 8000 in the next call.
    MeasureStop(context, 0, 100000);
    MeasureStop(context, 1, 1000);
}

}  // namespace orvane::bench
