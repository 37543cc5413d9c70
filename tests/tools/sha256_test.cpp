// SHA-256 against digests made by another implementation, at the lengths where padding
// changes (a block's last 8 bytes hold the length; 55, 56 and 64 bytes move it to a block of
// its own), fed whole, in uneven pieces, and from files read whole or in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/base/sha256.h"

namespace {

struct Digest {
    size_t bytes;
    const char* whole;  // of all `bytes`
    const char* half;   // of the first bytes / 2
};

// Byte i is (7 i + 3) mod 256: every byte value, no run of one value.
std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
    return data;
}

const Digest kDigests[] = {
    {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {1, "084fed08b978af4d7d196a7446a86b58009e636b611db16211b65a9aadff29c5",
     "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {55, "e7313d333c272e639f790978283f9eb392e843d0f29b7016828bb1daa4aac70b",
     "8876c6114debb0978f5ffbbdd794f616d1cd0699d5934f37c94fe1bc1161a93f"},
    {56, "4324d65f3c103567f5589c710bc08f8523f929a9272e3af36fc968e52abc6c27",
     "a6940de8ec80c86afee42391dcdd7d97b32c72ce8839775b1a2518c1487eb197"},
    {57, "35df609437dcfea3279283ab79fd554e2bf78f8f7ae2de532d8ee300b09e8f73",
     "a6940de8ec80c86afee42391dcdd7d97b32c72ce8839775b1a2518c1487eb197"},
    {63, "81c80242132f230c3bd41b3e63bbcff16107339549214a99614ff26664625055",
     "721f1b54dd0f746ef819ba479fcd63b6117bfbe44acc432bf0cb0a639fd41766"},
    {64, "39e3d7b6b5d075d37d053ad89b24b41bef4f3c29760c84447cab3f3be1882241",
     "ab5f8b5cb9435354c7b58603592d5faf081e17ceb05f7a7c67f4b666f12ca457"},
    {65, "aacca6ff74fdbb296d165a45cecfa04e5127bc008770fbbdd48006f2d2fae95e",
     "ab5f8b5cb9435354c7b58603592d5faf081e17ceb05f7a7c67f4b666f12ca457"},
    {119, "9ce7368e4daf32341631b492e80359dc9f594b48453cd0dd5bf0b19279cc177e",
     "3f67cd873703688f9cfe32074b65caec62498407c9556c91368f4575383c25ae"},
    {120, "7836b787757e95e58b3ca5aec90b1b004e8deba1e50e9675af9cabf1a13a04b5",
     "06659a8b0876d0ea2a601ae653912d113996bcfcd772b262e4bd866984d3bfb3"},
    {1000, "1e9bc38cbf860b9ec31918b065f9b52476c549a782e0e7990bed8ce3868d2371",
     "ba626314ec76f1ea4665d5a74e8f84337ba24465687c64c5e4ef4e43424e49a0"},
    {196615, "535959147f380cc00586470d1c70467db2a33a3352396519d184d16f5ad2a951",
     "d05140cf14ca0f6a77ee5ea185ec30870871366735c89e72f0e467b74b2daf20"},
};

}  // namespace

TEST(Sha256, MatchesTheDigestsAtEveryPaddingEdge) {
    for (const Digest& d : kDigests) {
        SCOPED_TRACE(std::to_string(d.bytes) + " bytes");
        const std::vector<uint8_t> data = Pattern(d.bytes);
        orvane::tools::Sha256 whole;
        whole.Add(data.data(), data.size());
        EXPECT_EQ(whole.HexDigest(), d.whole);
        // In pieces of 1, 3, 64 and 100 bytes, over and over.
        orvane::tools::Sha256 pieces;
        const size_t sizes[] = {1, 3, 64, 100};
        for (size_t at = 0, k = 0; at < data.size(); ++k) {
            const size_t n = std::min(sizes[k % 4], data.size() - at);
            pieces.Add(data.data() + at, n);
            at += n;
        }
        EXPECT_EQ(pieces.HexDigest(), d.whole);
    }
}

TEST(Sha256, OfAFileWholeOrItsFirstBytes) {
    const std::string folder = orvane::test::MakeTempFolder("sha256");
    for (const Digest& d : kDigests) {
        SCOPED_TRACE(std::to_string(d.bytes) + " bytes");
        const std::vector<uint8_t> data = Pattern(d.bytes);
        const std::string path = folder + "/" + std::to_string(d.bytes) + ".bin";
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data.data()),
                   static_cast<std::streamsize>(data.size()));
        std::string digest, error;
        ASSERT_TRUE(orvane::tools::FileSha256(path, -1, &digest, &error)) << error;
        EXPECT_EQ(digest, d.whole);
        ASSERT_TRUE(
            orvane::tools::FileSha256(path, static_cast<int64_t>(d.bytes / 2), &digest, &error))
            << error;
        EXPECT_EQ(digest, d.half);
    }
    // A file shorter than asked is refused with its reason.
    std::string digest, error;
    EXPECT_FALSE(orvane::tools::FileSha256(folder + "/1.bin", 2, &digest, &error));
    EXPECT_FALSE(error.empty());
}
