/*
 * Splits a broker URL into TLS flag, host and port, and puts them together again for printing.
 * ParseBrokerUrl takes the scheme first, as it sets the default port, then refuses users, paths
 * and queries, and last checks host and port with the helpers above it. The checks are on the text
 * alone: no name is looked up.
 */
#include "tools/fleet/broker_address.h"

#include <cctype>

namespace orvane::tools::fleet {

namespace {

constexpr int kPlainPort = 1883;
constexpr int kTlsPort = 8883;

bool IsHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    for (unsigned char c : host) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_') return false;
    }
    return host.front() != '-' && host.front() != '.';
}

// Looks at the characters and the length only; 45 is the longest written form, one that ends in an
// IPv4 address. The colon is required, so "1234" is refused.
bool IsIpv6(const std::string& host) {
    if (host.size() < 2 || host.size() > 45) return false;
    for (unsigned char c : host) {
        if (!std::isxdigit(c) && c != ':' && c != '.') return false;
    }
    return host.find(':') != std::string::npos;
}

bool ParsePort(const std::string& text, int* port) {
    // Five digits at most keep the value to 99999, so it cannot overflow before the range check
    // below.
    if (text.empty() || text.size() > 5) return false;
    int value = 0;
    for (unsigned char c : text) {
        if (!std::isdigit(c)) return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 65535) return false;
    *port = value;
    return true;
}

}  // namespace

std::string BrokerAddress::Url() const {
    // An IPv6 host is stored without its brackets; they are put back here, else its colons would
    // run into the port's.
    const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return std::string(tls ? "mqtts://" : "mqtt://") + shown + ":" + std::to_string(port);
}

bool ParseBrokerUrl(const std::string& url, BrokerAddress* address, std::string* error) {
    const auto refuse = [&](const std::string& why) {
        *error =
            "--broker " + url + ": " + why + " (give mqtt://HOST[:PORT] or mqtts://HOST[:PORT])";
        return false;
    };
    // Filled in step by step and copied to the caller only at the end, so a refused URL leaves
    // *address unchanged.
    BrokerAddress parsed;
    std::string rest;
    if (url.rfind("mqtt://", 0) == 0) {
        rest = url.substr(7);
        parsed.port = kPlainPort;
    } else if (url.rfind("mqtts://", 0) == 0) {
        rest = url.substr(8);
        parsed.tls = true;
        parsed.port = kTlsPort;
    } else {
        return refuse("not an MQTT URL");
    }
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    if (rest.find('@') != std::string::npos) {
        return refuse("no user in the URL: give --broker-user and --broker-password-file");
    }
    if (rest.find_first_of("/?#") != std::string::npos) return refuse("no path or query");
    std::string port;
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string::npos) return refuse("an IPv6 address without its ']'");
        parsed.host = rest.substr(1, close - 1);
        const std::string after = rest.substr(close + 1);
        if (!after.empty() && after.front() != ':') return refuse("text after the address");
        if (!after.empty()) port = after.substr(1);
        if (!IsIpv6(parsed.host)) return refuse("not an IPv6 address");
        // "[::1]:1884" gives host "::1" and port 1884; "[::1]" keeps the default port, and
        // "[::1]:" is refused for its empty port.
        if (!after.empty() && !ParsePort(port, &parsed.port)) return refuse("not a port");
    } else {
        const size_t colon = rest.find(':');
        // Without a colon the whole rest is the host. An IPv6 address without brackets fails:
        // "::1" leaves an empty host, "fe80::1" the port ":1".
        parsed.host = rest.substr(0, colon);
        if (!IsHostName(parsed.host)) return refuse("not a host name or address");
        if (colon != std::string::npos && !ParsePort(rest.substr(colon + 1), &parsed.port))
            return refuse("not a port");
    }
    *address = parsed;
    return true;
}

bool IsTopicLevel(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    for (unsigned char c : name) {
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return false;
    }
    return true;
}

}  // namespace orvane::tools::fleet
