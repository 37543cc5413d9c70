/*
 * Runs a throwaway PostgreSQL server for one test object. Construction finds the server programs,
 * creates a cluster in a temporary folder, starts it over TCP on the given address and sets ok_
 * only after the last step; an earlier failure leaves its reason in error_. Destruction finds the
 * server again through the PID file in that folder, stops it and waits for its end.
 */
#include "catalog_postgres.h"

#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "live_view_support.h"
#include "support/test_support.h"
#include "tool_process.h"

namespace orvane::test {

namespace fs = std::filesystem;

namespace {

// The server's own user when the tests run as root (initdb refuses root), else none.
std::vector<std::string> AsServerUser(const std::vector<std::string>& command) {
    if (geteuid() != 0) return command;
    std::vector<std::string> wrapped = {"-u", "postgres", "--"};
    wrapped.insert(wrapped.end(), command.begin(), command.end());
    return wrapped;
}

// As root, the wrapped command is the argument list of runuser ("-u postgres -- initdb ...");
// otherwise its first element is itself the program to run.
ToolResult RunServerProgram(const std::vector<std::string>& command, int timeoutMs) {
    const std::vector<std::string> args = AsServerUser(command);
    if (geteuid() != 0) {
        return RunProgram(args[0], std::vector<std::string>(args.begin() + 1, args.end()),
                          timeoutMs);
    }
    return RunProgram(FindProgram("ORVANE_RUNUSER", {"runuser"}), args, timeoutMs);
}

}  // namespace

std::string PostgresPrograms() {
    const std::string onPath = FindProgram("ORVANE_PG_CTL", {"pg_ctl"});
    if (!onPath.empty()) return fs::path(onPath).parent_path().string();
    std::error_code error;
    std::string found;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", error)) {
        const fs::path bin = entry.path() / "bin";
        // The path that sorts last as text wins, so 16 is taken over 15. A missing folder only
        // sets the error code and the loop runs zero times.
        if (fs::exists(bin / "pg_ctl") && (found.empty() || bin.string() > found)) found = bin;
    }
    return found;
}

TestPostgres::TestPostgres(const std::string& address) : address_(address), port_(15432) {
    const std::string programs = PostgresPrograms();
    if (programs.empty()) {
        error_ = "no PostgreSQL server programs (initdb, pg_ctl) on this machine";
        return;
    }
    folder_ = MakeTempFolder("postgres");
    // The folder was made by root, but initdb and the server write their data, log and socket
    // there as postgres, so it must change owner first.
    if (geteuid() == 0) {
        const passwd* user = getpwnam("postgres");
        if (!user || chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
            error_ = "no postgres user to run the server as";
            return;
        }
    }
    const ToolResult init =
        RunServerProgram({programs + "/initdb", "-D", folder_ + "/data", "--auth=trust", "-U",
                          "orvane", "--no-sync", "-E", "UTF8"},
                         120000);
    if (init.exitCode != 0) {
        error_ = "initdb failed: " + init.out + init.err;
        return;
    }
    const std::string settings = "-c listen_addresses=" + address_ + " -p " +
                                 std::to_string(port_) + " -c unix_socket_directories=" + folder_ +
                                 " -c fsync=off";
    // pg_ctl waits up to 60 s for the server to accept connections; the outer limit of 90 s is
    // longer, so that pg_ctl can report its own time-out.
    const ToolResult start =
        RunServerProgram({programs + "/pg_ctl", "-D", folder_ + "/data", "-l",
                          folder_ + "/server.log", "-o", settings, "-w", "-t", "60", "start"},
                         90000);
    if (start.exitCode != 0) {
        error_ =
            "pg_ctl start failed: " + start.out + start.err + ReadFile(folder_ + "/server.log");
        return;
    }
    ok_ = true;
}

TestPostgres::~TestPostgres() {
    if (folder_.empty()) return;
    // Read even after a failed start, since a server that was too slow for pg_ctl may still be
    // running.
    std::ifstream pidFile(folder_ + "/data/postmaster.pid");
    long pid = 0;
    // kill() treats 0 and negative numbers as process groups, and 1 is init.
    if (!(pidFile >> pid) || pid <= 1) return;
    // SIGINT is PostgreSQL's fast shutdown: it disconnects open clients, where SIGTERM would wait
    // for them.
    kill(static_cast<pid_t>(pid), SIGINT);
    // The postmaster ends its own children before it ends; it is not this process's child,
    // so its end is seen as the PID going away.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (kill(static_cast<pid_t>(pid), 0) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (kill(static_cast<pid_t>(pid), 0) == 0) kill(static_cast<pid_t>(pid), SIGKILL);
}

std::string TestPostgres::url() const {
    return "postgresql://orvane@" + address_ + ":" + std::to_string(port_) + "/postgres";
}

}  // namespace orvane::test
