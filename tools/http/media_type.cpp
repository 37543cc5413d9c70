#include "tools/http/media_type.h"

#include <cctype>

namespace orvane::tools::live {

bool IsMediaType(const std::string& contentType, const std::string& type) {
    const size_t semicolon = contentType.find(';');
    std::string named = contentType.substr(0, semicolon);
    // Optional white space may follow the type before its parameters, never lead it.
    while (!named.empty() && (named.back() == ' ' || named.back() == '\t')) named.pop_back();
    if (named.size() != type.size()) return false;
    for (size_t i = 0; i < named.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(named[i])) !=
            std::tolower(static_cast<unsigned char>(type[i])))
            return false;
    }
    return true;
}

}  // namespace orvane::tools::live
