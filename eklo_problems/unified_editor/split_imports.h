#pragma once
// Full-board SGF files that hold two problems, one in each half: their top and bottom parts as
// preview rows, the records of the chosen parts under one source for their common parent folder,
// and the texts of the split dialog and its summary.
#include "eklo_problems/ingest/horizontal_split.h"
#include "eklo_problems/unified_editor/file_imports.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace eklo::problems {

struct SplitRow {
    QString path;
    QString text; // the whole decoded file
    QString source_encoding;
    QString language_code;
    HorizontalSplit part;
};

struct SplitRows {
    QList<SplitRow> rows;
    QStringList errors; // "{file name}: {message}"
    int empty = 0;      // parts with neither setup stones nor moves, dropped
};

SplitRows collect_split_rows(const QStringList &paths);

// "Ready" when the part has setup stones and moves, else "Check empty part".
QString split_part_status(const HorizontalSplit &part);
// The error text when no part is left.
QString no_split_parts_message(const SplitRows &rows);
QString split_head_line(int empty_count, int error_count);

// The resolved folder of the files; for several, their longest common path, or the first file's
// folder when they share none.
QString split_common_parent(const QStringList &paths);

SourceRecord split_part_record(const SplitRow &row, const QString &common_parent, const ImportChoice &choice);

// Imports the chosen rows (indexes into rows) with the region inferred from each part.
ImportStats import_split_rows(UnifiedProblemsRepository &repo, const QList<SplitRow> &rows, const QList<int> &chosen,
                              const ImportChoice &choice);

QString split_summary_text(int selected, const ImportStats &stats, int empty_count, int error_count);

} // namespace eklo::problems
