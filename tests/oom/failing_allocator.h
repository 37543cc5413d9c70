// A global allocator for this test program that can be told to fail: the library's
// allocations go through it too (the program's operator new takes the place of the
// standard one for every module of the process).
#pragma once

#include <cstddef>

namespace orvane::test {

// From now on, the `nth` allocation (1 = the next) of at least `minBytes` fails; the ones
// before it and after it succeed.
void FailAllocation(int nth, size_t minBytes);
// No allocation fails any more.
void StopFailing();
// Whether the armed failure has happened.
bool AllocationFailed();

}  // namespace orvane::test
