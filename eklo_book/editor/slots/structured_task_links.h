#pragma once
// Printed task identities of a book's frames: the task and answer relations saved for the book,
// and the relations themselves (task number, task link and variant) assigned from the frames'
// captions together with those saved earlier. Nothing here writes.
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace eklo::book::editor::structured_task_links {

// The stored task and answer relations of the book whose frame still has its page, position and
// rectangle. The book keeps no relation rows yet, so there are none.
QList<BookTarget> saved_records(qint64 book_id, const std::optional<QList<BookTarget>> &frames = std::nullopt);

// In page order, every record with a profile number gets its task; a task frame n_var 0 and its own
// link as task link; an answer the nearest earlier task frame of its task (among the records and
// the task rows of `previous`) and n_var counting that task's answers from 1. Issue texts for
// answers without a task frame.
QStringList assign_relations(QList<BookTarget> &records, const QList<BookTarget> &previous = {});

} // namespace eklo::book::editor::structured_task_links
