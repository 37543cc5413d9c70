// The pieces the HDF5 export is written with: an identifier that closes itself, attributes
// of the few types the export uses, and a table (a compound dataset) written whole.
#pragma once

#include <hdf5.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::tools::hdf5 {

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

// A UTF-8 text of any length, and a one-dimensional space of `count` elements.
Handle TextType();
Handle Vector(hsize_t count);

// Attributes on a group or dataset; each returns false when HDF5 refused it.
bool SetTexts(hid_t object, const char* name, const std::vector<std::string>& values);
bool SetText(hid_t object, const char* name, const std::string& value);
bool SetInteger(hid_t object, const char* name, int64_t value);
bool SetIntegers(hid_t object, const char* name, const std::vector<int64_t>& values);
bool SetNumbers(hid_t object, const char* name, const std::vector<double>& values);
bool SetNumber(hid_t object, const char* name, double value);

// A member of a table's rows.
struct Field {
    const char* name;
    size_t offset;
    hid_t type;
};

// Writes `rows` rows of `rowSize` bytes as the dataset `name` of `group`.
bool WriteTable(hid_t group, const char* name, size_t rowSize, const std::vector<Field>& fields,
                size_t rows, const void* data);

}  // namespace orvane::tools::hdf5
