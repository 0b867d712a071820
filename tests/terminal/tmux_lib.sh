# Helpers for terminal tests: a private tmux server with one 80 x 25 window running a plain
# shell, and ways to type into it and read what it shows.
. "$(dirname "${BASH_SOURCE[0]}")/../support/script_lib.sh"

TMUX_SOCKET="zctest-$$-$RANDOM"
tm() { tmux -L "$TMUX_SOCKET" -f /dev/null "$@"; }

# start_shell TERM: an 80 x 25 window running bash with a short prompt.
start_shell() {
  local term=${1:-tmux-256color}
  tm new-session -d -s t -x 80 -y 25 \
    "env -i HOME=\"$HOME\" PATH=\"$PATH\" TERM=$term LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile"
  tm set-option -g default-terminal "$term" >/dev/null
  tm set-option -g escape-time 0 >/dev/null
  wait_for '^\$ ?$' 5 || fail "the shell did not start"
}

stop_shell() { tm kill-server 2>/dev/null || true; }

# Whatever a script started or made goes when it ends: the shell, a server, its folders.
end_test() {
  stop_shell
  stop_server_cluster
  remove_scratch_dirs
}

screen_text() { tm capture-pane -t t -p; }

# wait_for REGEX SECONDS: until a line of the screen matches.
wait_for() {
  local regex=$1 seconds=${2:-5} i
  for ((i = 0; i < seconds * 20; i++)); do
    screen_text | grep -qE -- "$regex" && return 0
    sleep 0.05
  done
  return 1
}

# The process running in the foreground of the pane's shell.
foreground_pid() { pgrep -P "$(tm display -p -t t '#{pane_pid}')" | head -n 1; }

type_line() { tm send-keys -t t -l "$1"; tm send-keys -t t Enter; }

# The pane must hold exactly these lines (trailing blank lines ignored).
expect_screen() {
  local expected=$1 actual
  actual=$(screen_text | sed -e 's/[[:space:]]*$//' | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}')
  if [ "$actual" != "$expected" ]; then
    fail "$2"
    echo "--- expected"; echo "$expected"; echo "--- actual"; echo "$actual"; echo "---"
  fi
}

# A throw-away PostgreSQL 15 cluster listening only on a Unix socket in a temporary folder, for
# the rounds run on a server. initdb refuses root, so as root the cluster runs as postgres.
# Sets server_conninfo; a missing server or one that does not start is a failure.
server_dir=""
server_ctl=""
server_conninfo=""
start_server_cluster() {
  local bin=/usr/lib/postgresql/15/bin as=""
  if [ ! -x "$bin/initdb" ]; then
    fail "PostgreSQL 15 is not installed: the server round cannot run"
    return 1
  fi
  server_dir=$(mktemp -d)
  if [ "$(id -u)" = 0 ]; then
    chown postgres: "$server_dir"
    as="runuser -u postgres --"
  fi
  if ! $as "$bin/initdb" -D "$server_dir/data" --auth=trust -U postgres -E UTF8 --locale=C -N \
      >"$server_dir/initdb.log" 2>&1; then
    fail "initdb failed: $(tail -n 5 "$server_dir/initdb.log")"
    return 1
  fi
  server_ctl="$as $bin/pg_ctl -D $server_dir/data"
  if ! $server_ctl -l "$server_dir/server.log" -w \
      -o "-k $server_dir -c listen_addresses='' -c fsync=off" start >/dev/null 2>&1; then
    fail "the server did not start: $(tail -n 5 "$server_dir/server.log")"
    return 1
  fi
  server_conninfo="host=$server_dir port=5432 user=postgres dbname=postgres"
}
stop_server_cluster() {
  [ -n "$server_ctl" ] && $server_ctl -m immediate stop >/dev/null 2>&1
  [ -n "$server_dir" ] && rm -rf "$server_dir"
  server_ctl=""
  server_dir=""
}
