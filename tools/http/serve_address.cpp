/*
 * Turns the text given to --serve into the address and port to bind, and judges whether an address
 * or a Host header names this machine. Parsing and judging share two strict helpers, one for plain
 * digits and one for dotted IPv4, so a name that merely begins with "127." is not taken for a
 * loopback address.
 */
#include "tools/http/serve_address.h"

#include <cstdio>

namespace orvane::tools::live {

namespace {

// A whole decimal number of at most `digits` digits, or -1.
long ParseNumber(const std::string& text, size_t digits) {
    // The digit limit also rules out overflow: the callers here allow at most 5 digits, so `value`
    // stays below 100000.
    if (text.empty() || text.size() > digits) return -1;
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool IsDottedIpv4(const std::string& text) {
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        // The last part runs to the end of the text, so in "1.2.3.4.5" it is "4.5", which
        // ParseNumber refuses for its dot.
        size_t end = part < 3 ? text.find('.', start) : text.size();
        if (end == std::string::npos) return false;
        long value = ParseNumber(text.substr(start, end - start), 3);
        if (value < 0 || value > 255) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool ParseServeAddress(const std::string& text, ServeAddress* address, std::string* error) {
    const size_t colon = text.rfind(':');
    std::string host = colon == std::string::npos ? "" : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    const long number = ParseNumber(port, 5);
    if (number < 0 || number > 65535) {
        *error = "--serve wants [ADDRESS:]PORT with a port of 0 to 65535, not \"" + text + "\"";
        return false;
    }
    if (host == "localhost") host = "127.0.0.1";
    if (!host.empty() && !IsDottedIpv4(host)) {
        *error = "--serve wants a dotted IPv4 address before the port, not \"" + host + "\"";
        return false;
    }
    // Written only after both checks, so a refused text leaves `address` as it was.
    address->host = host.empty() ? "127.0.0.1" : host;
    address->port = static_cast<int>(number);
    return true;
}

std::string BrowserUrl(const std::string& host, int port) {
    return "http://" + (host == "0.0.0.0" ? std::string("127.0.0.1") : host) + ":" +
           std::to_string(port) + "/";
}

bool IsLoopback(const std::string& host) {
    return IsDottedIpv4(host) && host.compare(0, 4, "127.") == 0;
}

bool IsLoopbackHostHeader(const std::string& hostHeader) {
    std::string host = hostHeader;
    if (host.compare(0, 5, "[::1]") == 0) {
        host = host.substr(5);
        return host.empty() || (host[0] == ':' && ParseNumber(host.substr(1), 5) >= 0);
    }
    const size_t colon = host.find(':');
    if (colon != std::string::npos) {
        // The port's value is not compared with the one served, but it must be a number:
        // "localhost:" is refused.
        if (ParseNumber(host.substr(colon + 1), 5) < 0) return false;
        host = host.substr(0, colon);
    }
    return host == "localhost" || IsLoopback(host);
}

}  // namespace orvane::tools::live
