#include "include_rules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace orvane::test {

namespace {

// The library's folders in their settled order: each may include those before it.
const std::vector<std::string> kLibraryOrder = {"platform", "util",   "frame",
                                                "command",  "logger", "registry"};
const std::string kPublicFolder = "include/OrvaneLogger";
const std::string kCHeader = "include/OrvaneLogger/orvane.h";
const std::string kProgramsHeader = "platform/programs.h";
// The tool's layers in their order (tools/<layer>/): each may include those before it. The
// files directly in tools/ (main.cpp) sit above them all.
const std::vector<std::string> kToolOrder = {"base",  "records", "acquisition", "http",
                                             "views", "fleet",   "catalog",     "cli"};
const std::vector<std::string> kScannedFolders = {
    "platform", "util", "frame", "command", "logger", "registry", "include", "sim", "tools"};

std::string FolderOf(const std::string& path) {
    if (path.rfind(kPublicFolder + "/", 0) == 0) return kPublicFolder;
    return path.substr(0, path.find('/'));
}

int RankOf(const std::string& folder) {
    const auto found = std::find(kLibraryOrder.begin(), kLibraryOrder.end(), folder);
    return found == kLibraryOrder.end() ? -1 : static_cast<int>(found - kLibraryOrder.begin());
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.rfind(prefix, 0) == 0;
}

// The tool's layer of a path below tools/ ("tools/records/x.h": "records"); "" for a file
// directly in tools/.
std::string ToolLayerOf(const std::string& path) {
    const std::string rest = path.substr(path.find('/') + 1);
    const size_t slash = rest.find('/');
    return slash == std::string::npos ? "" : rest.substr(0, slash);
}

// Its rank in the tool's order: kToolOrder's size for a file directly in tools/, -1 for a
// folder that is no layer.
int ToolRankOf(const std::string& path) {
    const std::string layer = ToolLayerOf(path);
    if (layer.empty()) return static_cast<int>(kToolOrder.size());
    const auto found = std::find(kToolOrder.begin(), kToolOrder.end(), layer);
    return found == kToolOrder.end() ? -1 : static_cast<int>(found - kToolOrder.begin());
}

// Why the tool's file `path` may not include the tool's file `target`, or "".
std::string ToolIncludeBreak(const std::string& path, const std::string& target) {
    const int from = ToolRankOf(path), to = ToolRankOf(target);
    if (from < 0) return "tools/" + ToolLayerOf(path) + "/ is not one of the tool's layers";
    if (to < 0 || to == static_cast<int>(kToolOrder.size()))
        return target + " is in none of the tool's layers";
    if (to > from) {
        return "tools/" + ToolLayerOf(target) + "/ is above tools/" + ToolLayerOf(path) +
               "/ in the tool's layers";
    }
    return "";
}

// An include written relative to the source root ("frame/log.h") or to the public
// folder ("OrvaneLogger/orvane.h"); one without a folder names a file beside the includer.
std::string Resolve(const std::string& includer, const std::string& target) {
    if (StartsWith(target, "OrvaneLogger/")) return "include/" + target;
    if (target.find('/') == std::string::npos) {
        return includer.substr(0, includer.rfind('/') + 1) + target;
    }
    return target;
}

// Why `path` may not include `target` (both resolved), or "" when it may.
std::string IncludeBreak(const std::string& path, const std::string& target) {
    const std::string from = FolderOf(path);
    const std::string to = FolderOf(target);
    if (from == "platform") {
        if (to != "platform") return "platform/ includes nothing of the system's own code";
        const bool programsSide =
            path == kProgramsHeader || path.find("/programs/") != std::string::npos;
        if (target == kProgramsHeader && !programsSide)
            return "the library's platform backend must not use the programs' interface";
        return "";
    }
    if (from == kPublicFolder) {
        return to == kPublicFolder ? "" : "a public header includes only public headers";
    }
    if (RankOf(from) >= 0) {
        if (target == kProgramsHeader)
            return "the library uses platform/platform.h, never programs.h";
        if (to == kPublicFolder) return "";
        const int rank = RankOf(to);
        if (rank < 0) return "the library includes nothing outside its own folders";
        if (from == "util" && to != "util" && to != "platform")
            return "util/ includes only platform/";
        if (rank > RankOf(from)) return from + "/ comes before " + to + "/ in the layer order";
        return "";
    }
    if (from == "sim") {
        return (to == "sim" || to == "platform") ? ""
                                                 : "the simulated module includes only platform/";
    }
    if (from == "tools") {
        if (to == "tools") return ToolIncludeBreak(path, target);
        if (to == kPublicFolder || target == kProgramsHeader || target == "sim/sim.h") return "";
        return "the tool uses the exported interface and platform/programs.h only";
    }
    return "";
}

bool IsStandardCHeader(const std::string& name) {
    return name == "stdint.h" || name == "stdbool.h" || name == "stddef.h";
}

// Why the library file `path` may not include the system header <name>, or "".
std::string SystemIncludeBreak(const std::string& path, const std::string& name) {
    const std::string from = FolderOf(path);
    if (RankOf(from) <= 0 && from != kPublicFolder) return "";  // platform/ and the peers
    if (StartsWith(path, "registry/entry/")) return "";         // the platform's own entry point
    const bool cxxStandard =
        name.find('/') == std::string::npos && name.find('.') == std::string::npos;
    if (cxxStandard || (path == kCHeader && IsStandardCHeader(name))) return "";
    return "<" + name + "> is a system header: only platform/ includes those";
}

struct Line {
    int number;
    std::string text;
};

// A preprocessor line: its directive ("include", "ifdef", ...) and the rest, without a
// trailing comment and blanks. False for any other line.
bool ParseDirective(const std::string& text, std::string* directive, std::string* rest) {
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos || text[at] != '#') return false;
    at = text.find_first_not_of(" \t", at + 1);
    if (at == std::string::npos) return false;
    size_t end = at;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    *directive = text.substr(at, end - at);
    std::string tail = text.substr(end);
    tail = tail.substr(0, tail.find("//"));
    const size_t first = tail.find_first_not_of(" \t");
    const size_t last = tail.find_last_not_of(" \t\r");
    *rest = first == std::string::npos ? "" : tail.substr(first, last - first + 1);
    return true;
}

