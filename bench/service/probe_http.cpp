/*
 * Sends one HTTP request over a new TCP connection and returns the status and body of the answer.
 * ProbeRequest builds the text, connects and sends, and ReadToClose then gathers bytes until the
 * peer closes. The request asks for "Connection: close", so the end of the connection marks the
 * end of the answer and no length is parsed. A failed step gives the default answer, with status
 * -1.
 */
#include "bench/service/probe_http.h"

#include <chrono>
#include <cstdlib>

#include "platform/programs.h"

namespace orvane::bench {

namespace {

// Reads until the server closes the connection or the time is up.
bool ReadToClose(platform::Socket s, std::chrono::steady_clock::time_point until,
                 std::string* text) {
    char buffer[16384];
    while (std::chrono::steady_clock::now() < until) {
        // Short waits, so that the deadline is looked at again even while the peer stays silent.
        const int ready = platform::WaitReadable(s, 50);
        if (ready < 0) return false;
        if (ready == 0) continue;
        const int got = platform::Recv(s, buffer, sizeof buffer);
        // Zero is an orderly close and means the answer is complete; a negative result is an
        // error.
        if (got <= 0) return got == 0;
        text->append(buffer, static_cast<size_t>(got));
    }
    return false;
}

}  // namespace

ProbeAnswer ProbeRequest(const std::string& host, int port, const std::string& method,
                         const std::string& path, const std::string& body, int seconds) {
    ProbeAnswer answer;
    uint32_t ip = 0;
    if (!platform::ParseIpv4(host.c_str(), &ip)) return answer;
    // Set before connecting, so time spent there is taken from the time for reading.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const platform::Socket s = platform::TcpSocket();
    if (s < 0) return answer;
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: " + host + ":" +
                          std::to_string(port) + "\r\nConnection: close\r\n";
    if (method == "POST") {
        request +=
            "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\n\r\n" + body;
    } else {
        request += "\r\n";
    }
    std::string text;
    // The chain stops at the first step that fails, and the socket is closed below either way.
    const bool whole =
        platform::ConnectWithin(s, ip, static_cast<uint16_t>(port), 10000, nullptr, nullptr) &&
        platform::SendAll(s, request.data(), static_cast<int>(request.size())) &&
        ReadToClose(s, until, &text);
    platform::CloseSocket(s);
    // "HTTP/1.1 200 OK\r\n...\r\n\r\nbody"
    const size_t headerEnd = text.find("\r\n\r\n");
    if (!whole || text.compare(0, 5, "HTTP/") != 0 || headerEnd == std::string::npos) {
        return answer;
    }
    const size_t space = text.find(' ');
    // atoi stops at the first character that is not a digit, so "HTTP/1.1 200 OK" gives 200.
    answer.status = std::atoi(text.c_str() + space + 1);
    answer.body = text.substr(headerEnd + 4);
    return answer;
}

}  // namespace orvane::bench
