// The token of a service kept in a file that only the service's user can read: made on the
// first start, read on every later one, and read by the clients that drive the service
// (scripts, Prometheus' credentials_file). The token never goes on a command line, a log
// or a cookie.
#pragma once

#include <string>

namespace orvane::tools::live {

// Where the token lives unless --token-file names a place: "$STATE_DIRECTORY/token" under
// systemd (its StateDirectory=), else "$XDG_STATE_HOME/orvane-log/token", else
// "$HOME/.local/state/orvane-log/token". Empty when none of them is set.
std::string DefaultTokenFile();

// Reads the token from `path`, or, when there is no file, makes one there (and the folders
// above it, readable by this user alone): a new token in a file of mode 0600. The token is
// in `*token`; false with the reason in `*error` when the file cannot be read or made, is
// not a plain file of this user, can be read or written by others, or holds no usable token.
bool LoadOrMakeToken(const std::string& path, std::string* token, std::string* error);

// Reads the token of the file at `path`, which must be there, with the same checks; for the
// clients of a service, which never make one.
bool ReadToken(const std::string& path, std::string* token, std::string* error);

}  // namespace orvane::tools::live
