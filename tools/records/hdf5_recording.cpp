#include "tools/records/hdf5_recording.h"

#include <hdf5.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "tools/base/version.h"

namespace orvane::tools {

bool Hdf5ExportBuilt() {
    return true;
}

const char* const kNoHdf5Message = "";

namespace {

// An HDF5 identifier, closed with its own function when it goes.
class Handle {
public:
    using Closer = herr_t (*)(hid_t);
    Handle() = default;
    Handle(hid_t id, Closer close) : id_(id), close_(close) {}
    ~Handle() { Reset(); }
    Handle(Handle&& other) noexcept : id_(other.id_), close_(other.close_) { other.id_ = -1; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            Reset();
            id_ = other.id_;
            close_ = other.close_;
            other.id_ = -1;
        }
        return *this;
    }
    hid_t get() const { return id_; }
    bool ok() const { return id_ >= 0; }
    // Closes now; false when the close failed (for a file: its last writes did).
    bool Reset() {
        bool closed = true;
        if (id_ >= 0 && close_ != nullptr) closed = close_(id_) >= 0;
        id_ = -1;
        return closed;
    }

private:
    hid_t id_ = -1;
    Closer close_ = nullptr;
};

Handle TextType() {
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(type.get(), H5T_VARIABLE);
    H5Tset_cset(type.get(), H5T_CSET_UTF8);
    return type;
}

Handle Vector(hsize_t count) {
    return Handle(H5Screate_simple(1, &count, nullptr), H5Sclose);
}

// Attributes on a group or dataset; each returns false when HDF5 refused it.
bool WriteAttribute(hid_t object, const char* name, hid_t fileType, hid_t memoryType, hid_t space,
                    const void* data) {
    Handle attribute(H5Acreate2(object, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    return attribute.ok() && H5Awrite(attribute.get(), memoryType, data) >= 0;
}

bool SetTexts(hid_t object, const char* name, const std::vector<std::string>& values) {
    Handle type = TextType();
    Handle space = Vector(values.size());
    std::vector<const char*> pointers;
    for (const std::string& value : values) pointers.push_back(value.c_str());
    return WriteAttribute(object, name, type.get(), type.get(), space.get(), pointers.data());
}

bool SetText(hid_t object, const char* name, const std::string& value) {
    Handle type = TextType();
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    const char* pointer = value.c_str();
    return WriteAttribute(object, name, type.get(), type.get(), space.get(), &pointer);
}

bool SetInteger(hid_t object, const char* name, int64_t value) {
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    return WriteAttribute(object, name, H5T_STD_I64LE, H5T_NATIVE_INT64, space.get(), &value);
}

bool SetNumbers(hid_t object, const char* name, const std::vector<double>& values) {
    Handle space = Vector(values.size());
    return WriteAttribute(object, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, space.get(),
                          values.data());
}

bool SetNumber(hid_t object, const char* name, double value) {
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    return WriteAttribute(object, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, space.get(), &value);
}

// The rows of a compound dataset as the structs that hold them.
struct PartialRow {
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
    const char* text;
};

struct Field {
    const char* name;
    size_t offset;
    hid_t type;
};

bool WriteTable(hid_t group, const char* name, size_t rowSize, const std::vector<Field>& fields,
                size_t rows, const void* data) {
    Handle type(H5Tcreate(H5T_COMPOUND, rowSize), H5Tclose);
    for (const Field& field : fields) H5Tinsert(type.get(), field.name, field.offset, field.type);
    Handle space = Vector(rows);
    Handle dataset(
        H5Dcreate2(group, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        H5Dclose);
    if (!dataset.ok()) return false;
    return rows == 0 ||
           H5Dwrite(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
}

// The count of a marker for this module: a number, or one entry of an object by module.
int64_t MarkerSamples(const Json& samples, const RunMetadata& m, const std::string& group) {
    if (samples.type() == Json::Type::kNumber) return samples.AsInteger();
    for (const std::string& key : {group, m.address}) {
        if (samples.Has(key)) return samples[key].AsInteger();
    }
    return -1;
}

}  // namespace

struct Hdf5Recording::Impl {
    Hdf5Request request;
    Handle file, group, samples;
    hid_t memoryType = H5T_NATIVE_INT16;
    uint64_t chunkRows = 1;
    std::vector<int16_t> buffer;
    uint64_t bufferedRows = 0;
    uint64_t writtenRows = 0;
    std::vector<PartialRow> partial;
    std::vector<GapRow> gaps;
    std::string error;  // the first failure

    void Flush();
    bool WriteAttributes();
    bool WriteTables();
};

void Hdf5Recording::Impl::Flush() {
    if (bufferedRows == 0 || !error.empty()) return;
    const hsize_t channels = static_cast<hsize_t>(request.channels);
    const hsize_t extent[2] = {writtenRows + bufferedRows, channels};
    const hsize_t start[2] = {writtenRows, 0};
    const hsize_t count[2] = {bufferedRows, channels};
    bool written = H5Dset_extent(samples.get(), extent) >= 0;
    Handle fileSpace(written ? H5Dget_space(samples.get()) : -1, H5Sclose);
    Handle memorySpace(H5Screate_simple(2, count, nullptr), H5Sclose);
    written =
        written && fileSpace.ok() &&
        H5Sselect_hyperslab(fileSpace.get(), H5S_SELECT_SET, start, nullptr, count, nullptr) >= 0 &&
        H5Dwrite(samples.get(), memoryType, memorySpace.get(), fileSpace.get(), H5P_DEFAULT,
                 buffer.data()) >= 0;
    if (!written) error = "cannot write the samples into " + request.path;
    writtenRows += bufferedRows;
    bufferedRows = 0;
    buffer.clear();
}

bool Hdf5Recording::Impl::WriteAttributes() {
    const hid_t d = samples.get();
    const RunMetadata& m = request.metadata;
    bool ok = SetInteger(d, "channels", request.channels) &&
              SetText(d, "sample_type", request.scale.unsignedCodes ? "uint16" : "int16") &&
              SetInteger(d, "signed", request.scale.unsignedCodes ? 0 : 1) &&
              SetText(d, "units", "code") && SetText(d, "export_tool", ToolVersion()) &&
              SetInteger(d, "scans", static_cast<int64_t>(writtenRows)) &&
              SetInteger(d, "partial_scan_samples", static_cast<int64_t>(partial.size())) &&
              SetInteger(d, "gap_count", static_cast<int64_t>(gaps.size()));
    if (request.rate > 0) ok = ok && SetNumber(d, "rate", request.rate);
    if (request.haveMetadata && m.measuredRate > 0) {
        ok = ok && SetNumber(d, "measured_rate", m.measuredRate);
    }
    if (request.scale.volts) {
        std::vector<double> perCode(static_cast<size_t>(request.channels),
                                    request.scale.VoltsPerCode());
        std::vector<double> offset(perCode.size(), request.scale.VoltsOffset());
        ok = ok && SetNumbers(d, "volts_per_code", perCode) &&
             SetNumbers(d, "volts_offset", offset) &&
             SetNumbers(d, "volts_range", {request.scale.low, request.scale.high});
    }
    if (!request.haveMetadata) return ok;
    ok = ok && SetText(d, "metadata_file", request.metadataName) &&
         SetText(d, "address", m.address) && SetInteger(d, "gain", m.gain) &&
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
    return ok;
}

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
    const RunMetadata& m = request.metadata;
    if (request.haveMetadata && !m.timeline.empty()) {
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
    if (request.haveMetadata && !m.markers.items().empty()) {
        std::vector<std::string> texts;
        for (const Json& marker : m.markers.items()) texts.push_back(marker["text"].AsString());
        std::vector<MarkerRow> rows;
        for (size_t i = 0; i < texts.size(); ++i) {
            const Json& marker = m.markers.items()[i];
            rows.push_back({MarkerSamples(marker["samples"], m, request.group),
                            marker["host_time"].AsNumber(), texts[i].c_str()});
        }
        Handle text = TextType();
        ok = ok && WriteTable(g, "markers", sizeof(MarkerRow),
                              {{"samples", offsetof(MarkerRow, samples), H5T_NATIVE_INT64},
                               {"host_time", offsetof(MarkerRow, hostTime), H5T_NATIVE_DOUBLE},
                               {"text", offsetof(MarkerRow, text), text.get()}},
                              rows.size(), rows.data());
    }
    return ok;
}

Hdf5Recording::Hdf5Recording() : impl_(std::make_unique<Impl>()) {}
Hdf5Recording::~Hdf5Recording() = default;

bool Hdf5Recording::Open(const Hdf5Request& request, std::string* error) {
    // Failures are reported through the results here, not by HDF5's own printing.
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    Impl& s = *impl_;
    s.request = request;
    s.memoryType = request.scale.unsignedCodes ? H5T_NATIVE_UINT16 : H5T_NATIVE_INT16;
    const hsize_t channels = static_cast<hsize_t>(request.channels);
    // About a second of scans a chunk, within 4 MiB.
    const uint64_t maxRows = std::max<uint64_t>(1, (4u << 20) / (2 * channels));
    s.chunkRows =
        request.rate > 0
            ? std::clamp<uint64_t>(static_cast<uint64_t>(std::llround(request.rate)), 1, maxRows)
            : std::min<uint64_t>(1024, maxRows);
    s.file =
        Handle(H5Fcreate(request.path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose);
    if (!s.file.ok()) {
        *error = "cannot create " + request.path;
        return false;
    }
    s.group = Handle(
        H5Gcreate2(s.file.get(), request.group.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        H5Gclose);
    const hsize_t dims[2] = {0, channels}, maxDims[2] = {H5S_UNLIMITED, channels};
    const hsize_t chunk[2] = {s.chunkRows, channels};
    Handle space(H5Screate_simple(2, dims, maxDims), H5Sclose);
    Handle create(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
    bool ok = s.group.ok() && H5Pset_chunk(create.get(), 2, chunk) >= 0;
    if (ok && request.compress) {
        ok = H5Zfilter_avail(H5Z_FILTER_DEFLATE) > 0 && H5Pset_shuffle(create.get()) >= 0 &&
             H5Pset_deflate(create.get(), 4) >= 0;
        if (!ok) {
            *error = "this HDF5 library has no deflate filter; export without --compress";
            return false;
        }
    }
    if (ok) {
        s.samples = Handle(H5Dcreate2(s.group.get(), "samples",
                                      request.scale.unsignedCodes ? H5T_STD_U16LE : H5T_STD_I16LE,
                                      space.get(), H5P_DEFAULT, create.get(), H5P_DEFAULT),
                           H5Dclose);
        ok = s.samples.ok();
    }
    if (!ok) *error = "cannot make the samples dataset in " + request.path;
    s.buffer.reserve(static_cast<size_t>(s.chunkRows * channels));
    return ok;
}

void Hdf5Recording::AddRow(const int16_t* scan) {
    Impl& s = *impl_;
    if (!s.error.empty()) return;  // the file failed: Close() reports it
    s.buffer.insert(s.buffer.end(), scan, scan + s.request.channels);
    if (++s.bufferedRows == s.chunkRows) s.Flush();
}

void Hdf5Recording::AddPartial(uint64_t position, int channel, int16_t code) {
    impl_->partial.push_back(
        {static_cast<int64_t>(position), channel, impl_->request.scale.Code(code)});
}

void Hdf5Recording::AddGap(uint64_t row, uint64_t first, uint64_t count) {
    impl_->gaps.push_back(
        {static_cast<int64_t>(row), static_cast<int64_t>(first), static_cast<int64_t>(count)});
}

bool Hdf5Recording::Close(std::string* error) {
    Impl& s = *impl_;
    s.Flush();
    const hid_t root = s.file.get();
    if (s.error.empty() &&
        !(s.WriteAttributes() && s.WriteTables() && SetText(root, "format", "orvane-hdf5/1") &&
          SetTexts(root, "modules", {s.request.group}) && SetText(root, "tool", ToolVersion()))) {
        s.error = "cannot write the run's description into " + s.request.path;
    }
    s.samples.Reset();
    s.group.Reset();
    if (!s.file.Reset() && s.error.empty()) s.error = "cannot finish " + s.request.path;
    if (!s.error.empty()) *error = s.error;
    return s.error.empty();
}

}  // namespace orvane::tools
