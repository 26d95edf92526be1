#!/usr/bin/env bash
# Builds in Release and runs every benchmark, writing one JSON result file per benchmark to
# build/bench-results/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" bench
out="$root/build/bench-results"
mkdir -p "$out"
export QT_QPA_PLATFORM=offscreen
found=0
while IFS= read -r -d '' exe; do
  found=1
  name=$(basename "$exe")
  echo "== $name"
  "$exe" --benchmark_out="$out/$name.json" --benchmark_out_format=json "$@"
done < <(find "$root/build" -type f -executable -name '*_bench' -print0 | sort -z)
[ "$found" -eq 1 ] || echo "No benchmarks are built yet."
