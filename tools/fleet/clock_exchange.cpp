/*
 * Works out a clock's offset and its error bound from the exchange with the least round trip, and
 * lists every exchange beside them.
 */
#include "tools/fleet/clock_exchange.h"

#include <chrono>

namespace orvane::tools::fleet {

double UtcNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Json ClockExchange::ToJson() const {
    Json json = Json::Object();
    json.Set("t1", t1);
    json.Set("t2", t2);
    json.Set("t3", t3);
    json.Set("t4", t4);
    return json;
}

bool BestExchange(const std::vector<ClockExchange>& exchanges, ClockExchange* best) {
    bool found = false;
    for (const ClockExchange& exchange : exchanges) {
        // The test of found comes first because best holds nothing to compare with yet; of equal
        // round trips the earlier one stays.
        if (!found || exchange.RoundTrip() < best->RoundTrip()) *best = exchange;
        found = true;
    }
    return found;
}

Json ClockJson(const std::vector<ClockExchange>& exchanges) {
    Json json = Json::Object();
    ClockExchange best;
    const bool measured = BestExchange(exchanges, &best);
    // Times of 100.000, 100.260, 100.261 and 100.021 give an offset of 0.250 and a round trip of
    // 0.020, so an error of 0.010.
    json.Set("offset", measured ? Json(best.Offset()) : Json());
    json.Set("error", measured ? Json(best.RoundTrip() / 2) : Json());
    Json raw = Json::Array();
    for (const ClockExchange& exchange : exchanges) raw.Push(exchange.ToJson());
    json.Set("exchanges", raw);
    return json;
}

}  // namespace orvane::tools::fleet
