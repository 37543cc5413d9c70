// Reads a PNG picture (8 bits per channel, grey, RGB or RGBA, not interlaced, as browsers
// write screenshots) into RGB pixels, so that a test can look at what a page showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::test {

struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;  // width x height x 3, rows top down
    bool Near(int x, int y, uint32_t color, int tolerance) const;
};

// The picture in the file, or an image of size 0 with the reason in `error`.
RgbImage ReadPng(const std::string& path, std::string* error);

}  // namespace orvane::test
