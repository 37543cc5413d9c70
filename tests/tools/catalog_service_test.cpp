// The catalog as a lab uses it, on both engines: three services (orvane-log serve) with a
// simulated module each, reconciled by orvane-log catalog, their files gathered by orvane-log
// collect and verified by checksum; a copy cut short resumed, altered ones copied again; a
// service away and runs the catalog never saw listed found all the same.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalog_engines.h"
#include "live_view_support.h"
#include "service_support.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/exit_codes.h"
#include "tools/base/json.h"

namespace fs = std::filesystem;
using orvane::test::Call;
using orvane::test::CatalogEngine;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::ReadFile;
using orvane::test::Reply;
using orvane::test::RunTool;
using orvane::test::ServiceUrl;
using orvane::test::ToolProcess;
using orvane::test::ToolResult;
using orvane::test::WaitFor;
using orvane::tools::Json;

namespace {

// Runs the tool as separate processes: each host pairs a simulated module with a service that logs
// its runs into a folder, and runs are started over HTTP. The catalog and collect commands then
// fill a database and an archive folder, and exit codes, printed text and copied bytes are
// compared with what the hosts hold. The expected files are looked up through the services, so a
// service must still be up when its files are listed. The fixture's parameter picks the database
// engine, and each test gets its own engine, hosts and folders.
struct Host {
    // Declared before the tool because members are destroyed in reverse order: the service's
    // process object goes first, while the module it talks to still exists.
    std::unique_ptr<orvane::sim::Module> module;
    std::string moduleAddress, folder;
    std::unique_ptr<ToolProcess> tool;
    ServiceUrl url;
    // The catalog knows a service by this text, and the tests build run names (URL/1) and metric
    // labels from it, so a restarted host must come back with the same host and port.
    std::string Url() const { return "http://" + url.host + ":" + std::to_string(url.port); }
};

class CatalogServiceTest : public ::testing::TestWithParam<const char*> {
protected:
    // A skip here keeps the test body from running, so a machine without one of the engines still
    // runs the other engine's cases.
    void SetUp() override {
        engine_ = std::make_unique<CatalogEngine>(GetParam());
        if (!engine_->ok()) GTEST_SKIP() << engine_->error();
        for (int i = 0; i < 3; ++i) {
            // The host is created inside the vector first and filled through the reference. The
            // next emplace_back may move the elements, so the reference is taken afresh in each
            // round.
            hosts_.emplace_back();
            Host& host = hosts_.back();
            // The modules take addresses 1 to 3 because address 0 belongs to the services, which
            // share it and differ by port.
            host.moduleAddress = LoopbackAddress(i + 1);
            host.module = orvane::test::StartSimModule(host.moduleAddress);
            host.folder = MakeTempFolder("host" + std::to_string(i));
            Serve(host, 0);
        }
    }

    // Starts the host's service on `port` (0: any), keeping one ended run in memory.
    void Serve(Host& host, int port) {
        // The new process is created before the assignment releases the old one, so a caller that
        // reuses a port must have ended the old service and waited for it.
        host.tool = std::make_unique<ToolProcess>(std::vector<std::string>{
            "serve", LoopbackAddress(0) + ":" + std::to_string(port), "--folder", host.folder,
            "--token-file", host.folder + "/token", "--keep-ended", "1"});
        // With port 0 the real port is known only from the line the service prints, so the URL is
        // read from its output rather than put together here.
        host.url = orvane::test::WaitForUrl(*host.tool, "Serving runs on ");
        ASSERT_GT(host.url.port, 0) << host.tool->Stderr();
    }

    // A run of one second on the host's module, to its end; its id.
    std::string RunOnce(const Host& host) {
        // One second at 2000 scans per second on 2 channels gives 4000 samples, the number the
        // ledger and the metrics are checked for below.
        const Reply started = Call(host.url, "POST", "/api/runs",
                                   "{\"seconds\": 1, \"channels\": 2, \"rate\": 2000, \"modules\": "
                                   "[{\"address\": \"" +
                                       host.moduleAddress + "\", \"name\": \"m\"}]}");
        EXPECT_EQ(started.status, 201) << started.text;
        std::string id = started.body["id"].AsString();
        // The state is polled until it is "ended", because the POST answers while the run is still
        // going and the later checks need finished files.
        EXPECT_TRUE(WaitFor(
            [&] {
                return Call(host.url, "GET", "/api/runs/" + id).body["state"].AsString() == "ended";
            },
            60000));
        return id;
    }

