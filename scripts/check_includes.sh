#!/usr/bin/env bash
# Checks that every source file under src/ includes only the layers its target may use.
#
# Each folder under src/ with a CMakeLists.txt is a layer. Its targets come from zc_library,
# add_library, add_executable, target_sources and target_link_libraries in that CMakeLists.txt.
# A target may use itself, what it links, and what those link publicly, transitively (the
# same usage requirements CMake itself passes on: a PRIVATE link is usable by the target but is
# not passed on to its dependents). A quoted include whose first path part is a layer folder
# must name a file owned by a target the including file's target may use.
#
# Which target a file belongs to:
#   - a source named in a target's sources belongs to that target;
#   - a header belongs to the target(s) whose sources hold the .cpp/.cc of the same name in the
#     same folder (a folder's header goes with its .cpp's target);
#   - any other file belongs to the library named after its folder; a folder without one
#     (tools/) holds several unrelated targets, so such a file is allowed the union of what
#     that folder's targets may use, and may be included by whoever may use any of them.
#
# Usage: scripts/check_includes.sh [--self-test]
#   ZC_SRC=<dir> checks another source root (the exception list below then does not apply).
#   --self-test runs the check over small fake trees in a temporary folder.
# Prints "file:line: includes <layer>/..., which <target> does not link" per violation and
# exits 1; prints nothing and exits 0 when clean.
set -euo pipefail

# Known violations, accepted until they are fixed; each is "<file under src/> <include>". The
# check fails on any violation not listed here, and on an entry that no longer occurs, so the
# list only shrinks.
exceptions=(
  # (none: every include followed the links when this check was added)
)

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

self_test() {
  local tmp failed=0 out rc
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' RETURN
  mkdir -p "$tmp/src/base" "$tmp/src/mid" "$tmp/src/top" "$tmp/src/tools" "$tmp/src/notalayer"
  cat >"$tmp/src/base/CMakeLists.txt" <<'EOF'
zc_library(base SOURCES b.cpp LINKS Threads::Threads)
EOF
  cat >"$tmp/src/mid/CMakeLists.txt" <<'EOF'
# mid uses base; (hidden) is its own business.
zc_library(mid
  SOURCES m.cpp  # trailing comment
  LINKS base
  PRIVATE_LINKS hidden)
target_sources(mid PRIVATE extra.cpp)
zc_library(hidden SOURCES hidden.cpp)
EOF
  cat >"$tmp/src/top/CMakeLists.txt" <<'EOF'
zc_library(top SOURCES t.cpp LINKS mid)
zc_library(topapp SOURCES prog.cpp LINKS top)
add_executable(topexe main.cpp)
target_link_libraries(topexe PRIVATE topapp)
EOF
  cat >"$tmp/src/tools/CMakeLists.txt" <<'EOF'
zc_library(tool_lib SOURCES tool_lib.cpp LINKS base)
add_executable(tool tool.cpp)
target_link_libraries(tool PRIVATE tool_lib)
EOF
  : >"$tmp/src/base/b.h"
  : >"$tmp/src/tools/shared.h"
  printf '#include "base/b.h"\n#include <vector>\n#include "notalayer/x.h"\n' >"$tmp/src/base/b.cpp"
  printf '#include "base/b.h"\n#include "mid/hidden.h"\n' >"$tmp/src/mid/m.cpp"
  printf '#include "mid/m.h"\n' >"$tmp/src/mid/extra.cpp"
  printf '#include "mid/m.h"\n#include "base/b.h"\n' >"$tmp/src/top/t.cpp"
  printf '#include "top/t.h"\n' >"$tmp/src/top/prog.cpp"
  printf '#include "top/prog.h"\n' >"$tmp/src/top/main.cpp"
  printf '#include "base/b.h"\n' >"$tmp/src/tools/tool_lib.cpp"
  printf '#include "tools/tool_lib.h"\n' >"$tmp/src/tools/tool.cpp"
  printf '#include "base/b.h"\n#include "tools/shared.h"\n' >"$tmp/src/tools/shared.h"
  : >"$tmp/src/mid/hidden.cpp"
  : >"$tmp/src/mid/hidden.h"
  : >"$tmp/src/top/prog.h"

  expect() {  # expect <name> <rc> <expected output>
    if [ "$rc" -ne "$2" ] || [ "$out" != "$3" ]; then
      printf 'self-test %s: exit %s, output:\n%s\nexpected exit %s, output:\n%s\n' \
        "$1" "$rc" "$out" "$2" "$3" >&2
      failed=1
    fi
  }
  run() { rc=0; out=$(ZC_SRC="$tmp/src" "$script_dir/check_includes.sh" 2>&1) || rc=$?; }

  run
  expect clean 0 ""

  # A layer reaching upwards, a dependent using another target's private link, the library of
  # a folder using its folder's app target, and tools using what none of its targets links.
  printf '#include "top/t.h"\n' >>"$tmp/src/base/b.cpp"
  printf '#include "mid/hidden.h"\n' >>"$tmp/src/top/t.cpp"
  printf '#include "top/prog.h"\n' >>"$tmp/src/top/t.cpp"
  printf '#  include "mid/m.h"\n' >>"$tmp/src/tools/tool.cpp"
  run
  expect violations 1 "src/base/b.cpp:4: includes top/t.h, which base does not link
src/tools/tool.cpp:2: includes mid/m.h, which tool does not link
src/top/t.cpp:3: includes mid/hidden.h, which top does not link
src/top/t.cpp:4: includes top/prog.h, which top does not link"

  rc=0
  out=$(ZC_SRC="$tmp/src" ZC_INCLUDE_EXCEPTIONS=$'base/b.cpp top/t.h\ntop/t.cpp mid/hidden.h\ntop/t.cpp top/prog.h\ntools/tool.cpp mid/m.h' \
    "$script_dir/check_includes.sh" 2>&1) || rc=$?
  expect excepted 0 ""

  rc=0
  out=$(ZC_SRC="$tmp/src" ZC_INCLUDE_EXCEPTIONS=$'base/b.cpp top/t.h\ntop/t.cpp mid/hidden.h\ntop/t.cpp top/prog.h\ntools/tool.cpp mid/m.h\nmid/m.cpp top/t.h' \
    "$script_dir/check_includes.sh" 2>&1) || rc=$?
  expect stale 1 "src/mid/m.cpp: the include exception for top/t.h no longer occurs; remove it from scripts/check_includes.sh"

  [ "$failed" -eq 0 ] && echo "self-test passed"
  return "$failed"
}

