// Numbers in a request's query: a bad one is the client's mistake, answered with 400 and
// the reason, never quietly replaced.
#pragma once

#include <string>
#include <vector>

#include "tools/http/http_routes.h"

namespace orvane::tools::live {

// The parameter `name` as a number within [low, high] (a whole one with `whole`) into
// `value`, which stays as it is when the parameter is absent. Empty, or what is wrong.
std::string QueryNumber(const HttpRequest& request, const std::string& name, double low,
                        double high, double* value, bool whole = false);

// The parameter `name` as channel numbers below `channels`, separated by commas ("0,2"),
// into `shown` in ascending order, once each; `shown` stays as it is when the parameter is
// absent. Empty, or what is wrong.
std::string QueryChannels(const HttpRequest& request, const std::string& name, int channels,
                          std::vector<int>* shown);

}  // namespace orvane::tools::live
