#!/usr/bin/env bash
# Checks that every include of another library's header is of a library in the includer's link
# graph, and that no library includes one of a layer above it (core < shared < book, problems <
# reader < apps). Fails naming each offending include. Also configures the window-free tree (the
# sanitized build's) and fails when a target there links a library that is not built in it.
#   scripts/check-deps.sh [BUILD_DIR] [--private-candidates]
#   BUILD_DIR: default build/, configured by scripts/build.sh. --private-candidates lists, per
#   library, the links that none of its headers needs (they can be PRIVATE_DEPS).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build"
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then dir="$1"; shift; fi
build="$(cd "$dir" && pwd)"
if [ ! -f "$build/compile_commands.json" ]; then
  echo "check-deps: no compile_commands.json in $build (run scripts/build.sh first)" >&2
  exit 2
fi
tmp="$(mktemp -d /tmp/eklo-deps.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
# Re-reading the build tree writes the file API reply and the graph of the targets' links.
cmake --graphviz="$tmp/targets.dot" "$build" >/dev/null
python3 "$root/scripts/check_deps.py" "$root" "$build" "$tmp/targets.dot" "$@"
# A link to a missing target reaches the linker as a plain -l flag.
cmake -S "$root" -B "$tmp/logic" -G Ninja -DEKLO_LOGIC_ONLY=ON -DEKLO_BUILD_BENCH=OFF >/dev/null
missing="$(grep -o -- '-leklo_[A-Za-z0-9_]*' "$tmp/logic/build.ninja" | sort -u || true)"
if [ -n "$missing" ]; then
  echo "check-deps: in the window-free build, targets link libraries it does not build:" $missing >&2
  echo "check-deps: build those targets only when NOT EKLO_LOGIC_ONLY" >&2
  exit 1
fi
