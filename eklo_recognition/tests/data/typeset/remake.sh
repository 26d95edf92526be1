#!/bin/sh
# Typesets the boards of these fixtures again (Debian: texlive-games, texlive-pstricks, sgf2dg,
# ghostscript, poppler-utils) and cuts the crops the tests read, at 300 dpi, grey.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
cp go_sty_boards.tex go_sty_runs.tex go_sty_nines.tex psgo_boards.tex psgo_three_digits.tex psgo_few_moves.tex sgf2dg_corner.sgf \
    sgf2dg_9x9_crowded.sgf sgf2dg_corner_8x10.sgf sgf2dg_numbers.sgf sgf2dg_ps_numbers.sgf sgf2dg_ps_labels.sgf sgf2dg_ps_squares.sgf \
    "$work"
(cd "$work" && pdftex -interaction=batchmode go_sty_boards.tex >/dev/null &&
     pdftex -interaction=batchmode go_sty_runs.tex >/dev/null && pdftex -interaction=batchmode go_sty_nines.tex >/dev/null)
cp "$work/go_sty_boards.pdf" .
(cd "$work" && latex -interaction=batchmode psgo_boards.tex >/dev/null && dvips -q psgo_boards.dvi -o psgo_boards.ps &&
     ps2pdf psgo_boards.ps psgo_boards.pdf)
pdftoppm -r 300 -gray -png -singlefile -f 1 -l 1 -x 300 -y 300 -W 880 -H 880 go_sty_boards.pdf go_sty_19x19_numbers 2>/dev/null
pdftoppm -r 300 -gray -png -singlefile -f 1 -l 1 -x 300 -y 300 -W 880 -H 880 "$work/go_sty_runs.pdf" go_sty_19x19_runs 2>/dev/null
pdftoppm -r 300 -gray -png -singlefile -f 1 -l 1 -x 300 -y 300 -W 560 -H 560 "$work/go_sty_nines.pdf" go_sty_corner_nines 2>/dev/null
crop() { pdftoppm -r "${7:-300}" -gray -png -singlefile -f "$1" -l "$1" -x "$2" -y "$3" -W "$4" -H "$5" "$work/psgo_boards.pdf" "$6" 2>/dev/null; }
crop 1 680 600 520 560 psgo_9x9_marks
crop 1 680 1280 760 880 psgo_13x13
crop 2 690 505 640 650 psgo_19_corner_101
crop 3 325 305 672 725 psgo_19_stars_144 144
# Numbers of three digits, wider than psgo's stones.
(cd "$work" && latex -interaction=batchmode psgo_three_digits.tex >/dev/null &&
     dvips -q psgo_three_digits.dvi -o psgo_three_digits.ps && ps2pdf psgo_three_digits.ps psgo_three_digits.pdf)
pdftoppm -r 300 -gray -png -singlefile -x 620 -y 525 -W 560 -H 440 "$work/psgo_three_digits.pdf" psgo_three_digits 2>/dev/null
# A few moves over 100 on a board of psgo's, each number cut by its stone's rim.
(cd "$work" && latex -interaction=batchmode psgo_few_moves.tex >/dev/null &&
     dvips -q psgo_few_moves.dvi -o psgo_few_moves.ps && ps2pdf psgo_few_moves.ps psgo_few_moves.pdf)
cp "$work/psgo_few_moves.pdf" .
pdftoppm -r 300 -gray -png -singlefile -x 620 -y 525 -W 555 -H 345 "$work/psgo_few_moves.pdf" psgo_few_moves 2>/dev/null
pdftoppm -r 230 -gray -png -singlefile -x 475 -y 402 -W 425 -H 264 "$work/psgo_few_moves.pdf" psgo_few_moves_230dpi 2>/dev/null
# The top left corner of a 19 x 19 with its coordinates, as sgf2dg sets it for plain TeX.
(cd "$work" && sgf2dg -m 500 -t 1 -b 10 -l 1 -r 10 -coords -o sgf2dg_corner.tex sgf2dg_corner.sgf >/dev/null &&
     tex -interaction=batchmode sgf2dg_corner.tex >/dev/null && dvipdf sgf2dg_corner.dvi sgf2dg_corner.pdf)
