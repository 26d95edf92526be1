#!/usr/bin/env bash
# Installs what is missing, builds, and starts the reader on the bundled sample bookshelf.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# EKLO_SKIP_BUILD=1: the tree is built already (the README test runs this script so).
if [ -z "${EKLO_SKIP_BUILD:-}" ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh" release
fi
reader="$root/build/apps/eklo_reader/eklo_reader"
if [ ! -x "$reader" ]; then
  echo "Everything is built; the reader itself is not built yet."
  exit 0
fi
shelf="$root/build/data/sample_bookshelf/bookshelf.db"
if [ ! -f "$shelf" ]; then
  echo "The sample bookshelf is not built yet; starting the reader without it."
  exec "$reader"
fi
EKLO_BOOK_DB_PATH="$shelf" exec "$reader"
