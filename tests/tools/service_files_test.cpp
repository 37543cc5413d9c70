// The service's files for a catalog: GET /api/runs/ID/files lists each module's files with
// their sizes and, once closed, their SHA-256 (the same as the bytes on disk), and GET
// /api/runs/ID/file serves a listed file whole or from a byte on (Range), behind the token,
// and never a path the listing does not name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_http_client.h"
#include "service_support.h"
#include "sim_modules.h"
#include "support/test_support.h"
#include "tool_process.h"
#include "tools/base/json.h"
#include "tools/base/sha256.h"

using orvane::test::Call;
using orvane::test::HttpExchange;
using orvane::test::LoopbackAddress;
using orvane::test::MakeTempFolder;
using orvane::test::Reply;
using orvane::test::ToolProcess;
using orvane::test::WaitFor;
using orvane::tools::Json;

namespace {

// Checks a service's file listing and downloads against the bytes on disk, for one run of one
// simulated module. The test starts the run, sees its file listed while still open, stops the run,
// then reads that file from disk as the reference for size, checksum and content. The run's id and
// the file's listed path build the targets of the later requests, so the steps depend on their
// order. Get sends the requests that need their own headers or the raw answer, and adds the bearer
// token only when the service has one, so a copy with an empty token asks anonymously.
orvane::test::HttpAnswer Get(const orvane::test::ServiceUrl& service, const std::string& target,
                             std::vector<orvane::test::HttpHeader> headers = {}) {
    orvane::test::HttpRequest request;
    request.target = target;
    request.headers = std::move(headers);
    if (!service.token.empty())
        request.headers.emplace_back("Authorization", "Bearer " + service.token);
    return HttpExchange(service.host, service.port, request);
}

}  // namespace

