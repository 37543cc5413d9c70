// The catalog's two engines for tests that run the same cases against both: a new SQLite
// file in a folder of the test's, or a PostgreSQL server of the test's own.
#pragma once

#include <memory>
#include <string>

#include "catalog_postgres.h"

namespace orvane::test {

inline const char* const kCatalogEngines[] = {"sqlite", "postgresql"};

class CatalogEngine {
public:
    // Makes the engine's empty database; ok() false with why in error() when it cannot.
    explicit CatalogEngine(const std::string& engine);

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // What --db takes for it.
    const std::string& db() const { return db_; }

private:
    std::unique_ptr<TestPostgres> server_;
    std::string db_, error_;
};

}  // namespace orvane::test
