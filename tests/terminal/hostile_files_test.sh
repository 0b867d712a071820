#!/usr/bin/env bash
# zconctab on record files someone tampered with, on the embedded files and on a throw-away
# server: a concept table whose records are a view that never ends is refused at start-up (the
# open message with 30) instead of a blank screen; a save held while the program runs (on the
# server a trigger that loops on insert, on the embedded files, which never run triggers,
# another program holding the file's write lock) ends within a second of SIGTERM, with the
# terminal put back and nothing written.
. "$(dirname "$0")/tmux_lib.sh"
zconctab=$1
kavrec=$2
data=$3
scratch_dir work

now_ms() { date +%s%3N; }

round() {  # round NAME TAMPER-COMMAND [KAVDB]; TAMPER-COMMAND view|unview|hold|release
  local name=$1 db=${3:-} demo=$work/$1
  mkdir -p "$demo/tmp" "$demo/term"
  cp -R "$data/root" "$demo/root"
  mkdir -p "$demo/root/DADES"
  sed -e "s|^Dir=.*|Dir=$demo/term\r|" "$data/root/SESSIO/Sessio.ini" >"$demo/tmp/Sessio.ini"
  cp "$data/root/SESSIO/NerlTerm.ini" "$demo/tmp/"
  local env="export KAVROOT=$demo/root/ KAVTMP=$demo/tmp"
  [ -n "$db" ] && env="$env KAVDB='$db'"
  type_line "$env; z=$zconctab; d=$demo; stty -g > \$d/before; clear"
  sleep 0.3
  # The first run creates the table; Esc with nothing changed leaves.
  type_line 'clear; $z; rc=$?; stty -g > $d/after; echo rc=$rc'
  wait_for 'CONCEPTES FIXOS' 10 || fail "$name: the grid did not appear"
  tm send-keys -t t Escape
  wait_for '^rc=0$' 10 || fail "$name: Esc did not end the first run"
  table() {
    (cd "$demo/root" && env ${db:+KAVDB="$db"} KAVROOT="$demo/root/" \
      "$kavrec" save DADES/TVRebut /dev/stdout 2>&1 | md5sum)
  }
  local before
  before=$(table)

  # The records replaced by a view that never ends: refused, and Esc leaves.
  $2 view || fail "$name: could not put the view in place"
  type_line 'clear; $z; rc=$?; stty -g > $d/after; echo rc=$rc'
  wait_for '\(30\)' 10 || fail "$name: the view was not refused with 30"
  tm send-keys -t t Escape
  wait_for '^rc=0$' 10 || fail "$name: the refusal did not end the run"
  $2 unview || fail "$name: could not take the view away"

  # A save held once the program runs: it hangs until SIGTERM.
  type_line 'clear; $z; rc=$?; stty -g > $d/after; echo rc=$rc'
  wait_for 'CONCEPTES FIXOS' 10 || fail "$name: the grid did not appear"
  $2 hold || fail "$name: could not hold the save"
  tm send-keys -t t -l 'Mai desat'
  tm send-keys -t t Enter
  local i
  for ((i = 0; i < 10; i++)); do tm send-keys -t t NPage; done
  wait_for '^ +99 ' 5 || fail "$name: page 6 not reached"
  for ((i = 0; i < 25; i++)); do tm send-keys -t t Enter; sleep 0.05; done
  sleep 1
  screen_text | grep -q '^rc=' && fail "$name: the save was not held by the trigger"
  local start=$(now_ms)
  kill -TERM "$(foreground_pid)"
  wait_for '^rc=' 5 || { fail "$name: SIGTERM did not end the run"; kill -KILL "$(foreground_pid)"; }
  local took=$(($(now_ms) - start))
  echo "$name: SIGTERM ended the held save in $took ms"
  [ "$took" -le 1000 ] || fail "$name: SIGTERM took $took ms to end the run"
  screen_text | grep -q '^rc=0$' || fail "$name: exit code after SIGTERM"
  cmp -s "$demo/before" "$demo/after" || fail "$name: terminal modes changed"
  screen_text | grep -q 'CONCEPTES' && fail "$name: the program's screen was left behind"
  $2 release || fail "$name: could not let the save go"
  [ "$(table)" = "$before" ] || fail "$name: the table changed"
  type_line clear
  sleep 0.3
}

# The embedded file: the view goes on a copy put back afterwards (a renamed table no longer
# reads as the format's own), and the hold is a second program in a write transaction.
tamper_embedded() {
  local file=$work/embedded/root/DADES/TVRebut.dat
  case $1 in
    view) cp "$file" "$work/saved.dat" && sqlite3 "$file" "ALTER TABLE records RENAME TO saved;
            CREATE VIEW records AS WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1
            FROM c) SELECT n AS position, x'00' AS data FROM c;" ;;
    unview) rm -f "$file-wal" "$file-shm" && cp "$work/saved.dat" "$file" ;;
    hold)
      mkfifo "$work/hold"
      sqlite3 "$file" <"$work/hold" >/dev/null 2>&1 &
      holder=$!
      exec 7>"$work/hold"
      echo 'BEGIN IMMEDIATE;' >&7 ;;
    release) echo 'ROLLBACK;' >&7 && exec 7>&- && wait "$holder" ;;
  esac
}
server_sql() {
  case $1 in
    view) echo "ALTER TABLE rm1_records RENAME TO rm1_saved; CREATE VIEW rm1_records AS
                WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM c)
                SELECT n AS position, '\\x00'::bytea AS data FROM c;" ;;
    unview) echo "DROP VIEW rm1_records; ALTER TABLE rm1_saved RENAME TO rm1_records;" ;;
    hold) echo "CREATE FUNCTION endless() RETURNS trigger LANGUAGE plpgsql AS
                   \$\$BEGIN LOOP PERFORM 1; END LOOP; END\$\$; CREATE TRIGGER endless
                   BEFORE INSERT ON rm1_records FOR EACH ROW EXECUTE FUNCTION endless();" ;;
    release) echo "DROP TRIGGER endless ON rm1_records; DROP FUNCTION endless;" ;;
  esac
}

start_shell tmux-256color

round embedded tamper_embedded

if start_server_cluster; then
  tamper_server() {
    psql -q -v ON_ERROR_STOP=1 "$server_conninfo" -c "$(server_sql "$1")" >/dev/null 2>&1
  }
  round server tamper_server "$server_conninfo"
fi

[ "$failures" -eq 0 ] && echo "hostile files: all passed"
exit $((failures > 0))
