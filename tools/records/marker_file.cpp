/*
 * Appends markers to a file as lines of JSON and reads such a file back. Append ends each marker
 * with a line feed and ReadMarkerFile counts on it: text after the last line feed is an unfinished
 * write and is dropped. Append works only between a successful Open and the next Close.
 */
#include "tools/records/marker_file.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace orvane::tools {

// Closing first lets one object be opened again without leaking the earlier handle. Mode "ab"
// keeps the lines already there.
bool MarkerFile::Open(const std::string& path, std::string* error) {
    Close();
    file_ = std::fopen(path.c_str(), "ab");
    if (file_ == nullptr) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

bool MarkerFile::Append(const Json& marker, std::string* error) {
    if (file_ == nullptr) {
        *error = "the marker file is not open";
        return false;
    }
    const std::string line = marker.Write(0) + "\n";
    // The flush moves the line out of the stdio buffer, so a failed write is reported for this
    // marker and not for a later one.
    if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fflush(file_) != 0) {
        *error = "cannot write " + path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void MarkerFile::Close() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
}

bool ReadMarkerFile(const std::string& path, std::vector<Json>* markers, std::string* error) {
    markers->clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return true;  // no marker set yet
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // Counted before the parse, so that messages number lines from 1.
        ++number;
        // A last line without its line end was being written when the run stopped.
        if (end == std::string::npos) break;
        Json marker;
        std::string why;
        if (!Json::Parse(text.substr(start, end - start), &marker, &why) ||
            marker.type() != Json::Type::kObject) {
            *error = path + ": line " + std::to_string(number) + " is not a marker" +
                     (why.empty() ? std::string() : ": " + why);
            return false;
        }
        markers->push_back(std::move(marker));
        start = end + 1;
    }
    return true;
}

}  // namespace orvane::tools
