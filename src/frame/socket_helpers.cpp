// The exported TCP socket helpers: connect, close with a log line, zero-wait polls, and
// element-wise reads and writes that move data with exactly one recv or send.
#include <cstdio>

#include "OrvaneLogger/frame.hpp"
#include "OrvaneLogger/orvane.h"
#include "frame/connect_timeout.h"
#include "frame/last_error.h"
#include "frame/log.h"
#include "frame/poll_wait.h"
#include "platform/platform.h"

namespace platform = orvane::platform;

int32_t OpenTcp(char* address, int32_t port) {
    return orvane::OpenTcpWithin(address, port, -1);
}

void CloseTcp(int32_t socket) {
    orvane::LogLine("CloseTcp", "tcp");
    platform::CloseSocket(socket);
}

bool IsDataAvailable(int32_t socket) {
    const int result = platform::PollReadable(socket);
    if (result > 0) return true;
    if (result == 0) return false;
    orvane::ReportFailedPoll(socket, result);
    return false;
}

bool IsConnected(int32_t socket) {
    const int result = platform::PollWritable(socket);
    if (result < 0) {
        std::printf("Select client socket %ld failed;error code = %d \n", static_cast<long>(socket),
                    result);
        return false;
    }
    return true;
}

namespace {

// One receive or send of count × size bytes; the result in whole elements (a partial
// element at the end is moved but not counted), or -1. Byte counts are computed in 64
// bits and refused when they do not fit one call, so no count can overflow.
int32_t ReceiveElements(int32_t socket, void* buffer, int32_t count, int32_t size) {
    const int64_t bytes = static_cast<int64_t>(count) * size;
    if (bytes < 0 || bytes > INT32_MAX) return -1;
    const int n = platform::Recv(socket, buffer, static_cast<int>(bytes));
    return n < 0 ? -1 : n / size;
}

int32_t SendElements(int32_t socket, const void* data, int32_t count, int32_t size) {
    const int64_t bytes = static_cast<int64_t>(count) * size;
    if (bytes < 0 || bytes > INT32_MAX) return -1;
    const int n = platform::Send(socket, data, static_cast<int>(bytes));
    return n < 0 ? -1 : n / size;
}

}  // namespace

int32_t ReadChar(int32_t socket, char* const buffer, int32_t size) {
    if (!IsDataAvailable(socket)) return 0;
    return ReceiveElements(socket, buffer, size, 1);
}

int32_t ReadShort(int32_t socket, int16_t* const buffer, int32_t count) {
    std::printf("before recv\n");
    const int32_t elements = ReceiveElements(socket, buffer, count, 2);
    char text[256];
    std::snprintf(text, sizeof text, "skt %ld, reacCnt %d", static_cast<long>(socket), elements);
    std::printf("read %s \n", text);
    orvane::LogLine("ReadShort", text);
    if (elements >= 0) return elements;
    std::printf("read short skt %ld  read cnt %d  want read %d\n", static_cast<long>(socket), -1,
                count);
    return -1;
}

namespace {

// ReadLong and ReadFloat are one body under two exported names.
int32_t ReadWords(int32_t socket, void* buffer, int32_t count) {
    if (!IsDataAvailable(socket)) return 0;
    return ReceiveElements(socket, buffer, count, 4);
}

}  // namespace

int32_t ReadLong(int32_t socket, int32_t* const buffer, int32_t count) {
    return ReadWords(socket, buffer, count);
}

int32_t ReadFloat(int32_t socket, char* const buffer, int32_t count) {
    return ReadWords(socket, buffer, count);
}

// The gated writes send only while input from the peer is waiting to be read.
int32_t WriteChar(int32_t socket, char* const data, int32_t length) {
    if (!IsDataAvailable(socket)) return 0;
    return SendElements(socket, data, length, 1);
}

int32_t WriteShort(int32_t socket, int16_t* const data, int32_t count) {
    if (!IsDataAvailable(socket)) return 0;
    return SendElements(socket, data, count, 2);
}

int32_t WriteLong(int32_t socket, int32_t* const data, int32_t count) {
    return SendElements(socket, data, count, 4);
}

int32_t WriteFloat(int32_t socket, char* const data, int32_t count) {
    if (!IsDataAvailable(socket)) return 0;
    return SendElements(socket, data, count, 4);
}

namespace {

void DoNothing() {}

}  // namespace

// The name-service exports have no behaviour: they read no argument and write nothing.
void GetFullPathNameW(char* const) {
    DoNothing();
}
void GetHostIPByName(char*, char*) {
    DoNothing();
}
void GetHostNameByIP(char*, char*) {
    DoNothing();
}
void GetServiceNameByPort(int32_t, char*, char*) {
    DoNothing();
}
void GetServicePortByName(char*, char*, uint16_t*) {
    DoNothing();
}
void Ipconfig(char*, char*) {
    DoNothing();
}
