#!/usr/bin/env bash
# The built programs in the terminal emulators operators use, on a private X server: keys
# typed with xdotool into xterm (TERM xterm and xterm-256color), urxvt, kitty, alacritty, and
# GNU screen and tmux running inside xterm. In each, kavkeys must show every key of the list
# exactly once with the PC console's code, and zconctab must save a short session and leave the
# terminal as it found it. A terminal that cannot start fails, so a missing package is seen.
#
#   real_terminals_test.sh KAVKEYS ZCONCTAB KAVREC DATA [terminal...]
set -u
kavkeys=$(realpath "$1")
zconctab=$(realpath "$2")
kavrec=$(realpath "$3")
data=$(realpath "$4")
shift 4
# Whatever multiplexer or terminal the test itself runs in is not the one under test.
unset TMUX TMUX_PANE STY COLORTERM WINDOWID
all_terminals="xterm xterm-256color urxvt kitty alacritty screen tmux"
terminals=${*:-$all_terminals}

missing=""
for program in Xvfb xdotool xterm urxvt kitty alacritty screen tmux; do
  command -v "$program" >/dev/null || missing="$missing $program"
done
if [ -n "$missing" ]; then
  echo "FAIL: not installed:$missing (scripts/deps.sh names their packages)"
  exit 1
fi

work=$(mktemp -d)
xvfb_pid=""
term_pid=""
failures=0
fail() {
  echo "FAIL [$current]: $*"
  failures=$((failures + 1))
}

cleanup() {
  [ -n "$term_pid" ] && kill "$term_pid" 2>/dev/null
  tmux -L "zc$$" kill-server 2>/dev/null
  screen -S "zc$$" -X quit >/dev/null 2>&1
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# wait_until SECONDS COMMAND...: polls the command every 50 ms.
wait_until() {
  local seconds=$1 i
  shift
  for ((i = 0; i < seconds * 20; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}

# A private X server; it chooses its own free display number.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
current=Xvfb
wait_until 10 test -s "$work/display" || {
  fail "the X server did not start"
  cat "$work/xvfb.log"
  exit 1
}
export DISPLAY=":$(head -n 1 "$work/display")"

# What each run inside a terminal does: kavkeys, then a zconctab session, each with the
# terminal modes written down before and after, then a line typed into the shell's own reading.
# An exit code is written only after the modes, since the test reads both once it is there.
cat >"$work/inner.sh" <<'EOF'
cd "$W"
tty >tty
stty -g >before
KAVKEYS_LOG=$W/keys.log "$KAVKEYS" 2>kavkeys.err
rc=$?
stty -g >after-kavkeys
echo $rc >kavkeys.rc
KAVROOT=$W/demo/root/ KAVTMP=$W/demo/tmp "$ZCONCTAB" 2>zconctab.err
rc=$?
stty -g >after-zconctab
echo $rc >zconctab.rc
IFS= read -r line
printf '%s\n' "$line" >typed
sleep 30
EOF

font='DejaVu Sans Mono'
# start_terminal NAME TITLE: the terminal NAME running inner.sh, 90 x 30, in the background.
start_terminal() {
  local name=$1 title=$2 run=(bash "$work/inner.sh")
  local xterm=(xterm -title "$title" -fa "$font" -fs 9 -geometry 90x30)
  local xterm_meta=("${xterm[@]}" -xrm '*metaSendsEscape: true')
  case $name in
    xterm) exec "${xterm[@]}" -tn xterm -e "${run[@]}" ;;
    xterm-256color) exec "${xterm[@]}" -tn xterm-256color -e "${run[@]}" ;;
    urxvt) exec urxvt -title "$title" -fn "xft:$font:size=9" -geometry 90x30 -e "${run[@]}" ;;
    kitty)
      exec env LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE --title "$title" -o font_family="$font" \
        -o initial_window_width=90c -o initial_window_height=30c -o remember_window_size=no \
        "${run[@]}"
      ;;
    alacritty)
      exec env LIBGL_ALWAYS_SOFTWARE=1 alacritty --config-file /dev/null --title "$title" \
        -o window.dimensions.columns=90 -o window.dimensions.lines=30 -e "${run[@]}"
      ;;
    screen) exec "${xterm_meta[@]}" -tn xterm-256color -e screen -S "zc$$" "${run[@]}" ;;
    tmux)
      printf 'set -sg escape-time 25\n' >"$work/tmux.conf"
      exec "${xterm_meta[@]}" -tn xterm-256color -e tmux -L "zc$$" -f "$work/tmux.conf" \
        new-session "${run[@]}"
      ;;
  esac
}

