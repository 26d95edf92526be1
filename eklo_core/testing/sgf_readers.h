#pragma once
// The SGF files the suite writes read back by programs other than the suite: GNU Go's loadsgf over
// GTP (Debian package gnugo) and sgf2dg's ASCII diagrams (Debian package sgf2dg).
#include <QString>
#include <QStringList>

namespace eklo::testing {

// What GNU Go sees after `loadsgf path [move]`: the board size and the stones as GTP vertices
// ("D16"), sorted. `error` is GNU Go's complaint (or that it did not start or answer); empty when the
// file loaded.
struct GnuGoBoard {
    QString error;
    int size = 0;
    QStringList black;
    QStringList white;
};
// `until_move` 0 loads the whole main line, else the position before that move number.
GnuGoBoard gnugo_board(const QString &path, int until_move = 0);

// The GTP vertices of SGF points on a board of `size` lines, sorted: the form gnugo_board answers in.
QStringList gtp_vertices(const QStringList &sgf_points, int size);

// sgf2dg's ASCII rendering of the file (names, comments and diagrams as the file's bytes, read as
// UTF-8); empty when sgf2dg failed, with its complaint in `error` when given.
QString sgf2dg_ascii(const QString &path, QString *error = nullptr);

} // namespace eklo::testing
