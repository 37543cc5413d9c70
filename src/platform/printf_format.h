// The format attribute of the code's printf-like functions, so that the compiler checks
// their formats against the printf that the program really calls. With MinGW-w64 the C++
// code calls MinGW's own printf (C99 conversions such as %zu and %lld), which GCC checks
// as __MINGW_PRINTF_FORMAT, not as the system's printf.
#pragma once

#include <cstdio>

#if defined(__MINGW_PRINTF_FORMAT)
#define ORVANE_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((__format__(__MINGW_PRINTF_FORMAT, formatIndex, firstArgument)))
#else
#define ORVANE_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((__format__(printf, formatIndex, firstArgument)))
#endif
