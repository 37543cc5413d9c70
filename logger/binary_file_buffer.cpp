// The sample file's own stream buffer and the flush that writes it out while the file
// stays open.
#include <new>

#include "frame/log.h"
#include "logger/binary_file.h"

void BinaryFile::UseOwnBuffer() {
    // setvbuf with a null buffer would not help: the C library may then ignore the size.
    buffer.reset(new (std::nothrow) char[kBufferSize]);
    if (buffer == nullptr) return;
    if (std::setvbuf(fp, buffer.get(), _IOFBF, kBufferSize) != 0) buffer.reset();
}

bool BinaryFile::Flush() {
    if (fp == nullptr) return true;
    if (std::fflush(fp) == 0) return true;
    char text[600];
    std::snprintf(text, sizeof text, "%s%s flush failed", folder, fileName);
    orvane::LogLine("BinaryFile::Flush", text);
    return false;
}
