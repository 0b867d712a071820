#!/usr/bin/env bash
# zconctab run by an ordinary operator on a machine others share: in a terminal directory
# without the sticky bit where someone else planted a FIFO as Sessio.ini and links as the work
# files, it neither waits nor writes through a link, and says it cannot open its work file; in
# its own private directory it works and keeps its work files to itself; and a root too long to
# use is said on the terminal with a non-zero status. Run as root, the program itself runs as
# nobody, so that nothing passes only because root may do anything.
. "$(dirname "$0")/tmux_lib.sh"
zconctab=$1
data=$2
scratch_dir demo
chmod 755 "$demo"

as_operator=""
if [ "$(id -u)" = 0 ]; then
  if ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "SKIP: running as root and there is no user nobody (or no setpriv) to run as"
    exit 0
  fi
  as_operator="setpriv --reuid=nobody --regid=$(id -g nobody) --clear-groups"
fi
operator=$(id -un nobody 2>/dev/null || id -un)
[ -z "$as_operator" ] && operator=$(id -un)

cp -R "$data/root" "$demo/root"
# The operator runs a copy: the build folder may sit where only its owner can reach it.
mkdir -p "$demo/bin"
cp "$zconctab" "$demo/bin/zconctab"
chmod 755 "$demo/bin" "$demo/bin/zconctab"
zconctab=$demo/bin/zconctab
mkdir -p "$demo/root/DADES" "$demo/own" "$demo/shared" "$demo/victims"
chmod -R a+rX "$demo/root"
chown "$operator" "$demo/root/DADES" "$demo/own" "$demo/victims"
chmod 700 "$demo/own"
# Someone else's folder every operator may write, without the sticky bit.
chmod 777 "$demo/shared"
cp "$data/root/SESSIO/NerlTerm.ini" "$demo/shared/"
mkfifo "$demo/shared/Sessio.ini"
printf precious >"$demo/victims/mine.txt"
chown "$operator" "$demo/victims/mine.txt"
ln -s "$demo/victims/mine.txt" "$demo/shared/taula.tmp"
ln -s "$demo/victims/made-by-link" "$demo/shared/WinPush.tmp"
cp "$data/root/SESSIO/Sessio.ini" "$data/root/SESSIO/NerlTerm.ini" "$demo/own/"
chown "$operator" "$demo/own/"*

start_shell tmux-256color
type_line "z=$zconctab; d=$demo; as='$as_operator'"
run() {  # KAVTMP: starts zconctab as the operator in a cleared pane
  type_line "clear; \$as env KAVROOT=\$d/root/ KAVTMP=$1 \$z; echo rc=\$?"
}

run '$d/shared/'
wait_for 'NO ES POT OBRIR EL FITXER DE TREBALL' 10 ||
  { fail "planted files: no work file message"; screen_text; }
tm send-keys -t t Enter
wait_for '^rc=' 10 || fail "planted files: the program did not end"
[ "$(cat "$demo/victims/mine.txt")" = precious ] || fail "the link's target was written"
[ -e "$demo/victims/made-by-link" ] && fail "a file was made where a dangling link pointed"

run '$d/own/'
wait_for 'CONCEPTES FIXOS' 10 || { fail "own directory: the grid did not appear"; screen_text; }
mode=$(stat -c %a "$demo/own/taula.tmp" 2>/dev/null)
[ "$mode" = 600 ] || fail "taula.tmp is $mode, not 600"
owner=$(stat -c %U "$demo/own/taula.tmp" 2>/dev/null)
[ "$owner" = "$operator" ] || fail "taula.tmp belongs to $owner"
tm send-keys -t t Escape
wait_for '^rc=0$' 10 || fail "own directory: did not end with 0"
[ -e "$demo/root/DADES/TVRebut.dat" ] || fail "the operator could not create the concept file"

long=$(printf 'a%.0s' $(seq 1 5000))
type_line "clear; \$as env KAVROOT=\$d/$long/ \$z; echo rc=\$?"
wait_for 'KAVROOT is too long' 10 || fail "a long root: no message on the terminal"
wait_for '^rc=1$' 5 || fail "a long root: exit status not 1"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "shared host: all checks passed"
