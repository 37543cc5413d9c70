/* A host written in C: the module functions' header must compile as C and link. Run with
 * a module address, it connects, reads the scan settings and disconnects; without one it
 * only checks that an unreachable module is reported. */
#include <stdio.h>
#include <stdlib.h>

#include "OrvaneLogger/orvane.h"

int main(int argc, char** argv) {
    char unreachable[] = "127.0.0.0";
    if (argc < 2) return AddCmdClient(unreachable, 9) == -1 ? 0 : 1;
    int32_t cmd = AddCmdClient(argv[1], 9999);
    if (cmd < 0) return 2;
    int16_t chCnt = 0, gain = 0, trigMode = 0, scanMode = 0, acqMode = 0;
    int32_t sampleRate = 0;
    uint32_t targetCnt = 0;
    bool ok =
        GetScanParam(cmd, &chCnt, &gain, &trigMode, &sampleRate, &targetCnt, &scanMode, &acqMode);
    printf("%d %d %d\n", ok ? 1 : 0, chCnt, sampleRate);
    return RemoveCmdClient(cmd) && ok ? 0 : 3;
}