TEST(ServiceFiles, ListedWithTheirChecksumsAndServedWholeOrFromAByte) {
    // Declared before the tool, so it is destroyed after it and outlives the service that logs
    // from it.
    auto module = orvane::test::StartSimModule(LoopbackAddress(1));
    const std::string folder = MakeTempFolder("service-files");
    // The token file lies inside the served folder, which gives the path-climbing requests below a
    // real file to aim at.
    ToolProcess tool({"serve", LoopbackAddress(0) + ":0", "--folder", folder, "--token-file",
                      folder + "/token"});
    const orvane::test::ServiceUrl service = orvane::test::WaitForUrl(tool, "Serving runs on ");
    ASSERT_GT(service.port, 0);
    ASSERT_FALSE(service.token.empty());

    // While the run logs, its file is open: listed without a checksum.
    const Reply started = Call(service, "POST", "/api/runs",
                               "{\"channels\": 2, \"rate\": 1000, \"modules\": [{\"address\": \"" +
                                   LoopbackAddress(1) + "\", \"name\": \"m0\"}]}");
    ASSERT_EQ(started.status, 201) << started.text;
    const std::string id = started.body["id"].AsString();
    // The file may appear only some time after the 201, and items()[0] below needs it to be there.
    ASSERT_TRUE(WaitFor(
        [&] {
            return Call(service, "GET", "/api/runs/" + id + "/files")
                       .body["files"]
                       .items()
                       .size() == 1;
        },
        60000));
    const Json open = Call(service, "GET", "/api/runs/" + id + "/files").body["files"].items()[0];
    EXPECT_FALSE(open["closed"].AsBool());
    EXPECT_TRUE(open["sha256"].IsNull());
    // The next listing is read without a wait, so the file must be closed and its checksum known
    // by the time this request is answered.
    ASSERT_EQ(Call(service, "POST", "/api/runs/" + id + "/stop").status, 200);

    const Reply listed = Call(service, "GET", "/api/runs/" + id + "/files");
    ASSERT_EQ(listed.status, 200) << listed.text;
    EXPECT_EQ(listed.body["run_file"]["format"].AsString(), "orvane-lab/1") << listed.text;
    ASSERT_EQ(listed.body["files"].items().size(), 1u) << listed.text;
    const Json file = listed.body["files"].items()[0];
    EXPECT_TRUE(file["closed"].AsBool());
    // The listed path is relative to the module's own folder, which bears the name given in the
    // start request.
    const std::string path = Call(service, "GET", "/api/runs/" + id).body["folder"].AsString() +
                             "/m0/" + file["path"].AsString();
    const std::string bytes = orvane::test::ReadFile(path);
    // The range cases start as far in as byte 100, so a shorter file would leave the first of them
    // no bytes to serve.
    ASSERT_GT(bytes.size(), 100u);
    EXPECT_EQ(file["bytes"].AsInteger(), static_cast<int64_t>(bytes.size()));
    std::string digest, error;
    ASSERT_TRUE(orvane::tools::FileSha256(path, -1, &digest, &error)) << error;
    EXPECT_EQ(file["sha256"].AsString(), digest);

    const std::string target = "/api/runs/" + id + "/file?module=m0&path=" +
                               orvane::test::EncodeQueryValue(file["path"].AsString());
    const auto whole = Get(service, target);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body, bytes);
    EXPECT_EQ(whole.Header("Orvane-Sha256"), digest);
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");

    const std::string size = std::to_string(bytes.size());
    // The expected body is the slice of count bytes from first; contentRange stays empty where the
    // whole file is served with a 200.
    struct RangeCase {
        std::string range;
        int status;
        size_t first, count;
        std::string contentRange;
    };
    // Both ends of a range are inclusive: for a file of 1000 bytes, "bytes=100-" gives 900 bytes
    // as "bytes 100-999/1000", and an end past the file is cut to 999. A start of 1000 is one past
    // the last byte, hence 416.
    const std::vector<RangeCase> cases = {
        {"bytes=100-", 206, 100, bytes.size() - 100,
         "bytes 100-" + std::to_string(bytes.size() - 1) + "/" + size},
        {"bytes=10-19", 206, 10, 10, "bytes 10-19/" + size},
        {"bytes=0-999999999", 206, 0, bytes.size(),
         "bytes 0-" + std::to_string(bytes.size() - 1) + "/" + size},
        {"bytes=" + size + "-", 416, 0, 0, "bytes */" + size},
        {"items=3-", 200, 0, bytes.size(), ""},   // another unit: the whole file
        {"bytes=-5", 200, 0, bytes.size(), ""},   // a suffix range is not taken
        {"bytes=9-3", 200, 0, bytes.size(), ""},  // backwards
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.range);
        const auto answer = Get(service, target, {{"Range", c.range}});
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.Header("Content-Range"), c.contentRange);
        // A 416 has no slice of the file to compare, so its body is left out.
        if (c.status != 416) EXPECT_EQ(answer.body, bytes.substr(c.first, c.count));
    }

    // Only what the listing names, and only with the token.
    for (const std::string& other : std::vector<std::string>{
             std::string("/api/runs/") + id + "/file?module=m0&path=..%2F..%2Ftoken",
             "/api/runs/" + id + "/file?module=..&path=token",
             "/api/runs/" + id + "/file?module=m0&path=%2Fetc%2Fpasswd",
             "/api/runs/" + id + "/file?module=m0", "/api/runs/99/file?module=m0&path=x",
             "/api/runs/99/files"}) {
        SCOPED_TRACE(other);
        // Get sends the token here too, so the 404 comes from the lookup and not from a missing
        // login.
        EXPECT_EQ(Get(service, other).status, 404);
    }
    // The same targets succeeded above with the token, so its absence alone accounts for the 401s.
    orvane::test::ServiceUrl anonymous = service;
    anonymous.token.clear();
    EXPECT_EQ(Get(anonymous, target).status, 401);
    EXPECT_EQ(Get(anonymous, "/api/runs/" + id + "/files").status, 401);
}
