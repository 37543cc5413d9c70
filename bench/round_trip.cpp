// Command round trip: one SendRec transaction against a raw socket ping-pong of the same
// bytes on the same loopback. The peer answers every line at once (blocking receive, reply
// sent with Nagle off), so what differs between the rows is the client's side alone.
#include <string>
#include <thread>
#include <vector>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "bench/sections.h"
#include "bench/stats.h"
#include "platform/programs.h"

namespace orvane::bench {

namespace {

// A query of the middle count, as GetMiddleCnt sends it, and a module-like answer.
const char kLine[] = "~01M\r";
const char kReply[] = "!0100001234";
const char kReplyLine[] = "!0100001234\r";

constexpr int kWaitMs = 10000;

// Serves one connection: one reply line for every carriage return received, until the
// client closes.
void Answer(platform::Socket s) {
    platform::SetNoDelay(s);
    char buffer[256];
    for (;;) {
        const int n = platform::Recv(s, buffer, sizeof buffer);
        if (n <= 0) break;
        for (int i = 0; i < n; ++i) {
            if (buffer[i] == '\r' &&
                !platform::SendAll(s, kReplyLine, static_cast<int>(sizeof kReplyLine - 1)))
                return;
        }
    }
}

platform::Socket RawConnect(const std::string& address, uint16_t port) {
    uint32_t binary = 0;
    const platform::Socket s = platform::TcpSocket();
    if (s < 0) return s;
    if (!platform::ParseIpv4(address.c_str(), &binary) || !platform::Connect(s, binary, port)) {
        platform::CloseSocket(s);
        return platform::kNoSocket;
    }
    return s;
}

// One raw transaction: send the line, receive until a receive ends in a carriage return.
// `spin` waits the library's way (zero-wait polls without pause) instead of blocking.
bool RawTransaction(platform::Socket s, bool spin, std::string* reply) {
    if (platform::Send(s, kLine, static_cast<int>(sizeof kLine - 1)) !=
        static_cast<int>(sizeof kLine - 1))
        return false;
    char buffer[256];
    int have = 0;
    while (have < static_cast<int>(sizeof buffer)) {
        if (spin) {
            while (platform::PollReadable(s) == 0) {
            }
        }
        const int n = platform::Recv(s, buffer + have, static_cast<int>(sizeof buffer) - have);
        if (n <= 0) return false;
        have += n;
        if (buffer[have - 1] == '\r') {
            reply->assign(buffer, static_cast<size_t>(have - 1));
            return true;
        }
    }
    return false;
}

// The rows of the section: the library's transactions against the raw client's, blocking
// and busy-polling, in microseconds.
void ReportRoundTrips(Context& context, const std::vector<double>& library,
                      const std::vector<double>& blocking, const std::vector<double>& spinning) {
    context.report.Section("Command round trip: one SendRec against a raw ping-pong");
    const double libMedian = Median(library), libTail = Percentile(library, 0.99);
    const double rawMedian = Median(blocking), rawTail = Percentile(blocking, 0.99);
    const double spinMedian = Median(spinning), spinTail = Percentile(spinning, 0.99);
    const std::string note =
        Format("%zu transactions each; raw: send, blocking recv; target 1.1", library.size());
    context.report.Add({"round trip, median (us)", Format("%.1f", libMedian),
                        Format("%.1f", rawMedian),
                        rawMedian > 0 ? RatioText(libMedian / rawMedian) : "-", note});
    context.report.Add({"round trip, 99th percentile (us)", Format("%.1f", libTail),
                        Format("%.1f", rawTail), rawTail > 0 ? RatioText(libTail / rawTail) : "-",
                        ""});
    context.report.Add({"round trip vs busy-polling raw client, median (us)",
                        Format("%.1f", libMedian), Format("%.1f", spinMedian),
                        spinMedian > 0 ? RatioText(libMedian / spinMedian) : "-",
                        "raw: send, zero-wait polls until readable, recv"});
    context.report.Add({"round trip vs busy-polling raw client, 99th percentile (us)",
                        Format("%.1f", libTail), Format("%.1f", spinTail),
                        spinTail > 0 ? RatioText(libTail / spinTail) : "-", ""});
}

}  // namespace

void RunRoundTrip(Context& context) {
    const std::string address = context.Address(250);
    const platform::Socket listener = platform::TcpListen(address.c_str(), 0, 4);
    const uint16_t port = listener >= 0 ? platform::LocalPort(listener) : 0;
    context.report.Check("round trip: the peer listens on " + address, listener >= 0);
    if (listener < 0) return;

    // The library's command entry, connected the way AddCmdClient connects one (its
    // identity query is not part of a transaction), and the raw client.
    std::string text = address;
    OrvaneCmd command(&text[0], port);
    command.skt = OpenTcp(&text[0], port);
    command.connected = command.skt >= 0;
    const platform::Socket raw = RawConnect(address, port);
    std::vector<std::thread> peers;
    for (int i = 0; i < 2; ++i) {
        if (platform::WaitReadable(listener, kWaitMs) <= 0) break;
        const platform::Socket s = platform::Accept(listener);
        if (s >= 0) peers.emplace_back(Answer, s);
    }
    platform::CloseSocket(listener);
    const bool ready = command.skt >= 0 && raw >= 0 && peers.size() == 2;
    context.report.Check("round trip: both clients connected", ready);

    const int count = context.Pick(20000, 2000);
    const int blocks = 20;
    const int warmUp = context.Pick(1000, 100);
    std::vector<double> library, blocking, spinning;
    bool repliesHeld = ready;
    char query[] = "~01M";  // the query of kLine, as SendRec takes it (without "\r")
    char reply[256];
    std::string rawReply;
    auto libraryOnce = [&]() -> double {
        const double t0 = NowSeconds();
        const bool ok = command.SendRec(query, reply, 1000);
        const double t1 = NowSeconds();
        if (!ok || std::string(reply) != kReply) repliesHeld = false;
        return (t1 - t0) * 1e6;
    };
    auto rawOnce = [&](bool spin) -> double {
        const double t0 = NowSeconds();
        const bool ok = RawTransaction(raw, spin, &rawReply);
        const double t1 = NowSeconds();
        if (!ok || rawReply != kReply) repliesHeld = false;
        return (t1 - t0) * 1e6;
    };
    if (ready) {
        for (int i = 0; i < warmUp; ++i) {
            libraryOnce();
            rawOnce(false);
            rawOnce(true);
        }
        // In blocks, taking turns, so that a change in the machine's load touches all three.
        for (int b = 0; b < blocks && repliesHeld; ++b) {
            for (int i = 0; i < count / blocks; ++i) library.push_back(libraryOnce());
            for (int i = 0; i < count / blocks; ++i) blocking.push_back(rawOnce(false));
            for (int i = 0; i < count / blocks; ++i) spinning.push_back(rawOnce(true));
        }
    }
    context.report.Check("round trip: every transaction returned the peer's reply line",
                         repliesHeld);

    // Closing the clients ends the peers' loops.
    if (raw >= 0) platform::Shutdown(raw);
    if (command.skt >= 0) platform::Shutdown(command.skt);
    for (std::thread& t : peers) t.join();
    if (raw >= 0) platform::CloseSocket(raw);

    ReportRoundTrips(context, library, blocking, spinning);
}

}  // namespace orvane::bench
