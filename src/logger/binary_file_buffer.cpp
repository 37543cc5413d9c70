// The sample file's own stream buffer.
#include <new>

#include "logger/binary_file.h"

void BinaryFile::UseOwnBuffer() {
    // setvbuf with a null buffer would not help: the C library may then ignore the size.
    buffer.reset(new (std::nothrow) char[kBufferSize]);
    if (buffer == nullptr) return;
    if (std::setvbuf(fp, buffer.get(), _IOFBF, kBufferSize) != 0) buffer.reset();
}
