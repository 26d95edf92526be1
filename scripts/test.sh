#!/usr/bin/env bash
# Installs what is missing, checks the format (scripts/lint.sh --check), builds, checks the includes
# against the libraries' links (scripts/check-deps.sh), and runs every test: the sanitized
# window-free libraries with their fuzz targets, and the whole suite (PostgreSQL tests on a
# throwaway local cluster).
#   scripts/test.sh            everything
#   scripts/test.sh -R NAME    only the ctest tests whose name matches NAME (release build)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
# The format check is quick and fails before any build; a run of chosen tests skips it.
if [ $# -eq 0 ]; then "$root/scripts/lint.sh" --check; fi
jobs="${EKLO_JOBS:-$(nproc)}"
asan_pid=""
pgdir=""
cleanup() {
  if [ -n "$asan_pid" ]; then kill -- -"$asan_pid" 2>/dev/null || true; fi
  if [ -n "$pgdir" ]; then "$root/scripts/pg-cluster.sh" stop "$pgdir"; fi
}
trap cleanup EXIT
pgdir="$(mktemp -d /tmp/eklo-pg.XXXXXX)"
eval "$("$root/scripts/pg-cluster.sh" start "$pgdir")"
export QT_QPA_PLATFORM=offscreen
if [ $# -eq 0 ]; then
  # The sanitized build and its tests run beside the release build, which takes longer: the slow
  # tail of one (its last large compiles and links) leaves cores the other one uses. Each fuzz
  # target runs its own fixed number of inputs from a fixed seed; EKLO_FUZZ_RUNS=N caps them all
  # for a quicker local run.
  asan_log="$(mktemp /tmp/eklo-asan.XXXXXX)"
  setsid bash -c '
    set -e
    "$1/scripts/build.sh" asan
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      ctest --test-dir "$1/build-asan" --output-on-failure -j "$2"
  ' sanitized "$root" "$jobs" > "$asan_log" 2>&1 &
  asan_pid=$!
fi
"$root/scripts/build.sh" release
"$root/scripts/check-deps.sh" "$root/build"
if [ $# -eq 0 ]; then
  asan_status=0
  wait "$asan_pid" || asan_status=$?
  asan_pid=""
  cat "$asan_log"
  rm -f "$asan_log"
  if [ "$asan_status" -ne 0 ]; then
    echo "the sanitized build or its tests failed" >&2
    exit "$asan_status"
  fi
fi
ctest --test-dir "$root/build" --output-on-failure -j "$jobs" "$@"
