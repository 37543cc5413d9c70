/*
 * Reads a chunked HTTP response over an IPv4 socket and cuts its body into binary frames. Received
 * bytes collect in in_, and the parsing steps take them off its front: Head removes the response
 * head once, Body strips the chunk framing, and Next decodes a frame from what Body yields. Body
 * calls Head itself, so frames can be read without asking for the status first. A failed connect
 * or send leaves fd_ at -1, which later reads report as false.
 */
#include "live_tap_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace orvane::test {

namespace {

// Builds the value lowest byte first, whatever the host's byte order: 38 00 (hex) gives 56. The
// caller must have at least at + sizeof(T) bytes. The uint8_t cast keeps a negative char from
// setting the higher bits.
template <class T>
T Field(const std::string& bytes, size_t at) {
    uint64_t bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return static_cast<T>(bits);
}

}  // namespace

TapReader::TapReader(const std::string& host, int port, const std::string& target,
                     const std::string& token, int receiveBuffer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // Set before connect, because TCP settles its window scaling during the handshake.
    if (receiveBuffer > 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &to.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    std::string request =
        "GET " + target + " HTTP/1.1\r\nHost: " + host + ":" + std::to_string(port) + "\r\n";
    if (!token.empty()) request += "Authorization: Bearer " + token + "\r\n";
    request += "\r\n";
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size())) {
        ::close(fd_);
        fd_ = -1;
    }
}

TapReader::~TapReader() {
    if (fd_ >= 0) ::close(fd_);
}

// The time limit covers this one wait; Head and Body call again for as long as bytes are missing.
bool TapReader::Fill(int seconds) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, seconds * 1000) != 1) return false;
    char bytes[16384];
    const ssize_t n = ::recv(fd_, bytes, sizeof bytes, 0);
    if (n <= 0) return false;
    in_.append(bytes, static_cast<size_t>(n));
    return true;
}

bool TapReader::Head(int seconds) {
    if (headRead_) return true;
    size_t end;
    while ((end = in_.find("\r\n\r\n")) == std::string::npos) {
        if (!Fill(seconds)) return false;
    }
    const std::string head = in_.substr(0, end);
    // Body bytes that came along with the head stay in in_ for Body.
    in_.erase(0, end + 4);
    headRead_ = true;
    status_ = head.compare(0, 9, "HTTP/1.1 ") == 0 ? std::atoi(head.c_str() + 9) : 0;
    const size_t type = head.find("Content-Type: ");
    // When this header is the last one, no "\r\n" follows it in head; the length is then huge and
    // substr stops at the end.
    if (type != std::string::npos)
        type_ = head.substr(type + 14, head.find("\r\n", type) - type - 14);
    return true;
}

int TapReader::status() {
    Head(30);
    return status_;
}

std::string TapReader::contentType() {
    Head(30);
    return type_;
}

// `bytes` more of the de-chunked body.
bool TapReader::Body(size_t bytes, std::string* out, int seconds) {
    if (!Head(seconds)) return false;
    out->clear();
    while (out->size() < bytes) {
        if (chunkLeft_ == 0) {
            // "\r\n" after the chunk before, then "SIZE\r\n".
            const size_t skip = chunkCrlf_ ? 2 : 0;
            size_t end;
            // Searching from skip passes over the previous chunk's closing "\r\n": with
            // "\r\n1a\r\n", end is 4, the size is 26 and six bytes go.
            while (in_.size() < skip || (end = in_.find("\r\n", skip)) == std::string::npos) {
                if (!Fill(seconds)) return false;
            }
            chunkLeft_ = std::strtoull(in_.c_str() + skip, nullptr, 16);
            in_.erase(0, end + 2);
            chunkCrlf_ = true;
            if (chunkLeft_ == 0) return false;  // the last chunk
        }
        if (in_.empty() && !Fill(seconds)) return false;
        // Takes the least of what is wanted, received and left in the chunk, so a frame may span
        // chunks or share one.
        size_t take = bytes - out->size();
        if (take > in_.size()) take = in_.size();
        if (take > chunkLeft_) take = static_cast<size_t>(chunkLeft_);
        out->append(in_, 0, take);
        in_.erase(0, take);
        chunkLeft_ -= take;
    }
    return true;
}

bool TapReader::Next(TapFrame* frame, int seconds) {
    std::string head;
    if (!Body(56, &head, seconds) || head.compare(0, 4, "OVTP") != 0) return false;
    if (Field<uint16_t>(head, 4) != 1 || Field<uint16_t>(head, 6) != 56) return false;
    frame->sequence = Field<uint32_t>(head, 8);
    frame->flags = Field<uint32_t>(head, 12);
    frame->first = Field<uint64_t>(head, 16);
    frame->skipped = Field<uint64_t>(head, 24);
    frame->hostTimeNs = Field<int64_t>(head, 32);
    frame->count = Field<uint32_t>(head, 40);
    frame->channels = Field<uint32_t>(head, 44);
    frame->rate = Field<int32_t>(head, 48);
    frame->acquisition = Field<uint32_t>(head, 52);
    // Two bytes per sample; a count of 0 succeeds with samples emptied.
    return Body(2u * frame->count, &frame->samples, seconds);
}

void TapReader::LeaveAfter(size_t bytes) {
    std::string ignored;
    Body(bytes, &ignored, 30);
    // A reset, not an orderly close: the server meets the end in the middle of its send.
    linger abrupt{1, 0};
    setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(fd_);
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
}

}  // namespace orvane::test