pdftoppm -r 300 -gray -png -singlefile -x 1690 -y 320 -W 560 -H 610 "$work/sgf2dg_corner.pdf" sgf2dg_corner_marks 2>/dev/null
# Whole pages as sgf2dg sets them: a crowded 9 x 9, and the left side of a 19 x 19's lower half.
sgf2dg_page() {
    (cd "$work" && sgf2dg -m 500 "$@" -coords -o page.tex "$name.sgf" >/dev/null && tex -interaction=batchmode page.tex >/dev/null &&
         dvipdf page.dvi "$name.pdf")
    cp "$work/$name.pdf" .
}
name=sgf2dg_9x9_crowded sgf2dg_page
name=sgf2dg_corner_8x10 sgf2dg_page -t 10 -b 19 -l 1 -r 8
# sgf2dg_9x9_150dpi.png is not remade here: it is the crop the book editor reads of the page of
# sgf2dg_9x9.sgf (sgf2dg -m 500) given as a 150 dpi page image, drawn by MuPDF and read at 3 pixels
# a point.
# Not remade here either: grey crops the book editor reads of the foreign-pages benchmark's typeset
# pages (eklo_book_editor_foreign_pages_bench at EKLO_BENCH_PAGES=6 with the filter
# 'BM_TypesetPages|BM_ForeignPageKinds/', each diagram as EKLO_BENCH_DUMP writes it; page n is of
# seed 5099 + n, and the scans' noise depends on the rows run before):
#   sgf2dg_19x9_touching_digits.png  sgf2dg for plain TeX, page 2 as a 300 dpi page image;
#   go_sty_scan_10x8.jpg             go.sty, page 5 as a scan, straightened (JPEG, quality 85);
#   go_sty_photo_10x8.png            go.sty, page 5 as a photograph with the desk in view, straightened;
#   go_sty_photo_19x7_left.png       go.sty, page 4 as that photograph, its pixels from (0, 0), 330 wide
#                                    and 328 high;
#   sgf2dg_ps_9x9_labels_150dpi.png  sgf2dg's PostScript, page 1 as a 150 dpi page image;
#   sgf2dg_ps_corner_scan.jpg        sgf2dg's PostScript, page 3 as a scan, straightened (JPEG, 85);
#   sgf2dg_ps_19x9_edge_square.png   sgf2dg's PostScript, page 2 as a 300 dpi page image, its pixels from
#                                    (335, 180), 449 wide and 219 high (columns 9-19, rows 5-9);
#   psgo_19x9_edge_square_150dpi.png psgo, page 2 as a 150 dpi page image, its pixels from (333, 190),
#                                    440 wide and 235 high (the same columns and rows);
#   psgo_19x9_edge_square_pdf.png    psgo, page 2 as the editor reads the PDF (the whole side);
#   sgf2dg_photo_corner_triangle.png sgf2dg for plain TeX, page 2 as a photograph with the desk in view,
#                                    straightened, its pixels from (0, 150), 230 wide and 217 high;
#   sgf2dg_9x9_rows_off_the_grid.png sgf2dg for plain TeX, page 1 as a 300 dpi page image, 368 pixels
#                                    square from (0, 0) (rows 1, 4 and 5 set half a step right);
#   go_sty_photo_19x19_warped.png    go.sty, page 3 as a photograph with the desk in view, straightened,
#                                    grey (whole: a part of it evens its light otherwise);
#   sgf2dg_ps_photo_edge_square.png  sgf2dg's PostScript, page 2 as that photograph, straightened, grey,
#                                    its pixels from (300, 160), 457 wide and 232 high (columns 8-19,
#                                    rows 4-9);
#   go_sty_19x8_wide_digits.png      go.sty, page 1 as the editor reads the PDF;
#   go_sty_10x8_zeros.png            go.sty, page 5 as the editor reads the PDF;
#   go_sty_19x19_part_wide_digits.png  go.sty, page 3 as the editor reads the PDF, its pixels from
#                                    (280, 0), 577 wide and 520 high;
#   psgo_10x10_corner_300dpi.png     psgo, page 3 as a 300 dpi page image;
#   psgo_19x19_few_moves_300dpi.png  psgo, page 4 as a 300 dpi page image;
#   psgo_19x19_few_moves_scan.jpg    psgo, page 4 as a scan, straightened (JPEG, quality 90: at 85 its
#                                    112 reads 12).
# A whole 9 x 9 of numbered moves.
(cd "$work" && sgf2dg -m 500 -o sgf2dg_numbers.tex sgf2dg_numbers.sgf >/dev/null &&
     tex -interaction=batchmode sgf2dg_numbers.tex >/dev/null && dvipdf sgf2dg_numbers.dvi sgf2dg_numbers.pdf)
pdftoppm -r 300 -gray -png -singlefile -x 1790 -y 350 -W 470 -H 460 "$work/sgf2dg_numbers.pdf" sgf2dg_9x9_numbers 2>/dev/null
# A whole 9 x 9 of numbered moves as sgf2dg writes it in PostScript (a frame round the page), its
# stones' numbers in Helvetica at 9 points.
(cd "$work" && sgf2dg -m 500 -converter Ps "-Ps-stone_fontName Helvetica" "-Ps-stone_fontSize 9" \
     -o sgf2dg_ps_numbers.ps sgf2dg_ps_numbers.sgf >/dev/null && ps2pdf sgf2dg_ps_numbers.ps sgf2dg_ps_numbers.pdf)
pdftoppm -r 300 -gray -png -singlefile -x 180 -y 380 -W 460 -H 460 "$work/sgf2dg_ps_numbers.pdf" sgf2dg_ps_helvetica_9x9 2>/dev/null
cp "$work/sgf2dg_ps_numbers.pdf" .
# Letters on empty points of a 9 x 9 in sgf2dg's PostScript: each is set on a white disc that hides
# the lines, with no outline, beside white stones that have one.
(cd "$work" && sgf2dg -converter Ps -o sgf2dg_ps_labels.ps sgf2dg_ps_labels.sgf >/dev/null &&
     ps2pdf sgf2dg_ps_labels.ps sgf2dg_ps_labels.pdf)
cp "$work/sgf2dg_ps_labels.pdf" .
# Square marks on empty points of a 9 x 9 in sgf2dg's PostScript, drawn over the lines: at two corners,
# on three edges and inside, beside white stones on a corner, on edges and inside; at 150 dpi.
(cd "$work" && sgf2dg -converter Ps -o sgf2dg_ps_squares.ps sgf2dg_ps_squares.sgf >/dev/null &&
     ps2pdf sgf2dg_ps_squares.ps sgf2dg_ps_squares.pdf)
pdftoppm -r 150 -gray -png -singlefile -x 100 -y 205 -W 225 -H 220 "$work/sgf2dg_ps_squares.pdf" sgf2dg_ps_squares_150dpi 2>/dev/null
rm -r "$work"
