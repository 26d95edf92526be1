#pragma once
// SGF files of the problem editor: read as UTF-8 (a byte-order mark dropped), written through a
// temporary file renamed over the target, and the SGF files of a folder in the two orders the
// editor walks them.
#include <QString>
#include <QStringList>

namespace eklo::problems::input {

// The file's text. Raises core::OSError/FileNotFoundError, and core::ValueError "<name> is not
// valid UTF-8" for other bytes.
QString read_sgf_file_text(const QString &path);
// A failed write leaves the previous file as it was.
void write_sgf_file_text(const QString &path, const QString &text);

// Regular files ending in ".sgf" (any case), full paths; by plain name order, or by the
// lower-cased name. A missing folder gives an empty list.
QStringList sgf_files_in_folder(const QString &folder, bool lower_cased_order);

// CR LF as LF, blanks at both ends removed: the form clean snapshots are compared in.
QString normalized_sgf_snapshot(const QString &text);

} // namespace eklo::problems::input
