/*
 * Small helpers over the HDF5 C library for writing attributes and tables. Each setter picks a
 * dataspace, scalar for one value or one-dimensional for a list, and a pair of types, then passes
 * them to WriteAttribute. Numbers are stored as 64-bit little-endian whatever the machine, and the
 * library converts from the native memory type. Results are reported as plain success or failure.
 */
#include "tools/records/hdf5_parts.h"

namespace orvane::tools::hdf5 {

namespace {

bool WriteAttribute(hid_t object, const char* name, hid_t fileType, hid_t memoryType, hid_t space,
                    const void* data) {
    // H5Acreate2 fails when the object already has an attribute of this name, so setting one twice
    // returns false.
    Handle attribute(H5Acreate2(object, name, fileType, space, H5P_DEFAULT, H5P_DEFAULT), H5Aclose);
    return attribute.ok() && H5Awrite(attribute.get(), memoryType, data) >= 0;
}

}  // namespace

// Variable-length UTF-8 text: in memory each element is a char pointer, not the characters
// themselves.
Handle TextType() {
    Handle type(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(type.get(), H5T_VARIABLE);
    H5Tset_cset(type.get(), H5T_CSET_UTF8);
    return type;
}

Handle Vector(hsize_t count) {
    return Handle(H5Screate_simple(1, &count, nullptr), H5Sclose);
}

bool SetTexts(hid_t object, const char* name, const std::vector<std::string>& values) {
    Handle type = TextType();
    Handle space = Vector(values.size());
    std::vector<const char*> pointers;
    // The pointers borrow from `values`, which must stay unchanged until the write is done.
    for (const std::string& value : values) pointers.push_back(value.c_str());
    return WriteAttribute(object, name, type.get(), type.get(), space.get(), pointers.data());
}

bool SetText(hid_t object, const char* name, const std::string& value) {
    Handle type = TextType();
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    const char* pointer = value.c_str();
    // The address of the pointer is passed, because the library reads one char pointer per
    // element.
    return WriteAttribute(object, name, type.get(), type.get(), space.get(), &pointer);
}

bool SetInteger(hid_t object, const char* name, int64_t value) {
    Handle space(H5Screate(H5S_SCALAR), H5Sclose);
    return WriteAttribute(object, name, H5T_STD_I64LE, H5T_NATIVE_INT64, space.get(), &value);
}

bool SetIntegers(hid_t object, const char* name, const std::vector<int64_t>& values) {
    Handle space = Vector(values.size());
    return WriteAttribute(object, name, H5T_STD_I64LE, H5T_NATIVE_INT64, space.get(),
                          values.data());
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

// `data` holds `rows` records of `rowSize` bytes, with each field at its given offset. The same
// compound type describes the file and the memory, so the records are stored in the layout they
// have in memory.
bool WriteTable(hid_t group, const char* name, size_t rowSize, const std::vector<Field>& fields,
                size_t rows, const void* data) {
    Handle type(H5Tcreate(H5T_COMPOUND, rowSize), H5Tclose);
    for (const Field& field : fields) H5Tinsert(type.get(), field.name, field.offset, field.type);
    Handle space = Vector(rows);
    Handle dataset(
        H5Dcreate2(group, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
        H5Dclose);
    if (!dataset.ok()) return false;
    // An empty table still gets its dataset and columns; only the write is left out.
    return rows == 0 ||
           H5Dwrite(dataset.get(), type.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, data) >= 0;
}

}  // namespace orvane::tools::hdf5
