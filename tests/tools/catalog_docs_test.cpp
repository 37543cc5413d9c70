// The SQL that docs/catalog.md documents for the common questions, each query run as the
// page has it against both engines on a small catalog, with the rows it should find: a
// query that stops working, or a question added without its case here, fails.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "catalog_engines.h"
#include "support/test_support.h"
#include "tools/base/json.h"
#include "tools/catalog/catalog_schema.h"
#include "tools/catalog/catalog_store.h"

namespace catalog = orvane::tools::catalog;
using catalog::SqlValue;
using orvane::tools::Json;

namespace {

// The page's queries by the heading above each.
std::map<std::string, std::string> DocumentedQueries() {
    const std::string page = orvane::test::ReadTextFile(ORVANE_TEST_CATALOG_DOC);
    std::map<std::string, std::string> queries;
    const std::regex block(R"(\n### ([^\n]+)\n(?:[^`]|`[^`])*```sql\n([^`]*)```)");
    for (std::sregex_iterator it(page.begin(), page.end(), block), end; it != end; ++it) {
        queries[(*it)[1]] = (*it)[2];
    }
    return queries;
}

struct QueryCase {
    catalog::SqlValues values;
    size_t rows;
};

const std::string kService = "http://10.0.0.1:8750";

// Each documented question, its values and the rows it finds in the catalog below.
const std::map<std::string, QueryCase>& Cases() {
    static const std::map<std::string, QueryCase> cases = {
        {"Every run of module X last week with its loss",
         {{SqlValue::Text("m"), SqlValue::Real(1799077203.0 - 7 * 86400)}, 1}},
        {"Runs that lost samples", {{}, 1}},
        {"Where a run's files are", {{SqlValue::Text(kService), SqlValue::Text("7")}, 2}},
        {"Files not yet safe in the archive", {{}, 1}},
        {"Each module's samples from the module to the archive", {{}, 2}},
        {"Markers whose text holds a word", {{SqlValue::Text("valve")}, 1}},
        {"Services that did not answer", {{}, 1}},
    };
    return cases;
}

Json Parsed(const std::string& text) {
    Json json;
    std::string error;
    EXPECT_TRUE(Json::Parse(text, &json, &error)) << error;
    return json;
}

// Two runs of module m: one this week that lost 5 samples, with a marker and two files (one
// closed, one still written), and one a year before without loss; a service that was away.
void Fill(catalog::CatalogStore& store) {
    std::string error;
    Json recent = Parsed(
        "{\"id\": \"7\", \"state\": \"ended\", \"folder\": \"/srv/run-7\", \"start_time\": "
        "\"2027-01-04T16:40:03+01:00\", \"marker_count\": 1, \"markers\": [{\"text\": \"valve "
        "open\", \"host_time\": 1799077300.5, \"positions\": {\"m\": 40}}], \"modules\": "
        "[{\"name\": \"m\", \"address\": \"10.0.0.7\", \"samples\": 1995, \"module_acquired\": "
        "2000, \"samples_lost\": 5}]}");
    Json old = Parsed(
        "{\"id\": \"3\", \"state\": \"ended\", \"folder\": \"/srv/run-3\", \"start_time\": "
        "\"2026-01-04T10:00:00Z\", \"modules\": [{\"name\": \"m\", \"address\": \"10.0.0.7\", "
        "\"samples\": 100, \"module_acquired\": 100, \"samples_lost\": 0}]}");
    ASSERT_TRUE(store.PutRun(kService, recent, Parsed("{\"format\": \"orvane-lab/1\"}"), &error))
        << error;
    ASSERT_TRUE(store.PutRun(kService, old, Json(), &error)) << error;
    ASSERT_TRUE(store.PutFiles(
        kService, "7",
        Parsed("[{\"module\": \"m\", \"path\": \"a.bin\", \"bytes\": 2000, \"closed\": true, "
               "\"sha256\": \"" +
               std::string(64, 'a') +
               "\", \"first_scan\": 0, \"samples\": "
               "1000}, {\"module\": \"m\", \"path\": \"b.bin\", \"bytes\": 1990, \"closed\": "
               "false, \"sha256\": null, \"first_scan\": 500, \"samples\": 995}]"),
        &error))
        << error;
    ASSERT_TRUE(store.NoteService("http://10.0.0.2:8750", "cannot connect", &error)) << error;
}

class CatalogDocs : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(CatalogDocs, EveryDocumentedQueryRunsAndFindsItsRows) {
    orvane::test::CatalogEngine engine(GetParam());
    if (!engine.ok()) GTEST_SKIP() << engine.error();
    std::string error;
    auto db = catalog::OpenDatabase(engine.db(), &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(catalog::Migrate(*db, &error)) << error;
    catalog::CatalogStore store(*db);
    Fill(store);

    const auto queries = DocumentedQueries();
    ASSERT_EQ(queries.size(), Cases().size()) << "a documented question without its case here";
    for (const auto& [title, sql] : queries) {
        SCOPED_TRACE(title);
        const auto found = Cases().find(title);
        ASSERT_NE(found, Cases().end()) << "no case for the documented question";
        std::vector<catalog::SqlRow> rows;
        ASSERT_TRUE(db->Query(sql, found->second.values, &rows, &error)) << error << "\n" << sql;
        EXPECT_EQ(rows.size(), found->second.rows);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, CatalogDocs, ::testing::ValuesIn(orvane::test::kCatalogEngines),
                         [](const auto& info) { return std::string(info.param); });
