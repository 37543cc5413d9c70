/*
 * Checks the options one after the other and stops at the first that cannot work, so the settings
 * may be half filled after false and count only after true.
 */
#include "tools/fleet/broker_settings.h"

#include <fstream>

namespace orvane::tools::fleet {

bool FirstLineOf(const std::string& path, std::string* line) {
    std::ifstream in(path);
    // An empty file fails here, as getline finds nothing to read; a file whose first line is blank
    // gives an empty string and true.
    if (!in || !std::getline(in, *line)) return false;
    while (!line->empty() && (line->back() == '\r' || line->back() == '\n')) line->pop_back();
    return true;
}

bool SettingsFromOptions(const BrokerOptions& options, BrokerSettings* settings,
                         std::string* error) {
    if (!ParseBrokerUrl(options.url, &settings->address, error)) return false;
    settings->user = options.user;
    if (!options.passwordFile.empty()) {
        if (options.user.empty()) {
            *error = "--broker-password-file needs --broker-user";
            return false;
        }
        if (!FirstLineOf(options.passwordFile, &settings->password)) {
            *error = "--broker-password-file: cannot read " + options.passwordFile;
            return false;
        }
    }
    // Reads address.tls, so it has to come after the URL is parsed.
    if (!options.caFile.empty() && !settings->address.tls) {
        *error = "--broker-ca is for mqtts:// (TLS)";
        return false;
    }
    settings->caFile = options.caFile;
    if (!IsTopicLevel(options.site)) {
        *error = "--site " + options.site +
                 ": 1 to 64 letters, digits or -_. (it is a level of "
                 "the topics)";
        return false;
    }
    return true;
}

}  // namespace orvane::tools::fleet
