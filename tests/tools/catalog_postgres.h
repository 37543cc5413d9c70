// A PostgreSQL server of a test's own: initdb in a folder of the test's, listening only on
// the test's loopback address and a port of its own (and a socket in its folder), started
// with pg_ctl and stopped by the PID it wrote, so that ctest -j runs many side by side.
// As root (CI) the server runs as the postgres user, which initdb asks for.
#pragma once

#include <string>

namespace orvane::test {

class TestPostgres {
public:
    // Starts it; ok() tells whether it did, and why not in error().
    explicit TestPostgres(const std::string& address);
    // Stops it (SIGINT to its PID: a fast shutdown), waiting for its end, bounded.
    ~TestPostgres();
    TestPostgres(const TestPostgres&) = delete;
    TestPostgres& operator=(const TestPostgres&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }
    // postgresql://orvane@ADDRESS:PORT/postgres
    std::string url() const;

private:
    std::string address_, folder_;
    int port_ = 0;
    bool ok_ = false;
    std::string error_;
};

// The folder of PostgreSQL's server programs (initdb, pg_ctl): on the PATH, else Debian's
// /usr/lib/postgresql/VERSION/bin; "" when there is none.
std::string PostgresPrograms();

}  // namespace orvane::test
