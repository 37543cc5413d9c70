/*
 * Writes runs' samples into one HDF5 file, a group per module, growing the datasets while rows
 * arrive and describing them once they are complete. The calls go Open, then for each module in
 * turn BeginModule, its AddRow, AddPartial and AddGap calls and EndModule, and at last Close. Rows
 * gather in memory and Flush appends them a chunk at a time; partial samples and gaps wait until
 * EndModule writes them as tables beside the attributes and axes. The state sits in Impl, which
 * keeps the first write failure: later rows are dropped, and EndModule and Close report it.
 */
#include "tools/records/hdf5_recording.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tools/base/version.h"
#include "tools/records/hdf5_parts.h"

namespace orvane::tools {

// hdf5_recording_absent.cpp defines this same function and class for builds without the library,
// so a program links one of the two, not both.
bool Hdf5ExportBuilt() {
    return true;
}

// A const at namespace scope is private to its file by default; the extern declaration in the
// header is what lets other files link to it.
const char* const kNoHdf5Message = "";

using hdf5::Handle;
using hdf5::SetInteger;
using hdf5::SetIntegers;
using hdf5::SetNumber;
using hdf5::SetNumbers;
using hdf5::SetText;
using hdf5::SetTexts;
using hdf5::TextType;
using hdf5::WriteTable;

namespace {

// The rows of a compound dataset as the structs that hold them.
struct PartialRow {
    // Rows are filled by position with brace lists and described to WriteTable by offsetof, so a
    // member added or moved here means a change in AddPartial and WriteTables too.
    int64_t position;
    int32_t channel;
    int32_t code;  // the code as the scale reads it (unsigned codes stay positive)
};
struct GapRow {
    int64_t row;
    int64_t firstSample;
    int64_t samples;
};
struct TimelineRow {
    int64_t samples;
    double hostTime;
    double monotonic;
};
struct MarkerRow {
    int64_t samples;
    double hostTime;
    // Borrowed from strings that WriteTables holds, which must outlive the write.
    const char* text;
};

// The count of a marker for this module: a number, or one entry of an object by module.
int64_t MarkerSamples(const Json& samples, const RunMetadata& m, const std::string& group) {
    // A plain number serves whichever module is being written. Otherwise the group's name is tried
    // before the module's address, so the group's entry wins when both exist.
    if (samples.type() == Json::Type::kNumber) return samples.AsInteger();
    for (const std::string& key : {group, m.address}) {
        if (samples.Has(key)) return samples[key].AsInteger();
    }
    // The marker has no count for this module; -1 keeps its row in the table, with its time and
    // text.
    return -1;
}

// A growable dataset of `type`, chunked by `chunkRows` rows: of rank 2 with `columns`
// columns, or of rank 1.
Handle GrowingDataset(hid_t group, const char* name, hid_t type, int rank, hsize_t columns,
                      uint64_t chunkRows, bool compress) {
    // With rank 1 HDF5 reads just the first entry of each array, so `columns` then has no effect.
    // The dataset starts with no rows, and only the first dimension may grow.
    const hsize_t dims[2] = {0, columns}, maxDims[2] = {H5S_UNLIMITED, columns};
    const hsize_t chunk[2] = {chunkRows, columns};
    Handle space(H5Screate_simple(rank, dims, maxDims), H5Sclose);
    Handle create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    // HDF5 allows an unlimited dimension only in a chunked layout, so the chunk has to be set
    // before the dataset is made.
    bool ok = H5Pset_chunk(create.get(), rank, chunk) >= 0;
    // Filters run in the order they are added: shuffle first brings the high bytes together and
    // the low bytes together, which usually lets deflate pack them tighter.
    if (ok && compress)
        ok = H5Pset_shuffle(create.get()) >= 0 && H5Pset_deflate(create.get(), 4) >= 0;
    // An empty Handle holds -1, so the caller's ok() fails just as it does when H5Dcreate2
    // refuses.
    if (!ok) return Handle();
    return Handle(
        H5Dcreate2(group, name, type, space.get(), H5P_DEFAULT, create.get(), H5P_DEFAULT),
        H5Dclose);
}

// Appends `rows` rows from `data` at row `at` of a growable dataset of rank 1 or 2.
bool Append(hid_t dataset, hid_t memoryType, int rank, uint64_t at, uint64_t rows, hsize_t columns,
            const void* data) {
    // With 2000 rows written and 1000 more of 8 channels, the extent becomes 3000 x 8 and the
    // block written starts at (2000, 0) and measures 1000 x 8.
    const hsize_t extent[2] = {at + rows, columns};
    const hsize_t start[2] = {at, 0};
    const hsize_t count[2] = {rows, columns};
    if (H5Dset_extent(dataset, extent) < 0) return false;
    // Fetched after the extent has grown: a space taken earlier would keep the old size, and the
    // new rows would lie outside it.
    Handle fileSpace(H5Dget_space(dataset), H5Sclose);
    // Memory holds only the new rows, packed from the start of `data`, so its space is the size of
    // the block and needs no selection.
    Handle memorySpace(H5Screate_simple(rank, count, nullptr), H5Sclose);
    return fileSpace.ok() &&
           H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >=
               0 &&
           H5Dwrite(dataset, memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT, data) >=
               0;
}

// What the gain code stands for, without guessing the module's table of ranges.
std::string GainMeaning(const Hdf5Module& module) {
    std::string text =
        "input-range code " + std::to_string(module.metadata.gain) + " as sent to the module; ";
    // Starts false when there are no scales, since a loop over nothing would otherwise leave it
    // true and claim ranges that nothing gave. One scale without a range clears it.
    bool ranges = !module.scales.empty();
    for (const ChannelScale& scale : module.scales.scales) ranges = ranges && scale.hasRange;
    if (ranges) {
        return text + "the ranges it selects are the channels' scales (" +
               module.scales.scales.front().source + ")";
    }
    return text + "the range it selects is the module's own (its manual): no scale gives it";
}

}  // namespace

// Members are destroyed in the reverse of their order here, so an export abandoned midway closes
// time, samples and group before the file that contains them. Keep `file` above the handles into
// it.
struct Hdf5Recording::Impl {
    std::string path;
    bool compress = false;
    Handle file;
    std::vector<std::string> groups;
    double originUnix = 0.0;
    // Set by the first BeginModule, after which originUnix stays the same for the whole file.
    bool haveOrigin = false;
    std::string error;  // the first failure

