// The logger control exports: start and stop logging on a module named by its command and
// data sockets, read and clear the received count, choose the sub-folder grouping, and
// read samples back from a sample file.
#include <cstdio>
#include <cstring>

#include "OrvaneLogger/OrvaneLogger.hpp"
#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/protocol.hpp"
#include "frame/entry_hold.h"
#include "frame/entry_lookup.h"
#include "frame/hires_timer.h"
#include "frame/last_error.h"
#include "frame/log.h"
#include "logger/acquisition_thread.h"
#include "logger/binary_file.h"
#include "logger/file_names.h"
#include "logger/logger_entry.h"
#include "logger/stopped_scan.h"
#include "logger/text_file.h"
#include "platform/platform.h"
#include "util/split.h"

namespace {

// The longest root folder text: the sample-file record adds one backslash to it and must
// still hold it in its 256 characters.
constexpr size_t kMaxFolderLength = 254;

// The file tag: the address with its four dotted parts joined by underscores
// ("127.0.0.1" gives 127_0_0_1). Missing parts are empty; parts after the fourth are left
// out. The address itself is not changed.
void DeriveFileTag(const char* ip, char* tag, size_t tagSize) {
    char rows[4][256];
    char copy[256];
    std::snprintf(copy, sizeof copy, "%s", ip);
    const int parts = orvane::SplitBounded(copy, ".", rows, 4);
    const char* part[4] = {"", "", "", ""};
    for (int i = 0; i < 4 && i < parts; ++i) part[i] = rows[i];
    std::snprintf(tag, tagSize, "%s_%s_%s_%s", part[0], part[1], part[2], part[3]);
}

// sampleRate × chCnt as the module's 32-bit arithmetic gives it (wrapping, never
// undefined), and the no-data limit in units of 50 ms that follows from it. Above 3.65 M
// samples per second the quotient truncates to 0, which would end a streaming acquisition
// at the first poll that finds nothing: a positive product gets at least one unit.
int32_t NoDataTimeout(int32_t sampleRate, int32_t chCnt) {
    const int32_t product =
        static_cast<int32_t>(static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(chCnt));
    if (product == 0) return 0;
    const int32_t units = static_cast<int32_t>(3650000.0 / product);
    return product > 0 && units < 1 ? 1 : units;
}

// Whether the root folder can take the acquisition's files: it exists, is a folder, can
// be written, and the paths of the files in it fit. The reason goes to the log and is the
// calling thread's failure; a start into such a folder would acknowledge every sample and
// keep none.
bool FolderTakesSampleFiles(const char* folder, const char* tag, int32_t trigMode,
                            int32_t folderMode) {
    const char* reason = nullptr;
    uint64_t size = 0;
    uint32_t writeError = 0;
    if (!orvane::platform::IsDirectory(folder)) {
        reason = orvane::platform::FileSize(folder, &size) ? "is not a folder" : "does not exist";
    } else if ((writeError = orvane::platform::FolderFileError(folder)) != 0) {
        reason = "cannot be written";
    } else {
        // The first file's names, as its file change will form them.
        const orvane::platform::LocalTime now = orvane::platform::GetLocalTime();
        char name[320];
        char subFolder[128];
        orvane::logger::SampleFileName(tag, trigMode == 8, now, name, sizeof name);
        orvane::logger::SubFolderName(folderMode, now, subFolder, sizeof subFolder);
        char root[256];
        std::snprintf(root, sizeof root, "%s\\", folder);
        const BinaryFile probe(root, name, subFolder);
        char directory[256];
        char path[260];
        if (probe.fileName[0] == '\0' || !probe.DirectoryPath(directory, sizeof directory) ||
            !probe.FilePath(path, sizeof path))
            reason = "is too long for the paths of the files in it";
    }
    if (reason == nullptr) return true;
    char text[400];
    std::snprintf(text, sizeof text, "folder %s %s: not started", folder, reason);
    orvane::LogLine("StartLogger", text);
    if (writeError != 0) {
        orvane::RecordFailure(ORVANE_ERROR_FOLDER, "folder %s %s: %s", folder, reason,
                              orvane::FileErrorText(writeError));
    } else {
        orvane::RecordFailure(ORVANE_ERROR_FOLDER, "folder %s %s", folder, reason);
    }
    return false;
}

// The data entry of a logging function: one that exists and whose connection is open.
OrvaneLogger* RequireOpenData(OrvaneLogger* entry, int32_t dataSkt) {
    OrvaneLogger* data = orvane::RequireEntry(entry, "data", dataSkt);
    if (data != nullptr && data->skt == -1) {
        orvane::RecordFailure(ORVANE_ERROR_NO_CONNECTION,
                              "the data connection of socket -1 is "
                              "not open");
        return nullptr;
    }
    return data;
}

}  // namespace

