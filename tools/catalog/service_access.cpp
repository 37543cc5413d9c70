/*
 * Turns the catalog's options into a list of services it can ask, then asks them over HTTP.
 * ServicesOf pairs each service URL with a token and a broker name, and FetchJson takes such an
 * entry, puts a request path on its address and returns the parsed answer. QueryValue encodes text
 * that goes into such a path. Failures come back as false with a message that names the option,
 * file or URL concerned, never the token itself.
 */
#include "tools/catalog/service_access.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace orvane::tools::catalog {

namespace {

// The bytes of an answer the catalog reads at most: a list of 100 runs with their modules
// fits many times over.
constexpr size_t kMostAnswer = 256u * 1024 * 1024;

bool ReadToken(const std::string& path, std::string* token, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    if (in) text << in.rdbuf();
    // An empty file gets past this test, since the failed copy marks `text` and not `in`; the
    // check for an empty value below refuses it.
    if (!in) {
        *error = "cannot read the token file " + path;
        return false;
    }
    std::string value = text.str();
    // Editors and echo end a file with a newline, which must not reach the header: "abc\r\n"
    // becomes "abc". A blank left inside, as in "a b", or a tab at the end is refused below.
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r' || value.back() == ' '))
        value.pop_back();
    if (value.empty() || value.size() > 512 ||
        value.find_first_of(" \r\n\t") != std::string::npos) {
        *error = "the token file " + path + " holds no token";
        return false;
    }
    *token = value;
    return true;
}

}  // namespace

bool ServicesOf(const CatalogOptions& options, std::vector<ServiceAccess>* services,
                std::string* error) {
    const size_t files = options.tokenFiles.size();
    // No token file means options.token for every service, and one file serves them all; from two
    // on, the counts must match because file i belongs to service i.
    if (files > 1 && files != options.services.size()) {
        *error = "--token-file: give one for every service, or one for all (" +
                 std::to_string(options.services.size()) + " services, " + std::to_string(files) +
                 " token files)";
        return false;
    }
    // On a later failure the list keeps the services accepted before it, so it is to be used only
    // when the result is true.
    services->clear();
    for (size_t i = 0; i < options.services.size(); ++i) {
        ServiceAccess access;
        std::string url = options.services[i];
        const size_t hash = url.find('#');
        if (hash != std::string::npos) {
            access.fleetName = url.substr(hash + 1);
            url.resize(hash);
            const size_t slash = access.fleetName.find('/');
            if (slash == std::string::npos || slash == 0 || slash + 1 == access.fleetName.size() ||
                access.fleetName.find_first_of("+#", 0) != std::string::npos ||
                access.fleetName.find('/', slash + 1) != std::string::npos) {
                *error =
                    "--service: the name after # is SITE/HOST, as the service has it on the "
                    "broker, not " +
                    access.fleetName;
                return false;
            }
        }
        while (url.size() > 7 && url.back() == '/') url.pop_back();
        const std::string problem = ParseHttpUrl(url, &access.address);
        if (!problem.empty() || access.address.target != "/") {
            *error = "--service: " +
                     (problem.empty()
                          ? "give http://HOST:PORT, without a path, not " + options.services[i]
                          : problem);
            return false;
        }
        access.url = "http://" + access.address.host + ":" + std::to_string(access.address.port);
        access.token = options.token;
        if (files > 0 && !ReadToken(options.tokenFiles[files == 1 ? 0 : i], &access.token, error)) {
            return false;
        }
        services->push_back(std::move(access));
    }
    return true;
}

bool FetchJson(const ServiceAccess& service, const std::string& target, int timeoutMs, Json* json,
               std::string* error) {
    HttpUrl url = service.address;
    url.target = target;
    HttpGetAsk ask;
    ask.accept = "application/json";
    std::string problem;
    std::unique_ptr<HttpGet> get = HttpGet::Open(url, service.token, timeoutMs, &problem, ask);
    if (!get) {
        *error = service.url + target + ": " + problem;
        return false;
    }
    std::string body;
    uint8_t bytes[64 * 1024];
    for (;;) {
        const long n = get->Read(bytes, sizeof bytes);
        if (n == 0) break;
        // The size is tested before the new piece is added, so `body` can pass kMostAnswer by at
        // most one read of 64 KiB.
        if (n < 0 || body.size() > kMostAnswer) {
            *error =
                service.url + target + ": " + (n < 0 ? get->error() : "the answer is too long");
            return false;
        }
        body.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    }
    if (!Json::Parse(body, json, &problem)) {
        *error = service.url + target + ": the answer is not JSON (" + problem + ")";
        return false;
    }
    return true;
}

std::string QueryValue(const std::string& text) {
    std::string out;
    // The bytes are taken unsigned because std::isalnum is undefined for negative values. Each
    // byte outside the kept set becomes % and two hex digits: "a b/c" gives "a%20b%2Fc".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

}  // namespace orvane::tools::catalog
