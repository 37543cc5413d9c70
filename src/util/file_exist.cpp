#include <cstdio>

#include "OrvaneLogger/util.hpp"
#include "platform/platform.h"

bool FileExist(char* path) {
    if (path == nullptr) return false;
    // Existing means readable as a file: a folder, or a file without read access, gives
    // false, because opening it for reading fails.
    FILE* file = orvane::platform::OpenFile(path, "r");
    if (file == nullptr) return false;
    std::fclose(file);
    return true;
}
