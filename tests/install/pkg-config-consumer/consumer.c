/* A host in C built against an installed copy of the library with pkg-config: the
 * version and, given a module's address, the scan settings over one command connection.
 * Prints "version <text>" and "channels <n> rate <n>". */
#include <OrvaneLogger/orvane.h>
#include <OrvaneLogger/orvane_version.h>

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    if (strcmp(GetOrvaneLoggerVersion(), ORVANE_LOGGER_VERSION) != 0) return 1;
    printf("version %s\n", GetOrvaneLoggerVersion());
    if (argc < 2) return 0;
    int32_t cmd = AddCmdClient(argv[1], 9999);
    if (cmd < 0) return 3;
    int16_t channels = 0, gain = 0, trigger = 0, scanMode = 0, acqMode = 0;
    int32_t rate = 0;
    uint32_t target = 0;
    if (!GetScanParam(cmd, &channels, &gain, &trigger, &rate, &target, &scanMode, &acqMode))
        return 4;
    printf("channels %d rate %d\n", channels, rate);
    return RemoveCmdClient(cmd) ? 0 : 5;
}
