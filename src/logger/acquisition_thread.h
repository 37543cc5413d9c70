// AcquisitionThread: the record of one started acquisition thread, shared by the copies
// of the entry that started it. Only that entry (`owner`) stops and joins the thread: a
// copy's `running` flag is not the one the thread watches, so a copy never waits on it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "logger/file_split.h"
#include "logger/sample_tap.h"
#include "logger/write_queue.h"
#include "logger/writer_failure.h"
#include "logger/writer_health.h"
#include "platform/platform.h"

class OrvaneLogger;

// How often, and for how long, receiving had to wait for room in the write queue (the disk
// slower than the stream): written by the acquisition thread, read by any thread.
struct QueueWaits {
    std::atomic<uint32_t> episodes{0};
    std::atomic<uint64_t> waitedUs{0};  // microseconds, the episode under way included
};

class AcquisitionThread {
public:
    // The entry whose RunThread the thread runs; cleared once the thread has been joined,
    // so that no later object at the same address can take it for its own.
    OrvaneLogger* owner;
    // The platform thread; none before Launch, after a failed Launch and after Join.
    orvane::platform::Thread* thread;
    // Set by the thread itself when RunThread has returned.
    std::atomic<bool> finished;
    // Set by StopLogger before it stops the acquisition: the module's scan was stopped, so
    // the thread takes in what is still on its way before it ends.
    std::atomic<bool> drainOnStop;
    // With drainOnStop: the samples the module counted in the stopped scan, when it told
    // (-1 when it did not): the drain takes in exactly up to that count.
    std::atomic<int64_t> drainTarget{-1};

    // Between the thread, which receives into it, and the writer thread that RunThread
    // runs beside it, which writes it into the files; made ready by Start.
    orvane::logger::WriteQueue queue;
    orvane::logger::WriterHealth health;
    // Set by the writer while the current sample file refuses data.
    std::atomic<bool> fileRefused;
    QueueWaits queueWaits;
    // Set by the writer when it stopped writing (a full disk): the acquisition then ends.
    orvane::logger::WriterFailure writerFailure;
    // The size limit and the asked-for changes of the files, and why each file began.
    orvane::logger::FileSplits splits;
    // The acquisition's ring of newest samples for live readers, or none; made by Start.
    std::shared_ptr<orvane::logger::SampleTap> tap;

    // The smallest queue an allocation falls back to: a few receives.
    static constexpr size_t kMinQueueBytes = size_t{256} << 10;
    // The queue for an acquisition of `entry`'s settings, as the process-wide size says.
    static size_t QueueBytesFor(const OrvaneLogger& entry);

    explicit AcquisitionThread(OrvaneLogger* owner);
    // Joins a thread that nobody joined. The owner always joins first, so this only
    // guards against a handle dropped by other means.
    ~AcquisitionThread();
    AcquisitionThread(const AcquisitionThread&) = delete;
    AcquisitionThread& operator=(const AcquisitionThread&) = delete;

    // Starts the thread on the owner's static_entry and raises its priority. False when no
    // thread could be made.
    bool Launch();

    // Waits for the thread to end and releases it, exactly once; never from the thread
    // itself. The caller clears the owner's `running` first.
    void Join();

    // True while a launched thread has not yet returned from RunThread.
    bool Busy() const;
};
