// The exported Split, in a file of its own (as every export beside internal code is), so that
// a program linking the util layer for SplitBounded never gets a second copy of it.
#include <climits>

#include "OrvaneLogger/util.hpp"
#include "util/split.h"

// The exported form cannot know the size of the caller's table: the caller gives a row for
// every token. Tokens are still cut to 255 characters, so no row is overrun.
int Split(char* const text, char* delimiters, char (*const rows)[256]) {
    return orvane::SplitBounded(text, delimiters, rows, INT_MAX);
}
