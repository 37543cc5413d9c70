// The metadata file of a run: "orvane-run-YYYY_MM_DD_HH_MM_SS.json" (the start time) in the
// run's folder, written when logging starts and rewritten as files appear and at the end.
// It says what the sample files hold (module, channels, rate, codes, packet mode) and which
// files belong to the run, in written order, so that dump, plot and other readers need not
// guess. Readers accept keys they do not know. The schema is documented once, in
// docs/run-metadata.md, for this writer and the Python package's.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/base/host_time.h"
#include "tools/base/json.h"
#include "tools/records/channel_scales.h"

namespace orvane::tools {

constexpr const char* kRunFormat = "orvane-run/1";
// The minor version within kRunFormat: each one only adds keys.
constexpr int kRunFormatVersion = 3;

// Where one sample file lies in the run's stream.
struct FileDetail {
    std::string path;  // as in RunMetadata::files
    uint64_t bytes = 0;
    uint64_t firstSample = 0;  // stream position of its first sample
    uint64_t samples = 0;      // whole samples in it
    // Why it began: "start" (the run's first file), "time" (the file before reached its
    // age), "size" (the file before would have passed the size limit), "command" (a split
    // was asked for), "refused" (the file before refused data); empty where not known.
    std::string reason;
};

// One reading of the received count against the host's clocks.
struct TimelinePoint {
    uint64_t samples = 0;
    double hostTime = 0.0;   // seconds since 1970-01-01 UTC
    double monotonic = 0.0;  // seconds since logging started
};

// Adds the pair to the timeline when a second has passed since its last one, or when
// `force`d (the scan's start, the stop).
void AddTimelinePoint(std::vector<TimelinePoint>* timeline, uint64_t samples,
                      const ClockReading& time, bool force = false);

struct RunMetadata {
    std::string libraryVersion;
    std::string address;
    Json identity;  // {"id", "name"}, or null when the module did not say
    int channels = 0;
    double rate = 0.0;  // scans per second
    int gain = 0, trigger = 0, scanMode = 0, acqMode = 0;
    bool packetMode = false;
    int folderMode = 0, fileMinutes = 0;
    double fileMib = 0.0;             // the files' size limit; 0: none
    std::string startTime;            // ISO 8601 local time with offset
    std::string endTime;              // empty while the run goes on
    std::vector<std::string> files;   // relative to the run's folder, with '/'
    uint64_t samples = 0;             // in the files (packets in packet mode)
    uint64_t scans = 0;               // whole scans in the files
    uint64_t partialScanSamples = 0;  // samples of a scan the stream ended inside
    uint64_t cutSamples = 0;          // samples of a begun scan that the tool cut at its stop
    std::string endReason;
    // The module's own count of what it acquired ("~01N", samples or packets), once it has
    // answered; and what it lost, its count less the count received, once the run has
    // ended and the module answered then. Unknown figures are null in the file.
    bool moduleCountKnown = false;
    uint64_t moduleAcquired = 0;
    bool lossMeasured = false;
    uint64_t samplesLost = 0;
    // Added in format version 2; empty, 0 or null where not known.
    int formatVersion = kRunFormatVersion;  // as read: 1 for a file without the key
    std::string tool;                       // "orvane-log 0.1.0"
    std::vector<std::string> commandLine;
    double requestedSeconds = 0.0;
    double measuredRate = 0.0;  // scans per second from the first sample to the stop; 0: none
    uint64_t targetScans = 0;
    std::string firstSampleTime;  // ISO 8601 local time with microseconds
    std::vector<FileDetail> fileDetails;
    std::vector<TimelinePoint> timeline;
    Json markers;  // as written by whoever set them; null when none
    // The marker file in the run's folder that holds the markers in place of `markers`
    // (a run of several modules): ReadMetadataFile reads `markers` from it. Empty: none.
    std::string markersFile;
    Json checks;    // array of {"passed", "text"}; null before the end
    Json exitCode;  // null while the run goes on
    // When the scan was started, on the run's clock (runs of several modules start one
    // scan after the other).
    ClockReading scanStart;
    bool hasScanStart = false;
    // Added in format version 3. The scale of each channel that was given one, with where
    // it came from; and the module's own codes as read from it at the start:
    // {"gain_codes": [...], "offset_codes": [...] (one per channel), "external_gains":
    // [8 numbers], "source": text}, null when it was not asked or did not answer.
    ChannelScales channelScales;
    Json moduleCodes;

    Json ToJson() const;
    // False (and a message) when the object is not a run of a known format.
    static bool FromJson(const Json& json, RunMetadata* metadata, std::string* error);
};

// "2024_05_01_12_00_00" for that local time: the stamp in the names of runs' files.
std::string FileTimeStamp(std::time_t time);
// "orvane-run-2024_05_01_12_00_00.json" for a start at that local time.
std::string MetadataFileName(std::time_t start);
// "2024-05-01T12:00:00+02:00".
std::string LocalIsoTime(std::time_t time);
// "2024-05-01T12:00:00.123456+02:00" for seconds since 1970 UTC.
std::string LocalIsoTimeMicro(double unixSeconds);

// The details of the files from their sizes, in stream order.
std::vector<FileDetail> DetailsOf(const std::vector<std::string>& relativePaths,
                                  const std::vector<uint64_t>& bytes);

// While a run logs, its metadata is brought up to date this often, so that a run killed at
// any moment leaves metadata that says what its files hold.
constexpr std::chrono::seconds kMetadataEvery{2};

// While a run logs: what its files (`metadata->files`, below `folder`) hold by their sizes
// now, as `file_details`, `samples` and `scans`, so that metadata written during the run
// says what the files hold. A packet run is left as it is: sizes do not count packets.
void TakeHoldingsFromFiles(const std::string& folder, RunMetadata* metadata);

// The path for a new run's metadata in `folder`: the start time's name, or with "_N" added
// when a run that started in the same second has it. `prefix` replaces "orvane-run-" for
// the metadata of a run of several modules ("orvane-lab-").
std::string NewMetadataPath(const std::string& folder, std::time_t start,
                            const std::string& prefix = "orvane-run-");

// Writes a JSON file whole or not at all (a temporary file renamed into place).
bool WriteJsonFile(const std::string& path, const Json& json, std::string* error);
// Reads a whole JSON file; false with why ("cannot read PATH", or the parser's message).
bool ReadJsonFile(const std::string& path, Json* json, std::string* error);

// Writes the file whole or not at all (a temporary file renamed into place), so a reader
// never sees half of it.
bool WriteMetadataFile(const std::string& path, const RunMetadata& metadata, std::string* error);
// Reads the file, with the markers of the marker file it names.
bool ReadMetadataFile(const std::string& path, RunMetadata* metadata, std::string* error);

// True for names that metadata files have.
bool IsMetadataFileName(const std::string& fileName);

}  // namespace orvane::tools
