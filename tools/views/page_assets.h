// The page's files, built into the tool: nothing is read from disk or fetched from
// elsewhere when it is served.
#pragma once

#include <string>
#include <vector>

namespace orvane::tools::live {

struct PageAsset {
    const char* path;  // "/", "/page.js", ...
    const char* contentType;
    const char* body;
};

// The asset served at `path`, or nullptr.
const PageAsset* FindPageAsset(const std::string& path);
// The paths of all of them.
std::vector<std::string> PageAssetPaths();

}  // namespace orvane::tools::live
