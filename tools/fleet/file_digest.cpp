#include "tools/fleet/file_digest.h"

#include "tools/base/sha256.h"

namespace orvane::tools::fleet {

// The tool's one SHA-256 (base/sha256.h), the same digest the service's files answer and the
// catalog's gathering check.
bool Sha256OfFile(const std::string& path, std::string* hex, std::string* error) {
    return FileSha256(path, -1, hex, error);
}

}  // namespace orvane::tools::fleet