    // The module being written.
    Hdf5Module module;
    Handle group, samples, time;
    // One of HDF5's predefined types, which their users do not close, hence a bare id and no
    // Handle. It tells H5Dwrite how to read `buffer`.
    hid_t memoryType = H5T_NATIVE_INT16;
    // Both the rows in a chunk and the number of buffered rows that makes AddRow flush.
    uint64_t chunkRows = 1;
    // Scans one after another, bufferedRows x channels codes in all; unsigned codes travel as the
    // same 16 bits. `times` holds one entry per buffered row.
    std::vector<int16_t> buffer;
    std::vector<double> times;
    uint64_t bufferedRows = 0;
    // The row at which the next Flush appends; rows still in the buffer are not counted.
    uint64_t writtenRows = 0;
    // Grows in memory for the whole module, unlike the whole scans, because a table is written in
    // one piece at the end.
    std::vector<PartialRow> partial;
    std::vector<GapRow> gaps;

    void Flush();
    bool WriteShape();
    bool WriteScales();
    bool WriteRun();
    bool WriteTables();
    bool WriteAxes();
};

// Appends the buffered codes and their times at the same row, so the two datasets keep one length.
// An empty buffer is normal: 3000 rows in chunks of 1000 leave nothing for the call in EndModule.
void Hdf5Recording::Impl::Flush() {
    if (bufferedRows == 0 || !error.empty()) return;
    const hsize_t channels = static_cast<hsize_t>(module.channels);
    if (!Append(samples.get(), memoryType, 2, writtenRows, bufferedRows, channels, buffer.data()) ||
        !Append(time.get(), H5T_NATIVE_DOUBLE, 1, writtenRows, bufferedRows, 1, times.data())) {
        error = "cannot write the samples into " + path;
    }
    // Done after a failure too: the rows are given up, and the error set above stops further
    // writes.
    writtenRows += bufferedRows;
    bufferedRows = 0;
    // clear() keeps the capacity that BeginModule reserved, so the next chunk fills without new
    // allocations.
    buffer.clear();
    times.clear();
}

// Describes the samples dataset by what was really stored. The scan count is writtenRows, so this
// must run after the last Flush.
bool Hdf5Recording::Impl::WriteShape() {
    const hid_t d = samples.get();
    const bool unsignedCodes = module.unsignedCodes;
    // The chain stops at the first attribute HDF5 refuses, and those after it are not tried.
    bool ok = SetInteger(d, "channels", module.channels) &&
              SetText(d, "sample_type", unsignedCodes ? "uint16" : "int16") &&
              SetInteger(d, "signed", unsignedCodes ? 0 : 1) && SetText(d, "units", "code") &&
              SetText(d, "export_tool", ToolVersion()) &&
              SetInteger(d, "scans", static_cast<int64_t>(writtenRows)) &&
              SetInteger(d, "partial_scan_samples", static_cast<int64_t>(partial.size())) &&
              SetInteger(d, "gap_count", static_cast<int64_t>(gaps.size()));
    // A rate of 0 means it is not known; the attributes are then left out, so that a reader does
    // not take 0 for a rate.
    if (module.rate > 0) {
        ok = ok && SetNumber(d, "rate", module.rate) && SetText(d, "rate_units", "Hz");
    }
    if (module.haveMetadata && module.metadata.measuredRate > 0) {
        ok = ok && SetNumber(d, "measured_rate", module.metadata.measuredRate);
    }
    return ok;
}

// Each channel's name, unit and conversion; in volts for all of them, the older attributes
// too (volts_per_code, volts_offset, and volts_range when one range serves all).
bool Hdf5Recording::Impl::WriteScales() {
    const hid_t d = samples.get();
    const ChannelScales& scales = module.scales;
    std::vector<std::string> names, units, sources;
    std::vector<double> conversion, offset;
    bool allVolts = true, oneRange = true;
    for (int channel = 0; channel < module.channels; ++channel) {
        const ChannelScale* scale = scales.Of(channel);
        names.push_back(scales.NameOf(channel));
        units.push_back(scales.UnitOf(channel));
        // A channel without a scale gets factor 1, offset 0 and no source, so code x conversion +
        // offset gives back the code itself.
        sources.push_back(scale ? scale->source : "");
        conversion.push_back(scale ? scale->factor : 1.0);
        offset.push_back(scale ? scale->offset : 0.0);
        // One channel without a scale, or in another unit, clears this for the module: the volts
        // attributes cover all the channels or are left out.
        allVolts = allVolts && scale && scale->unit == "V";
        const ChannelScale* first = scales.Of(0);
        // Each range is compared with channel 0's. For two channels in volts, one -10 to 10 and
        // one -5 to 5, volts_per_code is still written but volts_range is not.
        oneRange = oneRange && scale && first && scale->hasRange && scale->low == first->low &&
                   scale->high == first->high;
    }
    bool ok = SetTexts(d, "channel_names", names) && SetTexts(d, "channel_units", units) &&
              SetNumbers(d, "channel_conversion", conversion) &&
              SetNumbers(d, "channel_offset", offset) &&
              SetTexts(d, "channel_scale_source", sources);
    if (allVolts) {
        ok = ok && SetNumbers(d, "volts_per_code", conversion) &&
             SetNumbers(d, "volts_offset", offset);
    }
    // allVolts also means that channel 0 has a scale, which is why Of(0) can be dereferenced here.
    if (allVolts && oneRange) {
        ok = ok && SetNumbers(d, "volts_range", {scales.Of(0)->low, scales.Of(0)->high});
    }
    return ok;
}

// Copies the run's metadata onto the samples dataset; EndModule calls it only when haveMetadata is
// set. The identity, tool, command line, first sample time and module codes are written only when
// present, so a reader has to test for those attributes.
bool Hdf5Recording::Impl::WriteRun() {
    const hid_t d = samples.get();
    const RunMetadata& m = module.metadata;
    bool ok =
        SetText(d, "metadata_file", module.metadataName) && SetText(d, "address", m.address) &&
        SetInteger(d, "gain", m.gain) && SetText(d, "gain_meaning", GainMeaning(module)) &&
        SetInteger(d, "trigger", m.trigger) && SetInteger(d, "scan_mode", m.scanMode) &&
        SetInteger(d, "acq_mode", m.acqMode) && SetInteger(d, "folder_mode", m.folderMode) &&
        SetInteger(d, "file_minutes", m.fileMinutes) &&
        SetText(d, "library_version", m.libraryVersion) && SetText(d, "start_time", m.startTime) &&
        SetText(d, "end_time", m.endTime) && SetText(d, "end_reason", m.endReason) &&
        SetInteger(d, "cut_samples", static_cast<int64_t>(m.cutSamples));
    if (!m.identity.IsNull()) {
        ok = ok && SetInteger(d, "module_id", m.identity["id"].AsInteger()) &&
             SetText(d, "module_name", m.identity["name"].AsString());
    }
    if (!m.tool.empty()) ok = ok && SetText(d, "tool", m.tool);
    if (!m.commandLine.empty()) ok = ok && SetTexts(d, "command_line", m.commandLine);
    if (!m.firstSampleTime.empty()) ok = ok && SetText(d, "first_sample_time", m.firstSampleTime);
    if (m.moduleCodes.type() == Json::Type::kObject) {
        // An entry without a value is filled in, not skipped, so the others keep their places:
        // codes 12, none, 40 become 12, -1, 40.
        std::vector<int64_t> gains, offsets;
        std::vector<double> external;
        // A value the module did not give: -1 for a code (they are 0 to 65535), NaN for a gain.
        for (const Json& code : m.moduleCodes["gain_codes"].items())
            gains.push_back(code.AsInteger(-1));
        for (const Json& code : m.moduleCodes["offset_codes"].items())
            offsets.push_back(code.AsInteger(-1));
        for (const Json& gain : m.moduleCodes["external_gains"].items())
            external.push_back(gain.AsNumber(std::nan("")));
        ok = ok && SetIntegers(d, "module_gain_codes", gains) &&
             SetIntegers(d, "module_offset_codes", offsets) &&
             SetNumbers(d, "external_gains", external) &&
             SetText(d, "module_codes_source", m.moduleCodes["source"].AsString());
    }
    return ok;
}

// Asks for partial_scans and gaps even when they have no rows, but for timeline and markers only
// when the run has some. Giving each member's offset lets HDF5 step over any padding in the
// structs.
bool Hdf5Recording::Impl::WriteTables() {
    const hid_t g = group.get();
    bool ok = WriteTable(g, "partial_scans", sizeof(PartialRow),
                         {{"position", offsetof(PartialRow, position), H5T_NATIVE_INT64},
                          {"channel", offsetof(PartialRow, channel), H5T_NATIVE_INT32},
                          {"code", offsetof(PartialRow, code), H5T_NATIVE_INT32}},
                         partial.size(), partial.data()) &&
              WriteTable(g, "gaps", sizeof(GapRow),
                         {{"row", offsetof(GapRow, row), H5T_NATIVE_INT64},
                          {"first_sample", offsetof(GapRow, firstSample), H5T_NATIVE_INT64},
                          {"samples", offsetof(GapRow, samples), H5T_NATIVE_INT64}},
                         gaps.size(), gaps.data());
    const RunMetadata& m = module.metadata;
    if (module.haveMetadata && !m.timeline.empty()) {
        std::vector<TimelineRow> rows;
        for (const TimelinePoint& p : m.timeline) {
            rows.push_back({static_cast<int64_t>(p.samples), p.hostTime, p.monotonic});
        }
        ok = ok && WriteTable(g, "timeline", sizeof(TimelineRow),
                              {{"samples", offsetof(TimelineRow, samples), H5T_NATIVE_INT64},
                               {"host_time", offsetof(TimelineRow, hostTime), H5T_NATIVE_DOUBLE},
                               {"monotonic", offsetof(TimelineRow, monotonic), H5T_NATIVE_DOUBLE}},
                              rows.size(), rows.data());
    }
    if (module.haveMetadata && !m.markers.items().empty()) {
        // The texts are all gathered before a c_str() is taken. Growing the vector moves its
        // strings, and a short string may keep its characters inside itself, so an earlier pointer
        // could dangle.
        std::vector<std::string> texts;
        for (const Json& marker : m.markers.items()) texts.push_back(marker["text"].AsString());
        std::vector<MarkerRow> rows;
        for (size_t i = 0; i < texts.size(); ++i) {
            const Json& marker = m.markers.items()[i];
            rows.push_back({MarkerSamples(marker["samples"], m, module.group),
                            marker["host_time"].AsNumber(), texts[i].c_str()});
        }
        // Kept in a named Handle because a Field stores only the id, and the type must stay open
        // until WriteTable returns.
        Handle text = TextType();
        ok = ok && WriteTable(g, "markers", sizeof(MarkerRow),
                              {{"samples", offsetof(MarkerRow, samples), H5T_NATIVE_INT64},
                               {"host_time", offsetof(MarkerRow, hostTime), H5T_NATIVE_DOUBLE},
                               {"text", offsetof(MarkerRow, text), text.get()}},
                              rows.size(), rows.data());
    }
    return ok;
}

// The time and channel axes, each a dimension scale of the samples.
bool Hdf5Recording::Impl::WriteAxes() {
    const hid_t g = group.get();
    std::vector<std::string> names;
    for (int channel = 0; channel < module.channels; ++channel) {
        names.push_back(module.scales.NameOf(channel));
    }
    Handle text = TextType();
    Handle space = hdf5::Vector(names.size());
    Handle channel(
        H5Dcreate2(g, "channel", text.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        H5Dclose);
    // HDF5 takes texts of variable length as an array of char pointers. `names` no longer changes
    // and outlives the write, so the pointers hold.
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    const hid_t t = time.get();
    // The && order carries the steps out in sequence: both datasets become named scales, then they
    // are attached. Dimension 0 of samples is its rows, one per time; dimension 1 is its columns,
    // one per channel name.
    return channel.ok() &&
           H5Dwrite(channel.get(), text.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, pointers.data()) >=
               0 &&
           SetText(t, "units", "s") && SetText(t, "origin", LocalIsoTimeMicro(originUnix)) &&
           SetNumber(t, "origin_unix", originUnix) && SetText(t, "source", module.times.source()) &&
           H5DSset_scale(t, "time") >= 0 && H5DSset_scale(channel.get(), "channel") >= 0 &&
           H5DSattach_scale(samples.get(), t, 0) >= 0 &&
           H5DSattach_scale(samples.get(), channel.get(), 1) >= 0 &&
           H5DSset_label(samples.get(), 0, "time") >= 0 &&
           H5DSset_label(samples.get(), 1, "channel") >= 0;
}

Hdf5Recording::Hdf5Recording() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is complete: unique_ptr needs the full type to delete it, and the
// header only declares it.
Hdf5Recording::~Hdf5Recording() = default;

bool Hdf5Recording::Open(const std::string& path, bool compress, std::string* error) {
    // Failures are reported through the results here, not by HDF5's own printing.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    Impl& s = *impl_;
    s.path = path;
    s.compress = compress;
    // Tested before the file is created, because H5F_ACC_TRUNC empties an existing file of that
    // name; a refusal here leaves it as it was.
    if (compress && H5Zfilter_avail(H5Z_FILTER_DEFLATE) <= 0) {
        *error = "this HDF5 library has no deflate filter; export without --compress";
        return false;
    }
    s.file = Handle(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
    if (!s.file.ok()) {
        *error = "cannot create " + path;
        return false;
    }
    return true;
}

// A failure here is told only through this result and *error. It is not kept in Impl, so Close
// does not repeat it.
bool Hdf5Recording::BeginModule(const Hdf5Module& module, std::string* error) {
    Impl& s = *impl_;
    s.module = module;
    s.memoryType = module.unsignedCodes ? H5T_NATIVE_UINT16 : H5T_NATIVE_INT16;
    // `buffer` and `times` are not cleared here: they count on the previous module's EndModule,
    // whose Flush leaves them empty.
    s.bufferedRows = s.writtenRows = 0;
    s.partial.clear();
    s.gaps.clear();
    // The first module begun gives the origin that is written on every time axis and on the root.
    if (!s.haveOrigin) {
        s.originUnix = module.times.originUnix();
        s.haveOrigin = true;
    }
    const hsize_t channels = static_cast<hsize_t>(module.channels);
    // About a second of scans a chunk, within 4 MiB.
    const uint64_t maxRows = std::max<uint64_t>(1, (4u << 20) / (2 * channels));
    // At 1000 scans/s a chunk is 1000 rows; at 500000 with 8 channels it is held to 262144; at 0.2
    // rounding gives 0, which is raised to 1. Without a rate it is 1024 rows, or maxRows if that
    // is fewer.
    s.chunkRows =
        module.rate > 0
            ? std::clamp<uint64_t>(static_cast<uint64_t>(std::llround(module.rate)), 1, maxRows)
            : std::min<uint64_t>(1024, maxRows);
    s.group = Handle(
        H5Gcreate2(s.file.get(), module.group.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        H5Gclose);
    if (s.group.ok()) {
        // The type in the file is little-endian on every machine, while memoryType follows the
        // machine; HDF5 converts between them as it writes.
        s.samples = GrowingDataset(s.group.get(), "samples",
                                   module.unsignedCodes ? H5T_STD_U16LE : H5T_STD_I16LE, 2,
                                   channels, s.chunkRows, s.compress);
        s.time =
            GrowingDataset(s.group.get(), "time", H5T_IEEE_F64LE, 1, 1, s.chunkRows, s.compress);
    }
    if (!s.group.ok() || !s.samples.ok() || !s.time.ok()) {
        *error = "cannot make the samples dataset of " + module.group + " in " + s.path;
        return false;
    }
    // Reached only when the group and both datasets exist; Close writes this list as the root's
    // `modules`.
    s.groups.push_back(module.group);
    s.buffer.reserve(static_cast<size_t>(s.chunkRows * channels));
    s.times.reserve(static_cast<size_t>(s.chunkRows));
    return true;
}

// Reads module.channels codes from `scan`. The time is asked for by stream position, not by row
// number, because the two drift apart after a gap.
void Hdf5Recording::AddRow(const int16_t* scan, uint64_t position) {
    Impl& s = *impl_;
    if (!s.error.empty()) return;  // the file failed: EndModule() reports it
    s.buffer.insert(s.buffer.end(), scan, scan + s.module.channels);
    s.times.push_back(s.module.times.ScanTime(position, s.module.channels));
    // Flushing at exactly chunkRows makes each write but the last cover one whole chunk, so a
    // compressed chunk need not be unpacked again to be extended.
    if (++s.bufferedRows == s.chunkRows) s.Flush();
}

void Hdf5Recording::AddPartial(uint64_t position, int channel, int16_t code) {
    const bool unsignedCodes = impl_->module.unsignedCodes;
    // An unsigned code of 40000 arrives as -25536; going through uint16_t restores 40000 before it
    // is widened. Widened directly, it would stay negative in the table.
    impl_->partial.push_back(
        {static_cast<int64_t>(position), channel,
         unsignedCodes ? static_cast<int32_t>(static_cast<uint16_t>(code)) : code});
}

// The samples dataset itself shows no break, as its rows stay adjacent; this list is what tells
// where the stream has a hole.
void Hdf5Recording::AddGap(uint64_t row, uint64_t first, uint64_t count) {
    impl_->gaps.push_back(
        {static_cast<int64_t>(row), static_cast<int64_t>(first), static_cast<int64_t>(count)});
}

bool Hdf5Recording::EndModule(std::string* error) {
    Impl& s = *impl_;
    // The last chunk, often a short one, goes out first, because the attributes and axes below
    // describe the finished datasets.
    s.Flush();
    if (s.error.empty() &&
        !(s.WriteShape() && s.WriteScales() && (!s.module.haveMetadata || s.WriteRun()) &&
          s.WriteTables() && s.WriteAxes())) {
        s.error = "cannot write the description of " + s.module.group + " into " + s.path;
    }
    // Closed whether or not the writes succeeded. By default HDF5 keeps a file open while objects
    // in it are, so these must go before Close can really finish the file.
    s.time.Reset();
    s.samples.Reset();
    s.group.Reset();
    if (!s.error.empty()) *error = s.error;
    return s.error.empty();
}

bool Hdf5Recording::Close(std::string* error) {
    Impl& s = *impl_;
    const hid_t root = s.file.get();
    if (s.error.empty() &&
        !(SetText(root, "format", "orvane-hdf5/1") && SetTexts(root, "modules", s.groups) &&
          SetText(root, "tool", ToolVersion()) &&
          SetText(root, "time_origin", LocalIsoTimeMicro(s.originUnix)) &&
          SetNumber(root, "time_origin_unix", s.originUnix) && SetText(root, "time_units", "s"))) {
        s.error = "cannot write the file's description into " + s.path;
    }
    // Reset comes first in the condition so that the file is closed even after an earlier failure,
    // whose text is then kept over this one.
    if (!s.file.Reset() && s.error.empty()) s.error = "cannot finish " + s.path;
    if (!s.error.empty()) *error = s.error;
    return s.error.empty();
}

}  // namespace orvane::tools
