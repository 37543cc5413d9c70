/*
 * Converts a run's metadata between RunMetadata and JSON, reads and writes the files that hold it,
 * and makes the time stamps and names those files carry. Reading goes from ReadJsonFile through
 * FromJson, which checks the fields, and then to the marker file if the metadata names one.
 * Writing goes from ToJson to WriteJsonFile, which replaces the target in one step. Apart from
 * that, DetailsOf and TakeHoldingsFromFiles work out from file sizes which samples each file
 * holds. ToJson and FromJson must change together, since each key is spelled out in both.
 */
#include "tools/records/run_metadata.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "OrvaneLogger/orvane.h"
#include "platform/programs.h"
#include "tools/records/marker_file.h"

namespace fs = std::filesystem;

namespace orvane::tools {

namespace {

std::tm LocalParts(std::time_t time) {
    std::tm parts{};
    platform::LocalCalendar(time, &parts);
    return parts;
}

}  // namespace

// Null is written where a value is not known or does not apply, so that a reader can tell it from
// a real 0 or an empty text. A few keys, such as "tool" and "measured_rate", are left out
// altogether when there is nothing to say.
Json RunMetadata::ToJson() const {
    Json json = Json::Object();
    json.Set("format", kRunFormat);
    json.Set("library_version", libraryVersion);
    json.Set("address", address);
    json.Set("identity", identity);
    json.Set("channels", channels);
    json.Set("rate", rate);
    json.Set("gain", gain);
    json.Set("trigger", trigger);
    json.Set("scan_mode", scanMode);
    json.Set("acq_mode", acqMode);
    json.Set("packet_mode", packetMode);
    json.Set("folder_mode", folderMode);
    json.Set("file_minutes", fileMinutes);
    json.Set("file_mib", fileMib > 0.0 ? Json(fileMib) : Json());
    json.Set("start_time", startTime);
    json.Set("end_time", endTime.empty() ? Json() : Json(endTime));
    Json fileList = Json::Array();
    for (const std::string& file : files) fileList.Push(file);
    json.Set("files", fileList);
    json.Set("samples", samples);
    json.Set("scans", scans);
    json.Set("partial_scan_samples", partialScanSamples);
    json.Set("cut_samples", cutSamples);
    json.Set("end_reason", endReason);
    // A count of 0 is a real result, so an unknown count is written as null; FromJson sets the
    // flag again only for a number of 0 or more.
    json.Set("module_acquired", moduleCountKnown ? Json(moduleAcquired) : Json());
    json.Set("samples_lost", lossMeasured ? Json(samplesLost) : Json());
    json.Set("format_version", kRunFormatVersion);
    json.Set("sample_type", packetMode ? "text" : "int16");
    // Packet mode is recorded as text, which has no byte order.
    json.Set("byte_order", packetMode ? Json() : Json("little"));
    if (!tool.empty()) json.Set("tool", tool);
    if (!commandLine.empty()) {
        Json args = Json::Array();
        for (const std::string& arg : commandLine) args.Push(arg);
        json.Set("command_line", args);
    }
    json.Set("requested_seconds", requestedSeconds);
    if (measuredRate > 0) json.Set("measured_rate", measuredRate);
    json.Set("target_scans", targetScans);
    json.Set("first_sample_time", firstSampleTime.empty() ? Json() : Json(firstSampleTime));
    Json details = Json::Array();
    for (const FileDetail& d : fileDetails) {
        Json entry = Json::Object();
        entry.Set("path", d.path);
        entry.Set("bytes", d.bytes);
        entry.Set("first_sample", d.firstSample);
        // The scan is rounded down: with 8 channels, samples 1000 and 1003 both lie in scan 125.
        // Without a channel count, which FromJson accepts in packet mode, the sample index stands
        // in and the division by zero is avoided.
        entry.Set("first_scan",
                  channels > 0 ? d.firstSample / static_cast<uint64_t>(channels) : d.firstSample);
        entry.Set("samples", d.samples);
        entry.Set("reason", d.reason.empty() ? Json() : Json(d.reason));
        details.Push(entry);
    }
    json.Set("file_details", details);
    Json points = Json::Array();
    for (const TimelinePoint& p : timeline) {
        Json entry = Json::Object();
        entry.Set("samples", p.samples);
        entry.Set("host_time", p.hostTime);
        entry.Set("monotonic", p.monotonic);
        points.Push(entry);
    }
    json.Set("timeline", points);
    // The marker file comes first: markers that ReadMetadataFile loaded from it are not copied
    // into the metadata when it is written again.
    if (!markersFile.empty()) {
        json.Set("markers_file", markersFile);
    } else if (!markers.IsNull()) {
        json.Set("markers", markers);
    }
    json.Set("checks", checks.IsNull() ? Json::Array() : checks);
    json.Set("exit_code", exitCode);
    json.Set("scan_start", hasScanStart ? scanStart.ToJson() : Json());
    if (!channelScales.empty()) json.Set("channel_scales", channelScales.ToJson());
    json.Set("module_codes", moduleCodes);
    return json;
}

namespace {

// A file of the run names a place inside the run's folder: a relative path without a step
// up out of it.
bool InsideRunFolder(const std::string& name) {
    // Both kinds of slash are handled on every platform, because a run may be read on another
    // system than the one that wrote it.
    if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') return false;  // a drive
    // Counts how many folders below the run's folder the path stands after each part. "a/../b"
    // goes 1, 0, 1 and passes; "a/../../b" goes 1, 0, -1 and is refused at the second step up,
    // even if later parts would lead down again.
    int depth = 0;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    // At depth 0, as for "." or "a/..", the path names the run's folder itself and not a file in
    // it.
    return depth > 0;
}

// Why the fields that say where and what the samples are cannot be used, or "".
std::string MalformedField(const Json& json) {
    const Json& channels = json["channels"];
    // Looked at before FromJson converts the value to an int, so that the message can show what
    // the file really says. Packet mode does without a channel count.
    if (!json["packet_mode"].AsBool() && (channels.type() != Json::Type::kNumber ||
                                          channels.AsNumber() != std::floor(channels.AsNumber()))) {
        return "channels must be a whole number, not " + channels.Write();
    }
    // A run without the key is accepted and simply has no files.
    if (!json.Has("files")) return "";
    const Json& files = json["files"];
    if (files.type() != Json::Type::kArray) {
        return "files must be a list of paths relative to the run's folder, not " + files.Write();
    }
    for (size_t i = 0; i < files.items().size(); ++i) {
        const Json& file = files.items()[i];
        const std::string where = "files[" + std::to_string(i) + "] ";
        if (file.type() != Json::Type::kString) {
            return where + "must be a path relative to the run's folder, not " + file.Write();
        }
        if (!InsideRunFolder(file.AsString())) {
            return where + JsonQuote(file.AsString()) +
                   " does not name a file inside the run's folder";
        }
    }
    return "";
}

// The keys of version 3: the channels' scales, which must be of channels the run has, and
// the module's own codes as they were recorded.
bool ReadScalesAndCodes(const Json& json, RunMetadata* m, std::string* error) {
    std::string why;
    if (!json["channel_scales"].IsNull() &&
        !ChannelScales::FromJson(json["channel_scales"], "the run's file", &m->channelScales,
                                 &why)) {
        *error = "malformed: channel_scales: " + why;
        return false;
    }
    // Packet mode has no channel count to hold the scales against, so this check is left out
    // there.
    why = m->packetMode ? "" : m->channelScales.BeyondChannels(m->channels, "channel_scales");
    if (!why.empty()) {
        *error = "malformed: " + why;
        return false;
    }
    m->moduleCodes = json["module_codes"];
    return true;
}

}  // namespace

// Fills a local copy and hands it over only at the end, so a failure leaves the caller's metadata
// as it was. The format and the shape of the fields are checked first, because the conversions
// below take them for granted.
bool RunMetadata::FromJson(const Json& json, RunMetadata* metadata, std::string* error) {
    if (json["format"].AsString() != kRunFormat) {
        *error = "not a run metadata file of format " + std::string(kRunFormat);
        return false;
    }
    const std::string malformed = MalformedField(json);
    if (!malformed.empty()) {
        *error = "malformed: " + malformed;
        return false;
    }
    RunMetadata m;
    m.libraryVersion = json["library_version"].AsString();
    m.address = json["address"].AsString();
    m.identity = json["identity"];
    m.channels = static_cast<int>(json["channels"].AsInteger());
    m.rate = json["rate"].AsNumber();
    m.gain = static_cast<int>(json["gain"].AsInteger());
    m.trigger = static_cast<int>(json["trigger"].AsInteger());
    m.scanMode = static_cast<int>(json["scan_mode"].AsInteger());
    m.acqMode = static_cast<int>(json["acq_mode"].AsInteger());
    m.packetMode = json["packet_mode"].AsBool();
    m.folderMode = static_cast<int>(json["folder_mode"].AsInteger());
    m.fileMinutes = static_cast<int>(json["file_minutes"].AsInteger());
    m.fileMib = json["file_mib"].AsNumber();
    m.startTime = json["start_time"].AsString();
    m.endTime = json["end_time"].AsString();
    for (const Json& file : json["files"].items()) m.files.push_back(file.AsString());
    m.samples = static_cast<uint64_t>(json["samples"].AsInteger());
    m.scans = static_cast<uint64_t>(json["scans"].AsInteger());
    m.partialScanSamples = static_cast<uint64_t>(json["partial_scan_samples"].AsInteger());
    m.cutSamples = static_cast<uint64_t>(json["cut_samples"].AsInteger());
    m.endReason = json["end_reason"].AsString();
    // Files of runs before the module's count was read have neither key.
    m.moduleCountKnown = json["module_acquired"].AsInteger(-1) >= 0;
    m.moduleAcquired =
        m.moduleCountKnown ? static_cast<uint64_t>(json["module_acquired"].AsInteger()) : 0;
    // The default of -1 keeps a measured loss of 0 apart from a loss that was not measured.
    m.lossMeasured = json["samples_lost"].AsInteger(-1) >= 0;
    m.samplesLost = m.lossMeasured ? static_cast<uint64_t>(json["samples_lost"].AsInteger()) : 0;
    // A file without the key counts as version 1.
    m.formatVersion =
        json.Has("format_version") ? static_cast<int>(json["format_version"].AsInteger(1)) : 1;
    m.tool = json["tool"].AsString();
    for (const Json& arg : json["command_line"].items()) m.commandLine.push_back(arg.AsString());
    m.requestedSeconds = json["requested_seconds"].AsNumber();
    m.measuredRate = json["measured_rate"].AsNumber();
    m.targetScans = static_cast<uint64_t>(json["target_scans"].AsInteger());
    m.firstSampleTime = json["first_sample_time"].AsString();
    for (const Json& d : json["file_details"].items()) {
        FileDetail detail;
        detail.path = d["path"].AsString();
        detail.bytes = static_cast<uint64_t>(d["bytes"].AsInteger());
        detail.firstSample = static_cast<uint64_t>(d["first_sample"].AsInteger());
        detail.samples = static_cast<uint64_t>(d["samples"].AsInteger());
        detail.reason = d["reason"].AsString();
        m.fileDetails.push_back(std::move(detail));
    }
    for (const Json& p : json["timeline"].items()) {
        m.timeline.push_back({static_cast<uint64_t>(p["samples"].AsInteger()),
                              p["host_time"].AsNumber(), p["monotonic"].AsNumber()});
    }
    m.markers = json["markers"];
    m.markersFile = json["markers_file"].AsString();
    // A plain name in the run's folder, never a path out of it.
    if (!m.markersFile.empty() && (m.markersFile.find_first_of("/\\:") != std::string::npos ||
                                   m.markersFile == "." || m.markersFile == "..")) {
        *error = "markers_file must be a file name in the run's folder";
        return false;
    }
    m.checks = json["checks"];
    m.exitCode = json["exit_code"];
    m.hasScanStart = json["scan_start"].type() == Json::Type::kObject;
    if (m.hasScanStart) m.scanStart = ClockReading::FromJson(json["scan_start"]);
    // MalformedField has made sure of a whole number; this adds the library's range.
    if (!m.packetMode && (m.channels < ORVANE_CHANNELS_MIN || m.channels > ORVANE_CHANNELS_MAX)) {
        *error = "the run has no valid channel count";
        return false;
    }
    // Must come after the channel count and packet mode are set and checked, since the scales are
    // held against both.
    if (!ReadScalesAndCodes(json, &m, error)) return false;
    *metadata = std::move(m);
    return true;
}

// Keeps points at least a second apart unless forced: after a point at 10.0, one at 10.9 is
// dropped and one at 11.0 is kept. The gap is measured on the monotonic clock, so setting the
// system time neither stops the points nor crowds them.
void AddTimelinePoint(std::vector<TimelinePoint>* timeline, uint64_t samples,
                      const ClockReading& time, bool force) {
    if (!force && !timeline->empty() && time.monotonicSeconds - timeline->back().monotonic < 1.0) {
        return;
    }
    timeline->push_back({samples, time.utcSeconds, time.monotonicSeconds});
}

// Zero-padded fields from year to second make names sort by local time, and the underscores avoid
// the colon, which Windows does not allow in file names.
std::string FileTimeStamp(std::time_t time) {
    const std::tm t = LocalParts(time);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d_%02d_%02d_%02d_%02d_%02d", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return stamp;
}

std::string MetadataFileName(std::time_t start) {
    return "orvane-run-" + FileTimeStamp(start) + ".json";
}

std::string LocalIsoTime(std::time_t time) {
    // Formatted by hand: strftime reads the zone again on every call, which is not for
    // threads, and its %z is the zone's name on Windows.
    std::tm t{};
    long offsetSeconds = 0;
    platform::LocalCalendar(time, &t, &offsetSeconds);
    // The sign is taken off before the split into hours and minutes, because the remainder of a
    // negative number is negative in C++. An offset of -12600 seconds gives -210 minutes and is
    // written "-03:30".
    const long offset = offsetSeconds / 60;
    const long minutes = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", t.tm_year + 1900,
                  t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, offset < 0 ? '-' : '+',
                  minutes / 60, minutes % 60);
    return text;
}

