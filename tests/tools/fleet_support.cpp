/*
 * Runs the broker and the logging service as child processes and talks to them as one more broker
 * client. What the watcher receives goes through the link's handler into one list under a mutex,
 * which is only ever added to. Payloads, Last, Ask and Connected all find what they want by
 * searching that list again, so messages that came before a call count too. Connected has to
 * succeed before Ask, or an answer could be published before the reply topic is subscribed.
 */
#include "fleet_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>

#include "live_view_support.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tools/fleet/broker_address.h"

namespace orvane::test {

std::string MosquittoProgram() {
    std::string found = FindProgram("ORVANE_MOSQUITTO", {"mosquitto"});
    if (!found.empty()) return found;
    // Looked for by its full path, since /usr/sbin is often not on an ordinary user's PATH.
    return access("/usr/sbin/mosquitto", X_OK) == 0 ? "/usr/sbin/mosquitto" : "";
}

Broker::Broker(const std::string& host, const std::string& extra) : host_(host) {
    folder_ = MakeTempFolder("broker");
    {
        // The inner scope closes this listener, as the broker could not bind the port while it is
        // held. The number stays in port_ and in the configuration, so a broker started again is
        // found at the same URL.
        Listener free(host);
        EXPECT_TRUE(free.ok());
        port_ = free.port();
    }
    // `extra` takes the place of the allow_anonymous line, so a caller that passes one must say
    // itself who may connect, as the TLS test does.
    std::ofstream config(folder_ + "/mosquitto.conf");
    // "user root": the broker stays the user that started it (CI runs as root).
    // Its notices and information on standard error, where Start looks for its listener.
    config << "user root\npersistence false\nlog_dest stderr\nlog_type error\n"
              "log_type warning\nlog_type notice\nlog_type information\n"
              "per_listener_settings false\n"
           << "listener " << port_ << " " << host << "\n"
           << (extra.empty() ? "allow_anonymous true\n" : extra);
}

bool Broker::Start() {
    // The new process is made before the old one is let go, so a running broker must be killed
    // first or it would still hold the port.
    process_ = std::make_unique<ToolProcess>(
        std::vector<std::string>{"-c", folder_ + "/mosquitto.conf"}, false, 0, MosquittoProgram());
    // Ready once it says it listens (its notices go to standard error).
    // ("mosquitto version X running" comes once every listener is open.)
    const std::string listening = "listen socket on port " + std::to_string(port_);
    const std::regex running("mosquitto version [0-9.]+ running");
    return WaitFor(
        [&] {
            const std::string log = Log();
            return log.find(listening) != std::string::npos || std::regex_search(log, running);
        },
        20000);
}

void Broker::Kill() {
    if (!process_) return;
    process_->Signal(SIGKILL);
    // process_ is kept after the kill, so Log can still show what the broker said.
    process_->Wait(20000);
}

// A stopped process keeps its sockets open: clients meet silence, not a closed connection as after
// Kill.
void Broker::Pause() {
    if (process_) process_->Signal(SIGSTOP);
}

void Broker::Resume() {
    if (process_) process_->Signal(SIGCONT);
}

FleetService StartFleetService(const std::string& url, const std::string& listen,
                               const std::string& module, const std::string& host,
                               const std::string& token, const std::vector<std::string>& extra,
                               const std::vector<std::string>& under) {
    FleetService service;
    service.folder = MakeTempFolder("service-" + host);
    std::vector<std::string> args = {"serve",     listen, "--folder",           service.folder,
                                     "--modules", "1",    "--embedded-address", module,
                                     "--broker",  url,    "--host-name",        host};
    if (!token.empty()) args.insert(args.end(), {"--token", token});
    args.insert(args.end(), extra.begin(), extra.end());
    if (under.empty()) {
        service.tool = std::make_unique<ToolProcess>(args);
    } else {
        // under[0] is the program and the rest go before the tool's path: {"P", "a"} runs P with
        // a, the tool, "serve" and so on.
        std::vector<std::string> wrapped(under.begin() + 1, under.end());
        wrapped.push_back(ToolPath());
        wrapped.insert(wrapped.end(), args.begin(), args.end());
        service.tool = std::make_unique<ToolProcess>(wrapped, false, 0, under[0]);
    }
    // Assigns only the ServiceUrl part, leaving tool and folder alone. It overwrites the token
    // too, so a token given by the caller is set after it.
    static_cast<ServiceUrl&>(service) = WaitForUrl(*service.tool, "Serving runs on ");
    if (!token.empty()) service.token = token;
    return service;
}

BrokerWatcher::BrokerWatcher(const std::string& url, const std::string& filter,
                             const std::string& caFile) {
    tools::fleet::BrokerSettings settings;
    std::string error;
    EXPECT_TRUE(tools::fleet::ParseBrokerUrl(url, &settings.address, &error)) << error;
    settings.caFile = caFile;
    // An MQTT broker drops a client when another connects with the same id. Process id and counter
    // keep them apart: the second watcher of process 4711 is "4711-2".
    static std::atomic<int> watchers{0};
    const std::string name = std::to_string(getpid()) + "-" + std::to_string(++watchers);
    settings.clientId = "watcher-" + name;
    reply_ = "test/replies/" + name;
    settings.subscriptions = {filter, reply_};
    EXPECT_TRUE(link_.Start(
        settings,
        [this](const tools::fleet::BrokerMessage& message) {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(message);
        },
        &error))
        << error;
}

BrokerWatcher::~BrokerWatcher() {
    // Members are destroyed in reverse order, mutex_ and messages_ before link_, so the link is
    // stopped here while what its handler uses still exists.
    link_.Stop(std::chrono::milliseconds(500));
}

bool BrokerWatcher::Connected(int timeoutMs) {
    // Connected and subscribed: the subscription is asked for with the connection, and
    // a message to itself comes back once it holds.
    return WaitFor(
        [&] {
            if (!link_.connected()) return false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (const auto& m : messages_) {
                    if (m.topic == reply_) return true;
                }
            }
            // Sent again at each poll, as one published before the subscription holds never comes
            // back. Extra copies stay in messages_, where Ask passes over them for want of a
            // correlation.
            tools::fleet::BrokerMessage message;
            message.topic = reply_;
            message.payload = "{}";
            message.qos = 0;
            link_.Publish(message);
            return false;
        },
        timeoutMs);
}

