// OrvaneCmd: construction, copying and closing of a command connection entry.
#include <cstddef>
#include <cstring>

#include "OrvaneLogger/OrvaneCmd.hpp"
#include "OrvaneLogger/frame.hpp"
#include "command/connection_step.h"
#include "frame/hires_timer.h"
#include "frame/log.h"

namespace {

char kLoopbackAddress[] = "127.0.0.1";

// Copies the address text into `ip`, cut to the 255 characters that fit before the
// terminator. A missing text leaves the address empty, which no connection can use.
void CopyAddress(char (&ip)[256], const char* address) {
    const size_t length = address ? strnlen(address, sizeof ip - 1) : 0;
    if (length > 0) std::memcpy(ip, address, length);
    ip[length] = '\0';
}

}  // namespace

// The settings the constructor does not give a value of their own (gain and offset codes,
// middle count, identity, external gains) start at zero, so that a host reading a fresh
// entry never sees indeterminate bytes.
OrvaneCmd::OrvaneCmd(char* const address, int32_t port)
    : ip{},
      port(port),
      skt(-1),
      connected(false),
      gainCode{},
      offsetCode{},
      sampleRate(100),
      trigMode(0),
      gain(0),
      chCnt(8),
      targetCnt(0),
      middleCnt(0),
      scanConfigured(false),
      scanMode(0),
      acqMode(0),
      folderMode(1),
      moduleId(0),
      moduleName{},
      extGain{},
      rmsDT(1),
      rmsPF(0),
      // A new stopwatch is reset by its construction. When it cannot be allocated the
      // handle stays empty and SendRec refuses to run without a time base.
      timer(Shared<HiResTimer>::Make()) {
    CopyAddress(ip, address);
}

OrvaneCmd::OrvaneCmd() : OrvaneCmd(kLoopbackAddress, orvane::protocol::kCommandPort) {}

// Copies share the stopwatch through its handle: it lives until the last copy is gone.
OrvaneCmd& OrvaneCmd::operator=(const OrvaneCmd& other) = default;

OrvaneCmd::~OrvaneCmd() {
    orvane::LogLine("Orvane_Cmd", " Destructor");
    Close();
}

void OrvaneCmd::Close() {
    orvane::LogLine("OrvaneCmd", " Close Socket");
    CloseTcp(skt);
    // A reopened connection that could not take the entry's socket number goes with it.
    if (timer) orvane::CloseReopenedSocket(*timer);
}
