#include "tools/files/sample_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace orvane::tools {

namespace {

// std::unique_ptr calls this only for a non-null pointer, so a failed open never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenForReading(const std::string& path, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) *error = "cannot read " + path + ": " + std::strerror(errno);
    return file;
}

}  // namespace

bool ReadSamples(const std::vector<std::string>& paths,
                 const std::function<void(const int16_t* samples, size_t count)>& chunk,
                 uint64_t* oddBytes, std::string* error) {
    constexpr size_t kChunkBytes = 1 << 16;
    std::vector<unsigned char> bytes(kChunkBytes + 1);
    std::vector<int16_t> samples(kChunkBytes / 2 + 1);
    *oddBytes = 0;
    // The files are one stream cut into pieces: a byte left over at the end of one read (or
    // one file) begins the next sample.
    size_t carried = 0;
    for (const std::string& path : paths) {
        File file = OpenForReading(path, error);
        if (!file) return false;
        while (true) {
            size_t got = std::fread(bytes.data() + carried, 1, kChunkBytes, file.get());
            if (got == 0) {
                if (std::ferror(file.get())) {
                    *error = "cannot read " + path;
                    return false;
                }
                break;
            }
            size_t have = carried + got;
            size_t count = have / 2;
            for (size_t i = 0; i < count; ++i) {
                // The module sends little-endian samples; the logger stores them unchanged.
                uint16_t value = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
                samples[i] = static_cast<int16_t>(value);
            }
            if (count > 0) chunk(samples.data(), count);
            carried = have % 2;
            if (carried) bytes[0] = bytes[have - 1];
        }
    }
    *oddBytes = carried;
    return true;
}

}  // namespace orvane::tools
