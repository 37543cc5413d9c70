// Who may drive the service: by default only a client with its token, on loopback as
// beyond it, the token kept in a file only the service's user can read; the opt-out for a
// single-user machine; requests whose headers or media type are ambiguous refused; and
// modules reached only on the addresses and ports allowed, so the service cannot be made
// to scan.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "service_support.h"
#include "support/listener.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"

using orvane::test::Call;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ServiceUrl;
using orvane::test::ToolProcess;
namespace tools = orvane::tools;

namespace {

struct Service {
    std::unique_ptr<ToolProcess> tool;
    ServiceUrl url;
};

Service StartService(const std::vector<std::string>& extra) {
    Service service;
    std::vector<std::string> args = {"serve", LoopbackAddress(0) + ":0", "--folder",
                                     MakeTempFolder("runs")};
    args.insert(args.end(), extra.begin(), extra.end());
    service.tool = std::make_unique<ToolProcess>(args);
    service.url = orvane::test::WaitForUrl(*service.tool, "Serving runs on ");
    return service;
}

void Stop(Service& service) {
    service.tool->Signal(SIGTERM);
    EXPECT_TRUE(service.tool->Wait());
    EXPECT_EQ(service.tool->exitCode(), 0) << service.tool->Stderr();
}

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

std::string OneModule(const std::string& address, const std::string& more = "") {
    return "{\"modules\": [{\"address\": \"" + address + "\"" + more + "}]}";
}

}  // namespace

// With no option the service makes its token in the user's state folder, mode 0600, and
// asks every request for it, on loopback too; the printed address does not hold it.
TEST(ServiceToken, MadeInAFileOfTheUserAndAskedOfEveryRequest) {
    const std::string state = MakeTempFolder("state");
    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
    ::unsetenv("STATE_DIRECTORY");
    const std::string file = state + "/orvane-log/token";
    Service service = StartService({});
    ASSERT_GT(service.url.port, 0);
    EXPECT_EQ(ModeOf(file), 0600u);
    EXPECT_EQ(ModeOf(state + "/orvane-log"), 0700u);
    ASSERT_EQ(service.url.token.size(), 32u) << service.tool->Stdout();
    EXPECT_EQ(service.tool->Stdout().find(service.url.token), std::string::npos)
        << "the token is printed";

    ServiceUrl bare = service.url;
    bare.token.clear();
    const std::string bearer = "Bearer " + service.url.token;
    struct Case {
        const char* what;
        const char* method;
        std::string path;
        std::vector<orvane::test::HttpHeader> headers;
        int status;
    };
    const Case cases[] = {
        {"no credential", "GET", "/api/runs", {}, 401},
        {"no credential, metrics", "GET", "/metrics", {}, 401},
        {"no credential, a start", "POST", "/api/runs", {}, 401},
        {"a wrong token",
         "GET",
         "/api/runs",
         {{"Authorization", "Bearer " + std::string(32, 'a')}},
         401},
        {"the token as a cookie",
         "GET",
         "/api/runs",
         {{"Cookie", "orvane_token=" + service.url.token}},
         401},
        {"the token in the query", "GET", "/api/runs?token=" + service.url.token, {}, 401},
        {"the token", "GET", "/api/runs", {{"Authorization", bearer}}, 200},
        {"the token, metrics", "GET", "/metrics", {{"Authorization", bearer}}, 200},
        // The page itself holds nothing of the runs: it asks for the token, and sends it.
        {"the page", "GET", "/", {}, 200},
        {"its script", "GET", "/runs.js", {}, 200},
    };
    for (const Case& c : cases) {
        const Reply reply = Call(bare, c.method, c.path, "{}", c.headers);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
    }
    // No answer ever sets a cookie.
    const orvane::test::HttpAnswer page =
        orvane::test::HttpExchange(service.url.host, service.url.port, {});
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.Header("Set-Cookie").empty());
    Stop(service);

    // A second start takes the same token from the file.
    const std::string token = service.url.token;
    Service again = StartService({});
    ASSERT_GT(again.url.port, 0);
    EXPECT_EQ(again.url.token, token);
    EXPECT_EQ(Call(again.url, "GET", "/api/runs").status, 200);
    Stop(again);
}

