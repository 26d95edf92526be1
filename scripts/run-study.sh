#!/usr/bin/env bash
# Builds, seeds the study folder build/study-home once with the sample games file, and starts the
# study application on it (the start window; "--games": the games study window alone, "--joseki":
# the joseki mode alone). Sign-in goes to EKLO_SERVER_URL (see README: a local eklo_server).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" release
study="$root/build/apps/eklo_study/eklo_study"
sample="$root/build/data/sample_study/games.db"
home="$root/build/study-home"
if [ ! -x "$study" ]; then
  echo "Everything is built; the study window itself is not built (a window-free build)."
  exit 0
fi
mkdir -p "$home"
if [ ! -f "$home/games.db" ] && [ -f "$sample" ]; then
  cp "$sample" "$home/games.db"
  echo "Seeded $home with the sample games file."
fi
EKLO_STUDY_HOME="$home" exec "$study" "$@"
