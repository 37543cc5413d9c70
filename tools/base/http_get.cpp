/*
 * Fetches a body over plain HTTP/1.1 with one GET per connection, and hands it out piece by piece
 * as it arrives. ParseHttpUrl splits the URL, and Open connects, sends the request and reads the
 * head, which settles how the body is delimited: by chunks, by a length or by the close. The
 * caller then calls Read until it gives 0 or -1. Fill is the one place that receives; it appends
 * to buffer_, and at_ marks how far that has been used.
 */
#include "tools/base/http_get.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/programs.h"

namespace orvane::tools {

namespace platform = orvane::platform;

namespace {

constexpr size_t kMostHead = 64 * 1024;  // an answer's status line and headers
constexpr int kReadBite = 64 * 1024;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes above 127 can be.
std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string ParseHttpUrl(const std::string& url, HttpUrl* parsed) {
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return "the URL " + url + " is not an http:// URL";
    const size_t hostStart = scheme.size();
    const size_t slash = url.find('/', hostStart);
    const std::string authority =
        url.substr(hostStart, slash == std::string::npos ? std::string::npos : slash - hostStart);
    parsed->target = slash == std::string::npos ? "/" : url.substr(slash);
    const size_t colon = authority.find(':');
    parsed->host = authority.substr(0, colon);
    parsed->port = 80;
    if (colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        char* end = nullptr;
        const long value = std::strtol(port.c_str(), &end, 10);
        // strtol stops at the first character that is no digit, so "80x" leaves `end` at the x and
        // is refused.
        if (port.empty() || *end != '\0' || value < 1 || value > 65535)
            return "the URL " + url + " has no port 1 to 65535";
        parsed->port = static_cast<uint16_t>(value);
    }
    if (parsed->host == "localhost") parsed->host = "127.0.0.1";
    uint32_t address = 0;
    if (!platform::ParseIpv4(parsed->host.c_str(), &address))
        return "the URL " + url + " names no IPv4 address (host names are not looked up)";
    return "";
}

// `url` must be one that ParseHttpUrl accepted, since its address is parsed again here without a
// check. `timeoutMs` limits the connecting and then each single wait for data, not the whole
// transfer.
std::unique_ptr<HttpGet> HttpGet::Open(const HttpUrl& url, const std::string& token, int timeoutMs,
                                       std::string* error, const HttpGetAsk& ask) {
    const std::string where = url.host + ":" + std::to_string(url.port);
    uint32_t address = 0;
    platform::ParseIpv4(url.host.c_str(), &address);
    const platform::Socket s = platform::TcpSocket();
    if (s == platform::kNoSocket) {
        *error = "no socket for " + where;
        return nullptr;
    }
    // From here on the object owns the socket, so each early return below closes it through the
    // destructor.
    std::unique_ptr<HttpGet> get(new HttpGet(s, timeoutMs));
    if (!platform::ConnectWithin(s, address, url.port, timeoutMs, nullptr, nullptr)) {
        *error = "cannot connect to " + where;
        return nullptr;
    }
    std::string request =
        "GET " + url.target + " HTTP/1.1\r\nHost: " + where + "\r\nAccept: " + ask.accept + "\r\n";
    // The range is open at its end: from = 100 asks for "bytes=100-", the rest from byte 100 on. A
    // negative `from` asks for no range.
    if (ask.from >= 0) request += "Range: bytes=" + std::to_string(ask.from) + "-\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "Connection: close\r\n\r\n";
    if (!platform::SendAll(s, request.data(), static_cast<int>(request.size()))) {
        *error = "cannot send the request to " + where;
        return nullptr;
    }
    if (!get->ReadHead(ask.from >= 0, error)) {
        *error = where + ": " + *error;
        return nullptr;
    }
    return get;
}

HttpGet::~HttpGet() {
    platform::CloseSocket(socket_);
}

bool HttpGet::Fill() {
    if (closed_) return false;
    // Bytes are dropped only once all are used, and at_ then returns to 0, so callers must not
    // keep positions across a Fill.
    if (at_ > 0 && at_ == buffer_.size()) {
        buffer_.clear();
        at_ = 0;
    }
    const int ready = platform::WaitReadable(socket_, timeoutMs_);
    if (ready <= 0) {
        error_ = ready == 0 ? "nothing came within " + std::to_string(timeoutMs_) + " ms"
                            : "the connection failed";
        return false;
    }
    char bytes[kReadBite];
    const int n = platform::Recv(socket_, bytes, sizeof bytes);
    // An orderly close (0) leaves error_ empty; Read relies on that to tell a body that ends with
    // the connection from a failure.
    if (n <= 0) {
        closed_ = true;
        if (n < 0) error_ = "the connection failed";
        return false;
    }
    buffer_.append(bytes, static_cast<size_t>(n));
    return true;
}

// head_ is kept in lower case, so `name` must be given in lower case and the value comes back
// lowered. The leading line break in the key keeps a name from matching inside another header.
std::string HttpGet::Header(const std::string& name) const {
    const std::string key = "\r\n" + name + ":";
    const size_t at = head_.find(key);
    if (at == std::string::npos) return "";
    size_t start = at + key.size();
    const size_t end = head_.find("\r\n", start);
    while (start < head_.size() && head_[start] == ' ') ++start;
    return head_.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool HttpGet::ReadHead(bool ranged, std::string* error) {
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
        // error_ is still empty when the server closed early or the head grew too long; both read
        // as "no answer".
        if (buffer_.size() > kMostHead || !Fill()) {
            *error = error_.empty() ? "no answer" : error_;
            return false;
        }
    }
    const std::string head = buffer_.substr(0, end);
    head_ = Lower(head);
    // Body bytes that came along with the head stay in buffer_, and Read starts with them.
    at_ = end + 4;
    // The code starts at offset 9 of "HTTP/1.1 200 OK", and atoi stops at the space after it. Any
    // other beginning gives 0.
    const int status = head.compare(0, 9, "HTTP/1.1 ") == 0 || head.compare(0, 9, "HTTP/1.0 ") == 0
                           ? std::atoi(head.c_str() + 9)
                           : 0;
    for (size_t line = head.find("\r\n"); line != std::string::npos;
         line = head.find("\r\n", line + 2)) {
        // `head` was cut before its final blank line, so the last header has no line break after
        // it and runs to the end.
        const size_t next = head.find("\r\n", line + 2);
        const std::string field = Lower(
            head.substr(line + 2, next == std::string::npos ? std::string::npos : next - line - 2));
        if (field.rfind("transfer-encoding:", 0) == 0 && field.find("chunked") != std::string::npos)
            chunked_ = true;
        if (field.rfind("content-length:", 0) == 0) {
            sized_ = true;
            // 15 is the length of "content-length:"; strtoull skips the space that may follow.
            left_ = std::strtoull(field.c_str() + 15, nullptr, 10);
        }
    }
    status_ = status;
    // A 206 counts only when a range was asked for. A ranged request may also be answered with
    // 200, so the caller has to look at the status before taking the body as starting at `from`.
    if (status == 200 || (ranged && status == 206)) return true;
    // The start of the body says why: the servers answer refusals in a line of text.
    std::string why;
    uint8_t text[200];
    const long n = Read(text, sizeof text);
    if (n > 0) why.assign(reinterpret_cast<const char*>(text), static_cast<size_t>(n));
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
    *error = status == 0 ? "not an HTTP answer"
                         : "answered " + std::to_string(status) + (why.empty() ? "" : ": " + why);
    return false;
}

// Reads the next size line into left_ and moves at_ to the chunk's first byte. "1a;x=1" gives 26,
// as strtoull stops at the semicolon. False means that the stream broke or the line was malformed.
bool HttpGet::NextChunkSize() {
    // After a chunk's data comes its "\r\n"; then the next chunk's "SIZE[;extensions]\r\n".
    const size_t skip = afterChunk_ ? 2 : 0;
    size_t end = std::string::npos;
    // The search starts from at_ anew on each turn, because Fill may have emptied the buffer and
    // reset it.
    while (buffer_.size() < at_ + skip ||
           (end = buffer_.find("\r\n", at_ + skip)) == std::string::npos) {
        if (buffer_.size() - at_ > 1024) {
            error_ = "a chunk's size line is too long";
            return false;
        }
        if (!Fill()) return false;
    }
    at_ += skip;
    afterChunk_ = true;
    char* stop = nullptr;
    left_ = std::strtoull(buffer_.c_str() + at_, &stop, 16);
    if (stop == buffer_.c_str() + at_) {
        error_ = "a chunk without its size";
        return false;
    }
    at_ = end + 2;
    // A chunk of size 0 ends the body; whatever follows it is left unread.
    if (left_ == 0) finished_ = true;
    return true;
}

// Copies the least of what is buffered, what fits and what the chunk or body still holds: 500
// buffered, max 200 and left_ 120 give 120.
long HttpGet::Take(uint8_t* out, size_t max) {
    size_t n = buffer_.size() - at_;
    if (n > max) n = max;
    if ((chunked_ || sized_) && n > left_) n = static_cast<size_t>(left_);
    std::memcpy(out, buffer_.data() + at_, n);
    at_ += n;
    if (chunked_ || sized_) left_ -= n;
    // Only a body with a length ends here; in a chunked one, left_ at 0 sends Read to the next
    // size line.
    if (sized_ && left_ == 0) finished_ = true;
    return static_cast<long>(n);
}

// Returns as soon as there are bytes, often fewer than `max`; 0 is the end of the body and -1 a
// failure, with its reason in error_.
long HttpGet::Read(uint8_t* out, size_t max) {
    if (max == 0) return 0;
    for (;;) {
        if (finished_) return 0;
        // This must come before the buffered bytes are taken, or the chunk's framing would be
        // handed out as data.
        if (chunked_ && left_ == 0) {
            if (NextChunkSize()) continue;
            if (error_.empty()) error_ = "the stream broke off";
            return -1;
        }
        if (at_ < buffer_.size()) return Take(out, max);
        if (!Fill()) {
            if (closed_ && error_.empty() && !chunked_ && !sized_) return 0;  // ended by the close
            if (error_.empty()) error_ = "the stream broke off";
            return -1;
        }
    }
}

}  // namespace orvane::tools
