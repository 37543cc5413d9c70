// SHA-256 of bytes and of files, for the checksums that travel with every sample file from
// the service to central storage: one digest made as the bytes come, so that a file is read
// once whether it is hashed, served or copied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orvane::tools {

class Sha256 {
public:
    Sha256();
    void Add(const void* bytes, size_t size);
    // The digest as 64 lower-case hex digits; the object is spent after it.
    std::string HexDigest();

private:
    void Block(const uint8_t* block);

    uint32_t state_[8];
    uint8_t pending_[64];
    size_t pendingSize_ = 0;
    uint64_t totalBytes_ = 0;
};

// The digest of the file's first `bytes` bytes (all of it when `bytes` is -1); false, with
// the reason, when it cannot be read that far.
bool FileSha256(const std::string& path, int64_t bytes, std::string* digest, std::string* error);

}  // namespace orvane::tools
