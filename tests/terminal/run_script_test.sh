#!/usr/bin/env bash
# The README's first command as a new user types it: ./run builds (here: brings the test build
# up to date), prepares a demo installation and starts the program in the language asked for;
# Esc ends it and the script ends with the program's status. A move of the program's sources
# that the script does not follow fails here, not in the README.
. "$(dirname "$0")/tmux_lib.sh"
source_dir=$1
build_dir=$2
scratch_dir scratch

start_shell tmux-256color
type_line "cd $source_dir; export ZC_BUILD_DIR=$build_dir ZC_DEMO_DIR=$scratch/demo; clear"
sleep 0.3

# run_in LANGUAGE HEADING: the grid appears under the language's heading, Esc ends with 0.
run_in() {
  type_line "clear; ./run $1; echo rc=\$?"
  if ! wait_for "$2" 60; then
    fail "./run $1: the grid did not appear in that language"
    screen_text
    return
  fi
  tm send-keys -t t Escape
  wait_for '^rc=' 10 || { fail "./run $1: Esc did not end it"; return; }
  screen_text | grep -q '^rc=0$' || fail "./run $1: exit status $(screen_text | grep '^rc=')"
}
run_in "" 'CONCEPTES FIXOS'
run_in SPA 'CONCEPTOS FIJOS'
run_in GLG 'CONCEPTOS FIXOS'
run_in OCI "$(printf 'CONC\xc3\x88PTES FIXES')"
[ -f "$scratch/demo/root/DADES/TVRebut.dat" ] || fail "./run: the demo's concept file was not made"

# A script that fails says so: a language it does not know, and a build folder with no program.
(cd "$source_dir" && ./run XYZ >/dev/null 2>&1)
[ $? -eq 2 ] || fail "./run XYZ: not refused with status 2"
mkdir -p "$scratch/empty"
(cd "$source_dir" && ZC_BUILD_DIR=$scratch/empty ./run >/dev/null 2>&1)
[ $? -ne 0 ] || fail "./run with a build folder holding no program: status 0"

[ "$failures" -eq 0 ] && echo "run script: all passed"
exit $((failures > 0))