int8_t StartLogger(int32_t cmdSkt, int32_t dataSkt, const char* folder, int32_t fileMinutes) {
    // The data entry first, then the command entry: the order every call holds them in.
    orvane::DataHold data(dataSkt);
    if (RequireOpenData(data.get(), dataSkt) == nullptr) return -1;
    orvane::CmdHold cmd(cmdSkt);
    if (!orvane::RequireEntry(cmd.get(), "command", cmdSkt)) return -1;
    if (cmd->skt == -1) {
        orvane::RecordFailure(ORVANE_ERROR_NO_CONNECTION,
                              "the command connection of socket -1 "
                              "is not open");
        return -1;
    }
    // An entry has one thread and one pair of file records: while its acquisition runs it
    // cannot be prepared again. A folder that does not fit the records is refused rather
    // than logged into under a cut name.
    if (data->running.load()) {
        orvane::RecordFailure(ORVANE_ERROR_BUSY,
                              "the acquisition on data socket %ld still runs: "
                              "stop it first",
                              static_cast<long>(dataSkt));
        return -1;
    }
    if (!orvane::Require(folder, "StartLogger", "folder")) return -1;
    if (std::strlen(folder) > kMaxFolderLength) {
        char text[160];
        std::snprintf(text, sizeof text, "folder of %zu characters is longer than %zu: not started",
                      std::strlen(folder), kMaxFolderLength);
        orvane::LogLine("StartLogger", text);
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT, "%s", text);
        return -1;
    }
    char tag[sizeof data->fileTag];
    DeriveFileTag(data->ip, tag, sizeof tag);
    if (!FolderTakesSampleFiles(folder, tag, cmd->trigMode, cmd->folderMode)) return -1;
    // An acquisition that ended by itself may still be in its closing steps (the pause
    // before the sample file is closed): wait for its thread before the records change.
    // Stop also closes the records of the earlier acquisition; the new ones below replace
    // them, which releases the old ones.
    data->Stop();
    // After a stop with no start since, what waits on the data connection is the stopped
    // scan's: the new acquisition's first file begins with its own scan's first sample.
    // A host that started the scan before StartLogger keeps its bytes.
    if (cmd->timer && cmd->timer->lastScanCommand.load() == HiResTimer::ScanCommand::kStop)
        orvane::logger::DropStoppedScanBytes(*data);

    data->chCnt = cmd->chCnt;
    data->gain = cmd->gain;
    data->sampleRate = cmd->sampleRate;
    data->trigMode = cmd->trigMode;
    data->targetCnt = cmd->targetCnt;
    data->scanMode = cmd->scanMode;
    data->acqMode = cmd->acqMode;
    data->fileMinutes = fileMinutes;
    data->totalRead.store(0);

    if (!cmd->scanConfigured) {
        // The module is configured once; its answer does not stop the start.
        SetScanParam(cmdSkt, static_cast<int16_t>(data->chCnt), static_cast<int16_t>(data->gain),
                     static_cast<int16_t>(data->trigMode), data->sampleRate, data->targetCnt,
                     static_cast<int16_t>(data->scanMode), static_cast<int16_t>(data->acqMode));
        std::printf("StartLogger SetScanParam \n");
    }

    DeriveFileTag(data->ip, data->fileTag, sizeof data->fileTag);
    data->folderMode = cmd->folderMode;

    char root[256];
    std::snprintf(root, sizeof root, "%s\\", folder);
    data->dataFile = Shared<BinaryFile>::Make(root, "", "");
    data->intervalLog = Shared<TextFile>::Make(folder, data->fileTag);

    if (data->targetCnt == 0) data->continuous = true;
    data->noDataTimeout = NoDataTimeout(data->sampleRate, data->chCnt);
    if (data->Start()) return 1;
    orvane::RecordFailure(ORVANE_ERROR_RESOURCE, "no thread for the acquisition on data socket %ld",
                          static_cast<long>(dataSkt));
    return -1;
}

int8_t StopLogger(int32_t cmdSkt, int32_t dataSkt) {
    orvane::DataHold data(dataSkt);
    if (RequireOpenData(data.get(), dataSkt) == nullptr) return -1;
    // The module answers the stop once its stream has ended; its count of the stopped scan
    // then says how much of it is still on its way, so the drain ends as soon as that has
    // arrived (outside packet mode, where the count is of samples).
    int64_t target = -1;
    uint32_t counted = 0;
    if (StopQuelmScan(cmdSkt) && data->trigMode != orvane::protocol::kPacketMode &&
        GetTotalReadCnt(cmdSkt, &counted)) {
        target = counted;
    }
    // The scan is stopped: what the module sent before it stopped goes to this
    // acquisition's file, not to the next acquisition's.
    if (data->hThread) {
        data->hThread->drainTarget.store(target);
        data->hThread->drainOnStop.store(true);
    }
    return data->Stop() ? 1 : -1;
}

