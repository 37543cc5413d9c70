/*
 * Answers the platform questions with constants, as nothing here varies at run time.
 */
#include "support/platform_facts.h"

namespace orvane::test {

bool UnderWine() {
    return false;
}

bool WindowsPaths() {
    return false;
}

unsigned AnsiCodePage() {
    return 65001;
}

}  // namespace orvane::test