# The keys, as xdotool names them, with the event kavkeys must show for each.
keys=(
  "F1|key 3b00 state 00" "shift+F1|key 3b00 state 10" "ctrl+F1|key 3b00 state 08"
  "alt+F1|key 3b00 state 02" "Left|key 4b00 state 00" "ctrl+Left|key 4b00 state 08"
  "Home|key 4700 state 00" "End|key 4f00 state 00" "Prior|key 4900 state 00"
  "Next|key 5100 state 00" "Insert|key 5200 state 00" "Delete|key 5300 state 00"
  "shift+Tab|key 0f00 state 10" "Return|key 000d state 00" "Escape|key 001b state 00"
  "BackSpace|key 0008 state 00" "alt+x|key 2d00 state 02" "alt+c|key 2e00 state 02"
  "alt+e|key 1200 state 02" "ctrl+c|key 0003 state 08" "ctrl+v|key 0016 state 08"
  "ctrl+y|key 0019 state 08" "agrave|key 0085 state 00" "ccedilla|key 0087 state 00"
  "ntilde|key 00a4 state 00"
)

# What a terminal cannot tell apart: urxvt sends Shift+F1 as it sends F11 (ESC [ 23 ~).
expected_in_terminal() {  # KEY WANT
  case "$current $1" in
    "urxvt shift+F1") echo "key 8500 state 00" ;;
    *) echo "$2" ;;
  esac
}

# The lines kavkeys showed for keys (events with code 0 are modifier changes, not keys).
key_lines() { grep '^key ' "$run/keys.log" 2>/dev/null | grep -v '^key 0000 '; }
count_key_lines() { key_lines | wc -l; }
more_lines_than() { [ "$(count_key_lines)" -gt "$1" ]; }
kavkeys_started() { grep -q '^kavkeys: Esc Esc' "$run/keys.log" 2>/dev/null || test -e "$run/kavkeys.rc"; }
modes_changed() { [ "$(stty -F "$(cat "$run/tty")" -g 2>/dev/null)" != "$(cat "$run/before")" ]; }
zconctab_started() { modes_changed || test -e "$run/zconctab.rc"; }

check_kavkeys() {
  wait_until 15 kavkeys_started
  grep -q '^kavkeys: Esc Esc' "$run/keys.log" 2>/dev/null || {
    fail "kavkeys did not start: $(cat "$run/kavkeys.err" 2>/dev/null)"
    return 1
  }
  local entry key want seen got silent=0
  for entry in "${keys[@]}"; do
    key=${entry%%|*}
    want=$(expected_in_terminal "$key" "${entry#*|}")
    seen=$(count_key_lines)
    # xdotool types a character missing from the keyboard map by binding it to a spare key for
    # the moment; the delay keeps that binding until the terminal has looked the key up.
    case $key in
      agrave | ccedilla | ntilde) xdotool key --delay 150 "$key" ;;
      *) xdotool key "$key" ;;
    esac
    wait_until 2 more_lines_than "$seen"
    sleep 0.05  # a key's second report, if any, comes right behind the first
    got=$(key_lines | tail -n +$((seen + 1)))
    [ "$got" = "$want" ] || fail "$key: want '$want', got '$(echo $got)'"
    if [ -z "$got" ]; then
      silent=$((silent + 1))
      [ "$silent" -lt 3 ] || {
        fail "nothing arrives; the rest of the keys are not tried"
        return 1
      }
    else
      silent=0
    fi
  done
  # Two Esc end it, typed as quickly as a person does: two Esc, not one Alt+Esc.
  xdotool key Escape Escape
  wait_until 5 test -s "$run/kavkeys.rc" || {
    fail "kavkeys did not end after two quick Esc: $(key_lines | tail -n 2 | tr '\n' ' ')"
    return 1
  }
  [ "$(cat "$run/kavkeys.rc")" = 0 ] || fail "kavkeys exit code $(cat "$run/kavkeys.rc")"
  # Nothing came late: the whole log is the list, then the two Esc.
  local expected
  expected=$(
    for entry in "${keys[@]}"; do expected_in_terminal "${entry%%|*}" "${entry#*|}"; done
    printf '%s\n' 'key 001b state 00' 'key 001b state 00'
  )
  [ "$(key_lines)" = "$expected" ] || {
    fail "kavkeys showed other keys than those typed:"
    diff <(echo "$expected") <(key_lines) | grep '^[<>]'
  }
  cmp -s "$run/before" "$run/after-kavkeys" ||
    fail "kavkeys changed the terminal modes: $(cat "$run/before") -> $(cat "$run/after-kavkeys")"
}

