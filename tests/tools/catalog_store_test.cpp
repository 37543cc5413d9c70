// The catalog's database on both engines: versioned migrations, values that only ever travel
// as parameters, writes that may be repeated, and the loss ledger, the same cases against
// SQLite and a PostgreSQL server of the test's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog_engines.h"
#include "tools/base/json.h"
#include "tools/catalog/catalog_schema.h"
#include "tools/catalog/catalog_store.h"
#include "tools/catalog/sql_database.h"

namespace catalog = orvane::tools::catalog;
using orvane::test::CatalogEngine;
using orvane::tools::Json;

namespace {

// Checks the catalog's storage layer without any service: run and file answers are built as JSON,
// written through the store, and read back both through its own queries and with plain SQL. Setup
// opens the database of the engine under test, migrates it and only then creates the store, which
// needs the tables. Each test starts from an empty, migrated catalog, so the row counts are exact.
// The time conversion cases at the end need no database.
class CatalogStoreTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        engine_ = std::make_unique<CatalogEngine>(GetParam());
        if (!engine_->ok()) GTEST_SKIP() << engine_->error();
        std::string error;
        db_ = catalog::OpenDatabase(engine_->db(), &error);
        ASSERT_TRUE(db_) << error;
        // Guards against a database address that opens the wrong engine, which would let one
        // engine's cases pass on the other. The std::string makes this a comparison of text, not
        // of pointers.
        ASSERT_EQ(db_->engine(), std::string(GetParam()));
        ASSERT_TRUE(catalog::Migrate(*db_, &error)) << error;
        store_ = std::make_unique<catalog::CatalogStore>(*db_);
    }

    // Goes past the store to see what is really in the tables. Cells come back as optional text,
    // so callers compare numbers as strings and turn a null into "" with value_or.
    std::vector<catalog::SqlRow> Rows(const std::string& sql,
                                      const catalog::SqlValues& values = {}) {
        std::vector<catalog::SqlRow> rows;
        std::string error;
        EXPECT_TRUE(db_->Query(sql, values, &rows, &error)) << error;
        return rows;
    }

    // The order matters at the end of a test: the store is destroyed first, then the connection it
    // was given, then the engine behind it.
    std::unique_ptr<CatalogEngine> engine_;
    std::unique_ptr<catalog::SqlDatabase> db_;
    std::unique_ptr<catalog::CatalogStore> store_;
};

Json Parsed(const std::string& text) {
    Json json;
    std::string error;
    EXPECT_TRUE(Json::Parse(text, &json, &error)) << error << " in " << text;
    return json;
}

// A run as a service lists it: one module that lost 5 of what it acquired.
Json RunStatus(const std::string& id, const std::string& state, const std::string& marker) {
    Json markerJson = Json::Object();
    markerJson.Set("text", marker);
    markerJson.Set("host_time", 1799080000.25);
    markerJson.Set("positions", Parsed("{\"m\": 12}"));
    Json markers = Json::Array();
    markers.Push(markerJson);
    // The figures agree with each other: 2000 acquired less 5 lost leaves the 1995 samples logged.
    Json run = Parsed(
        "{\"state\": \"\", \"folder\": \"/srv/run-7\", \"start_time\": "
        "\"2027-01-04T16:40:03+01:00\","
        " \"end_time\": null, \"marker_count\": 1, \"exit_code\": null, \"modules\": [{\"name\": "
        "\"m\", \"address\": \"10.0.0.7\", \"channels\": 2, \"requested_rate\": 1000, \"samples\": "
        "1995, \"module_acquired\": 2000, \"samples_lost\": 5}]}");
    // The id, state and marker text are set as JSON values instead of being pasted into the text
    // above, so quotes and backslashes in them need no escaping.
    run.Set("id", id);
    run.Set("state", state);
    run.Set("markers", markers);
    return run;
}

// Gives one closed file with a checksum and one still open, whose checksum and sample count are
// null. The first holds 1000 samples on 2 channels, which is why the second starts at scan 500.
Json Files(const std::string& sha) {
    return Parsed(
        "[{\"module\": \"m\", \"path\": \"d/a.bin\", \"bytes\": 2000, \"closed\": true, "
        "\"sha256\": \"" +
        sha +
        "\", \"first_scan\": 0, \"samples\": 1000}, "
        "{\"module\": \"m\", \"path\": \"d/b.bin\", \"bytes\": 1990, \"closed\": false, "
        "\"sha256\": null, \"first_scan\": 500, \"samples\": null}]");
}

}  // namespace

