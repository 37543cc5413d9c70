// orvane-log info: what a module says about itself.
#include <cstdio>

#include "OrvaneLogger/OrvaneLoggerAll.hpp"
#include "OrvaneLogger/protocol.hpp"
#include "tools/commands.h"
#include "tools/exit_codes.h"
#include "tools/module_session.h"

namespace orvane::tools {

// Asks the module four things in turn and prints each answer before the next query, so what was
// already read stays visible when a later query fails. Only the identity may be missing; no answer
// to one of the others ends the command with kExitUnreachable.
int ShowInfo(const InfoOptions& options) {
    ModuleSession session;
    int code = session.Open(options.module, false);
    if (code != kExitOk) return code;

    std::printf("Module:  %s, command port %d, data port %d\n", session.Description().c_str(),
                options.module.commandPort, options.module.dataPort);
    // The identity is read by AddCmdClient into the command entry, which hosts read in place.
    const OrvaneCmd* entry = cmdList ? cmdList->get_Socket_Obj(session.command()) : nullptr;
    // A missing entry, or one with both a zero id and an empty name, counts as no answer. Either
    // one alone is enough to print the identity.
    if (entry && (entry->moduleId != 0 || entry->moduleName[0] != '\0')) {
        // The precision limits the output to 25 characters, so the name needs no terminating zero
        // within that length.
        std::printf("  identity   id 0x%04X, name \"%.25s\"\n", entry->moduleId, entry->moduleName);
    } else {
        std::printf("  identity   (no answer to the identity query)\n");
    }

    int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 0;
    int32_t sampleRate = 0;
    uint32_t targetCnt = 0;
    if (!GetScanParam(session.command(), &chCnt, &gain, &trigMode, &sampleRate, &targetCnt,
                      &scanMode, &acqMode)) {
        PrintError(session.Description() + " did not answer the scan-settings query");
        return kExitUnreachable;
    }
    std::printf("Scan settings:\n");
    // The 16-bit values are promoted to int when passed to printf, so %d fits them.
    std::printf("  channels   %d\n  gain       %d\n  trigger    %d%s\n  scan mode  %d\n", chCnt,
                gain, trigMode, trigMode == protocol::kPacketMode ? " (packet mode)" : "",
                scanMode);
    std::printf("  acq. mode  %d\n  rate       %d scans/s\n", acqMode, sampleRate);
    if (targetCnt == 0) {
        std::printf("  target     none (continuous)\n");
    } else {
        std::printf("  target     %u samples\n", targetCnt);
    }

    float values[8] = {0};
    if (!ReadAI(session.command(), values)) {
        PrintError(session.Description() + " did not answer the analog-input query");
        return kExitUnreachable;
    }
    std::printf("Analog inputs:\n");
    // The line breaks after AI3 and AI7, giving two rows of four.
    for (int i = 0; i < 8; ++i)
        std::printf("  AI%d %10.4f%s", i, values[i], i % 4 == 3 ? "\n" : "");

    int16_t ioA = 0, ioB = 0;
    uint8_t bitsA[4] = {0}, bitsB[4] = {0};
    if (!ReadDIO(session.command(), &ioA, &ioB, bitsA, bitsB)) {
        PrintError(session.Description() + " did not answer the digital-input query");
        return kExitUnreachable;
    }
    std::printf("Digital inputs (bits 0 to 3):\n");
    // The uint8_t bits are printed as numbers through %d, not as characters.
    std::printf("  port A  %2d  %d %d %d %d\n", ioA, bitsA[0], bitsA[1], bitsA[2], bitsA[3]);
    std::printf("  port B  %2d  %d %d %d %d\n", ioB, bitsB[0], bitsB[1], bitsB[2], bitsB[3]);
    return kExitOk;
}

}  // namespace orvane::tools
