// Paths on Windows: as given, or under $ORVANE_DRIVE_ROOT for the test suite (see
// native_path.h).
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "platform/win32/native_path.h"

namespace orvane::platform::win32 {

namespace {

template <typename Char>
bool HasDrivePrefix(const Char* path) {
    const Char letter = path[0];
    return ((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z')) && path[1] == ':';
}

template <typename Char>
bool IsSeparator(Char c) {
    return c == '\\' || c == '/';
}

const char* DriveRoot() {
    const char* root = std::getenv("ORVANE_DRIVE_ROOT");
    return root != nullptr && root[0] != '\0' ? root : nullptr;
}

// root, "\\", the drive's lower-case letter, then the rest of the path.
template <typename Text>
Text UnderRoot(Text root, const typename Text::value_type* path) {
    root += '\\';
    root += static_cast<typename Text::value_type>(path[0] | 0x20);
    const auto* rest = path + 2;
    if (*rest != '\0' && !IsSeparator(*rest)) root += '\\';
    root += rest;
    return root;
}

}  // namespace

// Whether `path` names a drive the root stands in for: any but the root's own drive, on
// which the test's own folders (the root among them) lie as they are.
template <typename Char>
bool MapsUnderRoot(const Char* path, const char* root) {
    if (root == nullptr || !HasDrivePrefix(path)) return false;
    return !HasDrivePrefix(root) || (path[0] | 0x20) != (root[0] | 0x20);
}

std::string NativePath(const char* path) {
    if (path == nullptr) return {};
    const char* root = DriveRoot();
    if (!MapsUnderRoot(path, root)) return path;
    return UnderRoot(std::string(root), path);
}

std::wstring NativeWidePath(const wchar_t* path) {
    if (path == nullptr) return {};
    const char* root = DriveRoot();
    if (!MapsUnderRoot(path, root)) return path;
    std::wstring wideRoot;
    const int size = AnsiToWide(root, -1, nullptr, 0);
    if (size > 1) {
        wideRoot.resize(static_cast<size_t>(size));
        AnsiToWide(root, -1, &wideRoot[0], size);
        wideRoot.resize(static_cast<size_t>(size) - 1);
    }
    return UnderRoot(wideRoot, path);
}

}  // namespace orvane::platform::win32
