// The server the server benchmarks run against: the one KAVDB names, or else a throw-away
// cluster started once for the whole binary. KAVDB is then set to it, because the record layer
// reaches the engine through BTRCALL, which takes its server from there.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pg_cluster.h"

namespace recman_bench {

inline const std::string& ServerConninfo() {
  struct Server {
    recman::testing::PgCluster cluster;
    std::string conninfo;
    Server() {
      if (const char* db = std::getenv("KAVDB"); db != nullptr && *db != '\0') {
        conninfo = db;
      } else if (cluster.Start()) {
        conninfo = cluster.conninfo();
      } else {
        std::fprintf(stderr, "no server: %s\n", cluster.why().c_str());
        std::exit(1);
      }
      ::setenv("KAVDB", conninfo.c_str(), 1);
      ::unsetenv("KAVROOT");
    }
  };
  static Server server;
  return server.conninfo;
}

}  // namespace recman_bench
