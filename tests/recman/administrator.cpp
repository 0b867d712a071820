// What someone with the database's tools does to a server's files, for the server suite.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <string>

#include "recman_fixture.h"

namespace recman::testing {

// Connects to the server cluster and runs `sql` once. When a file name is given, its id in
// recman_files becomes the prefix "rm<id>", which replaces every '@' in the text. A name matching
// no row or several rows fails. Any failure, including a statement whose result is not
// PGRES_COMMAND_OK, adds a test failure and returns false.
bool AsAdministrator(const std::string& fileName, const std::string& sql) {
  PGconn* admin = PQconnectdb(ServerCluster().conninfo().c_str());
  bool ok = PQstatus(admin) == CONNECTION_OK;
  std::string text = sql;
  if (ok && !fileName.empty()) {
    const std::string find = "SELECT id FROM recman_files WHERE name = '" + fileName + "'";
    PGresult* r = PQexec(admin, find.c_str());
    ok = PQntuples(r) == 1;
    const std::string prefix = ok ? std::string("rm") + PQgetvalue(r, 0, 0) : "";
    PQclear(r);
    // The search resumes where the prefix was put, and the prefix holds no '@', so each '@' is
    // replaced once.
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, prefix);
    }
  }
  if (ok) {
    PGresult* r = PQexec(admin, text.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  if (!ok) ADD_FAILURE() << fileName << ": " << text << ": " << PQerrorMessage(admin);
  PQfinish(admin);
  return ok;
}

}  // namespace recman::testing
