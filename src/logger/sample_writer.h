// SampleWriter: the writer thread of one acquisition. It takes the receives from the
// queue, in order, and puts them into the sample files exactly as the acquisition thread
// decided at each receive: the first file opened before the first receive, a file change
// (named for the time of its receive) where the file's age limit was reached, whole scans
// in every file, packets flushed one by one; what the file buffer holds is written out
// once it has waited about a second, also when no data comes.
#pragma once

#include <atomic>

#include "frame/hires_timer.h"
#include "logger/age_flush.h"
#include "logger/file_split.h"
#include "logger/write_queue.h"
#include "logger/writer_health.h"

class OrvaneLogger;

namespace orvane::logger {

class SampleWriter {
public:
    SampleWriter(OrvaneLogger& entry, WriteQueue& queue, WriterHealth& health,
                 std::atomic<bool>& fileRefused, FileSplits& splits)
        : entry_(entry),
          queue_(queue),
          health_(health),
          fileRefused_(fileRefused),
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

    OrvaneLogger& entry_;
    WriteQueue& queue_;
    WriterHealth& health_;
    std::atomic<bool>& fileRefused_;
    FileSplits& splits_;
    HiResTimer clock_;  // the writer's own clock, for the age flush
    AgeFlush ageFlush_;
    bool wroteToCurrent_ = false;  // the current file took samples since it was opened
};

}  // namespace orvane::logger
