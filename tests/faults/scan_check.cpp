/*
 * Reads file bytes as little-endian 16-bit samples and compares each with what the simulated
 * module sends at that place, counting scans from the number in the first sample. The check over
 * several files runs this on each in turn and stops at the first fault. Only the first file's
 * starting scan is tested, so continuity from file to file is left to the caller.
 */
#include "faults/scan_check.h"

#include "sim/sim.h"
#include "support/test_support.h"

namespace orvane::test {

std::string CheckWholeScans(const std::string& bytes, uint32_t chCnt, uint32_t* firstScan,
                            bool partialEnd) {
    const uint32_t scanBytes = 2 * chCnt;
    // Keeps bytes[2 * i + 1] in range below, also when `partialEnd` skips the whole-scan test.
    if (bytes.size() % 2 != 0) return "size " + std::to_string(bytes.size()) + " is odd";
    if (!partialEnd && bytes.size() % scanBytes != 0)
        return "size " + std::to_string(bytes.size()) + " is not whole scans of " +
               std::to_string(scanBytes) + " bytes";
    uint32_t first = 0;
    for (size_t i = 0; 2 * i < bytes.size(); ++i) {
        const uint16_t value = static_cast<uint16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                                     static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
        if (i == 0) {
            first = value & 0x0FFFu;
            if (firstScan) *firstScan = first;
        }
        // With 8 channels, sample 17 belongs to scan first + 2, channel 1. Sample 0 must be
        // channel 0, so a file that starts inside a scan fails at once.
        const uint32_t scan = first + static_cast<uint32_t>(i / chCnt);
        const uint16_t expected = sim::SampleValue(scan, static_cast<uint32_t>(i % chCnt));
        if (value != expected) {
            char text[160];
            std::snprintf(text, sizeof text, "sample %zu is 0x%04X, expected 0x%04X (channel %u)",
                          i, value, expected, static_cast<unsigned>(i % chCnt));
            return text;
        }
    }
    return "";
}

std::string CheckFilesOfScans(const std::vector<std::string>& files, uint32_t chCnt) {
    for (size_t k = 0; k < files.size(); ++k) {
        uint32_t first = 0;
        const std::string bytes = ReadFile(files[k]);
        const std::string fault = CheckWholeScans(bytes, chCnt, &first, k + 1 == files.size());
        if (!fault.empty()) return files[k] + ": " + fault;
        if (k == 0 && !bytes.empty() && first != 0)
            return files[k] + ": the first file begins with scan " + std::to_string(first);
    }
    return "";
}

}  // namespace orvane::test
