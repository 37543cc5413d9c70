/*
 * Sends one request over a fresh non-blocking IPv4 socket and gives back either the whole answer
 * or one whose status is still -1. HttpExchange connects, builds the request text, sends it, then
 * gathers bytes and parses all of them anew after each read until the answer proves complete.
 * Sending and receiving share one deadline, which starts after the connection is made; connecting
 * has a limit of its own.
 */
#include "live_http_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace orvane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Folds ASCII letters only, so the result does not hang on the process's locale.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Stops at 0 because poll takes a negative timeout as "wait for ever"; with 0 it still reports
// what is ready at that moment.
int MsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// A connected socket, or -1 when none was made within `seconds`.
int Connect(const std::string& host, int port, int seconds) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton reads dotted IPv4 only, so a host name gives -1 here without any lookup.
    if (inet_pton(AF_INET, host == "0.0.0.0" ? "127.0.0.1" : host.c_str(), &to.sin_addr) != 1)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    // A non-blocking connect normally fails with EINPROGRESS, and the socket turns writable once
    // the attempt is over. SO_ERROR then replaces `error`: 0 when connected, else the reason. If
    // the poll times out, `error` is still EINPROGRESS and the socket is closed.
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = errno;
        if (error == EINPROGRESS && poll(&p, 1, seconds * 1000) == 1) {
            socklen_t size = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        }
        if (error != 0) {
            close(fd);
            return -1;
        }
    }
    return fd;
}

bool SendAll(int fd, const std::string& data, Clock::time_point deadline) {
    size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a connection closed by the server into an error return; otherwise
        // SIGPIPE would end the test process.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, MsLeft(deadline)) != 1) return false;
    }
    return true;
}

// The body of a chunked answer in `data`, once its last chunk is there.
bool Unchunk(const std::string& data, std::string* body) {
    // Parse calls this again as more data comes, and each call decodes from the first chunk, so an
    // earlier partial body must go.
    body->clear();
    size_t at = 0;
    for (;;) {
        const size_t line = data.find("\r\n", at);
        if (line == std::string::npos) return false;
        char* end = nullptr;
        // For "5\r\nhello\r\n0\r\n" the size is 5 and `line` is 1: the text is copied from 3, and
        // the next size is read at 1 + 2 + 5 + 2 = 10, where 0 ends the body.
        const unsigned long size = std::strtoul(data.c_str() + at, &end, 16);
        if (end == data.c_str() + at) return false;
        if (size == 0) return true;
        if (data.size() < line + 2 + size + 2) return false;
        body->append(data, line + 2, size);
        at = line + 2 + size + 2;
    }
}

// Parses what came so far: true once the answer is whole (`ended`: the server closed).
bool Parse(const std::string& data, bool ended, HttpAnswer* answer) {
    const size_t head = data.find("\r\n\r\n");
    if (head == std::string::npos) return false;
    int status = 0;
    if (std::sscanf(data.c_str(), "HTTP/1.%*d %d", &status) != 1) return false;
    answer->headers.clear();
    size_t at = data.find("\r\n") + 2;
    // `head` is where the last header line's own line break starts, so head + 2 is the end of the
    // header lines; without headers the loop does not run.
    while (at < head + 2) {
        const size_t end = data.find("\r\n", at);
        const size_t colon = data.find(':', at);
        if (colon != std::string::npos && colon < end) {
            size_t value = colon + 1;
            while (value < end && data[value] == ' ') ++value;
            answer->headers.emplace_back(data.substr(at, colon - at),
                                         data.substr(value, end - value));
        }
        at = end + 2;
    }
    const std::string rest = data.substr(head + 4);
    // Chunked coding comes before any Content-Length, and only an answer with neither needs the
    // server's close to mark its end.
    if (SameName(answer->Header("Transfer-Encoding"), "chunked")) {
        if (!Unchunk(rest, &answer->body)) return false;
    } else if (!answer->Header("Content-Length").empty()) {
        const size_t length = std::strtoul(answer->Header("Content-Length").c_str(), nullptr, 10);
        if (rest.size() < length) return false;
        answer->body = rest.substr(0, length);
    } else {
        if (!ended) return false;
        answer->body = rest;
    }
    // Set last, so a status other than -1 goes with a whole body.
    answer->status = status;
    return true;
}

}  // namespace

std::string HttpAnswer::Header(const std::string& name) const {
    for (const HttpHeader& header : headers) {
        if (SameName(header.first, name)) return header.second;
    }
    return "";
}

HttpAnswer HttpExchange(const std::string& host, int port, const HttpRequest& request) {
    HttpAnswer answer;
    const int fd = Connect(host, port, request.connectSeconds);
    if (fd < 0) return answer;
    std::string text = request.method + " " + request.target + " HTTP/1.1\r\n";
    bool named = false;
    for (const HttpHeader& header : request.headers)
        named = named || SameName(header.first, "Host");
    if (!named) text += "Host: " + host + ":" + std::to_string(port) + "\r\n";
    for (const HttpHeader& header : request.headers) {
        text += header.first + ": " + header.second + "\r\n";
    }
    if (!request.type.empty()) text += "Content-Type: " + request.type + "\r\n";
    if (request.method != "GET") {
        text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
    }
    text += "Connection: close\r\n\r\n" + request.body;

    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(request.answerSeconds);
    // Parse may fill in headers and part of a body before it returns false, so it works on this
    // copy and `answer` is replaced only by a whole one.
    HttpAnswer read;
    if (SendAll(fd, text, deadline)) {
        std::string data;
        char buffer[16384];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int ready = poll(&p, 1, MsLeft(deadline));
            if (ready < 0 && errno == EINTR) continue;
            if (ready != 1) break;
            const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
            if (got <= 0) {
                // A close completes an unsized answer, but a sized or chunked one cut short still
                // fails and leaves the status at -1.
                if (Parse(data, true, &read)) answer = read;
                break;
            }
            data.append(buffer, static_cast<size_t>(got));
            if (Parse(data, false, &read)) {
                answer = read;
                break;
            }
        }
    }
    close(fd);
    return answer;
}

std::string EncodeQueryValue(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Made unsigned so that bytes from 128 up index kHex correctly: 0xE9 gives 14 and 9, thus
        // "%E9".
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '.' || u == '_' || u == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[u >> 4];
            encoded += kHex[u & 15];
        }
    }
    return encoded;
}

}  // namespace orvane::test