check_zconctab() {
  wait_until 15 zconctab_started
  modes_changed || {
    fail "zconctab did not start: $(cat "$run/zconctab.err" 2>/dev/null)"
    return 1
  }
  # A name, then the calculator types 5 + 3 behind it; Page Down to the last cell of the
  # last page and Enter there saves.
  xdotool type --delay 30 'Prova '
  xdotool key alt+x
  xdotool type --delay 30 '5+3='
  xdotool key F
  local i
  for ((i = 0; i < 11; i++)); do xdotool key Next; done
  xdotool key Return
  wait_until 15 test -s "$run/zconctab.rc" || {
    fail "zconctab did not end after the session"
    return 1
  }
  [ "$(cat "$run/zconctab.rc")" = 0 ] || fail "zconctab exit code $(cat "$run/zconctab.rc")"
  cmp -s "$run/before" "$run/after-zconctab" ||
    fail "zconctab changed the terminal modes: $(cat "$run/before") -> $(cat "$run/after-zconctab")"
  [ -e "$run/demo/tmp/taula.tmp" ] && fail "the work file was left behind"
  # Inside a multiplexer the screen can be read back: nothing of the program may stay on it
  # (GNU screen has no alternate screen by default).
  local shown=""
  case $current in
    screen) screen -S "zc$$" -X hardcopy "$run/hardcopy" && wait_until 2 test -e "$run/hardcopy" &&
      shown=$(cat "$run/hardcopy") ;;
    tmux) shown=$(tmux -L "zc$$" capture-pane -p) ;;
  esac
  grep -q 'CONCEPTES' <<<"$shown" && fail "the program's screen was left behind: $shown"
  local saved
  saved=$("$kavrec" save "$run/demo/root/DADES/TVRebut.dat" /dev/stdout 2>/dev/null | tr -d '\000\032' | head -n 1)
  grep -q 'Prova 800' <<<"$saved" || fail "the saved record is not 'Prova 800': '$saved'"
  # The shell reads what is typed next exactly, mouse clicks included: no mode left behind.
  xdotool mousemove --window "$window" 40 40 click 1
  # A default xterm has Alt send the character with its eighth bit set; once the program has
  # put its own setting back, Alt+x types "ø" again.
  local typed=clean
  xdotool type --delay 30 'clean'
  case $current in
    xterm | xterm-256color)
      xdotool key alt+x
      typed=cleanø
      ;;
  esac
  xdotool key Return
  wait_until 5 test -s "$run/typed" || fail "the shell did not read a line after zconctab"
  [ "$(cat "$run/typed" 2>/dev/null)" = "$typed" ] ||
    fail "the shell read '$(cat -v "$run/typed" 2>/dev/null)' for '$typed'"
}

# find_window TITLE: the terminal's window once it is shown. A search fails outright when a
# window closes while it looks (the previous terminal's may still be going), so it is retried;
# a terminal that has ended will not show one.
find_window() {
  local i found
  for ((i = 0; i < 200; i++)); do
    found=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$found" ] && {
      echo "$found"
      return 0
    }
    kill -0 "$term_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The demo installation each run saves into.
make_demo() {
  local demo=$1
  mkdir -p "$demo/tmp" "$demo/term"
  cp -R "$data/root" "$demo/root"
  mkdir -p "$demo/root/DADES"
  cp "$data/root/SESSIO/Sessio.ini" "$data/root/SESSIO/NerlTerm.ini" "$demo/tmp/"
  sed -i -e "s|^Dir=.*|Dir=$demo/term\r|" "$demo/tmp/Sessio.ini"
}

for current in $terminals; do
  started=$(date +%s%N)
  run="$work/$current"
  mkdir -p "$run/home"
  make_demo "$run/demo"
  title="zctest-$current-$$"
  for attempt in 1 2; do
    W=$run KAVKEYS=$kavkeys ZCONCTAB=$zconctab HOME=$run/home LANG=C.UTF-8 \
      start_terminal "$current" "$title" >"$run/terminal.log" 2>&1 &
    term_pid=$!
    window=$(find_window "$title")
    [ -n "$window" ] && break
    # A terminal that ended at once gets one more try (a busy X server may refuse a
    # connection); one that cannot start at all fails.
    kill -0 "$term_pid" 2>/dev/null && break
    echo "$current ended without a window (attempt $attempt):"
    tail -n 20 "$run/terminal.log"
  done
  if [ -z "$window" ]; then
    fail "the terminal did not open a window"
    tail -n 20 "$run/terminal.log"
  else
    xdotool windowfocus --sync "$window" 2>/dev/null
    check_kavkeys && check_zconctab
  fi
  kill "$term_pid" 2>/dev/null
  wait "$term_pid" 2>/dev/null
  term_pid=""
  [ "$current" = tmux ] && tmux -L "zc$$" kill-server 2>/dev/null
  [ "$current" = screen ] && screen -S "zc$$" -X quit >/dev/null 2>&1
  echo "$current: $((($(date +%s%N) - started) / 1000000)) ms"
done

[ "$failures" -eq 0 ] && echo "real terminals: all passed"
exit $((failures > 0))