// The name between the delimiters of an include ("name" or <name>); false for neither.
bool IncludedName(const std::string& rest, char open, char close, std::string* name) {
    if (rest.size() < 2 || rest[0] != open) return false;
    const size_t end = rest.find(close, 1);
    if (end == std::string::npos) return false;
    *name = rest.substr(1, end - 1);
    return true;
}

std::vector<Line> LinesOf(const std::string& content) {
    std::vector<Line> lines;
    std::istringstream in(content);
    std::string text;
    for (int number = 1; std::getline(in, text); ++number) lines.push_back({number, text});
    return lines;
}

// The conditional-compilation breaks of a file outside platform/.
void CheckConditionals(const std::string& path, const std::vector<Line>& lines,
                       std::vector<std::string>* breaks) {
    bool firstConditional = true;
    // One entry per open block: whether it is allowed (a guard or a __cplusplus block).
    std::vector<bool> open;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string kind, condition;
        if (!ParseDirective(lines[i].text, &kind, &condition)) continue;
        const std::string where = path + ":" + std::to_string(lines[i].number) + ": ";
        if (kind == "endif") {
            if (!open.empty()) open.pop_back();
            continue;
        }
        if (kind == "else" || kind == "elif") {
            const bool inCplusplus = !open.empty() && open.back() && path == kCHeader;
            if (kind == "elif" || !inCplusplus)
                breaks->push_back(where + "#" + kind + " outside platform/");
            continue;
        }
        if (kind != "if" && kind != "ifdef" && kind != "ifndef") continue;
        bool allowed = false;
        if (firstConditional && kind == "ifndef" && i + 1 < lines.size()) {
            // An include guard: "#ifndef NAME" followed by "#define NAME".
            std::string next, defined;
            allowed = ParseDirective(lines[i + 1].text, &next, &defined) && next == "define" &&
                      defined == condition;
        }
        if (!allowed && path == kCHeader) {
            allowed = (kind == "ifdef" || kind == "ifndef") && condition == "__cplusplus";
        }
        firstConditional = false;
        open.push_back(allowed);
        if (!allowed)
            breaks->push_back(where + "#" + kind + " " + condition + " outside platform/");
    }
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::vector<std::string> CheckFile(const std::string& path, const std::string& content) {
    std::vector<std::string> breaks;
    const std::vector<Line> lines = LinesOf(content);
    for (const Line& line : lines) {
        std::string directive, rest, name, why;
        if (!ParseDirective(line.text, &directive, &rest) || directive != "include") continue;
        if (IncludedName(rest, '"', '"', &name)) {
            why = IncludeBreak(path, Resolve(path, name));
        } else if (IncludedName(rest, '<', '>', &name)) {
            why = SystemIncludeBreak(path, name);
        }
        if (!why.empty()) {
            breaks.push_back(path + ":" + std::to_string(line.number) + ": includes \"" + name +
                             "\": " + why);
        }
    }
    if (FolderOf(path) != "platform") CheckConditionals(path, lines, &breaks);
    return breaks;
}

std::vector<std::string> CheckTree(const std::string& sourceRoot) {
    std::vector<std::string> breaks;
    for (const std::string& folder : kScannedFolders) {
        // The library's folders sit under src/, which is also their include root: their
        // paths are named from there ("frame/log.cpp"), the rest from the project's root.
        const fs::path root =
            RankOf(folder) >= 0 ? fs::path(sourceRoot) / "src" : fs::path(sourceRoot);
        const fs::path top = root / folder;
        if (!fs::is_directory(top)) {
            // A folder that moved without this list must not leave the check with nothing.
            breaks.push_back(top.generic_string() + ": folder not found");
            continue;
        }
        for (const auto& item : fs::recursive_directory_iterator(top)) {
            const std::string extension = item.path().extension().string();
            if (!item.is_regular_file() || (extension != ".h" && extension != ".hpp" &&
                                            extension != ".cpp" && extension != ".c"))
                continue;
            const std::string path = fs::relative(item.path(), root).generic_string();
            for (std::string& found : CheckFile(path, ReadFile(item.path())))
                breaks.push_back(std::move(found));
        }
    }
    std::sort(breaks.begin(), breaks.end());
    return breaks;
}

}  // namespace orvane::test
