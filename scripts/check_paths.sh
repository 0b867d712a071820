#!/usr/bin/env bash
# Checks that every repository path the documents and scripts name exists: the README, the
# design map and man pages under doc/, the scripts ./run, ./test, .ci/run and scripts/*.sh.
# Paths are the words that start with a top folder of the repository (src/, tests/, doc/, ...)
# or with a folder of the default installation root (FORMS/, ddf/, AJUDA/, ...), which are
# looked for under data/root/, and the file names the design map gives by layer
# (session/file_memo.h), looked for under src/. A word may be a glob (src/form/field_editor.*). Words inside a
# longer path (build/fuzz/corpus) are not repository paths and are not checked.
# Prints "file: names <path>, which does not exist" per missing path and exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."

documents=(README.md doc/*.md doc/*.1 run test .ci/run scripts/*.sh)
missing=0
for document in "${documents[@]}"; do
  # check_includes.sh builds fake trees of its own for its self-test; its paths name those.
  [ "$document" = scripts/check_includes.sh ] && continue
  while read -r word; do
    word=${word%%[.,:;)]}
    word=${word%/.}
    [ -n "$word" ] || continue
    case "$word" in
      FORMS/* | LOCALE/* | AJUDA/* | ddf/* | SESSIO/*) candidate=data/root/$word ;;
      platform/*.* | text/*.* | session/*.* | screen/*.* | records/*.* | form/*.* | popups/*.* | \
        concepts/*.* | recman/*.* | tools/*.* | app/*.*) candidate=src/$word ;;
      # Without a file name these are the layers' own names (records/RecordFiles), not paths.
      platform/* | text/* | session/* | screen/* | records/* | form/* | popups/* | concepts/* | \
        recman/* | tools/* | app/*) continue ;;
      *) candidate=$word ;;
    esac
    # shellcheck disable=SC2086  # a glob in the document is expanded on purpose
    if ! compgen -G "$candidate" >/dev/null; then
      echo "$document: names $word, which does not exist"
      missing=1
    fi
  done < <(sed -e 's/\\-/-/g' "$document" |
    grep -oE '(^|[][ `"'"'"'(=|:])\.?/?(src|tests|bench|fuzz|data|doc|scripts|cmake|\.ci|FORMS|LOCALE|AJUDA|ddf|SESSIO|platform|text|session|screen|records|form|popups|concepts|recman|tools|app)/[A-Za-z0-9_.*/-]*[A-Za-z0-9_*]' |
    sed -e 's/^[][ `"'"'"'(=|:]//' -e 's|^\./||' | sort -u)
done
exit "$missing"
