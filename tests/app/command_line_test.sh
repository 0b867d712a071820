#!/bin/bash
# The three programs as Unix commands, without a terminal: --help and --version answer on
# standard output with exit 0; installation paths zconctab cannot use whole are refused on
# standard error with a non-zero exit before the screen is taken; kavrec refuses a directory or
# a device as its input with exit 2.
# Usage: command_line_test.sh ZCONCTAB KAVREC KAVKEYS VERSION
. "$(dirname "$0")/../support/script_lib.sh"
zconctab=$1
kavrec=$2
kavkeys=$3
version=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch_dir scratch

# runs PROGRAM ARGS... with no terminal; sets out, err and code.
run() {
  "$@" </dev/null >"$scratch/out" 2>"$scratch/err"
  code=$?
  out=$(cat "$scratch/out")
  err=$(cat "$scratch/err")
}

for program in "$zconctab" "$kavrec" "$kavkeys"; do
  name=$(basename "$program")
  run "$program" --version
  [ "$code" = 0 ] && [ "$out" = "$name $version" ] && [ -z "$err" ] ||
    fail "$name --version: exit $code, out '$out', err '$err'"
  run "$program" --help
  [ "$code" = 0 ] && grep -qi usage <<<"$out" && [ -z "$err" ] ||
    fail "$name --help: exit $code, err '$err'"
done
run "$zconctab" --help
for word in KAVROOT KAVTMP KAVDB TERM ESCDELAY "man zconctab"; do
  grep -q "$word" <<<"$out" || fail "zconctab --help does not name $word"
done

# Paths too long to use whole: a message on standard error, exit 1, nothing made anywhere.
mkdir -p "$scratch/work/inside"
cd "$scratch/work/inside" || exit 1
long=$(printf 'a%.0s' $(seq 1 5000))
long_name=$(printf 'b%.0s' $(seq 1 300))
deep=$(printf 'c%.0s' $(seq 1 230))
while read -r variable value expect; do
  run env "$variable=$value" "$zconctab"
  [ "$code" = 1 ] || fail "$variable of ${#value} bytes: exit $code"
  grep -q "$expect" <<<"$err" || fail "$variable of ${#value} bytes: '$err'"
  [ -z "$out" ] || fail "$variable of ${#value} bytes wrote to standard output"
done <<EOF2
KAVROOT $scratch/$long/ KAVROOT is too long
KAVROOT $scratch/work/inside/$deep/ KAVROOT is too long
KAVTMP $scratch/$long/ KAVTMP is too long
KAVTMP $scratch/$long_name/ KAVTMP holds a folder name
EOF2
[ -z "$(ls -A "$scratch/work/inside")" ] && [ "$(ls -A "$scratch/work")" = inside ] ||
  fail "files were made: $(find "$scratch/work")"
cd "$scratch" || exit 1

# kavrec's input must be a regular file: a directory reads as nothing and /dev/zero never ends.
"$kavrec" create "$scratch/t" "$here/../../data/root/ddf/TVRebut.xdf" >/dev/null ||
  fail "kavrec create"
mkfifo "$scratch/fifo"
for source in "$scratch" /dev/zero "$scratch/fifo"; do
  run timeout 10 "$kavrec" load "$scratch/t" "$source"
  [ "$code" = 2 ] && grep -q "cannot read" <<<"$err" || fail "kavrec load from $source: exit $code, '$out' '$err'"
  grep -q "records loaded" <<<"$out" && fail "kavrec load from $source reported records loaded"
done
run timeout 10 "$kavrec" create "$scratch/u" /dev/zero
[ "$code" = 2 ] || fail "kavrec create from /dev/zero: exit $code"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "command line: all checks passed"
