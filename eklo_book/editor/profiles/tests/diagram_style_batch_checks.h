#pragma once
// The diagram style batch checked the same way on a SQLite file and a PostgreSQL schema; the
// database is the active profile of the data home.
#include "eklo_book/db/connection.h"

#include <QString>
#include <functional>

namespace eklo::book::testing {

// Book pages 1 to 3 in Russian and Ukrainian with caption lines; returns the book id. Commits.
qint64 fill_style_batch_shelf(const ConnectionPtr &connection, const QString &schema);
// Ranges, languages, styled lines left alone, the backup and the texts written.
void check_style_batch(const std::function<ConnectionPtr()> &connect, const QString &schema, const QString &folder);
// A text edited after the preview stops the whole batch.
void check_style_batch_refusal(const std::function<ConnectionPtr()> &connect, const QString &schema,
                               const QString &folder);

} // namespace eklo::book::testing
