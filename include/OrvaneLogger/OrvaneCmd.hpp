// OrvaneCmd: the command connection to one module and the module settings last written to
// or read from it. Entries live, by copy, in the exported list `cmdList`; hosts may walk
// the list and read the fields in place, so their order and widths are fixed.
#pragma once

#include <cstdint>

#include "OrvaneLogger/Shared.hpp"
#include "OrvaneLogger/orvane_export.h"
#include "OrvaneLogger/protocol.hpp"

class HiResTimer;

class ORVANE_EXPORT OrvaneCmd {
public:
    char ip[256];              // module address, dotted IPv4 text, at most 255 characters
    int32_t port;              // TCP port of the module's command service
    int32_t skt;               // socket of the connection, -1 = none
    bool connected;            // the connection has been opened
    int16_t gainCode[8];       // as last read by ReadGainOffset
    int16_t offsetCode[8];     // as last read by ReadGainOffset
    int32_t sampleRate;        // last sent or read with the R command
    int32_t trigMode;          // the T value of the scan-parameter command
    int32_t gain;              // the G value of the scan-parameter command
    int32_t chCnt;             // the C value of the scan-parameter command
    uint32_t targetCnt;        // samples to acquire; 0 = continuous
    uint32_t middleCnt;        // last sent or read with the M command
    bool scanConfigured;       // SetScanParam has completed all four of its commands
    int32_t scanMode;          // the M value of the scan-parameter command
    int32_t acqMode;           // last given to or read with the A command
    int32_t folderMode;        // sub-folder grouping of the sample files
    uint16_t moduleId;         // from the identity query
    char moduleName[26];       // from the identity query, at most 25 characters
    float extGain[8];          // gain of external device 0..7 as last set or read
    int16_t rmsDT;             // last sent or read with the DT command
    int16_t rmsPF;             // last sent or read with the RPF command
    Shared<HiResTimer> timer;  // time base of SendRec, shared by every copy of the entry

    OrvaneCmd(char* const address, int32_t port = orvane::protocol::kCommandPort);
    OrvaneCmd();
    // Entries are copied by assignment, as the lists do; there is no copy constructor.
    OrvaneCmd(const OrvaneCmd& other) = delete;
    ~OrvaneCmd();
    OrvaneCmd& operator=(const OrvaneCmd& other);

    // One request/response transaction: sends `command` and a carriage return, waits up to
    // `timeoutMs` for one reply line, and copies it without its carriage return into
    // `reply` (at least 256 bytes). True when a reply line arrived within the limit.
    //
    // Replies are matched exactly: the module answers every line with one line, in order.
    // A transaction that ran out of time, a reply that overran the line, or a sign of a
    // line nobody asked for leaves the connection out of step; it is closed and opened
    // again before the next command is sent (a line in the diagnostic log), so no late
    // line is ever taken for a later command's answer. A call takes at most about twice
    // `timeoutMs`: the reopen, then its own wait (see COMMAND REPLIES in orvane.h).
    bool SendRec(char* const command, char* const reply, int32_t timeoutMs);

    // Logs and closes the socket; leaves `skt` and `connected` as they are.
    void Close();
};
