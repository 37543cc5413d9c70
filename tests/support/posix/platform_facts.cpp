#include "support/platform_facts.h"

namespace orvane::test {

bool UnderWine() {
    return false;
}

unsigned AnsiCodePage() {
    return 65001;
}

}  // namespace orvane::test
