// BinaryFile: the record of one sample file. A record is created closed, opened once (the
// file named for the time of its file change), written with whole samples and closed; it
// is never reopened.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

class BinaryFile {
public:
    std::FILE* fp;        // the open file, none before the open and after the close
    char folder[256];     // root folder with a trailing backslash
    char fileName[256];   // file name
    char subFolder[128];  // sub-folder name, possibly empty
    int32_t total;        // bytes written to the file since it was opened
    bool isOpen;          // opened and not closed since
    // The unit that a cut keeps whole: the bytes of one scan (chCnt × 2); 0 keeps whole
    // writes (packet mode, where every write is one packet and is flushed).
    uint32_t wholeBytes;
    // A write, flush or close did not take all it was given: the file was closed, cut to
    // the last whole unit it holds, and takes no further data.
    bool refused;
    // The system's error number (errno) of the write, flush or close that was refused; 0
    // when none was given.
    int systemError;
    // The stream's own buffer, allocated at the open and released after the close. A
    // receive (up to 29200 bytes) is far larger than the C library's default buffer, which
    // would then write out a partial buffer and the rest at every receive; this one holds
    // several receives, so the file is written in large pieces.
    std::unique_ptr<char[]> buffer;
    // Measured at full speed: 128 KiB and 256 KiB log the fastest; 64 KiB makes four times
    // the write calls; at 1 MiB each write out of the buffer no longer fits the processor's
    // cache and logging becomes slower than with the C library's default buffer.
    static constexpr size_t kBufferSize = size_t{128} << 10;

    // Copies the three texts (a null text counts as empty). A text that does not fit its
    // field is not cut short, which could name another file: the record then has no file
    // name, and its Open fails with a log line.
    BinaryFile(const char* folder, const char* fileName, const char* subFolder);
    ~BinaryFile();  // closes a stream that is still open
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Creates the file's directory (one level) and creates the file for writing. A file of
    // the same name that exists already is never emptied: the record then takes the first
    // free name with a suffix "_1", "_2", ... before the extension, and logs the choice.
    bool Open();

    // Writes `count` 16-bit samples with one stream write; the result is `total`.
    int32_t WriteShort(const int16_t* samples, uint32_t count);

    // Writes `count` bytes as they are and flushes them (packet mode); a complete write
    // adds to `total`. Returns whether all bytes were written.
    bool WriteBytes(const void* bytes, uint32_t count);

    // Hands what the stream holds to the file; false (and the file refused) when the
    // file does not take it all.
    bool Flush();

    // Closes the stream if there is one; afterwards there is none and isOpen is false. A
    // close that fails (the last buffered bytes did not reach the file) is logged, and
    // the file is cut to its last whole unit.
    void Close();

    // The directory path "folder\sub\" and the file path "folder\sub\name", formed with
    // bounds; false when the path does not fit `size` characters and a terminator.
    bool DirectoryPath(char* out, size_t size) const;
    bool FilePath(char* out, size_t size) const;

private:
    // The one place where a refused write, flush or close is handled: logs it once with
    // the file and the counts (`message` says what failed), closes the stream, cuts the
    // file to the last whole unit it holds, and refuses all further data.
    void Refuse(const char* label, const char* message, int error);
    // Gives the newly opened stream the record's own buffer; without memory for it the
    // stream keeps the C library's buffer.
    void UseOwnBuffer();
};