    // The catalog's command line with every host (or those given) and their tokens.
    std::vector<std::string> With(std::vector<std::string> args,
                                  std::vector<const Host*> hosts = {}) {
        if (hosts.empty()) {
            for (const Host& host : hosts_) hosts.push_back(&host);
        }
        // The database option goes right after the command word, so {"catalog", "show", X} becomes
        // catalog --db DB show X, followed by the services. The list must therefore hold at least
        // the command.
        args.insert(args.begin() + 1, {"--db", engine_->db()});
        for (const Host* host : hosts) {
            // Each token file directly follows its own service, since every host has a different
            // one in its folder.
            args.insert(args.end(),
                        {"--service", host->Url(), "--token-file", host->folder + "/token"});
        }
        return args;
    }

    // The host's files as its service lists them.
    std::vector<Json> FilesOf(const Host& host, const std::string& id) {
        const Reply files = Call(host.url, "GET", "/api/runs/" + id + "/files");
        EXPECT_EQ(files.status, 200) << files.text;
        return files.body["files"].items();
    }

    // Asks the service for the run's folder and appends module and path, giving the original on
    // disk. The service must be running for this call.
    std::string HostFile(const Host& host, const std::string& id, const Json& file) {
        const Reply run = Call(host.url, "GET", "/api/runs/" + id);
        return run.body["folder"].AsString() + "/" + file["module"].AsString() + "/" +
               file["path"].AsString();
    }

    // Mirrors the layout collect uses: STORE/HOST_PORT/run-ID/MODULE/PATH. The host and port keep
    // apart the runs that have the same id on different services.
    std::string CopyOf(const std::string& store, const Host& host, const std::string& id,
                       const Json& file) {
        return store + "/" + host.url.host + "_" + std::to_string(host.url.port) + "/run-" + id +
               "/" + file["module"].AsString() + "/" + file["path"].AsString();
    }

