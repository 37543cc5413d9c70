// The sample files of a run as the service hands them to a catalog: each module's files from
// the run's metadata, with their sizes on disk, whether they are closed (nothing writes them
// any more) and, for a closed one, its SHA-256. Only files below the service's folder are
// listed, and a file is served only when the listing names it: no path a client sends is
// ever opened as it came.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/base/json.h"

namespace orvane::tools {

struct ServedFile {
    std::string module;    // the module's name in the run
    std::string path;      // relative to the module's folder, with '/', as its metadata has it
    std::string absolute;  // where it is on this host
    int64_t bytes = 0;     // its size now
    bool closed = false;
    std::string sha256;       // for a closed file; "" else
    Json firstScan, samples;  // from the module's file details, null where not known
};

// The digests of closed files, made once per file (and again if its size or time changes).
class FileDigests {
public:
    // The SHA-256 of the file; false, with the reason, when it cannot be read.
    bool Digest(const std::string& path, int64_t bytes, std::string* digest, std::string* error);

private:
    struct Known {
        int64_t bytes = 0;
        int64_t changed = 0;
        std::string digest;
    };
    std::mutex mutex_;
    std::map<std::string, Known> known_;
};

// The files of the run whose status (as GET /api/runs/ID answers) is `status`, in the
// modules' order and each module's written order; `serviceFolder` is the folder every file
// must be below; `runFile`, when given, gets the run's metadata (its orvane-lab/1 file).
// False, with the reason, when the run's metadata cannot be read.
bool ListServedFiles(const std::string& serviceFolder, const Json& status, FileDigests* digests,
                     std::vector<ServedFile>* files, std::string* error, Json* runFile = nullptr);

// The listing's JSON: an object per file (module, path, bytes, closed, sha256, first_scan,
// samples).
Json ServedFilesJson(const std::vector<ServedFile>& files);

}  // namespace orvane::tools
