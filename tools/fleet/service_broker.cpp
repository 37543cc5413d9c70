/*
 * Ties the run registry to the broker: events, previews and a retained state go out, commands come
 * in. Start checks the names, prepares the last will and the command desk, starts the link and
 * then one thread, which looks at the runs about every 200 ms. Look and Preview turn listings into
 * messages; commands arrive through the link's callback and go to the desk under deskMutex_. The
 * tracker, sequence_ and lastState_ have no lock: Start uses them before the thread exists and the
 * destructor after joining it.
 */
#include "tools/fleet/service_broker.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>

#include "tools/base/version.h"
#include "tools/fleet/broker_settings.h"
#include "tools/fleet/clock_discipline.h"
#include "tools/fleet/fleet_topics.h"
#include "tools/http/serve_address.h"

namespace orvane::tools::fleet {

namespace {

constexpr std::chrono::milliseconds kLookEvery{200};
constexpr std::chrono::milliseconds kPreviewEvery{500};
constexpr std::chrono::seconds kLastWords{3};
constexpr const char* kStateFormat = "orvane-fleet-state/1";

// Takes the first label of the host name and turns characters a topic level cannot hold into
// dashes: "bench 7.local" gives bench-7. A name that is still no valid level, such as an empty
// one, becomes host.
std::string MachineName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "host";
    std::string text(name);
    text = text.substr(0, text.find('.'));
    std::string level;
    for (char c : text) level += IsTopicLevel(std::string(1, c)) ? c : '-';
    return IsTopicLevel(level) ? level : "host";
}

}  // namespace

ServiceBroker::ServiceBroker(RunRegistry& runs) : runs_(runs) {}

// The thread is joined before deskMutex_ is taken, because Loop takes the same lock. Without a
// thread Start never succeeded, and nothing is published.
ServiceBroker::~ServiceBroker() {
    if (!looker_.joinable()) return;
    stopping_ = true;
    looker_.join();
    // The link takes no command from here on; the desk answers what waits with 503.
    std::unique_ptr<CommandDesk> desk;
    {
        std::lock_guard<std::mutex> lock(deskMutex_);
        desk.swap(desk_);
    }
    // Destroyed outside the lock, so a command arriving meanwhile finds desk_ null and is dropped
    // instead of waiting.
    desk.reset();
    // Sends the events since the last round. It may still publish the state as online, so the
    // offline state has to follow it.
    Look();
    link_.SetRetained(StateTopic(root_), State(runs_.List().body["runs"].items(), false).Write());
    link_.Stop(kLastWords);
}

bool ServiceBroker::Start(const BrokerOptions& options, const std::string& token,
                          const std::vector<std::string>& modules, std::string* error) {
    BrokerSettings settings;
    if (!SettingsFromOptions(options, &settings, error)) return false;
    // Without a token (--no-token) only the programs of this machine may drive the service,
    // over the broker as over HTTP: so the broker has to be on loopback too.
    if (token.empty() && !live::IsLoopback(settings.address.host)) {
        *error =
            "--no-token with --broker takes a broker on loopback (127.0.0.0/8) only: commands "
            "over a broker beyond must carry the service's token";
        return false;
    }
    address_ = settings.address;
    site_ = options.site;
    host_ = options.host.empty() ? MachineName() : options.host;
    for (const auto& [flag, name] :
         {std::pair<const char*, const std::string&>{"--site", site_}, {"--host-name", host_}}) {
        if (!IsTopicLevel(name)) {
            *error = std::string(flag) + " " + name +
                     ": 1 to 64 letters, digits or -_. (it is a level of the topics)";
            return false;
        }
    }
    root_ = TopicRoot(site_, host_);
    modules_ = modules;
    FirstLineOf("/proc/sys/kernel/random/boot_id", &bootId_);
    clock_ = ClockDiscipline();
    // An MQTT broker keeps one connection per client id, so two services sharing site and host
    // would push each other off.
    settings.clientId = "orvane-" + site_ + "-" + host_;
    settings.willTopic = StateTopic(root_);
    // State reads root_, modules_, bootId_ and clock_, so these are set first. The reason tells a
    // lost connection from an orderly end, whose offline state has none.
    Json will = State({}, false);
    will.Set("reason", "lost");
    settings.willPayload = will.Write();
    settings.subscriptions = {CommandPrefix(root_) + "#"};
    // Made before the link starts, since a command can come in as soon as the link is connected.
    desk_ = std::make_unique<CommandDesk>(link_, runs_, CommandPrefix(root_), token);
    const auto take = [this](const BrokerMessage& message) {
        std::lock_guard<std::mutex> lock(deskMutex_);
        if (desk_) desk_->Take(message);
    };
    if (!link_.Start(settings, take, error)) {
        desk_.reset();
        return false;
    }
    Look();
    looker_ = std::thread([this] { Loop(); });
    return true;
}

