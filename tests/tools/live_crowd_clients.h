// Hostile crowds of connections for the tool's HTTP servers (the live view, the service),
// from one source address: connections that send nothing and connections that trickle a
// request a byte at a time, kept open for as long as the crowd lives (one the server
// closes is opened again), and a normal request timed beside them.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvane::test {

// A TCP connection from `source` to `host`:`port`; -1 when it could not be made.
int ConnectFrom(const std::string& source, const std::string& host, int port);

// Whether the server has closed the connection (a read gives its end or an error).
bool ClosedByServer(int fd);

// Room for this process's own connections: the soft limit raised towards the hard one.
bool EnoughDescriptors(unsigned long wanted);

struct TimedAnswer {
    int status = -1;  // -1: no whole answer within the time
    double ms = 0;
    std::string text;
};

// GET `target` from `source`, with `headers` ("Name: value\r\n" lines), waiting at most
// `timeoutMs` for the whole exchange (the request asks the server to close after it).
TimedAnswer TimedGet(const std::string& source, const std::string& host, int port,
                     const std::string& target, const std::string& headers, int timeoutMs);

class Crowd {
public:
    // `idle` connections that send nothing and `trickling` ones that send the start of a
    // request to `host`:`port`, then a byte of one header every 200 ms, never ending it.
    Crowd(const std::string& source, const std::string& host, int port, int idle, int trickling);
    ~Crowd();
    Crowd(const Crowd&) = delete;
    Crowd& operator=(const Crowd&) = delete;

    size_t open() const { return open_; }          // connected now
    size_t reopened() const { return reopened_; }  // the server closed, and made again

private:
    struct Member {
        int fd = -1;
        bool trickles = false;
    };
    void Open(Member& member);
    void Keep();

    std::string source_, host_;
    int port_;
    std::vector<Member> members_;  // by the thread only, once it runs
    std::atomic<size_t> open_{0}, reopened_{0};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace orvane::test
