#pragma once
// A generated problem book keeps each task as a family of diagrams ("Problem N" and its answers
// "Problem N - solution M") and one row of book_problem_links. A save of any family member keeps
// the family in step (PostgreSQL only, inside the save's transaction and its problem-book lock):
// every member gets the SGF and symmetry, the answer slots become the book's selected solutions,
// and a problem chosen in the unified problem database replaces the task's problem, its answer
// variants and the page texts under its diagrams. A family without its row is repaired by a
// replacement and left alone otherwise.
#include "eklo_problems/input_window/db_adapter.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace eklo::problems::input_window {

struct FamilySyncOutcome {
    // After a replacement: the pages whose texts it rewrote (ascending) and the task's new problem.
    QList<int> updated_pages;
    std::optional<qint64> replacement_problem_id;
};

// Nothing happens on SQLite, without a sequence number, or for a family without its row and no
// replacement. Raises core::RuntimeError with the user's message on every refusal (the save rolls
// back); the errors of the snapshot builder and of the answer-variant choice pass through.
// `layout_options` is written only on the rows whose value changes.
FamilySyncOutcome sync_generated_problem_family(DatabaseAdapter &db, qint64 book_id, std::optional<int> sequence,
                                                const QString &sgf, int symmetry,
                                                const std::optional<QVariantMap> &replacement_record = std::nullopt);

// The replacement record's problem id; core::RuntimeError "The selected Problems DB record has no
// valid problem ID." when it is missing, not a whole number, zero or negative.
qint64 replacement_problem_id(const QVariantMap &record);

} // namespace eklo::problems::input_window
