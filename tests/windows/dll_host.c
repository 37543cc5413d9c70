/* A Windows host written in C that finds everything at run time, as a host in another
 * language would: it loads OrvaneLogger.dll with LoadLibrary, takes the module functions
 * by their plain names with GetProcAddress, logs two seconds of a module's stream into
 * FOLDER, unloads the library and checks the sample files and the diagnostic log on the
 * real drive D:.
 *
 *   dll_host ADDRESS FOLDER
 *
 * Exit status 0 when every check held; it prints what it found either way. */
#include <windows.h>

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

typedef int32_t (*AddClient)(char*, int32_t);
typedef bool (*RemoveClient)(int32_t);
typedef bool (*SetScan)(int32_t, int16_t, int16_t, int16_t, int32_t, uint32_t, int16_t, int16_t);
typedef int8_t (*Start)(int32_t, int32_t, char*, int32_t);
typedef int8_t (*Stop)(int32_t, int32_t);
typedef bool (*Scan)(int32_t);
typedef int32_t (*Received)(int32_t, uint32_t*);

static HMODULE library;
static int failures;

static void Check(int holds, const char* what) {
    printf("%s: %s\n", holds ? "ok" : "FAILED", what);
    if (!holds) ++failures;
}

/* An export by its plain name, as a generic function pointer for the caller to cast. */
typedef void (*AnyFunction)(void);
static AnyFunction Function(const char* name) {
    FARPROC function = GetProcAddress(library, name);
    if (function == NULL) {
        printf("FAILED: %s is not exported under its plain name\n", name);
        ExitProcess(3);
    }
    return (AnyFunction)function;
}

/* The total size of the .bin files below `folder`, and how many there are. */
static unsigned long long SampleBytes(const char* folder, int* files) {
    char pattern[MAX_PATH];
    WIN32_FIND_DATAA found;
    unsigned long long bytes = 0;
    snprintf(pattern, sizeof pattern, "%s\\*", folder);
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        char path[MAX_PATH];
        const size_t length = strlen(found.cFileName);
        if (strcmp(found.cFileName, ".") == 0 || strcmp(found.cFileName, "..") == 0) continue;
        snprintf(path, sizeof path, "%s\\%s", folder, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            bytes += SampleBytes(path, files);
        } else if (length > 4 && strcmp(found.cFileName + length - 4, ".bin") == 0) {
            bytes += ((unsigned long long)found.nFileSizeHigh << 32) | found.nFileSizeLow;
            ++*files;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return bytes;
}

static int LogHolds(const char* log, const char* line) {
    return strstr(log, line) != NULL;
}

int main(int argc, char** argv) {
    static char log[1 << 16];
    char* address;
    char* folder;
    int32_t cmd, data;
    uint32_t count = 0;
    int files = 0;
    unsigned long long bytes;
    FILE* file;
    size_t logSize;

    if (argc != 3) {
        fprintf(stderr, "usage: dll_host ADDRESS FOLDER\n");
        return 2;
    }
    address = argv[1];
    folder = argv[2];
    DeleteFileA("D:\\Debug\\execption.txt");
    CreateDirectoryA(folder, NULL); /* the library makes the sub-folders, not the root */

    library = LoadLibraryA("OrvaneLogger.dll");
    if (library == NULL) {
        printf("FAILED: LoadLibrary: error %lu\n", GetLastError());
        return 3;
    }
    cmd = ((AddClient)Function("AddCmdClient"))(address, 9999);
    data = ((AddClient)Function("AddDataClient"))(address, 10000);
    Check(cmd >= 0 && data >= 0, "both connections made");
    if (cmd >= 0 && data >= 0) {
        Check(((SetScan)Function("SetScanParam"))(cmd, 4, 0, 0, 1000, 0, 0, 0),
              "scan settings taken (4 channels, 1000 scans/s, no target)");
        Check(((Start)Function("StartLogger"))(cmd, data, folder, 1) == 1, "logging started");
        Check(((Scan)Function("StartQuelmScan"))(cmd), "scan started");
        Sleep(2000);
        Check(((Received)Function("GetTCPReceivedCnt"))(data, &count) == 1,
              "the acquisition runs after two seconds");
        Check(((Stop)Function("StopLogger"))(cmd, data) == 1, "logging stopped");
        ((Received)Function("GetTCPReceivedCnt"))(data, &count);
        ((RemoveClient)Function("RemoveDataClient"))(data);
        ((RemoveClient)Function("RemoveCmdClient"))(cmd);
    }
    Check(FreeLibrary(library) != 0, "library unloaded");

    bytes = SampleBytes(folder, &files);
    printf("received %lu samples; %d sample file(s) of %llu bytes in all\n", (unsigned long)count,
           files, bytes);
    Check(count > 0, "samples received");
    Check(files >= 1 && bytes == 2ull * count, "the files hold every sample received");

    file = fopen("D:\\Debug\\execption.txt", "rb");
    logSize = file != NULL ? fread(log, 1, sizeof log - 1, file) : 0;
    if (file != NULL) fclose(file);
    log[logSize] = '\0';
    Check(file != NULL, "D:\\Debug\\execption.txt written");
    Check(LogHolds(log, ":: OrvaneLogger DLL Main ==> WSAStartup\r\n"),
          "the load's line, in text mode");
    Check(LogHolds(log, ":: OrvaneLogger DLL Main ==> WSACleanup\r\n"), "the unload's first line");
    Check(LogHolds(log, ":: dll Main  ==> ClearAll\r\n"), "the unload's last line");
    return failures == 0 ? 0 : 1;
}
