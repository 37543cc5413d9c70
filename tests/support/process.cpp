/*
 * Runs a child and folds its outcome into one number. On a time-out the early return destroys the
 * ChildProcess, whose destructor kills it.
 */
#include "support/process.h"

namespace orvane::test {

int RunChild(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& outPath, const std::string& errPath, int timeoutMs) {
    ChildProcess child(program, arguments, outPath, errPath);
    if (!child.started() || !child.Wait(timeoutMs)) return -1;
    return child.exitCode();
}

}  // namespace orvane::test
