/* A whole logging session with OrvaneLogger, as a host in C does it:
 *
 *   orvane-example-session ADDRESS FOLDER [SAMPLES]
 *
 * connects to the module at ADDRESS (command port 9999, data port 10000), sets 4 channels
 * at 1000 scans per second, logs into FOLDER (which must exist; no sub-folders) until
 * SAMPLES samples (default 8000) have arrived, stops and disconnects. Try it with the
 * simulated module:  orvane-sim --address 127.0.0.2 &  then
 *   orvane-example-session 127.0.0.2 /tmp/run */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include "OrvaneLogger/orvane.h"
#include "OrvaneLogger/orvane_version.h"

static void pause_ms(long ms) {
#ifdef _WIN32
    Sleep((DWORD)ms);
#else
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
#endif
}

/* Why the library's last call on this thread failed, after the host's own words. */
static void report(const char* what) {
    char why[512];
    GetOrvaneLastError(why, (int32_t)sizeof why);
    fprintf(stderr, "%s: %s\n", what, why);
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ADDRESS FOLDER [SAMPLES]\n", argv[0]);
        return 2;
    }
    const char* address = argv[1];
    const char* folder = argv[2];
    const unsigned long wanted = argc > 3 ? strtoul(argv[3], NULL, 10) : 8000;
    if (strcmp(GetOrvaneLoggerVersion(), ORVANE_LOGGER_VERSION) != 0) {
        fprintf(stderr, "library %s, headers %s\n", GetOrvaneLoggerVersion(),
                ORVANE_LOGGER_VERSION);
        return 1;
    }

    /* 1. The two connections: commands, then data, each given up after 5 s. */
    SetConnectTimeout(5000);
    int32_t cmd = AddCmdClient(address, 9999);
    if (cmd < 0) {
        fprintf(stderr, "no module at %s:9999: ", address);
        report("AddCmdClient");
        return 3;
    }
    int32_t data = AddDataClient(address, 10000);
    if (data < 0) {
        fprintf(stderr, "no data service at %s:10000: ", address);
        report("AddDataClient");
        RemoveCmdClient(cmd);
        return 3;
    }

    /* 2. The scan: 4 channels, gain code 0, trigger mode 0, 1000 scans/s, no target. */
    int status = 0;
    if (!SetScanParam(cmd, 4, 0, 0, 1000, 0, 0, 0)) {
        report("the module did not take the scan settings");
        status = 4;
    }
    /* 3. Logging: files directly in FOLDER (folder mode 0), a new one every minute; then
     *    the module's scan, which StartLogger does not start itself. */
    if (status == 0 && (!SetlogfolderConfig(cmd, 0, 0) || StartLogger(cmd, data, folder, 1) != 1)) {
        fprintf(stderr, "logging into %s refused: ", folder);
        report("StartLogger");
        status = 4;
    }
    if (status == 0) {
        StartQuelmScan(cmd);
        /* 4. The count, until enough arrived or the acquisition ended (at most 30 s). */
        uint32_t count = 0;
        int32_t running = 1;
        for (int i = 0; i < 3000 && running == 1 && count < wanted; ++i) {
            running = GetTCPReceivedCnt(data, &count);
            pause_ms(10);
        }
        /* 5. Stop: the scan and the acquisition; the files are closed when it returns. */
        StopLogger(cmd, data);
        GetTCPReceivedCnt(data, &count);
        printf("received %lu samples into %s\n", (unsigned long)count, folder);
        if (count < wanted) status = 6;
    }
    /* 6. Remove both connections. */
    RemoveDataClient(data);
    RemoveCmdClient(cmd);
    return status;
}
