#!/usr/bin/env bash
# Installs what is missing, builds, and starts the book editor on the bundled sample bookshelf.
# Its settings and database profile live in build/book-editor-home, apart from the user's own.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# EKLO_SKIP_BUILD=1: the tree is built already (the README test runs this script so).
if [ -z "${EKLO_SKIP_BUILD:-}" ]; then
  "$root/scripts/setup.sh"
  "$root/scripts/build.sh" release
fi
editor="$root/build/apps/eklo_book_editor/eklo_book_editor"
shelf="$root/build/data/sample_bookshelf/bookshelf.db"
home="$root/build/book-editor-home"
mkdir -p "$home"
cd "$home"
EKLO_DATA_HOME="$home" exec "$editor" --shelf "$shelf" "$@"
