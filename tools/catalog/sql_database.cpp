/*
 * Builds the typed values that statements carry as parameters, renders them as text, and picks the
 * engine from the form of the catalog's location. Each factory sets the kind and the one member
 * that goes with it; readers must look at the kind first, as the other members keep their
 * defaults.
 */
#include "tools/catalog/sql_database.h"

#include <cstdio>

namespace orvane::tools::catalog {

SqlValue SqlValue::Integer(int64_t value) {
    SqlValue v;
    v.kind = Kind::kInteger;
    v.integer = value;
    return v;
}

SqlValue SqlValue::Real(double value) {
    SqlValue v;
    v.kind = Kind::kReal;
    v.real = value;
    return v;
}

SqlValue SqlValue::Text(std::string value) {
    SqlValue v;
    v.kind = Kind::kText;
    v.text = std::move(value);
    return v;
}

SqlValue SqlValue::MaybeInteger(const std::optional<int64_t>& value) {
    return value ? Integer(*value) : Null();
}

std::optional<std::string> SqlValue::AsText() const {
    switch (kind) {
        case Kind::kNull:
            return std::nullopt;
        case Kind::kInteger:
            return std::to_string(integer);
        case Kind::kReal: {
            char text[40];
            // Seventeen significant digits are enough for any finite double to read back
            // unchanged, though not the shortest form: 0.1 becomes "0.10000000000000001".
            std::snprintf(text, sizeof text, "%.17g", real);
            return std::string(text);
        }
        case Kind::kText:
            return text;
    }
    return std::nullopt;
}

bool IsPostgresqlUrl(const std::string& where) {
    return where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0;
}

std::unique_ptr<SqlDatabase> OpenDatabase(const std::string& where, std::string* error) {
    return IsPostgresqlUrl(where) ? OpenPostgresql(where, error) : OpenSqlite(where, error);
}

}  // namespace orvane::tools::catalog
