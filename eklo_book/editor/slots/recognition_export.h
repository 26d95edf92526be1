#pragma once
// The file of a recognised diagram: a stable name from the book and the diagram's place in the PDF,
// written so that a reader never sees half a file.
#include <QString>
#include <QVariantMap>

namespace eklo::book {

// `diagram` holds `page` and `index`; the name is the one of sgf_filename(book, page, index) in
// recognition_output.h. ValueError "SGF export requires a PDF page and a diagram number starting
// at 1" below 1 or for values that are no whole numbers.
QString sgf_filename(const QString &book, const QVariantMap &diagram);

// UTF-8 text to "<path>.tmp", then renamed over the target; parent folders are made. On a failure
// the earlier file stays and the temporary file is removed; the error reaches the caller.
QString write_sgf(const QString &path, const QString &text);

} // namespace eklo::book