if [ "${1:-}" = --self-test ]; then
  self_test
  exit
fi

src_root=${ZC_SRC:-$script_dir/../src}
src_root=$(cd "$src_root" && pwd)
if [ -n "${ZC_INCLUDE_EXCEPTIONS+set}" ]; then
  exception_text=$ZC_INCLUDE_EXCEPTIONS
elif [ -n "${ZC_SRC:-}" ]; then
  exception_text=""
else
  exception_text=$(printf '%s\n' "${exceptions[@]+"${exceptions[@]}"}")
fi

layers=()
for cmake_file in "$src_root"/*/CMakeLists.txt; do
  [ -f "$cmake_file" ] || continue
  layer=${cmake_file%/CMakeLists.txt}
  layers+=("${layer##*/}")
done
[ ${#layers[@]} -gt 0 ] || { echo "no layer folders under $src_root" >&2; exit 1; }

# The build model, one record a line: "T target layer", "S target layer/file",
# "L target PUBLIC|PRIVATE|INTERFACE linked".
model=$(
  for layer in "${layers[@]}"; do
    awk -v layer="$layer" '
      # Drops comments (not inside quotes) and joins the file into one line.
      {
        line = ""; quoted = 0
        for (i = 1; i <= length($0); i++) {
          c = substr($0, i, 1)
          if (c == "\"") quoted = !quoted
          if (c == "#" && !quoted) break
          line = line c
        }
        text = text " " line
      }
      function command(name, args,    n, a, i, target, mode, vis, arg) {
        n = split(args, a, /[ \t]+/)
        target = a[1]
        if (target == "") return
        if (name == "zc_library" || name == "add_library" || name == "add_executable") {
          print "T", target, layer
          mode = "S"; vis = "PUBLIC"
          for (i = 2; i <= n; i++) {
            arg = a[i]
            if (arg == "SOURCES") { mode = "S"; continue }
            if (arg == "LINKS") { mode = "L"; vis = "PUBLIC"; continue }
            if (arg == "PRIVATE_LINKS") { mode = "L"; vis = "PRIVATE"; continue }
            if (arg ~ /^(STATIC|SHARED|OBJECT|MODULE|INTERFACE|EXCLUDE_FROM_ALL|WIN32)$/) continue
            emit(target, mode, vis, arg)
          }
        } else if (name == "target_sources" || name == "target_link_libraries") {
          mode = name == "target_sources" ? "S" : "L"; vis = "PUBLIC"
          for (i = 2; i <= n; i++) {
            arg = a[i]
            if (arg ~ /^(PUBLIC|PRIVATE|INTERFACE)$/) { vis = arg; continue }
            emit(target, mode, vis, arg)
          }
        }
      }
      function emit(target, mode, vis, arg) {
        gsub(/"/, "", arg)
        sub(/^\$\{CMAKE_CURRENT_SOURCE_DIR\}\//, "", arg)
        if (arg == "" || arg ~ /[$]/) return
        if (mode == "S") print "S", target, layer "/" arg
        else print "L", target, vis, arg
      }
      END {
        # Splits the text into commands "name(args)", counting nested parentheses.
        n = length(text); i = 1
        while (i <= n) {
          rest = substr(text, i)
          if (!match(rest, /[A-Za-z_][A-Za-z0-9_]*[ \t]*\(/)) break
          name = substr(rest, RSTART, RLENGTH - 1); gsub(/[ \t]/, "", name)
          j = i + RSTART + RLENGTH - 1; depth = 1; args = ""
          while (j <= n && depth > 0) {
            c = substr(text, j, 1)
            if (c == "(") depth++
            else if (c == ")") depth--
            if (depth > 0) args = args c
            j++
          }
          gsub(/^[ \t]+|[ \t]+$/, "", args)
          command(tolower(name), args)
          i = j
        }
      }
    ' "$src_root/$layer/CMakeLists.txt"
  done
)

# Every quoted include of a layer file, as "file<TAB>line<TAB>include", with file under src/.
layer_pattern=$(printf '%s|' "${layers[@]}")
layer_pattern=${layer_pattern%|}
includes=$(
  cd "$src_root"
  for layer in "${layers[@]}"; do
    find "$layer" -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' \
      -o -name '*.inc' \) -print0
  done | sort -z | xargs -0 -r grep -nHE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($layer_pattern)/" |
    sed -E 's/^([^:]*):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]*)".*/\1\t\2\t\3/' || true
)

awk -F'\t' -v model="$model" -v exception_text="$exception_text" \
  -v root="$(basename "$src_root")" '
  function stem(path) { sub(/\.[^.\/]*$/, "", path); return path }
  function folder(path) { sub(/\/.*/, "", path); return path }
  # Space-separated owners of a file under src/.
  function owners(path,    s, result, t, f) {
    if (path in sources) return sources[path]
    s = stem(path); result = ""
    if (path !~ /\.(cpp|cc)$/) {
      for (f in sources) {
        if (f ~ /\.(cpp|cc)$/ && stem(f) == s) result = result " " sources[f]
      }
      if (result != "") return substr(result, 2)
    }
    f = folder(path)
    if ((f in is_target) && target_layer[f] == f) return f
    return layer_targets[f]
  }
  # Marks in reach[] every target "t" makes usable to its dependents.
  function passed_on(t,    k, n, parts, i) {
    if (t in reach) return
    reach[t] = 1
    n = split(public_links[t], parts, " ")
    for (i = 1; i <= n; i++) passed_on(parts[i])
  }
  function allowed(t,    n, parts, i) {
    if (t in allowed_cache) return allowed_cache[t]
    delete reach
    reach[t] = 1
    n = split(own_links[t], parts, " ")
    for (i = 1; i <= n; i++) passed_on(parts[i])
    allowed_cache[t] = ""
    for (k in reach) allowed_cache[t] = allowed_cache[t] " " k " "
    return allowed_cache[t]
  }
  BEGIN {
    n = split(model, lines, "\n")
    for (i = 1; i <= n; i++) {
      split(lines[i], r, " ")
      if (r[1] == "T") {
        is_target[r[2]] = 1; target_layer[r[2]] = r[3]
        layer_targets[r[3]] = layer_targets[r[3]] (layer_targets[r[3]] == "" ? "" : " ") r[2]
      } else if (r[1] == "S") {
        sources[r[3]] = (r[3] in sources) ? sources[r[3]] " " r[2] : r[2]
      } else if (r[1] == "L") {
        links[++nlinks] = r[2] SUBSEP r[3] SUBSEP r[4]
      }
    }
    # Links to things that are not targets here (system libraries) cannot be included by path.
    for (i = 1; i <= nlinks; i++) {
      split(links[i], l, SUBSEP)
      if (!(l[3] in is_target)) continue
      if (l[2] != "INTERFACE") own_links[l[1]] = own_links[l[1]] " " l[3]
      if (l[2] != "PRIVATE") public_links[l[1]] = public_links[l[1]] " " l[3]
    }
    n = split(exception_text, ex, "\n")
    for (i = 1; i <= n; i++) {
      if (ex[i] ~ /^[ \t]*$/) continue
      split(ex[i], e, /[ \t]+/)
      excepted[e[1] SUBSEP e[2]] = 1
    }
  }
  NF < 3 { next }
  {
    file = $1; line = $2; inc = $3
    own = owners(file)
    if (own == "") { print root "/" file ":" line ": belongs to no target in " folder(file) "/CMakeLists.txt"; bad = 1; next }
    ok = 0
    no = split(own, o, " ")
    targets = owners(inc)
    nt = split(targets, t, " ")
    for (i = 1; i <= no && !ok; i++) {
      may = allowed(o[i])
      for (j = 1; j <= nt && !ok; j++) if (index(may, " " t[j] " ")) ok = 1
    }
    if (ok) next
    if ((file SUBSEP inc) in excepted) { used[file SUBSEP inc] = 1; next }
    who = no == 1 ? o[1] : folder(file)
    print root "/" file ":" line ": includes " inc ", which " who " does not link"
    bad = 1
  }
  END {
    for (k in excepted) {
      if (k in used) continue
      split(k, e, SUBSEP)
      print root "/" e[1] ": the include exception for " e[2] " no longer occurs; remove it from scripts/check_includes.sh"
      bad = 1
    }
    exit bad
  }
' <<<"$includes" | sort -t: -k1,1 -k2,2n
