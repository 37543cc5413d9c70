// The HDF5 export of a build without an HDF5 library (the Windows build: Debian ships its
// HDF5 for Linux only). export --hdf5 is refused with kNoHdf5Message.
#include "tools/records/hdf5_recording.h"

namespace orvane::tools {

bool Hdf5ExportBuilt() {
    return false;
}

const char* const kNoHdf5Message =
    "this build of orvane-log has no HDF5 export (it needs an HDF5 library built for this "
    "system); use 'orvane-log dump' for CSV";

struct Hdf5Recording::Impl {};

Hdf5Recording::Hdf5Recording() = default;
Hdf5Recording::~Hdf5Recording() = default;

bool Hdf5Recording::Open(const std::string&, bool, std::string* error) {
    *error = kNoHdf5Message;
    return false;
}
bool Hdf5Recording::BeginModule(const Hdf5Module&, std::string* error) {
    *error = kNoHdf5Message;
    return false;
}
void Hdf5Recording::AddRow(const int16_t*, uint64_t) {}
void Hdf5Recording::AddPartial(uint64_t, int, int16_t) {}
void Hdf5Recording::AddGap(uint64_t, uint64_t, uint64_t) {}
bool Hdf5Recording::EndModule(std::string* error) {
    *error = kNoHdf5Message;
    return false;
}
bool Hdf5Recording::Close(std::string* error) {
    *error = kNoHdf5Message;
    return false;
}

}  // namespace orvane::tools