std::string LocalIsoTimeMicro(double unixSeconds) {
    // Rounding down and not toward zero keeps the fraction positive before 1970: -0.25 becomes
    // second -1 and 750000 microseconds.
    const double whole = std::floor(unixSeconds);
    long micros = std::lround((unixSeconds - whole) * 1e6);
    std::time_t seconds = static_cast<std::time_t>(whole);
    // Rounding can reach a full second: 12.9999997 gives 1000000 microseconds, which must become
    // second 13 and ".000000", as the field has six digits.
    if (micros >= 1000000) {
        micros -= 1000000;
        ++seconds;
    }
    // Date, "T" and time take 19 characters for a year of four digits, and the cut below relies on
    // that.
    const std::string text = LocalIsoTime(seconds);
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, ".%06ld", micros);
    // Between the seconds and the offset: "...T12:00:00" + ".123456" + "+02:00".
    return text.substr(0, 19) + fraction + text.substr(19);
}

// Treats the files as one stream of two-byte samples cut at arbitrary bytes. Files of 5, 4 and 2
// bytes hold 11 bytes, so 5 whole samples: the first file gets samples 0 to 2, the second 3 and 4,
// and the third none, as it has only the end of sample 4 and the odd last byte. Both lists must be
// in written order, and the shorter one sets how many entries come back.
std::vector<FileDetail> DetailsOf(const std::vector<std::string>& relativePaths,
                                  const std::vector<uint64_t>& bytes) {
    uint64_t total = 0;
    for (uint64_t b : bytes) total += b;
    std::vector<FileDetail> details;
    uint64_t before = 0;  // bytes of the files before
    for (size_t i = 0; i < relativePaths.size() && i < bytes.size(); ++i) {
        FileDetail d;
        d.path = relativePaths[i];
        d.bytes = bytes[i];
        // A sample that a file change split belongs to the file it began in; a last odd
        // byte of the stream is no sample.
        d.firstSample = (before + 1) / 2;
        const uint64_t end = std::min((before + bytes[i] + 1) / 2, total / 2);
        // The start can lie past the end: after a file of 5 bytes, an empty one starts at sample 3
        // while the stream ends at 2. Unsigned subtraction would wrap to a huge count there.
        d.samples = end > d.firstSample ? end - d.firstSample : 0;
        before += bytes[i];
        details.push_back(std::move(d));
    }
    return details;
}

