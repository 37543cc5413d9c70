// The exported file splits of an acquisition: a size limit, a new file on the host's word,
// and why each file began. In a file of its own, as every export beside internal code is.
#include <cstdint>
#include <cstring>
#include <string>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/orvane.h"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "frame/last_error.h"
#include "logger/acquisition_thread.h"
#include "logger/file_split.h"

namespace {

// The splits of the acquisition that the last StartLogger on the entry started; null (and
// the failure recorded) when there is none.
orvane::logger::FileSplits* SplitsOf(OrvaneLogger& data, int32_t dataSkt) {
    if (data.hThread) return &data.hThread->splits;
    orvane::RecordFailure(ORVANE_ERROR_ARGUMENT,
                          "no acquisition was started on data socket %ld: start it first",
                          static_cast<long>(dataSkt));
    return nullptr;
}

}  // namespace

int32_t SetFileSizeLimit(int32_t dataSkt, uint32_t kibibytes) {
    orvane::DataHold data(dataSkt);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
    orvane::logger::FileSplits* splits = SplitsOf(*data, dataSkt);
    if (splits == nullptr) return -1;
    splits->SetLimitBytes(uint64_t{kibibytes} * 1024u);
    return 1;
}

int32_t SplitSampleFile(int32_t dataSkt) {
    orvane::DataHold data(dataSkt);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
    orvane::logger::FileSplits* splits = SplitsOf(*data, dataSkt);
    if (splits == nullptr) return -1;
    if (!data->running.load()) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT,
                              "the acquisition on data socket %ld has ended: no file to split",
                              static_cast<long>(dataSkt));
        return -1;
    }
    splits->AskForNewFile();
    return 1;
}

int32_t GetSampleFileStart(int32_t dataSkt, uint32_t index, int32_t* reason, char* name,
                           int32_t size) {
    orvane::DataHold data(dataSkt);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
    if (!data->hThread) return 0;
    const orvane::logger::FileSplits& splits = data->hThread->splits;
    orvane::logger::FileReason why = orvane::logger::kFileNone;
    std::string fileName;
    if (splits.At(index, &why, &fileName)) {
        if (reason != nullptr) *reason = why;
        if (name != nullptr && size > 0) {
            const size_t room = static_cast<size_t>(size) - 1u;
            const size_t length = fileName.size() < room ? fileName.size() : room;
            std::memcpy(name, fileName.data(), length);
            name[length] = '\0';
        }
    }
    return static_cast<int32_t>(splits.Count());
}
