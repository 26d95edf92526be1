#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh [release|asan|bench]
#   release: GCC, -O2, the libraries, programs, tests and benchmarks (build/)
#   asan:    clang, ASan+UBSan, the window-free libraries with their tests and fuzz targets (build-asan/)
#   bench:   the release tree (build/), only the benchmarks and what they need
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kind="${1:-release}"
jobs="${EKLO_JOBS:-$(nproc)}"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/eklo-ccache}"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Precompiled headers stay cacheable (cmake/pch.cmake): the compiler checks their macros itself.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
targets=()
case "$kind" in
  release)
    dir="$root/build"
    # The benchmarks are compiled with the rest, so that the test command finds one a change broke;
    # only scripts/bench.sh runs them.
    args=(-DCMAKE_BUILD_TYPE=Release -DEKLO_BUILD_BENCH=ON) ;;
  bench)
    dir="$root/build"
    args=(-DCMAKE_BUILD_TYPE=Release -DEKLO_BUILD_BENCH=ON)
    targets=(--target eklo_benchmarks) ;;
  asan)
    dir="$root/build-asan"
    # Line tables are all a sanitizer report needs; full debug information made the tree several
    # times as large and its compiles and links slower.
    args=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
          -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
          -DEKLO_SANITIZE=ON -DEKLO_LOGIC_ONLY=ON) ;;
  *) echo "unknown build kind: $kind" >&2; exit 2 ;;
esac
cmake -S "$root" -B "$dir" -G Ninja "${args[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "${targets[@]}"
