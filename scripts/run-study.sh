#!/usr/bin/env bash
# Builds, seeds the study folder build/study-home once with the sample files (the games file, the
# joseki tree and the joseki lessons file; each only where the folder lacks it), and starts the
# study application on it (the start window; "--games": the games study window alone, "--joseki":
# the joseki mode alone, on the sample tree). Sign-in goes to EKLO_SERVER_URL (see README: a local
# eklo_server).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# EKLO_SKIP_BUILD=1: the tree is built already (the README test runs this script so).
if [ -z "${EKLO_SKIP_BUILD:-}" ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh" release
fi
study="$root/build/apps/eklo_study/eklo_study"
samples="$root/build/data/sample_study"
home="$root/build/study-home"
if [ ! -x "$study" ]; then
  echo "Everything is built; the study window itself is not built (a window-free build)."
  exit 0
fi
mkdir -p "$home"
for file in games.db eklo_joseki_v2.db joseki_lessons.db; do
  if [ ! -f "$home/$file" ] && [ -f "$samples/$file" ]; then
    cp "$samples/$file" "$home/$file"
    echo "Seeded $home with the sample $file."
  fi
done
EKLO_STUDY_HOME="$home" exec "$study" "$@"
