#include "tools/views/file_answer.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orvane::tools {

namespace {

struct ByteRange {
    int64_t first = 0;
    int64_t last = -1;  // inclusive; -1 to the end
};

bool Digits(const std::string& text) {
    if (text.empty() || text.size() > 18) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// The one range of "bytes=FIRST-[LAST]"; false for any other form (which the whole file
// answers, as HTTP asks of a range a server does not take).
bool ParseRange(const std::string& header, ByteRange* range) {
    const std::string unit = "bytes=";
    if (header.compare(0, unit.size(), unit) != 0) return false;
    const std::string bounds = header.substr(unit.size());
    const size_t dash = bounds.find('-');
    if (dash == std::string::npos || !Digits(bounds.substr(0, dash))) return false;
    ByteRange parsed;
    parsed.first = std::strtoll(bounds.c_str(), nullptr, 10);
    const std::string last = bounds.substr(dash + 1);
    if (!last.empty()) {
        if (!Digits(last)) return false;
        parsed.last = std::strtoll(last.c_str(), nullptr, 10);
        if (parsed.last < parsed.first) return false;
    }
    // Only a range taken changes what is sent: any other form is the whole file.
    *range = parsed;
    return true;
}

}  // namespace

void AnswerFileRequest(const live::HttpRequest& req, const ServedFile& file,
                       live::HttpResponse& res) {
    const int64_t size = file.bytes;
    ByteRange range;
    const bool ranged = ParseRange(req.Header("range"), &range);
    if (ranged && range.first >= size && !(size == 0 && range.first == 0)) {
        res.status = 416;
        res.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        res.Set("the range begins past the file's " + std::to_string(size) + " bytes\n",
                "text/plain; charset=utf-8");
        return;
    }
    const int64_t last = range.last < 0 || range.last >= size ? size - 1 : range.last;
    std::shared_ptr<FILE> handle(std::fopen(file.absolute.c_str(), "rb"),
                                 [](FILE* f) { f ? std::fclose(f) : 0; });
    if (!handle || (range.first > 0 && std::fseek(handle.get(), range.first, SEEK_SET) != 0)) {
        res.status = 500;
        res.Set("{\"error\": \"the file cannot be read\"}\n", "application/json");
        return;
    }
    res.headers.emplace_back("Accept-Ranges", "bytes");
    if (!file.sha256.empty()) res.headers.emplace_back("Orvane-Sha256", file.sha256);
    if (ranged) {
        res.status = 206;
        res.headers.emplace_back("Content-Range", "bytes " + std::to_string(range.first) + "-" +
                                                      std::to_string(last) + "/" +
                                                      std::to_string(size));
    }
    // Only the bytes the file had when it was listed: a file still written grows, and a
    // copy is of what the listing said.
    auto left = std::make_shared<int64_t>(last + 1 - range.first);
    auto body = std::make_shared<live::HttpStreamBody>();
    body->produce = [handle, left](uint8_t* out, size_t max) -> long {
        if (*left <= 0) return -1;
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(*left, static_cast<int64_t>(max)));
        const size_t got = std::fread(out, 1, want, handle.get());
        if (got == 0) return -1;
        *left -= static_cast<int64_t>(got);
        return static_cast<long>(got);
    };
    body->ready = [] { return true; };
    res.Stream(body, "application/octet-stream");
}

}  // namespace orvane::tools
