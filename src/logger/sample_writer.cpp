// The writer thread's work: the receives of the queue into the sample files.
#include "logger/sample_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "frame/log.h"
#include "logger/binary_file.h"
#include "logger/sample_file_change.h"
#include "platform/platform.h"

namespace orvane::logger {

namespace platform = orvane::platform;

namespace {

// The longest the writer sleeps. Receives wake it only once the queue holds enough to be
// worth a write, so this is also the longest a slow stream's receive waits in the queue
// before it goes to the file (the age flush counts from the time it was queued), and it
// sets how much of the ring a slow stream keeps in use: 8 KB at 8 x 10 kHz. Twenty
// wake-ups a second are nothing beside the receives of such a stream.
constexpr int32_t kLongestSleepMs = 50;

unsigned long Unsigned(uint32_t value) {
    return value;
}

// The room kept free: an eighth of what was free at the first file, at most 4 MiB.
constexpr uint64_t kMostReserveBytes = uint64_t{4} << 20;
// The free room is looked at before each file and after this many bytes (or a quarter of
// the room kept, when that is less).
constexpr uint64_t kDiskCheckBytes = uint64_t{1} << 20;

// What the current file's stream holds and the disk does not have yet: it takes room when
// it is written out, the close included.
uint64_t BufferedBytes(const BinaryFile& file) {
    char path[600];
    uint64_t onDisk = 0;
    if (!file.isOpen || !file.FilePath(path, sizeof path) || !platform::FileSize(path, &onDisk))
        return 0;
    const uint64_t handed = static_cast<uint32_t>(file.total);
    return handed > onDisk ? handed - onDisk : 0;
}

}  // namespace

void SampleWriter::Run() {
    WriteRecord record;
    while (true) {
        int32_t waitMs = kLongestSleepMs;
        if (ageFlush_.Waiting()) {
            const double dueMs = ageFlush_.DueInMs(clock_.ElapsedMs()) + 1.0;
            if (dueMs < waitMs) waitMs = static_cast<int32_t>(dueMs);
        }
        if (!queue_.Front(&record, waitMs)) {
            if (ageFlush_.Waiting() && entry_.dataFile) {
                health_.Began();
                ageFlush_.Idle(*entry_.dataFile, clock_.ElapsedMs());
                health_.Ended();
            }
            continue;
        }
        health_.Began();
        if (record.kind == WriteRecord::kData) {
            // A writer that stopped takes no more data: no further file, no empty file.
            if (!failure_.stopped()) Write(record, queue_.BytesOf(record));
        } else if (entry_.dataFile) {
            // The acquisition ended on its side (a close), or nothing more comes (the end):
            // either way what the buffer holds goes to the file now.
            if (record.kind == WriteRecord::kClose) {
                entry_.dataFile->Close();
            } else {
                entry_.dataFile->Flush();
            }
            ageFlush_.FileChanged();
        }
        health_.Ended();
        CheckDisk();
        if (entry_.dataFile) fileRefused_.store(entry_.dataFile->refused);
        const bool end = record.kind == WriteRecord::kEnd;
        queue_.Release(record);
        if (end) return;
    }
}

void SampleWriter::Write(const WriteRecord& record, const uint8_t* bytes) {
    if (record.openFirst) ChangeFile(record, kFileFirst);
    const bool packetMode = entry_.trigMode == protocol::kPacketMode;
    if (packetMode) {
        if (entry_.dataFile) entry_.dataFile->WriteBytes(bytes, record.bytes);
        // The new file begins with the next packet.
        if (record.fileDue) ChangeFile(record, static_cast<FileReason>(record.reason));
        return;
    }
    if (!record.fileDue) {
        WriteSamples(bytes, 0, record.words);
    } else {
        AlignedFileChange(record, bytes);
    }
    if (entry_.dataFile && wroteToCurrent_)
        ageFlush_.Wrote(*entry_.dataFile, MsOnClock(record.queuedAt), clock_.ElapsedMs());
}

double SampleWriter::MsOnClock(int64_t counter) const {
    return static_cast<double>(counter - clock_.mark.load(std::memory_order_relaxed)) /
           clock_.ticksPerMs;
}

void SampleWriter::WriteSamples(const uint8_t* bytes, uint32_t first, uint32_t count) {
    // Nothing is written for no samples: an empty write is not a failed one.
    if (count == 0 || !entry_.dataFile) return;
    entry_.dataFile->WriteShort(reinterpret_cast<const int16_t*>(bytes + 2u * first), count);
    wroteToCurrent_ = true;
    sinceDiskCheck_ += 2u * uint64_t{count};
}

void SampleWriter::ChangeFile(const WriteRecord& record, FileReason reason) {
    // A file is opened only where it can take data.
    if (failure_.stopped() || DiskLow()) return;
    ChangeSampleFile(entry_, record.time);
    const bool opened = entry_.dataFile && entry_.dataFile->isOpen;
    splits_.Began(reason, opened ? entry_.dataFile->fileName : "");
    ageFlush_.FileChanged();
    wroteToCurrent_ = false;
}

// The file change outside packet mode, keeping whole scans in every file. The record's
// `samples` counts every sample since Start (this receive included), so the scan position
// does not depend on a host's ClearCnt.
void SampleWriter::AlignedFileChange(const WriteRecord& record, const uint8_t* bytes) {
    char message[256];
    const uint32_t words = record.words;
    const uint32_t left = ScanRemainder(entry_.chCnt, record.samples);
    if (left == 0) {
        std::snprintf(message, sizeof message, "totalRead %lu,ChCnt %d left %d",
                      Unsigned(record.total), static_cast<int>(entry_.chCnt), 0);
        LogLine("Check data number", message);
        WriteSamples(bytes, 0, words);
        ChangeFile(record, static_cast<FileReason>(record.reason));
        return;
    }
    if (left > words) {
        // The unfinished scan began in an earlier receive, which is in the current file: the
        // whole receive stays there, and the file changes at the receive that holds the next
        // scan boundary (the file's age limit still holds then).
        std::snprintf(message, sizeof message,
                      "totalRead %lu,ChCnt %d left %d, file change waits for the next scan",
                      Unsigned(record.total), static_cast<int>(entry_.chCnt),
                      static_cast<int>(left));
        LogLine("Check data number", message);
        WriteSamples(bytes, 0, words);
        return;
    }
    WriteSamples(bytes, 0, words - left);
    std::snprintf(message, sizeof message, "totalRead %lu,ChCnt %d left %d", Unsigned(record.total),
                  static_cast<int>(entry_.chCnt), static_cast<int>(left));
    LogLine("Check data number", message);
    ChangeFile(record, static_cast<FileReason>(record.reason));
    WriteSamples(bytes, words - left, left);
    LogLine("Check data number", message);
}

bool SampleWriter::DiskLow() {
    if (!entry_.dataFile) return false;
    sinceDiskCheck_ = 0;
    uint64_t free = 0;
    if (!platform::FreeDiskBytes(entry_.dataFile->folder, &free)) return false;
    if (reserveBytes_ == 0) {
        reserveBytes_ = free / 8;
        if (reserveBytes_ > kMostReserveBytes) reserveBytes_ = kMostReserveBytes;
    }
    // The room the file's buffer will take counts as taken.
    const uint64_t buffered = BufferedBytes(*entry_.dataFile);
    free = free > buffered ? free - buffered : 0;
    if (free >= reserveBytes_) return false;
    char text[700];
    std::snprintf(text, sizeof text,
                  "disk full: the disk of %s has %llu bytes left, the %llu kept for the run's "
                  "other files: %s (%d)",
                  entry_.dataFile->folder, static_cast<unsigned long long>(free),
                  static_cast<unsigned long long>(reserveBytes_), std::strerror(ENOSPC), ENOSPC);
    StopWriting(ORVANE_ERROR_DISK_FULL, text);
    return true;
}

void SampleWriter::CheckDisk() {
    if (failure_.stopped() || !entry_.dataFile) return;
    BinaryFile& file = *entry_.dataFile;
    if (file.refused) {
        char path[600] = "";
        if (!file.FilePath(path, sizeof path))
            std::snprintf(path, sizeof path, "%s", file.fileName);
        char text[900];
        const bool full = file.systemError == ENOSPC;
        std::snprintf(text, sizeof text, "%s: sample file %s: %s (%d)",
                      full ? "disk full" : "write failed", path,
                      file.systemError != 0 ? std::strerror(file.systemError) : "not written",
                      file.systemError);
        StopWriting(full ? ORVANE_ERROR_DISK_FULL : ORVANE_ERROR_FILE, text);
        return;
    }
    const uint64_t every =
        reserveBytes_ / 4 < kDiskCheckBytes ? reserveBytes_ / 4 : kDiskCheckBytes;
    if (sinceDiskCheck_ >= every) DiskLow();
}

// What was written stays in the files (whole scans, as a refused file is cut); nothing
// more is opened or written in this acquisition.
void SampleWriter::StopWriting(int32_t code, const char* text) {
    if (entry_.dataFile && entry_.dataFile->isOpen) entry_.dataFile->Close();
    failure_.Set(code, text);
    LogLine("SampleWriter", text);
}

}  // namespace orvane::logger
