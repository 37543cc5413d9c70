/*
 * Starts a headless browser as a child process and talks to it over two pipes, one for commands
 * and one for answers. The constructor forks the browser, opens a tab and attaches to it; the
 * session id it gets back marks the page as usable. Evaluate and Screenshot then go through Call,
 * which sends one command and blocks until the answer with the same id arrives, so commands run
 * strictly one after another. Bytes read beyond that answer stay in pending_ for the next Call.
 * The destructor ends the browser by closing the command pipe, then reaps it.
 */
#include "devtools_page.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace orvane::test {

using tools::Json;

DevToolsPage::DevToolsPage(const std::string& chromium, const std::string& url,
                           const std::string& profile, const std::string& log, int width,
                           int height) {
    int in[2], out[2];  // the browser reads commands from fd 3 and writes answers to fd 4
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
        close(in[0]);
        close(in[1]);
        return;
    }
    std::vector<std::string> args = {
        chromium,
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--no-proxy-server",
        "--remote-debugging-pipe",
        "--user-data-dir=" + profile,
        "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
    if (geteuid() == 0) args.emplace_back("--no-sandbox");  // Chromium refuses root otherwise
    args.emplace_back("about:blank");
    pid_ = fork();
    if (pid_ == 0) {
        const int logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (logFd >= 0) {
            dup2(logFd, 1);
            dup2(logFd, 2);
        }
        // The two pipe ends the browser uses, at the numbers it expects.
        const int reads = dup(in[0]), writes = dup(out[1]);
        // The copies come first because dup2 closes whatever sits at its target: if out[1] were
        // already number 3, moving the read end there would lose it.
        dup2(reads, 3);
        dup2(writes, 4);
        // This also drops inherited copies of the parent's pipe ends. A browser holding the write
        // end of its own command pipe would never see it close.
        for (int fd = 5; fd < 1024; ++fd) close(fd);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execv(chromium.c_str(), argv.data());
        // Reached only when execv fails; _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    // With the child's ends closed here, a browser that dies shows up as end of file in Call
    // instead of a wait until the deadline.
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    // The pipe ends are stored before this check so that the destructor closes them even when fork
    // failed.
    if (pid_ < 0) return;
    Json params = Json::Object();
    params.Set("url", url);
    const Json target = Call("Target.createTarget", params, false);
    if (!target.Has("targetId")) return;
    Json attach = Json::Object();
    attach.Set("targetId", target["targetId"]);
    // Flat mode lets page commands share this pipe, told apart by a top-level sessionId.
    attach.Set("flatten", true);
    const Json attached = Call("Target.attachToTarget", attach, false);
    if (attached.Has("sessionId")) session_ = attached["sessionId"].AsString();
}

DevToolsPage::~DevToolsPage() {
    if (toBrowser_ >= 0) close(toBrowser_);  // a browser on a pipe ends when it closes
    if (pid_ > 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        // waitpid gives 0 only while the child still runs, so both its end and an error leave the
        // loop.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(-pid_, SIGKILL);
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            usleep(20000);
        }
    }
    if (fromBrowser_ >= 0) close(fromBrowser_);
}

Json DevToolsPage::Call(const std::string& method, const Json& params, bool inPage) {
    const int id = next_++;
    Json message = Json::Object();
    message.Set("id", id);
    message.Set("method", method);
    message.Set("params", params);
    if (inPage) message.Set("sessionId", session_);
    std::string text = message.Write();
    text.push_back('\0');  // messages on the pipe end with a NUL
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t wrote = write(toBrowser_, text.data() + sent, text.size() - sent);
        if (wrote <= 0) return Json();
        sent += static_cast<size_t>(wrote);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        size_t end;
        // One read can bring several messages or part of one. With A, B and an unfinished C
        // pending, waiting for B drops A, returns B and keeps C.
        while ((end = pending_.find('\0')) != std::string::npos) {
            Json answer;
            std::string error;
            const bool parsed = Json::Parse(pending_.substr(0, end), &answer, &error);
            pending_.erase(0, end + 1);
            // Events carry no id, and a late answer to a call that timed out carries a smaller
            // one; both are dropped.
            if (parsed && answer.Has("id") && answer["id"].AsInteger() == id) {
                return answer.Has("result") ? answer["result"] : Json();
            }
        }
        pollfd p{fromBrowser_, POLLIN, 0};
        // The short wait brings the loop back to its deadline check while the browser is silent.
        if (poll(&p, 1, 200) <= 0) continue;
        char buffer[65536];
        const ssize_t got = read(fromBrowser_, buffer, sizeof buffer);
        if (got <= 0) return Json();
        pending_.append(buffer, static_cast<size_t>(got));
    }
    return Json();
}

namespace {

// The bytes of a base64 text (the alphabet with + and /, padded with =).
std::string FromBase64(const std::string& text) {
    std::string bytes;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int value = -1;
        if (c >= 'A' && c <= 'Z') value = c - 'A';
        if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
        if (c >= '0' && c <= '9') value = c - '0' + 52;
        if (c == '+') value = 62;
        if (c == '/') value = 63;
        // Padding and line breaks add no bits.
        if (value < 0) continue;
        bits = bits << 6 | static_cast<uint32_t>(value);
        count += 6;
        // For "TQ==", 19 and 16 make 1232 with 12 bits; shifting right by 4 gives 77, "M", and the
        // 4 bits left over are never written.
        if (count >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>(bits >> count & 0xFF));
        }
    }
    return bytes;
}

}  // namespace

std::string DevToolsPage::Text(const std::string& expression) {
    const Json value = Evaluate(expression);
    return value.type() == Json::Type::kString ? value.AsString() : value.Write();
}

bool DevToolsPage::Screenshot(const std::string& path) {
    Json params = Json::Object();
    params.Set("format", "png");
    const Json shot = Call("Page.captureScreenshot", params, true);
    if (!shot.Has("data")) return false;
    const std::string png = FromBase64(shot["data"].AsString());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that it runs even after a short write; it flushes, so a full disk may
    // show only here.
    return std::fclose(file) == 0 && written && !png.empty();
}

Json DevToolsPage::Evaluate(const std::string& expression, std::string* error) {
    Json params = Json::Object();
    params.Set("expression", expression);
    params.Set("returnByValue", true);
    params.Set("awaitPromise", true);
    const Json result = Call("Runtime.evaluate", params, true);
    // Checked first because an answer for a thrown exception also has a result.
    if (result.Has("exceptionDetails")) {
        if (error) *error = result["exceptionDetails"].Write();
        return Json();
    }
    if (!result.Has("result")) {
        if (error) *error = "no answer";
        return Json();
    }
    return result["result"]["value"];
}

}  // namespace orvane::test
