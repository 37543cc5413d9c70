// OrvaneLogger: construction, copy, destruction, and the start and stop of an acquisition.
#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/entry_layout.hpp"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "OrvaneLogger/frame.hpp"
#include "frame/entry_hold.h"
#include "frame/field_list.h"
#include "frame/hires_timer.h"
#include "frame/log.h"
#include "logger/acquisition_thread.h"
#include "logger/binary_file.h"
#include "logger/logger_entry.h"
#include "logger/sample_tap_registry.h"
#include "logger/text_file.h"
#include "platform/platform.h"

namespace {

char kLoopback[] = "127.0.0.1";

// Every field of the entry, from its layout table, in declaration order. Copies take every
// field, the receive buffer included; the stopwatches, file records and thread record are
// shared with the source through their handles.
constexpr auto kFields = ORVANE_FIELDS_OF(ORVANE_LAYOUT_ORVANELOGGER);
static_assert(orvane::fields::LaidOutInOrder(kFields),
              "a field of OrvaneLogger is missing from its layout table");

// Clears `running` and, if this entry started the thread of its handle, waits for that
// thread to end and releases it. A copy's handle names a thread that watches another
// entry's flag: a copy never waits for it.
void StopOwnThread(OrvaneLogger& entry) {
    entry.running.store(false);
    if (entry.hThread && entry.hThread->owner == &entry) entry.hThread->Join();
}

// True while a thread started by another entry still runs on the files and the socket
// that this copy shares with it.
bool SharedThreadBusy(const OrvaneLogger& entry) {
    return entry.hThread && entry.hThread->Busy();
}

}  // namespace

OrvaneLogger::OrvaneLogger(char* const address, int32_t dataPort)
    : ip{},
      port(dataPort),
      skt(-1),
      connected(false),
      fileTag{},
      sampleRate(100),
      trigMode(0),
      gain(0),
      chCnt(1),
      scanMode(0),
      acqMode(0),
      fileOpened(false),
      targetCnt(0),
      totalRead(0),
      continuous(false),
      noDataTimeout(0),
      hasData(false),
      fileMinutes(0),
      fileTimer(Shared<HiResTimer>::Make()),
      rxTimer(Shared<HiResTimer>::Make()),
      folderMode(0),
      retryCnt(0),
      running(false) {
    // The address is at most 255 characters; a longer text is cut at 255 (never read past).
    if (address != nullptr) std::snprintf(ip, sizeof ip, "%s", address);
}

OrvaneLogger::OrvaneLogger() : OrvaneLogger(kLoopback, orvane::protocol::kDataPort) {}

OrvaneLogger& OrvaneLogger::operator=(const OrvaneLogger& other) {
    if (this == &other) return *this;
    // Overwriting the buffer, the records and the flag of a running acquisition would pull
    // them from under its thread: an acquisition this entry started ends first.
    if (hThread && hThread->owner == this) StopOwnThread(*this);
    orvane::fields::CopyFields(*this, other, kFields);
    return *this;
}

OrvaneLogger::~OrvaneLogger() {
    StopOwnThread(*this);
    orvane::logger::ForgetTap(this);
    orvane::LogLine("Orvane_Data", " Destructor");
    // A copy whose original still acquires must not close the socket under that thread.
    if (!SharedThreadBusy(*this)) Close();
}

uint32_t OrvaneLogger::static_entry(void** object) {
    // The argument is the entry itself, passed untyped.
    auto* entry = reinterpret_cast<OrvaneLogger*>(object);
    if (entry != nullptr) entry->RunThread();
    return 0;
}

bool OrvaneLogger::Start() {
    // One entry has one thread: a thread of an earlier acquisition (ended by itself, or
    // still running when Start is called again) is ended and released first.
    if (hThread && hThread->owner == this) StopOwnThread(*this);

    hasData = false;
    totalRead.store(0);
    retryCnt = 0;
    if (fileTimer) fileTimer->Reset();
    if (rxTimer) rxTimer->Reset();
    continuous = targetCnt == 0;
    fileOpened = false;
    running.store(true);

    // The record is made whole (its queue allocated) before other threads can see it.
    const Shared<AcquisitionThread> record = Shared<AcquisitionThread>::Make(this);
    if (record && !record->queue.Allocate(AcquisitionThread::QueueBytesFor(*this),
                                          AcquisitionThread::kMinQueueBytes)) {
        running.store(false);
        orvane::PublishThreadRecord(*this, {});
        orvane::LogLine("OrvaneLogger", "Start: no memory for the write queue");
        return false;
    }
    if (record) record->tap = orvane::logger::BeginTap(*this);
    orvane::PublishThreadRecord(*this, record);
    if (!record || !record->Launch()) {
        if (record && record->tap) record->tap->End();
        // Without a thread nothing acquires: say so, rather than report a running logger.
        running.store(false);
        orvane::PublishThreadRecord(*this, {});
        orvane::LogLine("OrvaneLogger", "Start: the acquisition thread could not be created");
        return false;
    }

    if (intervalLog) {
        intervalLog->Open();
        if (intervalLog->fp != nullptr)
            std::fprintf(intervalLog->fp, "%s\n", "Interval, ReadCnt, TotalRead");
    }
    return true;
}

bool OrvaneLogger::Stop() {
    StopOwnThread(*this);
    // Files shared with a copy's original are left to that original while its thread runs.
    if (!SharedThreadBusy(*this)) {
        if (dataFile) dataFile->Close();
        if (intervalLog) intervalLog->Close();
    }
    return true;
}

void OrvaneLogger::Close() {
    orvane::LogLine("OrvaneLogger", " Close Socket");
    CloseTcp(skt);
}

void OrvaneLogger::Show() {
    if (rxTimer) rxTimer->Reset();
    orvane::platform::SleepMs(100);
    for (int i = 0; i < 100; ++i) {
        char text[256];
        std::snprintf(text, sizeof text, "[%d] %lf", i, rxTimer ? rxTimer->ElapsedMs() : 0.0);
        orvane::LogLine("Ticks", text);
        orvane::platform::SleepMs(100);
    }
}