int32_t GetTCPReceivedCnt(int32_t dataSkt, uint32_t* count) {
    // The count and the flag are atomic: reading them waits for no other call on the entry.
    orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt) ||
        !orvane::Require(count, "GetTCPReceivedCnt", "count"))
        return -1;
    *count = data->totalRead.load();
    return data->running.load() ? 1 : 0;
}

int32_t GetWriterHealth(int32_t dataSkt, uint32_t* queuedBytes, uint32_t* queueBytes,
                        double* slowestWriteMs) {
    // Held, so that a removal cannot free the entry meanwhile; the thread record is taken
    // under the lock that Start replaces it under, and kept alive by this handle.
    orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
    if (!orvane::RequireEntry(data.get(), "data", dataSkt)) return -1;
    const auto clamp = [](size_t bytes) {
        return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
    };
    const Shared<AcquisitionThread> record = orvane::ThreadRecordOf(*data);
    if (queuedBytes != nullptr) *queuedBytes = record ? clamp(record->queue.QueuedBytes()) : 0;
    if (queueBytes != nullptr) *queueBytes = record ? clamp(record->queue.capacity()) : 0;
    if (slowestWriteMs != nullptr)
        *slowestWriteMs = record ? record->health.SlowestLastMinuteMs() : 0.0;
    // A writer that stopped (a full disk) gives its reason to the caller's last failure.
    if (record && record->writerFailure.stopped()) {
        char reason[orvane::kFailureTextSize];
        const int32_t code = record->writerFailure.Get(reason, sizeof reason);
        orvane::RecordFailure(code, "%s", reason);
    }
    return data->running.load() ? 1 : 0;
}

void ClearCnt(int32_t dataSkt) {
    orvane::DataHold data(dataSkt, orvane::HoldKind::kShared);
    if (orvane::RequireEntry(data.get(), "data", dataSkt)) data->totalRead.store(0);
}

bool SetlogfolderConfig(int32_t cmdSkt, int32_t /*unused*/, int32_t folderMode) {
    orvane::CmdHold cmd(cmdSkt);
    if (!orvane::RequireEntry(cmd.get(), "command", cmdSkt)) return false;
    cmd->folderMode = folderMode;
    return true;
}

// Reads samples back from a sample file. `path` is the folder that holds the file and
// `name` the file's name in it ("R\2018_08_20_07_46" and "127_0_0_1_2018_08_20_07_46_53.bin");
// an empty `name` takes `path` as the whole path of the file. Both are Windows-style or
// native paths. Up to `count` samples from sample index `start` on are copied into
// `samples`; the result is the number copied, 0 when `start` lies at or beyond the end or
// the file cannot be read. The file is opened for binary reading and closed again within
// the call.
uint32_t DumpBinary(const char* path, const char* name, uint32_t start, uint32_t count,
                    int16_t* samples) {
    char message[512];
    std::snprintf(message, sizeof message, "path %s, name %s ", path ? path : "", name ? name : "");
    orvane::LogLine("DumpBinary", message);
    if (!orvane::Require(path, "DumpBinary", "path") ||
        !orvane::Require(samples, "DumpBinary", "samples")) {
        return 0;
    }

    char file[1024];
    const bool hasName = name != nullptr && name[0] != '\0';
    const int length = hasName ? std::snprintf(file, sizeof file, "%s\\%s", path, name)
                               : std::snprintf(file, sizeof file, "%s", path);
    if (length < 0 || static_cast<size_t>(length) >= sizeof file) {
        orvane::RecordFailure(ORVANE_ERROR_ARGUMENT,
                              "DumpBinary: the path of %d characters is "
                              "longer than %zu",
                              length, sizeof file - 1);
        return 0;
    }

    FILE* stream = orvane::platform::OpenFile(file, "rb");
    if (stream == nullptr) {
        uint64_t size = 0;
        const char* reason = orvane::platform::IsDirectory(file)       ? "is a folder"
                             : orvane::platform::FileSize(file, &size) ? "cannot be read"
                                                                       : "does not exist";
        orvane::RecordFailure(ORVANE_ERROR_FILE, "sample file %s cannot be opened: it %s", file,
                              reason);
        return 0;
    }
    uint32_t read = 0;
    // 64-bit offsets: a file may exceed 2 GiB, and `start` * 2 may exceed 2^31.
    if (orvane::platform::SeekFile(stream, 0, SEEK_END) == 0) {
        const int64_t bytes = orvane::platform::TellFile(stream);
        const uint64_t available = bytes > 0 ? static_cast<uint64_t>(bytes) / 2 : 0;
        if (start < available) {
            uint64_t want = available - start;
            if (want > count) want = count;
            if (orvane::platform::SeekFile(stream, static_cast<int64_t>(start) * 2, SEEK_SET) ==
                0) {
                read = static_cast<uint32_t>(
                    std::fread(samples, 2, static_cast<size_t>(want), stream));
            }
        }
    }
    std::fclose(stream);
    return read;
}
