#!/bin/sh
# Typesets the game of sgf2dg_game.sgf again with sgf2dg and plain TeX (Debian: sgf2dg,
# texlive-plain-generic, ghostscript): one page, a whole 19 x 19 board, its 58 moves numbered.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
cp sgf2dg_game.sgf "$work"
(cd "$work" && sgf2dg -m 500 -o sgf2dg_game.tex sgf2dg_game.sgf >/dev/null &&
     tex -interaction=batchmode sgf2dg_game.tex >/dev/null && dvipdf sgf2dg_game.dvi sgf2dg_game.pdf 2>/dev/null)
cp "$work/sgf2dg_game.pdf" .
rm -r "$work"