// Replaces the recorded counts with what the files on disk hold. Packet mode is left alone, since
// the size of text does not tell its samples, and a channel count below 1 would divide by zero.
// The details are built anew from path and size, so they carry no reason afterwards.
void TakeHoldingsFromFiles(const std::string& folder, RunMetadata* metadata) {
    RunMetadata& m = *metadata;
    if (m.packetMode || m.channels < 1) return;
    std::vector<uint64_t> bytes;
    for (const std::string& file : m.files) {
        std::error_code code;
        const uintmax_t size = fs::file_size(fs::path(folder) / file, code);
        // A file whose size cannot be had counts as empty but keeps its place, so that sizes and
        // paths stay paired by index.
        bytes.push_back(code ? 0 : static_cast<uint64_t>(size));
    }
    m.fileDetails = DetailsOf(m.files, bytes);
    m.samples = 0;
    for (const FileDetail& detail : m.fileDetails) m.samples += detail.samples;
    // Whole scans only: 1003 samples of 8 channels are 125 scans, with 3 samples over.
    m.scans = m.samples / static_cast<uint64_t>(m.channels);
}

// Gives the first free name, adding "_1", "_2" and so on when runs start in the same second.
// Nothing is created here, so a second call before the file is written gives the same path.
std::string NewMetadataPath(const std::string& folder, std::time_t start,
                            const std::string& prefix) {
    const std::string name = prefix + FileTimeStamp(start) + ".json";
    std::string path = (fs::path(folder) / name).string();
    std::error_code ignored;
    for (int n = 1; fs::exists(path, ignored); ++n) {
        // Each try starts from the plain name, so the numbers do not pile up as "_1_2".
        path = (fs::path(folder) /
                (name.substr(0, name.size() - 5) + "_" + std::to_string(n) + ".json"))
                   .string();
    }
    return path;
}

