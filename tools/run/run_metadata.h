// The metadata file of a run: "orvane-run-YYYY_MM_DD_HH_MM_SS.json" (the start time) in the
// run's folder, written when logging starts and rewritten as files appear and at the end.
// It says what the sample files hold (module, channels, rate, codes, packet mode) and which
// files belong to the run, in written order, so that dump, plot and other readers need not
// guess. Readers accept keys they do not know. The schema is documented once, in
// docs/run-metadata.md, for this writer and the Python package's.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/shared/json.h"

namespace orvane::tools {

constexpr const char* kRunFormat = "orvane-run/1";

struct RunMetadata {
    std::string libraryVersion;
    std::string address;
    Json identity;  // {"id", "name"}, or null when the module did not say
    int channels = 0;
    double rate = 0.0;  // scans per second
    int gain = 0, trigger = 0, scanMode = 0, acqMode = 0;
    bool packetMode = false;
    int folderMode = 0, fileMinutes = 0;
    std::string startTime;            // ISO 8601 local time with offset
    std::string endTime;              // empty while the run goes on
    std::vector<std::string> files;   // relative to the run's folder, with '/'
    uint64_t samples = 0;             // in the files (packets in packet mode)
    uint64_t scans = 0;               // whole scans in the files
    uint64_t partialScanSamples = 0;  // samples of a scan the stream ended inside
    uint64_t cutSamples = 0;          // samples of a begun scan that the tool cut at its stop
    std::string endReason;

    Json ToJson() const;
    // False (and a message) when the object is not a run of a known format.
    static bool FromJson(const Json& json, RunMetadata* metadata, std::string* error);
};

// "orvane-run-2024_05_01_12_00_00.json" for a start at that local time.
std::string MetadataFileName(std::time_t start);
// "2024-05-01T12:00:00+02:00".
std::string LocalIsoTime(std::time_t time);

// The path for a new run's metadata in `folder`: the start time's name, or with "_N" added
// when a run that started in the same second has it.
std::string NewMetadataPath(const std::string& folder, std::time_t start);

// Writes the file whole or not at all (a temporary file renamed into place), so a reader
// never sees half of it.
bool WriteMetadataFile(const std::string& path, const RunMetadata& metadata, std::string* error);
bool ReadMetadataFile(const std::string& path, RunMetadata* metadata, std::string* error);

// True for names that metadata files have.
bool IsMetadataFileName(const std::string& fileName);

}  // namespace orvane::tools
