// The catalog's intake of the services' events from the lab's broker: it subscribes to every
// service's run events and retained state, and hands the catalog the runs they name, to be
// looked at again at once (their status and files, through each service's API: one road into
// the catalog whatever told of a change), and the clocks the services report. A message
// never waits on the catalog: the broker's thread only notes it. A (re)connection is told
// too, so that the catalog reconciles every service after a gap in the events.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tools/base/json.h"
#include "tools/fleet/broker_link.h"

namespace orvane::tools::catalog {

// A service's clock as its state or a run's event reported it.
struct ClockReport {
    std::string service, measured, source;
    double offset = 0, error = 0;
};

struct IntakeBatch {
    std::set<std::pair<std::string, std::string>> runs;  // (service URL, run id) to look at
    std::vector<ClockReport> clocks;
    bool reconnected = false;  // a connection since the last batch: reconcile everything
    uint64_t events = 0;       // run events taken since the start
};

class BrokerIntake {
public:
    // `services` by their fleet name ("SITE/HOST") to their URL; events of other services
    // are passed over. False, with the reason, when the link cannot start.
    bool Start(fleet::BrokerSettings settings, std::map<std::string, std::string> services,
               std::string* error);
    // What came since the last call, waiting up to `waitMs` for something.
    IntakeBatch Take(int waitMs);
    void Stop();

private:
    void Received(const fleet::BrokerMessage& message);

    fleet::BrokerLink link_;
    std::map<std::string, std::string> services_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    IntakeBatch pending_;
    uint64_t connectionsSeen_ = 0;
};

}  // namespace orvane::tools::catalog
