// The token that guards the live view when it listens beyond this machine: made at start
// or given by the user, and looked for in each request.
#pragma once

#include <string>

namespace orvane::tools::live {

// A new token: 32 hex digits (128 bits) from the system's random source.
std::string GenerateToken();

// Empty when `token` can serve as a token, else why not: at least 16 characters, only
// letters, digits and "-._~" (so it fits a URL, a header and a cookie unchanged).
std::string TokenProblem(const std::string& token);

// Compares in time that depends only on the lengths, so that the time of a refusal tells
// nothing about how much of a guess was right.
bool TokensEqual(const std::string& a, const std::string& b);

// The token a request carries: the "Authorization: Bearer" header, then the
// "orvane_token" cookie, then the "token" query parameter; empty when none.
std::string TokenOfRequest(const std::string& authorization, const std::string& cookies,
                           const std::string& queryToken);

}  // namespace orvane::tools::live
