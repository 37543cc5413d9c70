# Writes the page's files into a C++ source as raw string literals, so that the tool serves
# them from memory. Run with -DOUTPUT=... -DSOURCES="path|url|type;..." (type without parameters: all are UTF-8) (cmake -P).
set(entries "")
foreach(item IN LISTS SOURCES)
  string(REPLACE "|" ";" parts "${item}")
  list(GET parts 0 path)
  list(GET parts 1 url)
  list(GET parts 2 type)
  file(READ "${path}" body)
  string(FIND "${body}" ")orvane_page" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${path} holds the literal's end marker")
  endif()
  string(APPEND entries "    {\"${url}\", \"${type}; charset=utf-8\", R\"orvane_page(${body})orvane_page\"},\n")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Made by embed_page.cmake from tools/views/page/: edit those files, not this one.
#include \"tools/views/page_assets.h\"

namespace orvane::tools::live {

namespace {
const PageAsset kAssets[] = {
${entries}};
}  // namespace

const PageAsset* FindPageAsset(const std::string& path) {
    for (const PageAsset& asset : kAssets) {
        if (path == asset.path) return &asset;
    }
    return nullptr;
}

std::vector<std::string> PageAssetPaths() {
    std::vector<std::string> paths;
    for (const PageAsset& asset : kAssets) paths.push_back(asset.path);
    return paths;
}

}  // namespace orvane::tools::live
")
configure_file("${OUTPUT}.tmp" "${OUTPUT}" COPYONLY)