// A token file that others can read or change, or that is not the user's own plain file,
// is refused at the start, and nothing is served.
TEST(ServiceToken, AFileOthersCanReadIsRefused) {
    const std::string folder = MakeTempFolder("tokens");
    const std::string good = "0123456789abcdef0123456789abcdef\n";
    struct Case {
        const char* what;
        std::string content;
        mode_t mode;
        bool link;
    };
    const Case cases[] = {
        {"readable by the group", good, 0640, false},  {"readable by everyone", good, 0644, false},
        {"writable by everyone", good, 0602, false},   {"a link to a file", good, 0600, true},
        {"too short a token", "short\n", 0600, false}, {"empty", "", 0600, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string path = folder + "/token-" + std::to_string(i++);
        const std::string target = c.link ? path + ".target" : path;
        std::ofstream(target) << c.content;
        ::chmod(target.c_str(), c.mode);
        if (c.link) ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
        const orvane::test::ToolResult refused = orvane::test::RunTool(
            {"serve", LoopbackAddress(0) + ":0", "--folder", folder, "--token-file", path}, 30000);
        EXPECT_EQ(refused.exitCode, tools::kExitBadArguments) << c.what << ": " << refused.err;
        EXPECT_NE(refused.err.find(path), std::string::npos) << c.what << ": " << refused.err;
        EXPECT_EQ(refused.out.find("Serving runs on"), std::string::npos) << c.what;
    }
}

// --no-token, for a machine with one user: loopback only, and then only requests that name
// this machine; beyond loopback it is refused.
TEST(ServiceToken, TheOptOutServesLoopbackAlone) {
    Service service = StartService({"--no-token"});
    ASSERT_GT(service.url.port, 0);
    EXPECT_TRUE(service.url.token.empty());
    EXPECT_EQ(Call(service.url, "GET", "/api/runs").status, 200);
    EXPECT_EQ(Call(service.url, "GET", "/api/runs", "", {{"Host", "attacker.example"}}).status,
              403);
    Stop(service);

    const orvane::test::ToolResult beyond = orvane::test::RunTool(
        {"serve", "0.0.0.0:0", "--folder", MakeTempFolder("runs"), "--no-token"}, 30000);
    EXPECT_EQ(beyond.exitCode, tools::kExitBadArguments) << beyond.err;
    EXPECT_NE(beyond.err.find("--no-token"), std::string::npos) << beyond.err;
}

// Requests that two parts of the way could read two ways are refused: a second Host (or
// Authorization, or Content-Type), and a body whose media type only begins like JSON.
TEST(ServiceToken, AmbiguousHeadersAndMediaTypesAreRefused) {
    Service service = StartService({"--token-file", MakeTempFolder("token") + "/token"});
    ASSERT_GT(service.url.port, 0);
    const std::string host = service.url.host + ":" + std::to_string(service.url.port);
    struct Case {
        const char* what;
        std::vector<orvane::test::HttpHeader> headers;
        std::string type;
        int status;  // 400 for a body that is JSON but no run: it got past the checks
    };
    const Case cases[] = {
        {"JSON", {}, "application/json", 400},
        {"JSON with a charset", {}, "application/json; charset=utf-8", 400},
        {"JSON in capitals", {}, "Application/JSON", 400},
        {"a longer name", {}, "application/jsonfoo", 415},
        {"another JSON type", {}, "application/json-seq", 415},
        {"JSON behind a space", {}, " application/json x", 415},
        {"plain text", {}, "text/plain", 415},
        {"a form", {}, "application/x-www-form-urlencoded", 415},
        {"two Host headers",
         {{"Host", host}, {"Host", "attacker.example"}},
         "application/json",
         400},
        {"two Authorization headers",
         {{"Authorization", "Bearer " + service.url.token}, {"Authorization", "Bearer x"}},
         "application/json",
         400},
        {"two Content-Type headers", {{"Content-Type", "text/plain"}}, "application/json", 400},
    };
    for (const Case& c : cases) {
        const Reply reply = Call(service.url, "POST", "/api/runs", "{}", c.headers, c.type);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.text;
    }
    // A second Host is refused on a read too.
    EXPECT_EQ(
        Call(service.url, "GET", "/api/runs", "", {{"Host", host}, {"Host", "attacker.example"}})
            .status,
        400);
    Stop(service);
}

// A start may name only modules on the allowed addresses and ports (by default any address
// on a module's two ports): others are refused before any connection is made.
TEST(ServiceToken, ModulesOnlyWhereAllowed) {
    orvane::test::Listener other(LoopbackAddress(1));
    ASSERT_TRUE(other.ok());
    const std::string otherPort = std::to_string(other.port());
    Service service = StartService({"--token-file", MakeTempFolder("token") + "/token"});
    ASSERT_GT(service.url.port, 0);
    struct Case {
        const char* what;
        std::string body;
        const char* field;
    };
    const Case cases[] = {
        {"another command port", OneModule(LoopbackAddress(1), ", \"command_port\": " + otherPort),
         "command_port"},
        {"another data port", OneModule(LoopbackAddress(1), ", \"data_port\": " + otherPort),
         "data_port"},
        {"a port for all modules",
         "{\"command_port\": 22, \"modules\": [{\"address\": \"" + LoopbackAddress(1) + "\"}]}",
         "command_port"},
    };
    for (const Case& c : cases) {
        const Reply reply = Call(service.url, "POST", "/api/runs", c.body);
        EXPECT_EQ(reply.status, 403) << c.what << ": " << reply.text;
        EXPECT_NE(reply.body["field"].AsString().find(c.field), std::string::npos)
            << c.what << ": " << reply.text;
    }
    EXPECT_EQ(other.AcceptOne(500), orvane::platform::kNoSocket) << "the service connected";
    Stop(service);

    // With an allow list, only its addresses and ports.
    Service listed =
        StartService({"--token-file", MakeTempFolder("token") + "/token", "--allow-module",
                      LoopbackAddress(2), "--allow-module", LoopbackAddress(1) + ":" + otherPort});
    ASSERT_GT(listed.url.port, 0);
    const Reply elsewhere = Call(listed.url, "POST", "/api/runs", OneModule(LoopbackAddress(3)));
    EXPECT_EQ(elsewhere.status, 403) << elsewhere.text;
    EXPECT_NE(elsewhere.body["field"].AsString().find("address"), std::string::npos)
        << elsewhere.text;
    // An address listed with a port: that port alone, not the module's others.
    const Reply onePort = Call(listed.url, "POST", "/api/runs",
                               OneModule(LoopbackAddress(1), ", \"command_port\": " + otherPort));
    EXPECT_EQ(onePort.status, 403) << onePort.text;
    EXPECT_NE(onePort.body["field"].AsString().find("data_port"), std::string::npos)
        << onePort.text;
    EXPECT_EQ(other.AcceptOne(500), orvane::platform::kNoSocket) << "the service connected";
    // An allowed address on the module's ports is tried (here, where no module listens).
    const Reply tried = Call(listed.url, "POST", "/api/runs",
                             OneModule(LoopbackAddress(2), ", \"connect_timeout\": 2"));
    EXPECT_NE(tried.status, 403) << tried.text;
    EXPECT_NE(tried.status, 201) << tried.text;
    Stop(listed);
}

// An allow list entry that is no address, network, host name or port stops the start.
TEST(ServiceToken, BadAllowListEntriesAreRefused) {
    const std::string folder = MakeTempFolder("runs");
    for (const char* entry : {"10.0.0.0/33", "10.0.0.1:0", "10.0.0.1:70000", "10.0.0.1:x", "daq_a!",
                              "daq.example/8", ""}) {
        const orvane::test::ToolResult refused =
            orvane::test::RunTool({"serve", LoopbackAddress(0) + ":0", "--folder", folder,
                                   "--token-file", folder + "/token", "--allow-module", entry},
                                  30000);
        EXPECT_EQ(refused.exitCode, tools::kExitBadArguments) << entry << ": " << refused.err;
        EXPECT_NE(refused.err.find("--allow-module"), std::string::npos)
            << entry << ": " << refused.err;
    }
}
