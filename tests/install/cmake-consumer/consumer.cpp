// Uses the installed C++ headers: the version, the exported lists and, given a module's
// address, one command connection. Prints "version <text>" and "channels <n>".
#include <OrvaneLogger/orvane_version.h>
#include <OrvaneLogger/OrvaneLoggerAll.hpp>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (std::strcmp(GetOrvaneLoggerVersion(), ORVANE_LOGGER_VERSION) != 0) return 1;
    if (dataList == nullptr || cmdList == nullptr || cmdList->head != nullptr) return 2;
    std::printf("version %s\n", GetOrvaneLoggerVersion());
    if (argc < 2) return 0;
    const int32_t cmd = AddCmdClient(argv[1], 9999);
    if (cmd < 0 || cmdList->head == nullptr) return 3;
    std::printf("channels %d\n", cmdList->get_Socket_Obj(cmd)->chCnt);
    return RemoveCmdClient(cmd) ? 0 : 4;
}
