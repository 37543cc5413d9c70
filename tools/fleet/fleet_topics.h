// The topics of the fleet, all below one root per service: orvane/v1/{site}/{host}.
//
//   {root}/state                        retained, QoS 1: the service, its modules and runs,
//                                       online or offline (also its last will)
//   {root}/runs/{id}/{event}            QoS 1: started, file, marker, loss, ended
//   {root}/runs/{id}/preview/{module}   QoS 0, about twice a second: each channel's least
//                                       and greatest code since the last preview
//   {root}/command/runs                 start a run (the body of POST /api/runs)
//   {root}/command/runs/{id}/stop       stop it (POST /api/runs/ID/stop)
//   {root}/command/runs/{id}/markers    set a marker (POST /api/runs/ID/markers)
//   {root}/command/clock                a clock exchange ({"t1"} -> {"t1", "t2", "t3"})
//
// docs/fleet.md describes each payload.
#pragma once

#include <string>

namespace orvane::tools::fleet {

inline constexpr const char* kTopicPrefix = "orvane/v1";

inline std::string TopicRoot(const std::string& site, const std::string& host) {
    return std::string(kTopicPrefix) + "/" + site + "/" + host;
}
inline std::string StateTopic(const std::string& root) {
    return root + "/state";
}
inline std::string RunEventTopic(const std::string& root, const std::string& run,
                                 const std::string& event) {
    return root + "/runs/" + run + "/" + event;
}
inline std::string PreviewTopic(const std::string& root, const std::string& run,
                                const std::string& module) {
    return root + "/runs/" + run + "/preview/" + module;
}
inline std::string CommandPrefix(const std::string& root) {
    return root + "/command/";
}

}  // namespace orvane::tools::fleet
