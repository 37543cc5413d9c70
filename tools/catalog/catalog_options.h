// The options of orvane-log catalog and orvane-log collect.
#pragma once

#include <string>
#include <vector>

#include "tools/fleet/broker_options.h"

namespace orvane::tools {

// The file that holds a SQLite catalog in its folder.
inline constexpr const char* kCatalogFileName = "orvane-catalog.sqlite";

struct CatalogOptions {
    // "postgresql://..." or a SQLite file; empty: kCatalogFileName in `folder`.
    std::string db;
    std::string folder = ".";
    // The services to reconcile with ("http://HOST:PORT", with "#SITE/HOST" for the name
    // their events have on the broker), and the token files for them:
    // none, one for all, or one per service in the same order. `tokens` come from
    // ORVANE_LIVE_TOKEN (one for all) when no file is given.
    std::vector<std::string> services;
    std::vector<std::string> tokenFiles;
    std::string token;
    int timeoutMs = 10000;
    // catalog --broker: the services' events taken as they come, a reconcile of every
    // service at the start, after every (re)connection and every `reconcileSeconds`.
    fleet::BrokerOptions broker;
    int reconcileSeconds = 60;
    // catalog show RUN, catalog metrics.
    std::string action;  // "", "show", "metrics"
    std::string run;
    // collect --to DIR [--recheck].
    std::string to;
    bool recheck = false;
};

}  // namespace orvane::tools