std::string ServiceBroker::Description() const {
    return address_.Url() + " as " + root_;
}

// Look compares the written text with the last one, so a value that differed on every call would
// republish the state each round. The clock is therefore the stored reading, not one taken here.
Json ServiceBroker::State(const std::vector<Json>& statuses, bool online) const {
    Json state = Json::Object();
    state.Set("format", kStateFormat);
    state.Set("online", online);
    state.Set("site", site_);
    state.Set("host", host_);
    state.Set("version", ToolVersion());
    state.Set("library_version", LibraryVersion());
    state.Set("boot_id", bootId_.empty() ? Json() : Json(bootId_));
    state.Set("clock", clock_);
    state.Set("commands", CommandPrefix(root_));
    Json modules = Json::Array();
    for (const std::string& address : modules_) modules.Push(address);
    state.Set("modules", modules);
    // The runs as they stand, without their counts (which change all the time: the
    // events and the HTTP API have them).
    Json runs = Json::Array();
    for (const Json& status : statuses) {
        Json run = Json::Object();
        for (const char* key : {"id", "state", "folder", "start_time", "end_time", "exit_code"})
            run.Set(key, status[key]);
        Json inRun = Json::Array();
        for (const Json& module : status["modules"].items()) {
            Json entry = Json::Object();
            for (const char* key : {"name", "address", "state"}) entry.Set(key, module[key]);
            inRun.Push(entry);
        }
        run.Set("modules", inRun);
        runs.Push(run);
    }
    state.Set("runs", runs);
    state.Set("events_dropped", link_.dropped());
    return state;
}

void ServiceBroker::Look() {
    const std::vector<Json> statuses = runs_.List().body["runs"].items();
    const auto summaryOf = [this](const std::string& id) { return runs_.Get(id).body["summary"]; };
    // Events go out before the state that reflects them, and share one sequence across all runs,
    // by which a subscriber can notice a gap.
    for (RunEvent& event : tracker_.Update(statuses, summaryOf)) {
        // How the clock was kept when the run began and ended, and since which boot.
        if (event.type == "started" || event.type == "ended") {
            // Stored as well as sent, so the state written below carries the same reading as the
            // event.
            clock_ = ClockDiscipline();
            event.body.Set("clock", clock_);
            event.body.Set("boot_id", bootId_.empty() ? Json() : Json(bootId_));
        }
        event.body.Set("seq", ++sequence_);
        event.body.Set("time", static_cast<double>(std::time(nullptr)));
        BrokerMessage message;
        message.topic = RunEventTopic(root_, event.run, event.type);
        message.payload = event.body.Write();
        link_.Publish(std::move(message));
    }
    const std::string state = State(statuses, true).Write();
    if (state != lastState_) {
        lastState_ = state;
        link_.SetRetained(StateTopic(root_), state);
    }
}

void ServiceBroker::Preview() {
    const std::vector<Json> statuses = runs_.List().body["runs"].items();
    for (ModulePreview& preview : previews_.Update(runs_, statuses)) {
        BrokerMessage message;
        message.topic = PreviewTopic(root_, preview.run, preview.module);
        message.payload = preview.body.Write();
        // A lost preview is not worth resending, as a newer one follows in about half a second
        // while the module logs.
        message.qos = 0;
        link_.Publish(std::move(message));
    }
}

void ServiceBroker::Loop() {
    auto nextPreview = std::chrono::steady_clock::now() + kPreviewEvery;
    while (!stopping_) {
        std::this_thread::sleep_for(kLookEvery);
        Look();
        const auto now = std::chrono::steady_clock::now();
        // This is checked only after a look: with looks at 200, 400, 600 ms and so on, previews
        // due at 500, 1000 and 1500 go out at 600, 1000 and 1600.
        if (now >= nextPreview) {
            // Twice a second on average; a look that took long delays, never bunches, them.
            nextPreview = std::max(nextPreview + kPreviewEvery, now);
            Preview();
        }
        std::lock_guard<std::mutex> lock(deskMutex_);
        if (desk_) desk_->AnswerOverdue();
    }
}

}  // namespace orvane::tools::fleet
