/*
 * Shortens a list of sample files on disk so that together they hold whole scans, and no more than
 * maxScans when that is not 0. Bytes are taken from the end of the last file first, then from
 * earlier ones.
 */
#include "tools/records/whole_scans.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace orvane::tools {

bool CutToWholeScans(std::vector<SampleFile>* files, int channels, uint64_t maxScans, uint64_t* cut,
                     std::string* error) {
    *cut = 0;
    uint64_t bytes = 0;
    for (const SampleFile& file : *files) bytes += file.bytes;
    const uint64_t scanBytes = 2 * static_cast<uint64_t>(channels > 0 ? channels : 1);
    // With 4 channels a scan is 8 bytes: of 1003 bytes 1000 are kept, and the 3 in excess count as
    // 1 sample cut.
    uint64_t keep = bytes - bytes % scanBytes;
    if (maxScans > 0 && maxScans < keep / scanBytes) keep = maxScans * scanBytes;
    uint64_t excess = bytes - keep;
    *cut = excess / 2;  // an odd byte is no sample
    for (auto file = files->rbegin(); excess > 0 && file != files->rend(); ++file) {
        const uint64_t take = std::min(excess, file->bytes);
        std::error_code code;
        fs::resize_file(file->path, file->bytes - take, code);
        if (code) {
            *error = "cannot cut the partial scan from " + file->path + ": " + code.message();
            return false;
        }
        // Updated only after the resize has worked; on an error, files already shortened stay so.
        file->bytes -= take;
        excess -= take;
    }
    return true;
}

}  // namespace orvane::tools
