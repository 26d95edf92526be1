#!/usr/bin/env bash
# The style tools over the tree's C++ files (those git knows of, and new ones it does not ignore).
#   scripts/lint.sh --check [FILE...]   clang-format: list the files whose format differs, and every
#                                       tracked file's unresolved merge conflict markers (exit 1 if any)
#   scripts/lint.sh --fix [FILE...]     clang-format: format the files in place
#   scripts/lint.sh --tidy [REGEX]      clang-tidy (.clang-tidy) on the window-free libraries' files
#                                       of build/compile_commands.json (tests, benchmarks and fuzz
#                                       targets left out), or on those matching REGEX
# EKLO_JOBS sets how many run side by side (default: all cores).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${EKLO_JOBS:-$(nproc)}"
cd "$root"

# The C++ files named, or every one; a named file of another kind (CMakeLists.txt, README.md) is
# left alone, since clang-format would rewrite it as C++.
sources() {
  if [ $# -eq 0 ]; then git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h'; return; fi
  local f
  for f in "$@"; do
    case "$f" in
      *.cpp|*.h) printf '%s\0' "$f" ;;
      *) echo "lint: $f is not a C++ file: left alone" >&2 ;;
    esac
  done
}

# Lines a merge or rebase left unresolved, as file:line, in any tracked file.
conflict_markers() {
  git grep -nIE '^(<<<<<<<|>>>>>>>)( |$)' -- . || true
}

case "${1:-}" in
  --check)
    shift
    markers="$(conflict_markers)"
    if [ -n "$markers" ]; then
      echo "$markers"
      echo "lint: $(echo "$markers" | wc -l) unresolved merge conflict marker(s)" >&2
      exit 1
    fi
    out="$(sources "$@" | xargs -0 -r -P "$jobs" -n 20 sh -c \
      'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh | sort)"
    if [ -n "$out" ]; then
      echo "$out"
      echo "lint: $(echo "$out" | wc -l) file(s) differ from .clang-format (scripts/lint.sh --fix)" >&2
      exit 1
    fi
    echo "lint: every file is formatted" ;;
  --fix)
    shift
    sources "$@" | xargs -0 -r -P "$jobs" -n 20 clang-format -i ;;
  --tidy)
    db="$root/build/compile_commands.json"
    [ -f "$db" ] || { echo "lint: no $db (run scripts/build.sh first)" >&2; exit 2; }
    filter="${2:-}"
    # Window-free: compiled without Qt Widgets; libraries only.
    mapfile -d '' files < <(python3 - "$db" "$root" "$filter" <<'PY'
import json, os, re, sys
db, root, filter_ = sys.argv[1:4]
seen = set()
for c in json.load(open(db)):
    f = os.path.normpath(os.path.join(c.get('directory', ''), c['file']))
    r = os.path.relpath(f, root)
    if r.startswith('..') or r.split(os.sep)[0].startswith('build') or f in seen:
        continue
    if filter_:
        if not re.search(filter_, r):
            continue
    else:
        args = c.get('command', ' '.join(c.get('arguments', [])))
        if 'QtWidgets' in args or set(r.split(os.sep)) & {'tests', 'bench', 'fuzz', 'testing'} or r.startswith('apps' + os.sep):
            continue
    seen.add(f)
    sys.stdout.write(f + '\0')
PY
)
    echo "lint: clang-tidy on ${#files[@]} files" >&2
    log="$(mktemp /tmp/eklo-tidy.XXXXXX)"
    trap 'rm -f "$log"' EXIT
    printf '%s\0' "${files[@]}" | xargs -0 -r -P "$jobs" -n 4 \
      clang-tidy -p "$root/build" --quiet --extra-arg=-Wno-unknown-warning-option >"$log" 2>/dev/null || true
    # A header's findings come once per file that includes it: each is shown once.
    findings="$(grep -E '^/.*: (warning|error): ' "$log" | sort -u || true)"
    if [ -n "$findings" ]; then
      echo "$findings"
      echo "lint: $(echo "$findings" | wc -l) finding(s)" >&2
      exit 1
    fi
    echo "lint: clang-tidy found nothing" ;;
  *)
    sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2 ;;
esac
