#include <windows.h>

#include "support/platform_facts.h"

namespace orvane::test {

bool UnderWine() {
    // Wine's ntdll exports its version; Windows' does not.
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool WindowsPaths() {
    return true;
}

unsigned AnsiCodePage() {
    return GetACP();
}

}  // namespace orvane::test
