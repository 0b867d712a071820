#!/usr/bin/env bash
# Two stations on one installation, each a zconctab in its own tmux window with its own
# temporary folder: the second to save a table the first has changed meanwhile is asked
# before it writes over it; N goes back to editing, and S, asked again at the next save,
# writes its copy. Run on the embedded files and, when the PostgreSQL binaries are there, on
# a throw-away server named by KAVDB.
. "$(dirname "$0")/tmux_lib.sh"
zconctab=$1
kavrec=$2
data=$3
scratch_dir work

# Keys and screens of one station's window.
on() { local w=$1; shift; tm send-keys -t "t:$w" "$@"; }
text_of() { tm capture-pane -t "t:$1" -p; }
wait_in() {  # wait_in WINDOW REGEX SECONDS
  local i
  for ((i = 0; i < ${3:-10} * 20; i++)); do
    text_of "$1" | grep -qE -- "$2" && return 0
    sleep 0.05
  done
  return 1
}
line_in() { on "$1" -l "$2"; on "$1" Enter; }

# Enter from the first name on page 1 to the end of page 6 (Page Down goes to a page's last
# cell, then to the next page), until the run ends or `stop` shows.
save_from_first_page() {  # save_from_first_page WINDOW STOP-REGEX
  local i
  for ((i = 0; i < 10; i++)); do on "$1" NPage; done
  wait_in "$1" '^ +99 ' 5 || fail "$1: page 6 not reached"
  for ((i = 0; i < 30; i++)); do
    text_of "$1" | grep -qE -- "^rc=|$2" && return 0
    on "$1" Enter
    sleep 0.1
  done
}

round() {  # round NAME [KAVDB]
  local name=$1 db=${2:-} demo=$work/$1
  mkdir -p "$demo/a" "$demo/b" "$demo/term"
  cp -R "$data/root" "$demo/root"
  mkdir -p "$demo/root/DADES"
  for s in a b; do
    sed -e "s|^Dir=.*|Dir=$demo/term\r|" "$data/root/SESSIO/Sessio.ini" >"$demo/$s/Sessio.ini"
    cp "$data/root/SESSIO/NerlTerm.ini" "$demo/$s/"
  done
  local env="export KAVROOT=$demo/root/"
  [ -n "$db" ] && env="$env KAVDB='$db'"
  for s in a b; do
    line_in "$s" "$env KAVTMP=$demo/$s; clear; $zconctab; echo rc=\$?"
    wait_in "$s" 'CONCEPTES FIXOS' 10 || fail "$name/$s: the grid did not appear"
  done
  # Station b names concept 1 and saves.
  on b -l 'Estacio B'
  on b Enter
  save_from_first_page b 'NEVER'
  wait_in b '^rc=0$' 10 || fail "$name/b: its save did not end"
  # Station a, which read the table before b saved, names it too and saves: the question.
  on a -l 'Estacio A'
  on a Enter
  save_from_first_page a 'ESTACI'
  wait_in a "CANVIAT EN UNA ALTRA ESTACI" 5 || fail "$name/a: no question before saving over b"
  on a -l N
  on a Enter
  sleep 0.3
  text_of a | grep -q '^rc=' && fail "$name/a: N ended the run"
  wait_in a '^ +99 ' 5 || fail "$name/a: N did not go back to the page"
  text_of a | grep -q 'ALTRA ESTACI' && fail "$name/a: the question stayed on the screen"
  # Saving again asks again; S writes a's copy.
  local i
  for ((i = 0; i < 30; i++)); do
    text_of a | grep -q 'ALTRA ESTACI' && break
    on a Enter
    sleep 0.1
  done
  wait_in a "CANVIAT EN UNA ALTRA ESTACI" 5 || fail "$name/a: the second save did not ask"
  on a -l S
  on a Enter
  wait_in a '^rc=0$' 10 || fail "$name/a: the save did not end"
  local saved
  saved=$(cd "$demo/root" && env ${db:+KAVDB="$db"} KAVROOT="$demo/root/" \
    "$kavrec" save DADES/TVRebut /dev/stdout 2>&1 | tr -d '\000\032')
  [[ "$saved" == *"Estacio A"* && "$saved" != *"Estacio B"* ]] ||
    fail "$name: the table after S is not a's copy: $saved"
  for s in a b; do line_in "$s" clear; done
}

start_shell tmux-256color
tm new-window -d -t t:1 -n b \
  "env -i HOME=\"$HOME\" PATH=\"$PATH\" TERM=tmux-256color LANG=C.UTF-8 PS1='$ ' bash --norc --noprofile"
tm rename-window -t t:0 a
sleep 0.3
round embedded

# The same on a server named by KAVDB.
start_server_cluster && round server "$server_conninfo"

[ "$failures" -eq 0 ] && echo "stations: all passed"
exit $((failures > 0))
