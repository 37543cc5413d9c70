#include "live_crowd_clients.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>

namespace orvane::test {

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

bool ClosedByServer(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char byte;
    const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
}

int ConnectFrom(const std::string& source, const std::string& host, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    inet_pton(AF_INET, source.c_str(), &from.sin_addr);
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    to.sin_port = htons(static_cast<uint16_t>(port));
    timeval wait{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    if (bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool EnoughDescriptors(unsigned long wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
    if (limit.rlim_cur < wanted && limit.rlim_max >= wanted) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    return getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

TimedAnswer TimedGet(const std::string& source, const std::string& host, int port,
                     const std::string& target, const std::string& headers, int timeoutMs) {
    TimedAnswer answer;
    const Clock::time_point start = Clock::now();
    const int fd = ConnectFrom(source, host, port);
    if (fd < 0) return answer;
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers +
                                "Connection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buffer[4096];
    bool ended = false;
    while (MsSince(start) < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        const int left = timeoutMs - static_cast<int>(MsSince(start));
        if (poll(&p, 1, left > 0 ? left : 0) <= 0) break;
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ended = got == 0;
            break;
        }
        answer.text.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    answer.ms = MsSince(start);
    int status = 0;
    if (ended && std::sscanf(answer.text.c_str(), "HTTP/1.1 %d", &status) == 1) {
        answer.status = status;
    }
    return answer;
}

Crowd::Crowd(const std::string& source, const std::string& host, int port, int idle, int trickling)
    : source_(source), host_(host), port_(port) {
    members_.resize(static_cast<size_t>(idle) + static_cast<size_t>(trickling));
    for (size_t i = 0; i < members_.size(); ++i) {
        members_[i].trickles = i >= static_cast<size_t>(idle);
        Open(members_[i]);
    }
    thread_ = std::thread([this] { Keep(); });
}

Crowd::~Crowd() {
    stop_ = true;
    thread_.join();
    for (Member& member : members_) {
        if (member.fd >= 0) close(member.fd);
    }
}

void Crowd::Open(Member& member) {
    member.fd = ConnectFrom(source_, host_, port_);
    if (member.fd < 0) return;
    ++open_;
    if (member.trickles) {
        const std::string start = "GET /api/runs HTTP/1.1\r\nHost: " + host_ + "\r\nX-Slow: ";
        send(member.fd, start.data(), start.size(), MSG_NOSIGNAL);
    }
}

void Crowd::Keep() {
    while (!stop_) {
        for (Member& member : members_) {
            const bool lost =
                member.fd < 0 || ClosedByServer(member.fd) ||
                (member.trickles && send(member.fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0);
            if (!lost) continue;
            if (member.fd >= 0) {
                close(member.fd);
                --open_;
                ++reopened_;
            }
            Open(member);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace orvane::test
