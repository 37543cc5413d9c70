// SampleWriter: the writer thread of one acquisition. It takes the receives from the
// queue, in order, and puts them into the sample files exactly as the acquisition thread
// decided at each receive: the first file opened before the first receive, a file change
// (named for the time of its receive) where the file's age limit was reached, whole scans
// in every file, packets flushed one by one; what the file buffer holds is written out
// once it has waited about a second since it was received, also when no data comes.
#pragma once

#include <atomic>

#include "frame/hires_timer.h"
#include "logger/age_flush.h"
#include "logger/file_split.h"
#include "logger/write_queue.h"
#include "logger/writer_failure.h"
#include "logger/writer_health.h"

class OrvaneLogger;

namespace orvane::logger {

class SampleWriter {
public:
    SampleWriter(OrvaneLogger& entry, WriteQueue& queue, WriterHealth& health,
                 std::atomic<bool>& fileRefused, WriterFailure& failure, FileSplits& splits)
        : entry_(entry),
          queue_(queue),
          health_(health),
          fileRefused_(fileRefused),
          failure_(failure),
          splits_(splits) {}

    // Writes until the end mark, then flushes the file that is open.
    void Run();

private:
    void Write(const WriteRecord& record, const uint8_t* bytes);
    // Writes `count` samples from sample `first` of the receive to the current file.
    void WriteSamples(const uint8_t* bytes, uint32_t first, uint32_t count);
    void AlignedFileChange(const WriteRecord& record, const uint8_t* bytes);
    // Opens the next file, named for the record's time, and notes why it began.
    void ChangeFile(const WriteRecord& record, FileReason reason);
    // A reading of the performance counter on the writer's clock, in milliseconds.
    double MsOnClock(int64_t counter) const;
    // After disk work: a file that refused data with the disk full, or a disk down to the
    // room kept for the host's other files, stops the writer (see WriterFailure).
    void CheckDisk();
    bool DiskLow();
    void StopWriting(int32_t code, const char* text);

    OrvaneLogger& entry_;
    WriteQueue& queue_;
    WriterHealth& health_;
    std::atomic<bool>& fileRefused_;
    WriterFailure& failure_;
    // The room kept free on the disk, fixed at the first file: the run's own files (its
    // metadata, the host's summary) still fit when the samples have filled the rest.
    uint64_t reserveBytes_ = 0;
    uint64_t sinceDiskCheck_ = 0;  // bytes written since the free room was last looked at
    FileSplits& splits_;
    HiResTimer clock_;  // the writer's own clock, for the age flush
    AgeFlush ageFlush_;
    bool wroteToCurrent_ = false;  // the current file took samples since it was opened
};

}  // namespace orvane::logger
