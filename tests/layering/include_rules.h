// The layering rules of the source tree, read from its #include and #if lines.
//
// The library's folders depend one way, each on those before it in this order:
//
//   platform/ < util/ < frame/ < command/ < logger/ < registry/
//
// platform/ includes nothing of ours; its library part never includes the programs' interface
// (platform/programs.h), which only its programs/ parts implement. util/ includes only platform/.
// Every library folder may include the public headers (include/OrvaneLogger/), which
// include only each other, and no library folder includes platform/programs.h, the simulated
// module or the tools. The programs beside the library are held too: the simulated module
// (sim/) includes only platform/ and itself, being an independent program; the command-line host
// (tools/) only the public headers, platform/programs.h, the simulated module's sim/sim.h and
// itself, in its own one-way layers, each including only those before it:
//
//   tools/base/ < records/ < acquisition/ < http/ < views/ < catalog/ < cli/ < tools/main.cpp
//
// Outside platform/ no conditional compilation: no #if, #ifdef, #ifndef, #elif or #else
// other than a header's include guard and the C header's __cplusplus blocks. The library's
// folders include no operating-system header (only standard C++ headers, and the C
// header's standard C headers), except the per-platform entry files in registry/entry/.
#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// The rule breaks of one file, each as "path:line: what". `path` is relative to the source
// root, with forward slashes.
std::vector<std::string> CheckFile(const std::string& path, const std::string& content);

// The rule breaks of every source file under the folders above.
std::vector<std::string> CheckTree(const std::string& sourceRoot);

}  // namespace orvane::test
