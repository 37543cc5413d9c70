// The catalog's schema, the same for both engines, in numbered migrations: a database
// remembers in catalog_migrations which it has, and each missing one is applied in a
// transaction of its own with its number, so that a catalog made by an older orvane-log is
// brought up to date and one made by a newer is refused rather than misread.
#pragma once

#include <string>
#include <vector>

#include "tools/catalog/sql_database.h"

namespace orvane::tools::catalog {

// The newest schema this build knows.
int LatestSchemaVersion();

// Applies every migration the database lacks; false, with the reason, when one fails (it
// is then rolled back whole) or the database is newer than this build.
bool Migrate(SqlDatabase& db, std::string* error);

// The versions applied, in order.
bool AppliedVersions(SqlDatabase& db, std::vector<int>* versions, std::string* error);

}  // namespace orvane::tools::catalog