TEST_P(CatalogStoreTest, MigratesOnceAndRefusesANewerCatalog) {
    std::vector<int> versions;
    std::string error;
    ASSERT_TRUE(catalog::AppliedVersions(*db_, &versions, &error)) << error;
    // Expects a single recorded version equal to the newest one. A schema that records further
    // versions needs this line and the count below changed together.
    EXPECT_EQ(versions, std::vector<int>{catalog::LatestSchemaVersion()});
    // Again: nothing to apply, nothing changes.
    ASSERT_TRUE(catalog::Migrate(*db_, &error)) << error;
    ASSERT_TRUE(catalog::AppliedVersions(*db_, &versions, &error)) << error;
    // The vector still held the first answer, so a size of 1 also shows that the call replaces its
    // contents instead of appending.
    EXPECT_EQ(versions.size(), 1u);
    // A catalog that a newer build brought further is not misread.
    ASSERT_TRUE(db_->Execute("INSERT INTO catalog_migrations (version, applied_at) VALUES ($1, $2)",
                             {catalog::SqlValue::Integer(99), catalog::SqlValue::Text("later")},
                             &error))
        << error;
    // Version 99 is above the newest this build knows, so migrating must fail, and the message
    // must name the version found.
    EXPECT_FALSE(catalog::Migrate(*db_, &error));
    EXPECT_NE(error.find("schema version 99"), std::string::npos) << error;
}

TEST_P(CatalogStoreTest, ValuesTravelAsParametersWhateverTheyHold) {
    // Each text would do harm or change its meaning if pasted into SQL: quotes that end a string,
    // placeholders of both styles, a backslash, and characters outside ASCII.
    const std::vector<std::string> hostile = {
        "7'); DROP TABLE runs; --", "x\" OR 1=1 --", "$1", "?1", "back\\slash",
        "näme \xe2\x9c\x93"};
    std::string error;
    for (const std::string& text : hostile) {
        ASSERT_TRUE(store_->PutRun("http://10.0.0.1:8750", RunStatus(text, "running", text), Json(),
                                   &error))
            << error;
    }
    // A second loop, run after all the writes, so that a text which damaged the rows of another
    // would show up here.
    for (const std::string& text : hostile) {
        // The text serves as the run's id and as its marker, so one query tests it both as a
        // search value and as stored content.
        const auto rows = Rows("SELECT m.text FROM markers m WHERE m.run_id = $1",
                               {catalog::SqlValue::Text(text)});
        ASSERT_EQ(rows.size(), 1u) << text;
        EXPECT_EQ(rows[0][0].value_or(""), text);
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM runs")[0][0].value_or(""), std::to_string(hostile.size()));
}

TEST_P(CatalogStoreTest, WritingAgainChangesNothingAndAChangedFileLosesItsCopy) {
    const std::string service = "http://10.0.0.1:8750";
    const std::string sha(64, 'a');
    std::string error;
    Json runFile = Parsed("{\"format\": \"orvane-lab/1\", \"modules\": []}");
    // The second round repeats the same writes. The counts after it must be those of one round: 2
    // files rather than 4, and 1 marker rather than 2.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(store_->PutRun(service, RunStatus("7", "running", "go"), runFile, &error))
            << error;
        ASSERT_TRUE(store_->PutFiles(service, "7", Files(sha), &error)) << error;
    }
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM files")[0][0].value_or(""), "2");
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM markers")[0][0].value_or(""), "1");
    // A later answer without its run file keeps the one known.
    ASSERT_TRUE(store_->PutRun(service, RunStatus("7", "ended", "go"), Json(), &error)) << error;
    EXPECT_NE(Rows("SELECT run_file FROM runs")[0][0].value_or("").find("orvane-lab/1"),
              std::string::npos);
    // 16:40:03 at +01:00 is 15:40:03 UTC, or 1799077203, so the offset is applied before the time
    // is stored.
    EXPECT_EQ(Rows("SELECT start_epoch FROM runs")[0][0].value_or(""), "1799077203");

    std::vector<catalog::CatalogFile> toCollect;
    ASSERT_TRUE(store_->FilesToCollect({service}, &toCollect, &error)) << error;
    ASSERT_EQ(toCollect.size(), 1u);  // the open file waits until it is closed
    ASSERT_TRUE(store_->MarkCopy(toCollect[0], "/archive/a.bin", true, &error)) << error;
    // Listing the file again with the same checksum must keep its verified copy, or each
    // reconciliation would bring every file back for collection.
    ASSERT_TRUE(store_->PutFiles(service, "7", Files(sha), &error)) << error;
    ASSERT_TRUE(store_->FilesToCollect({service}, &toCollect, &error)) << error;
    EXPECT_TRUE(toCollect.empty());
    // The host's file changed: its copy is no longer the file's.
    ASSERT_TRUE(store_->PutFiles(service, "7", Files(std::string(64, 'b')), &error)) << error;
    ASSERT_TRUE(store_->FilesToCollect({service}, &toCollect, &error)) << error;
    EXPECT_EQ(toCollect.size(), 1u);
    // A file the host no longer lists is no longer on it.
    ASSERT_TRUE(store_->PutFiles(service, "7", Json::Array(), &error)) << error;
    // The query counts files still marked as on the host. An empty list from the service has to
    // clear that mark for both files.
    EXPECT_EQ(Rows("SELECT COUNT(*) FROM files WHERE on_host = 1")[0][0].value_or(""), "0");
}

