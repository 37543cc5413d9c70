/*
 * Turns broker events into catalog writes, in one loop that runs until an interrupt or a failed
 * write. Each pass takes a batch from the intake, reconciles all services when the batch reports a
 * reconnection or the interval has run out, then looks again at the runs and clocks the batch
 * names. A service that does not answer is printed as a problem and the loop goes on, while a
 * catalog error ends it with a failure code.
 */
#include "tools/catalog/follow.h"

#include <chrono>
#include <iostream>
#include <map>

#include "platform/programs.h"
#include "tools/base/exit_codes.h"
#include "tools/base/interrupt.h"
#include "tools/base/messages.h"
#include "tools/catalog/broker_intake.h"
#include "tools/catalog/reconcile.h"
#include "tools/fleet/broker_settings.h"

namespace orvane::tools::catalog {

namespace {

using Clock = std::chrono::steady_clock;

// Writes what the batch names; false when the catalog cannot be written.
bool TakeBatch(CatalogStore& store, const std::vector<ServiceAccess>& services,
               const IntakeBatch& batch, int timeoutMs, std::string* error) {
    ReconcileReport report;
    for (const auto& [url, id] : batch.runs) {
        for (const ServiceAccess& service : services) {
            // A run whose service is not among those given matches no entry and is skipped.
            if (service.url == url &&
                !ReconcileRun(store, service, id, timeoutMs, &report, error)) {
                return false;
            }
        }
    }
    for (const ClockReport& clock : batch.clocks) {
        if (!store.PutClock(clock.service, clock.measured, clock.offset, clock.error, clock.source,
                            error)) {
            return false;
        }
    }
    for (const std::string& problem : report.problems) PrintError(problem);
    return true;
}

}  // namespace

int FollowBroker(CatalogStore& store, const CatalogOptions& options,
                 const std::vector<ServiceAccess>& services) {
    fleet::BrokerSettings settings;
    std::string error;
    if (!fleet::SettingsFromOptions(options.broker, &settings, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    // The process id keeps two followers on one host apart: an MQTT broker drops the older
    // connection when another comes with the same client id.
    settings.clientId = "orvane-catalog-" + std::to_string(orvane::platform::ProcessId());
    std::map<std::string, std::string> names;
    for (const ServiceAccess& service : services) {
        // A service without a fleet name stays out of the map but is still part of each full
        // reconcile.
        if (!service.fleetName.empty()) names[service.fleetName] = service.url;
    }
    CatchInterrupts();
    BrokerIntake intake;
    if (!intake.Start(settings, names, &error)) {
        PrintError(error);
        return kExitBadArguments;
    }
    std::cout << "Following " << names.size() << " services' events on " << settings.address.Url()
              << "; reconciling every " << options.reconcileSeconds << " s" << std::endl;
    // The clock's epoch, so the first pass reconciles whether or not the broker has connected yet.
    Clock::time_point nextFull{};
    int code = kExitOk;
    while (!Interrupted() && code == kExitOk) {
        const IntakeBatch batch = intake.Take(500);
        if (batch.reconnected || Clock::now() >= nextFull) {
            ReconcileReport report;
            if (!Reconcile(store, services, options.timeoutMs, &report, &error))
                code = kExitFailure;
            for (const std::string& problem : report.problems) PrintError(problem);
            // Counted from the end of the reconcile, so one that outlasts the interval is not due
            // again at once.
            nextFull = Clock::now() + std::chrono::seconds(options.reconcileSeconds);
            if (batch.reconnected) {
                std::cout << "Connected to the broker: " << report.runs << " runs reconciled"
                          << std::endl;
            }
        }
        if (code == kExitOk && !TakeBatch(store, services, batch, options.timeoutMs, &error)) {
            code = kExitFailure;
        }
    }
    intake.Stop();
    if (code != kExitOk) PrintError("the catalog cannot be written: " + error);
    return code;
}

}  // namespace orvane::tools::catalog
