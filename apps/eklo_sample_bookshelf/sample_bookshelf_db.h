#pragma once
// Writes the sample books into a new SQLite bookshelf file.
#include "printed_book.h"
#include "sample_book.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace eklo::sample {

struct PrintedSample {
    SampleBook book;
    DiagramBoxes boxes;
    QByteArray pdf; // the printed PDF as stored in the bookshelf
};

void write_sample_bookshelf(const QList<PrintedSample> &books, const QString &db_path);

} // namespace eklo::sample
