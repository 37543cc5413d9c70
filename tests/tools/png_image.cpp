/*
 * Decodes a PNG into plain RGB bytes for pixel checks. ReadPng walks the chunks, joins the
 * compressed data, inflates it with zlib, undoes the row filters and converts to three bytes per
 * pixel. The image gets its size only at the very end, so every error return leaves it 0 x 0 with
 * the reason in `error`.
 */
#include "png_image.h"

#include <zlib.h>

#include <cstdlib>

#include "support/test_support.h"

namespace orvane::test {

// Compares one pixel with a 0xRRGGBB colour, each channel on its own and the tolerance included.
// The caller must keep x and y inside the picture, as nothing here checks them.
bool RgbImage::Near(int x, int y, uint32_t color, int tolerance) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    const int want[3] = {static_cast<int>(color >> 16 & 0xFF), static_cast<int>(color >> 8 & 0xFF),
                         static_cast<int>(color & 0xFF)};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(p[i] - want[i]) > tolerance) return false;
    }
    return true;
}

namespace {

uint32_t BigEndian(const std::string& bytes, size_t at) {
    // The cast to uint8_t comes first because char may be signed: a byte such as 0x89 would
    // otherwise spread ones over the higher bits.
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3]));
}

// Picks whichever of left, above and above-left lies nearest to a + b - c, with ties going to a,
// then b. For a=10, b=20, c=15 the estimate is 15, so c is returned.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

RgbImage ReadPng(const std::string& path, std::string* error) {
    RgbImage image;
    const std::string file = ReadFile(path);
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        *error = path + " is not a PNG file";
        return image;
    }
    uint32_t width = 0, height = 0;
    int bytesPerPixel = 0;
    std::string packed;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the 12. The
    // checksum is skipped, not compared.
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = BigEndian(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + length > file.size()) break;
        const std::string data = file.substr(at + 8, length);
        if (type == "IHDR" && length >= 13) {
            width = BigEndian(data, 0);
            height = BigEndian(data, 4);
            const int depth = static_cast<uint8_t>(data[8]),
                      colorType = static_cast<uint8_t>(data[9]);
            const int interlace = static_cast<uint8_t>(data[12]);
            // Palette pictures and grey with alpha get 0 here and are refused below.
            bytesPerPixel = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 6 ? 4 : 0;
            if (depth != 8 || bytesPerPixel == 0 || interlace != 0 || width > 20000 ||
                height > 20000) {
                *error = path + ": a PNG form this reader does not take";
                return image;
            }
        } else if (type == "IDAT") {
            // The IDAT chunks are pieces of one zlib stream, so they are unpacked only once
            // joined.
            packed += data;
        }
        at += 12 + length;
    }
    const size_t stride = static_cast<size_t>(width) * bytesPerPixel;
    // Each row is preceded by one byte naming its filter, hence stride + 1.
    std::vector<uint8_t> raw((stride + 1) * height);
    uLongf rawSize = raw.size();
    // A width of 0 also covers a file without a usable IHDR. rawSize goes in as the buffer's
    // capacity and comes back as the bytes written, so a picture with too few rows fails too.
    if (width == 0 ||
        uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(packed.data()),
                   packed.size()) != Z_OK ||
        rawSize != raw.size()) {
        *error = path + ": the picture's data cannot be unpacked";
        return image;
    }
    // Undo each row's filter against the row above (zeros above the first).
    std::vector<uint8_t> rows(stride * height), zero(stride, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &rows[y * stride];
        const uint8_t* up = y ? &rows[(y - 1) * stride] : zero.data();
        for (size_t i = 0; i < stride; ++i) {
            // The neighbours are taken from bytes already restored, not from the filtered input,
            // so rows and bytes must be handled in order. Left of the first pixel counts as 0.
            const int a = i >= static_cast<size_t>(bytesPerPixel) ? out[i - bytesPerPixel] : 0;
            const int b = up[i];
            const int c = i >= static_cast<size_t>(bytesPerPixel) ? up[i - bytesPerPixel] : 0;
            const int predicted = filter == 1   ? a
                                  : filter == 2 ? b
                                  : filter == 3 ? (a + b) / 2
                                  : filter == 4 ? Paeth(a, b, c)
                                                : 0;
            // The sum wraps modulo 256, as the filters require: 200 + 100 is stored as 44.
            out[i] = static_cast<uint8_t>(in[i] + predicted);
        }
    }
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.rgb.resize(static_cast<size_t>(width) * height * 3);
    for (size_t p = 0; p < static_cast<size_t>(width) * height; ++p) {
        for (int i = 0; i < 3; ++i) {
            // Grey repeats its one byte in all three channels; for RGBA the fourth byte, alpha, is
            // dropped without blending.
            image.rgb[p * 3 + i] = rows[p * bytesPerPixel + (bytesPerPixel == 1 ? 0 : i)];
        }
    }
    return image;
}

}  // namespace orvane::test
