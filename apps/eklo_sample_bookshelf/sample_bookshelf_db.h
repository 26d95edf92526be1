#pragma once
// Writes the sample book into a new SQLite bookshelf file.
#include "printed_book.h"
#include "sample_book.h"

#include <QByteArray>
#include <QString>

namespace eklo::sample {

void write_sample_bookshelf(const SampleBook &book, const DiagramBoxes &boxes, const QByteArray &pdf,
                            const QString &db_path);

} // namespace eklo::sample
