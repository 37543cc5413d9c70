// The services a catalog asks, each with its URL and its token, and their JSON answers read
// within a bound. A token comes from a file (or ORVANE_LIVE_TOKEN) and is sent only in the
// Authorization header: it is never printed, nor written to the catalog.
#pragma once

#include <string>
#include <vector>

#include "tools/base/http_get.h"
#include "tools/base/json.h"
#include "tools/catalog/catalog_options.h"

namespace orvane::tools::catalog {

struct ServiceAccess {
    std::string url;  // "http://HOST:PORT", as the catalog names the service
    HttpUrl address;
    std::string token;
    std::string fleetName;  // "SITE/HOST" on the broker, from the URL's "#SITE/HOST"; "" for none
};

// The options' services with their tokens; false, with the reason, for a URL that is not
// one or a token file that cannot be read.
bool ServicesOf(const CatalogOptions& options, std::vector<ServiceAccess>* services,
                std::string* error);

// GET `target` of the service as JSON; false, with the reason, when there is no answer
// within `timeoutMs`, it is not 200, or not JSON.
bool FetchJson(const ServiceAccess& service, const std::string& target, int timeoutMs, Json* json,
               std::string* error);

// `text` encoded for a query's value.
std::string QueryValue(const std::string& text);

}  // namespace orvane::tools::catalog
