// A streaming HTTP/1.1 GET for the tool's own clients (`orvane-log tap`, the catalog and its
// gathering of files): connects within a
// bound, sends the request with a bearer token when there is one, reads the status and the
// headers, and then gives the body's bytes as they come, whether chunked, sized or ended by
// the close. Plain http only, to an IPv4 address or "localhost".
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvane::tools {

struct HttpUrl {
    std::string host;  // dotted IPv4 ("localhost" stands for 127.0.0.1)
    uint16_t port = 80;
    std::string target;  // path and query, "/" at least
};

// Empty when `url` is an http URL of this form, else why not.
std::string ParseHttpUrl(const std::string& url, HttpUrl* parsed);

// What a GET asks beyond its URL.
struct HttpGetAsk {
    std::string accept = "application/x-orvane-tap";
    // The first byte wanted ("Range: bytes=N-"); -1 for the whole body. The answer is then
    // 206 from that byte, or 200 when the server sends the whole body.
    int64_t from = -1;
};

class HttpGet {
public:
    // Sends the request and reads the answer's head, each wait up to `timeoutMs`. Null with
    // the reason in `error` when there is no answer, or its status is not 200 (or 206 for a
    // range; the reason then holds the status and the start of the answer's text).
    static std::unique_ptr<HttpGet> Open(const HttpUrl& url, const std::string& token,
                                         int timeoutMs, std::string* error,
                                         const HttpGetAsk& ask = HttpGetAsk());
    ~HttpGet();
    HttpGet(const HttpGet&) = delete;
    HttpGet& operator=(const HttpGet&) = delete;

    // Up to `max` bytes of the body into `out`, waiting up to the timeout for the first:
    // their number, 0 at the body's end, -1 when the connection failed or the time passed
    // (error() says which).
    long Read(uint8_t* out, size_t max);
    const std::string& error() const { return error_; }
    int status() const { return status_; }
    // The answer's header (`name` in lower case), or "".
    std::string Header(const std::string& name) const;

private:
    explicit HttpGet(int socket, int timeoutMs) : socket_(socket), timeoutMs_(timeoutMs) {}
    bool ReadHead(bool ranged, std::string* error);
    // Fills `buffer_` with more bytes from the connection; false at its end or on failure.
    bool Fill();
    bool NextChunkSize();
    long Take(uint8_t* out, size_t max);

    int socket_;
    int timeoutMs_;
    std::string buffer_;  // received, not yet taken
    size_t at_ = 0;       // where the untaken part of buffer_ begins
    bool chunked_ = false;
    bool afterChunk_ = false;  // a chunk's data has been taken: its "\r\n" comes next
    bool sized_ = false;
    uint64_t left_ = 0;  // of the current chunk, or of a sized body
    bool finished_ = false;
    bool closed_ = false;  // the server closed the connection
    std::string error_;
    int status_ = 0;
    std::string head_;  // the status line and headers, in lower case
};

}  // namespace orvane::tools
