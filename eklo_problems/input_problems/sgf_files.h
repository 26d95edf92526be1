#pragma once
// SGF files of the problem editor: read in the suite's one decoding (byte-order mark, else CA, else
// UTF-8, else Latin-1), written as UTF-8 through a temporary file renamed over the target, and the
// SGF files of a folder in the two orders the editor walks them.
#include <QString>
#include <QStringList>

namespace eklo::problems::input {

// The file's text. Raises core::OSError/FileNotFoundError, and core::ValueError "<name>: ..." for
// bytes not valid in their charset or an unknown CA.
QString read_sgf_file_text(const QString &path);
// A failed write leaves the previous file as it was.
void write_sgf_file_text(const QString &path, const QString &text);

// Regular files ending in ".sgf" (any case), full paths; by plain name order, or by the
// lower-cased name. A missing folder gives an empty list.
QStringList sgf_files_in_folder(const QString &folder, bool lower_cased_order);

// CR LF as LF, blanks at both ends removed: the form clean snapshots are compared in.
QString normalized_sgf_snapshot(const QString &text);

} // namespace eklo::problems::input
