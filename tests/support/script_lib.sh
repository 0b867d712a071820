# Helpers for the test scripts: failures counted as they come, and scratch folders removed
# when the script ends (a script that must do more on its way out redefines end_test and
# calls remove_scratch_dirs there).
set -u

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# scratch_dir NAME: a new temporary folder in $NAME, removed when the script ends.
scratch_dirs=()
scratch_dir() {
  local made
  made=$(mktemp -d)
  scratch_dirs+=("$made")
  printf -v "$1" '%s' "$made"
}
remove_scratch_dirs() {
  [ ${#scratch_dirs[@]} -eq 0 ] || rm -rf "${scratch_dirs[@]}"
}

end_test() { remove_scratch_dirs; }
trap end_test EXIT
