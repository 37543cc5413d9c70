// The broker link's tests: a real mosquitto on a loopback address, with a configuration of
// the test's own and stopped by its process id, and a client that watches the topics and
// sends commands (the tool's own broker link, as another service would use it).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "service_support.h"
#include "tool_process.h"
#include "tools/base/json.h"
#include "tools/fleet/broker_link.h"

namespace orvane::test {

// The mosquitto program, or "" when this machine has none (scripts/setup.sh test installs it).
std::string MosquittoProgram();

class Broker {
public:
    // Listens on `host` at a free port; `extra` is added to its configuration.
    explicit Broker(const std::string& host, const std::string& extra = "");
    bool Start();   // (again, on the same port, after Kill)
    void Kill();    // SIGKILL, and reaped
    void Pause();   // SIGSTOP
    void Resume();  // SIGCONT
    std::string Url() const { return "mqtt://" + host_ + ":" + std::to_string(port_); }
    const std::string& host() const { return host_; }
    int port() const { return port_; }
    const std::string& folder() const { return folder_; }
    std::string Log() { return process_ ? process_->Stderr() + process_->Stdout() : ""; }

private:
    std::string host_, folder_;
    int port_ = 0;
    std::unique_ptr<ToolProcess> process_;
};

// orvane-log serve on `listen` ("ADDRESS:0") with one simulated module on `module`,
// joined to the broker at `url` as host `host`, its runs below a new folder. With `token`
// "" the service takes its token as `extra` says (its token file when nothing else).
struct FleetService : ServiceUrl {
    std::unique_ptr<ToolProcess> tool;
    std::string folder;
};
// `under`: a program and its arguments that run the tool (faketime), or none.
FleetService StartFleetService(const std::string& url, const std::string& listen,
                               const std::string& module, const std::string& host,
                               const std::string& token, const std::vector<std::string>& extra = {},
                               const std::vector<std::string>& under = {});

// A client that takes every message below `filter` and can ask a service's commands.
class BrokerWatcher {
public:
    BrokerWatcher(const std::string& url, const std::string& filter,
                  const std::string& caFile = "");
    ~BrokerWatcher();
    bool Connected(int timeoutMs = 20000);
    // The messages so far whose topic ends with `suffix`, as JSON.
    std::vector<tools::Json> Payloads(const std::string& suffix);
    // The last one (retained or not) of the topic ending with `suffix`; null when none.
    tools::Json Last(const std::string& suffix);
    // Sends a command and waits for its answer ({"status", "body"}); null when none came.
    // With `retain` the command is sent as a retained message.
    tools::Json Ask(const std::string& topic, const std::string& body, const std::string& token,
                    bool retain = false, int timeoutMs = 60000);

private:
    tools::fleet::BrokerLink link_;
    std::string reply_;
    std::mutex mutex_;
    std::vector<tools::fleet::BrokerMessage> messages_;
    int asked_ = 0;
};

}  // namespace orvane::test