std::vector<tools::Json> BrokerWatcher::Payloads(const std::string& suffix) {
    std::vector<tools::Json> payloads;
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : messages_) {
        // The size is checked first because the unsigned subtraction would wrap for a topic
        // shorter than the suffix. With "/state", "orvane/v1/lab/h1/state" is compared from 22 - 6
        // = 16 and matches.
        if (m.topic.size() < suffix.size() ||
            m.topic.compare(m.topic.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        tools::Json json;
        std::string error;
        if (tools::Json::Parse(m.payload, &json, &error)) payloads.push_back(json);
    }
    return payloads;
}

tools::Json BrokerWatcher::Last(const std::string& suffix) {
    const std::vector<tools::Json> all = Payloads(suffix);
    return all.empty() ? tools::Json() : all.back();
}

tools::Json BrokerWatcher::Ask(const std::string& topic, const std::string& body,
                               const std::string& token, bool retain, int timeoutMs) {
    // A number of its own for each question, so a late answer to one that timed out is not taken
    // for this one's.
    const std::string correlation = "ask-" + std::to_string(++asked_);
    tools::fleet::BrokerMessage message;
    message.topic = topic;
    message.payload = body;
    message.responseTopic = reply_;
    message.correlation = correlation;
    message.retain = retain;
    // Left out when empty, so the service sees a command without a token, not one with an empty
    // token.
    if (!token.empty()) message.userProperties = {{"token", token}};
    link_.Publish(message);
    tools::Json answer;
    WaitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& m : messages_) {
                if (m.topic != reply_ || m.correlation != correlation) continue;
                std::string error;
                // An answer that is not JSON gives false here, and the wait goes on until its time
                // is up.
                return tools::Json::Parse(m.payload, &answer, &error);
            }
            return false;
        },
        timeoutMs);
    return answer;
}

}  // namespace orvane::test