bool WriteMetadataFile(const std::string& path, const RunMetadata& metadata, std::string* error) {
    return WriteJsonFile(path, metadata.ToJson(), error);
}

// Writes beside the target and then renames over it, so a reader finds either the old file or the
// whole new one. The temporary file lies in the same folder because a rename does not work across
// file systems.
bool WriteJsonFile(const std::string& path, const Json& json, std::string* error) {
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << json.Write(2) << "\n";
        // Closed before the check, because buffered text may reach the disk only now and its
        // failure would otherwise go unseen. Windows also may refuse to rename a file that is
        // still open.
        out.close();
        if (!out) {
            // A disk that is full leaves no half-written file behind.
            *error = "cannot write " + temporary + ": " + std::strerror(errno);
            std::error_code ignored;
            fs::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code code;
    fs::rename(temporary, path, code);
    if (code) {
        *error = "cannot write " + path + ": " + code.message();
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
}

// Callers look for "cannot read " at the start of the message to learn that it already names the
// path, so a new wording must be changed in ReadMetadataFile and ReadLabModules too.
bool ReadJsonFile(const std::string& path, Json* json, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    // Older versions wrote a marker's bytes unchecked: such a run reads with U+FFFD there.
    return Json::Parse(ValidUtf8(text.str()), json, error);
}

// The marker file is read last, because only the metadata tells its name. If that read fails,
// `metadata` is already filled but lacks those markers, so it counts only after true.
bool ReadMetadataFile(const std::string& path, RunMetadata* metadata, std::string* error) {
    Json json;
    std::string why;
    if (!ReadJsonFile(path, &json, &why)) {
        *error = why.rfind("cannot read ", 0) == 0 ? why : path + ": " + why;
        return false;
    }
    if (!RunMetadata::FromJson(json, metadata, &why)) {
        *error = path + ": " + why;
        return false;
    }
    if (metadata->markersFile.empty()) return true;
    std::vector<Json> markers;
    const std::string markerPath = (fs::path(path).parent_path() / metadata->markersFile).string();
    // The message from ReadMarkerFile names the marker file itself, so no path is added.
    if (!ReadMarkerFile(markerPath, &markers, &why)) {
        *error = why;
        return false;
    }
    // Markers from the file take the place of any in the metadata; a marker file that is not there
    // gives an empty list and not null.
    metadata->markers = Json::Array();
    for (Json& marker : markers) metadata->markers.Push(std::move(marker));
    return true;
}

// The prefix has 11 characters and ".json" 5, so at least one must stand between them. The size
// test also comes before the subtraction, which would wrap for a shorter name.
bool IsMetadataFileName(const std::string& fileName) {
    return fileName.rfind("orvane-run-", 0) == 0 && fileName.size() > 16 &&
           fileName.compare(fileName.size() - 5, 5, ".json") == 0;
}

}  // namespace orvane::tools
