// The systemd unit shipped for the service: systemd's own rating of its hardening, and its
// command line with the shipped settings, which must start a service that answers. systemd
// itself need not run: systemd-analyze rates a unit file offline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "live_view_support.h"
#include "platform/programs.h"
#include "service_support.h"
#include "support/test_support.h"
#include "tool_process.h"

using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::ToolProcess;

namespace {

// The unit as the install makes it, naming this build's program and the shipped settings.
std::string ConfiguredUnit() {
    std::string unit = ReadFile(ORVANE_TEST_SERVICE_UNIT);
    const std::map<std::string, std::string> values = {
        {"@ORVANE_SERVE_PROGRAM@", orvane::test::ToolPath()},
        {"@ORVANE_SERVE_CONF@", ORVANE_TEST_SERVICE_SETTINGS}};
    for (const auto& [name, value] : values) {
        for (size_t at; (at = unit.find(name)) != std::string::npos;)
            unit.replace(at, name.size(), value);
    }
    return unit;
}

// The value of the unit's first `key=` line, "" when it has none.
std::string UnitSetting(const std::string& unit, const std::string& key) {
    std::istringstream lines(unit);
    for (std::string line; std::getline(lines, line);) {
        if (line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return "";
}

// NAME=VALUE lines of a settings file, commented ones left out.
std::map<std::string, std::string> Settings(const std::string& text) {
    std::map<std::string, std::string> settings;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        settings[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return settings;
}

}  // namespace

TEST(ServiceUnit, SystemdRatesItsHardeningSafe) {
    const std::string analyze =
        orvane::test::FindProgram("ORVANE_SYSTEMD_ANALYZE", {"systemd-analyze"});
    if (analyze.empty()) GTEST_SKIP() << "no systemd-analyze (Debian's systemd package has it)";
    const std::string folder = MakeTempFolder("unit");
    const std::string path = folder + "/orvane-log.service";
    std::ofstream(path) << ConfiguredUnit();
    const orvane::test::ToolResult rated =
        orvane::test::RunProgram(analyze, {"security", "--offline=yes", path});
    std::smatch match;
    static const std::regex overall("Overall exposure level for orvane-log\\.service: ([0-9.]+)");
    if (rated.exitCode != 0 && !std::regex_search(rated.out, match, overall)) {
        GTEST_SKIP() << "systemd-analyze cannot rate a unit offline here: " << rated.err;
    }
    ASSERT_TRUE(std::regex_search(rated.out, match, overall)) << rated.out << rated.err;
    EXPECT_LE(std::atof(match[1].str().c_str()), 2.5) << rated.out;
}

TEST(ServiceUnit, ItsCommandWithTheShippedSettingsServes) {
    const std::string unit = ConfiguredUnit();
    std::map<std::string, std::string> settings = Settings(ReadFile(ORVANE_TEST_SERVICE_SETTINGS));
    // Every setting the command names is in the shipped file (systemd would make a missing
    // one an empty argument).
    std::string command = UnitSetting(unit, "ExecStart");
    ASSERT_FALSE(command.empty());
    static const std::regex variable("\\$\\{([A-Z_]+)\\}");
    for (std::sregex_iterator it(command.begin(), command.end(), variable), end; it != end; ++it) {
        EXPECT_TRUE(settings.count((*it)[1].str())) << (*it)[1].str() << " is not in serve.conf";
    }
    // This machine's stand-ins for the address and the folder, the rest as shipped; the
    // state folder that systemd makes for StateDirectory= and names to the service.
    ASSERT_EQ(UnitSetting(unit, "StateDirectory"), "orvane-log");
    const std::string state = MakeTempFolder("state");
    orvane::platform::SetEnvironment("XDG_STATE_HOME", state.c_str());
    orvane::platform::SetEnvironment("STATE_DIRECTORY", state.c_str());
    const std::string address = LoopbackAddress(0);
    settings["ORVANE_SERVE_LISTEN"] = address + ":0";
    settings["ORVANE_SERVE_FOLDER"] = MakeTempFolder("unit-runs");
    std::string expanded;
    std::smatch match;
    while (std::regex_search(command, match, variable)) {
        expanded += match.prefix().str() + settings[match[1].str()];
        command = match.suffix().str();
    }
    expanded += command;
    std::istringstream words(expanded);
    std::vector<std::string> args;
    for (std::string word; words >> word;) args.push_back(word);
    ASSERT_GE(args.size(), 2u);
    EXPECT_EQ(args[0], orvane::test::ToolPath());
    ToolProcess service(std::vector<std::string>(args.begin() + 1, args.end()), false, 0, args[0]);
    const orvane::test::ServiceUrl url = orvane::test::WaitForUrl(service, "Serving runs on ");
    ASSERT_GT(url.port, 0) << service.Stderr();
    // The token is kept in the state folder, for the service's user alone.
    EXPECT_EQ(url.token, orvane::test::ReadFile(state + "/token").substr(0, 32));
    struct stat info {};
    ASSERT_EQ(::stat((state + "/token").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const orvane::test::Reply list = orvane::test::Call(url, "GET", "/api/runs");
    EXPECT_EQ(list.status, 200) << list.text;
    // A stop as systemd sends it ends the service well.
    service.Signal(SIGTERM);
    EXPECT_TRUE(service.Wait());
    EXPECT_EQ(service.exitCode(), 0) << service.Stderr();
}
