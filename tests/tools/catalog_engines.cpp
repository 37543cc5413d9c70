#include "catalog_engines.h"

#include "support/test_support.h"

namespace orvane::test {

CatalogEngine::CatalogEngine(const std::string& engine) {
    if (engine == "sqlite") {
        db_ = MakeTempFolder("catalog-db") + "/catalog.sqlite";
        return;
    }
    // Its own address, beside the services' and modules' of the test.
    server_ = std::make_unique<TestPostgres>(LoopbackAddress(0));
    if (!server_->ok()) {
        error_ = server_->error();
        return;
    }
    db_ = server_->url();
}

}  // namespace orvane::test
