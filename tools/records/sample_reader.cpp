/*
 * Turns the bytes of sample files into 16-bit samples and hands them to a callback in bounded
 * chunks. ReadSamples cuts each file at its last whole scan and reports the rest, while ReadStream
 * joins the files end to end and carries an odd byte across. Both decode into one buffer that the
 * next chunk overwrites, so the callback must use or copy the samples before it returns. Either
 * may already have delivered chunks when it returns false.
 */
#include "tools/records/sample_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace orvane::tools {

namespace {

// unique_ptr does not call its deleter on null, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

File OpenForReading(const std::string& path, std::string* error) {
    File file(std::fopen(path.c_str(), "rb"));
    if (!file) *error = "cannot read " + path + ": " + std::strerror(errno);
    return file;
}

// The module sends little-endian samples; the logger stores them unchanged.
void Decode(const unsigned char* bytes, size_t count, int16_t* samples) {
    for (size_t i = 0; i < count; ++i) {
        // Built byte by byte, so the host's own byte order does not matter: 0x34 then 0xFF gives
        // 0xFF34, which is -204 as a signed sample.
        const uint16_t value = static_cast<uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
        samples[i] = static_cast<int16_t>(value);
    }
}

// A file whose size cannot be had counts as empty.
uint64_t FileBytes(const std::string& path) {
    std::error_code ignored;
    const uintmax_t bytes = std::filesystem::file_size(path, ignored);
    return bytes == static_cast<uintmax_t>(-1) ? 0 : static_cast<uint64_t>(bytes);
}

}  // namespace

bool ReadSamples(const std::vector<std::string>& paths, uint32_t channels,
                 const std::function<void(const int16_t* samples, size_t count)>& chunk,
                 std::vector<FileRest>* rests, std::string* error) {
    constexpr size_t kChunkSamples = 1 << 15;
    std::vector<unsigned char> bytes(2 * kChunkSamples);
    std::vector<int16_t> samples(kChunkSamples);
    rests->clear();
    // Keeps the division below from dividing by zero; each sample is then a scan.
    if (channels == 0) channels = 1;
    for (const std::string& path : paths) {
        File file = OpenForReading(path, error);
        if (!file) return false;
        // The file's whole scans, by its size when it is opened: a file that still grows
        // is read up to there.
        const uint64_t size = FileBytes(path);
        // With 8 channels, 2007 bytes hold 1003 samples, of which 1000 make 125 whole scans; 3
        // samples and 1 byte go to `rests`.
        const uint64_t whole = size / 2 / channels * channels;
        uint64_t left = whole;
        while (left > 0) {
            // The chunk size takes no account of `channels`, so a scan can straddle two calls:
            // 32768 samples at 3 channels end 2 samples into a scan. The callback has to keep its
            // own place.
            const size_t want = static_cast<size_t>(left < kChunkSamples ? left : kChunkSamples);
            const size_t got = std::fread(bytes.data(), 2, want, file.get());
            Decode(bytes.data(), got, samples.data());
            if (got > 0) chunk(samples.data(), got);
            // The samples that did arrive have been passed on by now; a short read without a
            // stream error means the file ended before the size taken at opening.
            if (got < want) {
                *error = "cannot read " + path + (std::ferror(file.get()) ? "" : ": it shrank");
                return false;
            }
            left -= got;
        }
        if (size / 2 != whole || size % 2 != 0) {
            rests->push_back(FileRest{path, size / 2 - whole, size % 2});
        }
    }
    return true;
}

bool ReadStream(const std::vector<std::string>& paths,
                const std::function<void(const int16_t* samples, size_t count)>& chunk,
                uint64_t* oddBytes, std::string* error) {
    constexpr size_t kChunkBytes = 1 << 16;
    // One byte more than a read asks for, to hold the carried byte in front of it.
    std::vector<unsigned char> bytes(kChunkBytes + 1);
    std::vector<int16_t> samples(kChunkBytes / 2 + 1);
    *oddBytes = 0;
    // A byte left over at the end of one read (or one file) begins the next sample.
    size_t carried = 0;
    for (const std::string& path : paths) {
        File file = OpenForReading(path, error);
        if (!file) return false;
        while (true) {
            // Reads in behind the carried byte, so that byte becomes the low half of the next
            // sample.
            const size_t got = std::fread(bytes.data() + carried, 1, kChunkBytes, file.get());
            if (got == 0) {
                if (std::ferror(file.get())) {
                    *error = "cannot read " + path;
                    return false;
                }
                break;
            }
            const size_t have = carried + got;
            const size_t count = have / 2;
            Decode(bytes.data(), count, samples.data());
            if (count > 0) chunk(samples.data(), count);
            // `carried` outlives the file loop: a file of 5 bytes gives 2 samples, and its fifth
            // byte pairs with the first byte of the next file. After the last file it is 0 or 1.
            carried = have % 2;
            if (carried) bytes[0] = bytes[have - 1];
        }
    }
    *oddBytes = carried;
    return true;
}

uint64_t WholeScans(const std::vector<std::string>& paths, uint32_t channels) {
    if (channels == 0) channels = 1;
    uint64_t scans = 0;
    // Divided file by file, as ReadSamples shapes them: two files of 12 samples at 8 channels give
    // 2 scans, not the 3 that their sum would.
    for (const std::string& path : paths) scans += FileBytes(path) / 2 / channels;
    return scans;
}

// A file with both kinds of rest gets two lines. Newlines go only between lines, and no rests give
// an empty text.
std::string DescribeRests(const std::vector<FileRest>& rests, uint32_t channels) {
    std::string text;
    for (const FileRest& rest : rests) {
        if (rest.samples > 0) {
            text += (text.empty() ? "" : "\n") + std::string("note: ") + rest.path +
                    " ends inside a scan: the last scan holds " + std::to_string(rest.samples) +
                    " of " + std::to_string(channels) + " samples; its row is left out";
        }
        if (rest.oddBytes > 0) {
            text += (text.empty() ? "" : "\n") + std::string("warning: ") + rest.path + ": " +
                    std::to_string(rest.oddBytes) +
                    " trailing byte(s) did not make a whole sample and were left out";
        }
    }
    return text;
}

}  // namespace orvane::tools
