#!/usr/bin/env bash
# Runs far_bench on a throw-away PostgreSQL 15 cluster (Unix socket only, trust, as the server
# tests make it). usage: bench/far/far_bench.sh BUILD-DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-9}
here=$(cd "$(dirname "$0")" && pwd)
bin=/usr/lib/postgresql/15/bin
pg=$(mktemp -d)
as=""
if [ "$(id -u)" = 0 ]; then
  chown postgres: "$pg"
  as="runuser -u postgres --"
fi
cleanup() { $as "$bin/pg_ctl" -D "$pg/data" -m immediate stop >/dev/null 2>&1 || true; rm -rf "$pg"; }
trap cleanup EXIT
$as "$bin/initdb" -D "$pg/data" --auth=trust -U postgres -E UTF8 --locale=C -N >"$pg/initdb.log" 2>&1
$as "$bin/pg_ctl" -D "$pg/data" -l "$pg/server.log" -w \
  -o "-k $pg -c listen_addresses='' -c fsync=off" start >/dev/null
"$build/bench/far/far_bench" "$build/src/app/zconctab" "$build/src/tools/kavrec" \
  "$build/bench/far/delay_proxy" "$here/../../data" "$pg" "$runs"