TEST_P(CatalogStoreTest, TheLedgerFollowsEachModulesSamplesToTheArchive) {
    const std::string service = "http://10.0.0.1:8750";
    std::string error;
    ASSERT_TRUE(store_->PutRun(service, RunStatus("7", "ended", "go"), Json(), &error)) << error;
    ASSERT_TRUE(store_->PutFiles(service, "7", Files(std::string(64, 'a')), &error)) << error;
    std::vector<catalog::CatalogFile> files;
    // An empty list of services means no filter, so the closed file is found without naming its
    // service.
    ASSERT_TRUE(store_->FilesToCollect({}, &files, &error)) << error;
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(store_->MarkCopy(files[0], "/archive/a.bin", true, &error)) << error;

    std::vector<catalog::LedgerRow> rows;
    ASSERT_TRUE(store_->Ledger(service, "7", &rows, &error)) << error;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].acquired, 2000);
    EXPECT_EQ(rows[0].logged, 1995);
    EXPECT_EQ(rows[0].lost, 5);
    // Only the closed file was copied, so 1000 of the 1995 logged samples have reached the
    // archive. The open file counts among the files but adds nothing here.
    EXPECT_EQ(rows[0].copied, 1000);
    EXPECT_EQ(rows[0].verified, 1000);
    EXPECT_EQ(rows[0].files, 2);
    EXPECT_EQ(rows[0].filesVerified, 1);
    EXPECT_EQ(Rows("SELECT samples FROM losses WHERE stage = 'acquisition'")[0][0].value_or(""),
              "5");
    // A run is found by its id, its folder's name, or its service and id.
    std::vector<catalog::CatalogRun> runs;
    // The second form is the last part of the folder /srv/run-7 recorded with the run. Each form
    // must lead to exactly one run.
    for (const std::string& name : std::vector<std::string>{"7", "run-7", service + "/7"}) {
        ASSERT_TRUE(store_->FindRuns(name, &runs, &error)) << error;
        EXPECT_EQ(runs.size(), 1u) << name;
    }
    // No match is not an error: the call succeeds and leaves the vector empty, although it held a
    // run before.
    ASSERT_TRUE(store_->FindRuns("8", &runs, &error)) << error;
    EXPECT_TRUE(runs.empty());
}

// The engine's name becomes the suffix of each test's name, so one engine's cases can be picked
// with a filter.
INSTANTIATE_TEST_SUITE_P(Engines, CatalogStoreTest,
                         ::testing::ValuesIn(orvane::test::kCatalogEngines),
                         [](const auto& info) { return std::string(info.param); });

TEST(CatalogTimes, IsoTimesWithTheirOffsets) {
    EXPECT_EQ(catalog::IsoToEpoch("1970-01-01T00:00:00Z"), 0.0);
    EXPECT_EQ(catalog::IsoToEpoch("2027-01-04T16:40:03+01:00"), 1799077203.0);
    // An offset behind UTC is added: 16:40:03 at -02:30 is 19:10:03 UTC, which is 3600 + 9000
    // seconds after the 15:40:03 of the line above.
    EXPECT_EQ(catalog::IsoToEpoch("2027-01-04T16:40:03-02:30"), 1799077203.0 + 3600 + 9000);
    EXPECT_EQ(catalog::IsoToEpoch("2027-01-04T16:40:03.5+00:00"), 1799080803.5);
    // In turn: nothing at all, a date without a time, a time without an offset, a month 13, and an
    // offset without its colon. None may be read as some nearby time.
    for (const char* bad : {"", "2027-01-04", "2027-01-04T16:40:03", "2027-13-04T16:40:03Z",
                            "2027-01-04T16:40:03+0100"}) {
        EXPECT_FALSE(catalog::IsoToEpoch(bad)) << bad;
    }
}
