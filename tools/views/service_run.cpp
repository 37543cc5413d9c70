/*
 * A stored status settles each question at once; otherwise the methods copy the run's pointer
 * under mutex_ and question the run with the lock released, so that a slow answer holds up no
 * other request. For a run of this process, Join returns only after Started has been called, so a
 * failed start must call it too, with an empty thread.
 */
#include "tools/views/service_run.h"

#include <chrono>

namespace orvane::tools {

std::shared_ptr<LabRun> ServiceRun::Lab() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return run_;
}

void ServiceRun::SetLab(std::shared_ptr<LabRun> run) {
    std::lock_guard<std::mutex> lock(mutex_);
    run_ = std::move(run);
}

void ServiceRun::Started(std::thread driver) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        thread_ = std::move(driver);
        started_ = true;
    }
    startedChanged_.notify_all();
}

bool ServiceRun::Busy() const {
    if (!stored.IsNull()) return false;
    const std::shared_ptr<LabRun> run = Lab();
    return !run || !run->over();
}

bool ServiceRun::Ended() const {
    if (!stored.IsNull()) return true;
    const std::shared_ptr<LabRun> run = Lab();
    return run && run->over() && finished->load();
}

void ServiceRun::Join() {
    if (!stored.IsNull()) return;
    // Held through the whole wait: a second Join queues here, then finds thread_ already moved out
    // and not joinable, and goes on.
    std::lock_guard<std::mutex> joining(joinMutex_);
    std::thread driver;
    std::shared_ptr<LabRun> run;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        startedChanged_.wait(lock, [this] { return started_; });
        driver = std::move(thread_);
        run = run_;
    }
    if (driver.joinable()) driver.join();
    // With an empty driver nothing above has waited for the run, so its end is polled for; a run
    // that never began is not waited for.
    while (run && run->begun() && !run->over())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

Json ServiceRun::Status() const {
    if (!stored.IsNull()) {
        Json json = stored;
        json.Set("id", std::to_string(id));
        return json;
    }
    const std::shared_ptr<LabRun> run = Lab();
    Json json = run ? run->Status() : Json::Object();
    if (!run) json.Set("state", "starting");
    // Until every module logs or has failed, the run is starting.
    else if (!run->started() && !run->over())
        json.Set("state", "starting");
    json.Set("id", std::to_string(id));
    return json;
}

}  // namespace orvane::tools