    // Declared before the hosts, so the services are gone before the database engine is destroyed.
    std::unique_ptr<CatalogEngine> engine_;
    std::vector<Host> hosts_;
};

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// next tool starts. An existing file is replaced, not appended to.
void Write(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace

TEST_P(CatalogServiceTest, EveryRunCataloguedAndEveryFileGatheredVerified) {
    for (const Host& host : hosts_) RunOnce(host);
    const ToolResult catalog = RunTool(With({"catalog"}));
    ASSERT_EQ(catalog.exitCode, 0) << catalog.err;
    EXPECT_NE(catalog.out.find("Catalog: 3 runs and 3 files from 3 of 3 services"),
              std::string::npos)
        << catalog.out;

    const std::string store = MakeTempFolder("store");
    const ToolResult collect = RunTool(With({"collect", "--to", store}));
    ASSERT_EQ(collect.exitCode, 0) << collect.err;
    EXPECT_NE(collect.out.find("Collected: 3 files verified"), std::string::npos) << collect.out;
    for (const Host& host : hosts_) {
        for (const Json& file : FilesOf(host, "1")) {
            const std::string bytes = ReadFile(HostFile(host, "1", file));
            // Two empty strings would compare equal, so an original that could not be read must
            // not pass as a good copy.
            ASSERT_FALSE(bytes.empty());
            EXPECT_EQ(ReadFile(CopyOf(store, host, "1", file)), bytes);
        }
    }
    // Verified once, never fetched again.
    const ToolResult again = RunTool(With({"collect", "--to", store}));
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("Collected: 0 files verified in " + store + " (0 bytes fetched"),
              std::string::npos)
        << again.out;

    // The archive's copies changed after they were verified: one altered, one cut short.
    // Only a recheck looks at them again, and copies both again.
    std::vector<std::string> copies, truth;
    for (const Host& host : hosts_) {
        const Json file = FilesOf(host, "1")[0];
        copies.push_back(CopyOf(store, host, "1", file));
        truth.push_back(ReadFile(HostFile(host, "1", file)));
    }
    std::string altered = truth[0];
    // One flipped bit leaves the length unchanged, so only the checksum can tell this copy from
    // the original. The next copy covers the other case, a wrong length.
    altered[7] = static_cast<char>(altered[7] ^ 0x01);
    Write(copies[0], altered);
    Write(copies[1], truth[1].substr(0, truth[1].size() - 2));
    const ToolResult unchecked = RunTool(With({"collect", "--to", store}));
    // Without --recheck the catalog's record of a verified copy is enough, so even these damaged
    // files cause no fetch.
    EXPECT_NE(unchecked.out.find("(0 bytes fetched"), std::string::npos) << unchecked.out;
    const ToolResult recheck = RunTool(With({"collect", "--to", store, "--recheck"}));
    EXPECT_EQ(recheck.exitCode, 0) << recheck.err;
    // Both damaged copies are fetched whole, so two files of 8000 bytes would make 16000. The
    // third copy is intact and is the one counted as rechecked.
    EXPECT_NE(recheck.out.find("Collected: 2 files verified in " + store + " (" +
                               std::to_string(truth[0].size() + truth[1].size()) +
                               " bytes fetched, 2 copied again after a checksum mismatch); 0 not "
                               "gathered; 1 copies rechecked whole"),
              std::string::npos)
        << recheck.out;
    for (size_t i = 0; i < copies.size(); ++i) EXPECT_EQ(ReadFile(copies[i]), truth[i]) << i;

    // The ledger of one run: every sample acquired, logged, copied and verified.
    const ToolResult show =
        RunTool(With({"catalog", "show", hosts_[1].Url() + "/1"}, {&hosts_[1]}));
    ASSERT_EQ(show.exitCode, 0) << show.err;
    // The four 4000s are 2000 scans on 2 channels for each stage. The spaces are part of the
    // match, so a change of column widths has to be made here too.
    EXPECT_NE(
        show.out.find("m           4000    4000    4000      4000     0      1               1"),
        std::string::npos)
        << show.out;
    // The same id on three services: the catalog asks which.
    const ToolResult ambiguous = RunTool(With({"catalog", "show", "1"}, {&hosts_[0]}));
    // Only the first host was passed, yet the id is ambiguous: the lookup covers the runs already
    // in the database, not just those of the services named.
    EXPECT_EQ(ambiguous.exitCode, orvane::tools::kExitBadArguments);
    EXPECT_NE(ambiguous.err.find("several runs are 1"), std::string::npos) << ambiguous.err;

    // No service is named, so the figures come from the database alone. That is why the same
    // command still works below, once a service has stopped.
    const ToolResult metrics = RunTool({"catalog", "--db", engine_->db(), "metrics"});
    ASSERT_EQ(metrics.exitCode, 0) << metrics.err;
    EXPECT_NE(metrics.out.find("orvane_catalog_samples{service=\"" + hosts_[2].Url() +
                               "\",run=\"1\",module=\"m\",stage=\"verified\"} 4000"),
              std::string::npos)
        << metrics.out;

    // A copy found changed while its service is away cannot be copied again: it is no
    // longer counted as verified, and collect says which file it could not gather.
    hosts_[2].tool->Signal(SIGTERM);
    // The process must have ended before the recheck, or it could still hand out a good copy.
    ASSERT_TRUE(hosts_[2].tool->Wait(60000));
    // These are the first host's bytes with one bit changed; what matters is that their checksum
    // is not the one recorded for the third host's file.
    Write(copies[2], altered);
    const ToolResult away = RunTool(With({"collect", "--to", store, "--recheck"}));
    EXPECT_EQ(away.exitCode, orvane::tools::kExitVerifyFailed) << away.err;
    EXPECT_NE(away.err.find(hosts_[2].Url() + " run 1 m/"), std::string::npos) << away.err;
    const ToolResult after = RunTool({"catalog", "--db", engine_->db(), "metrics"});
    EXPECT_NE(after.out.find("orvane_catalog_samples{service=\"" + hosts_[2].Url() +
                             "\",run=\"1\",module=\"m\",stage=\"verified\"} 0"),
              std::string::npos)
        << after.out;

    // Kept for the end because a missing promtool skips the rest of the test, and by now all other
    // checks have run.
    const std::string promtool = orvane::test::FindProgram("ORVANE_PROMTOOL", {"promtool"});
    if (promtool.empty())
        GTEST_SKIP() << "promtool is not installed: the metrics text is not checked";
    const std::string text = MakeTempFolder("metrics") + "/catalog.prom";
    Write(text, metrics.out);
    EXPECT_EQ(std::system((promtool + " check metrics < " + text).c_str()), 0) << metrics.out;
}

TEST_P(CatalogServiceTest, ACutCopyResumesAndAlteredCopiesAreCopiedAgain) {
    for (const Host& host : hosts_) RunOnce(host);
    const std::string store = MakeTempFolder("store");
    std::vector<std::string> truth;
    // Adds up the bytes collect should fetch. With files of 8000 bytes the three cases give 4000,
    // 4000 + 8000 and 8000, in all 24000.
    int64_t expected = 0;
    for (size_t i = 0; i < hosts_.size(); ++i) {
        const std::vector<Json> files = FilesOf(hosts_[i], "1");
        ASSERT_EQ(files.size(), 1u);
        truth.push_back(ReadFile(HostFile(hosts_[i], "1", files[0])));
        const std::string& bytes = truth.back();
        const size_t half = bytes.size() / 2;
        std::string altered = bytes;
        // A quarter of the way in, so the change lies inside the first half and survives the cut:
        // for 8000 bytes, byte 2000 of the 4000 kept.
        altered[half / 2] = static_cast<char>(altered[half / 2] ^ 0x5a);
        const std::string copy = CopyOf(store, hosts_[i], "1", files[0]);
        if (i == 0) {
            Write(copy + ".part", bytes.substr(0, half));  // cut short: the rest is fetched
            expected += static_cast<int64_t>(bytes.size() - half);
        } else if (i == 1) {
            Write(copy + ".part", altered.substr(0, half));  // cut and altered: again whole
            // The damage shows only once the rest has been fetched and the whole is checked, so
            // the second half is paid for and then the full file again.
            expected += static_cast<int64_t>(bytes.size() - half + bytes.size());
        } else {
            Write(copy, altered);  // a stored copy altered: replaced
            expected += static_cast<int64_t>(bytes.size());
        }
    }
    const ToolResult collect = RunTool(With({"collect", "--to", store}));
    ASSERT_EQ(collect.exitCode, 0) << collect.err;
    // Only the altered partial copy counts as copied again. The altered stored file had no
    // verified record in this new catalog and is simply fetched.
    EXPECT_NE(collect.out.find("Collected: 3 files verified in " + store + " (" +
                               std::to_string(expected) +
                               " bytes fetched, 1 copied again after a checksum mismatch)"),
              std::string::npos)
        << collect.out;
    for (size_t i = 0; i < hosts_.size(); ++i) {
        const Json file = FilesOf(hosts_[i], "1")[0];
        EXPECT_EQ(ReadFile(CopyOf(store, hosts_[i], "1", file)), truth[i]) << i;
        // A leftover partial file would be taken up as a start by a later collect, so none may
        // remain.
        EXPECT_FALSE(fs::exists(CopyOf(store, hosts_[i], "1", file) + ".part")) << i;
    }
}

TEST_P(CatalogServiceTest, NothingIsMissedWhileAServiceOrTheCatalogWasAway) {
    // Three runs on the first host while no catalog looks: the service lists only the last.
    for (int i = 0; i < 3; ++i) RunOnce(hosts_[0]);
    RunOnce(hosts_[1]);
    // Kept for the restart: on another port the host would have a different URL and no longer be
    // the service the catalog was asked about.
    const int port = hosts_[2].url.port;
    hosts_[2].tool->Signal(SIGTERM);
    ASSERT_TRUE(hosts_[2].tool->Wait(60000));
    const ToolResult away = RunTool(With({"catalog"}));
    // One unreachable service sets the exit code, but the runs of the other two are still
    // catalogued: three from the first host and one from the second.
    EXPECT_EQ(away.exitCode, orvane::tools::kExitUnreachable) << away.err;
    EXPECT_NE(away.err.find(hosts_[2].Url()), std::string::npos) << away.err;
    EXPECT_NE(away.out.find("Catalog: 4 runs and 4 files from 2 of 3 services"), std::string::npos)
        << away.out;

    // The third host back on its address with a run of its own: reconciled, and the first's
    // runs written again changed nothing.
    Serve(hosts_[2], port);
    RunOnce(hosts_[2]);
    const ToolResult back = RunTool(With({"catalog"}));
    EXPECT_EQ(back.exitCode, 0) << back.err;
    // Ids 1 and 2 had left the service's list before the catalog first looked, so finding them
    // shows that it does not rely on that list alone.
    for (const char* run : {"1", "2", "3"}) {
        const ToolResult show =
            RunTool(With({"catalog", "show", hosts_[0].Url() + "/" + run}, {&hosts_[0]}));
        EXPECT_EQ(show.exitCode, 0) << show.err;
        EXPECT_NE(show.out.find("(ended"), std::string::npos) << show.out;
    }
    const ToolResult third =
        RunTool(With({"catalog", "show", hosts_[2].Url() + "/1"}, {&hosts_[2]}));
    EXPECT_EQ(third.exitCode, 0) << third.err;
}

// Runs each test once per engine and puts the engine's name into the test's name, so a failure
// tells which database it came from.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogServiceTest,
                         ::testing::ValuesIn(orvane::test::kCatalogEngines),
                         [](const auto& info) { return std::string(info.param); });
