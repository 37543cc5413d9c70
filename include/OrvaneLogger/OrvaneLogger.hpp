// OrvaneLogger: the data connection to one module and the whole state of one acquisition.
// Entries live, by copy, in the exported list `dataList`; hosts may walk the list and read
// the fields in place, so their order and widths are fixed.
#pragma once

#include <atomic>
#include <cstdint>

#include "OrvaneLogger/Shared.hpp"
#include "OrvaneLogger/orvane_export.h"
#include "OrvaneLogger/protocol.hpp"

class HiResTimer;
class BinaryFile;
class TextFile;
class AcquisitionThread;

class ORVANE_EXPORT OrvaneLogger {
public:
    static constexpr int kRxBufferSize = orvane::protocol::kReceiveBufferSize;
    static constexpr int kMaxReceive = orvane::protocol::kMaxReceive;

    char ip[256];                     // module address, dotted IPv4 text
    int32_t port;                     // TCP port of the module's data service
    int32_t skt;                      // socket of the data connection, -1 = none
    bool connected;                   // the connection has been opened
    char fileTag[291];                // the address with dots replaced by underscores
    int32_t sampleRate;               // copied from the command entry
    int32_t trigMode;                 // copied from the command entry; 8 = packet mode
    int32_t gain;                     // copied from the command entry
    int32_t chCnt;                    // channels per scan
    int32_t scanMode;                 // copied from the command entry
    int32_t acqMode;                  // copied from the command entry
    bool fileOpened;                  // the first sample file has been opened since Start
    uint32_t targetCnt;               // samples (packets in packet mode) to acquire; 0 = continuous
    std::atomic<uint32_t> totalRead;  // samples (packets) received since Start
    bool continuous;                  // targetCnt was 0 when the acquisition started
    int32_t noDataTimeout;            // no-data limit in units of 50 ms
    bool hasData;                     // a packet has arrived since Start
    int32_t fileMinutes;              // age in minutes at which a sample file is replaced
    Shared<HiResTimer> fileTimer;     // age of the current sample file
    Shared<HiResTimer> rxTimer;       // time since the last packet
    Shared<BinaryFile> dataFile;      // the current sample file record, or none
    Shared<TextFile> intervalLog;     // the interval log record, or none
    int32_t folderMode;               // sub-folder grouping, copied from the command entry
    int32_t retryCnt;                 // no-data periods waited out since the last packet
    uint8_t rxBuf[kRxBufferSize];     // receive buffer of the acquisition thread
    std::atomic<bool> running;        // the acquisition loop goes on while this is true
    Shared<AcquisitionThread> hThread;  // the thread started by the last Start, or none

    OrvaneLogger(char* const address, int32_t port = orvane::protocol::kDataPort);
    OrvaneLogger();
    // Entries are copied by assignment, as the lists do; there is no copy constructor.
    OrvaneLogger(const OrvaneLogger& other) = delete;
    ~OrvaneLogger();
    OrvaneLogger& operator=(const OrvaneLogger& other);

    // Entry function of the acquisition thread: runs RunThread on the object, returns 0.
    static uint32_t static_entry(void** object);

    bool Start();
    bool Stop();
    void Close();
    void Show();
    void RunThread();
    bool ChangeTimeStamp();
};
