#pragma once
// Recognised SGF put into the current book: each result goes into the diagram row its slot's link
// already points at, answers become branches of their task's SGF, a recognised task replaces the
// root its answers share, and a row shared by other slots is copied before a plain slot writes it.
// One call is one transaction: all of it is written or none.
#include "eklo_book/db/books_connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::book {

struct RecognizedDiagram {
    QString name; // the batch item's name; may be empty
    int page = 0;
    int index = 0;
    QString sgf;
    QString caption; // printed under the frame; the diagram's name when given
};

struct RecognitionBookUpdate {
    int updated = 0;
    int linked_tasks = 0;
    int detached = 0;
    QStringList skipped;
};

struct RecognitionBookTarget {
    std::optional<qint64> book_id; // the current book
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(10.0); };
};

RecognitionBookUpdate _replace_batch_recognized_diagrams_in_book(const RecognitionBookTarget &target,
                                                                 const QList<RecognizedDiagram> &recognized_items,
                                                                 bool link_answers_to_tasks = false);

// The task's root with the answer's move branches as branch n (replacing it, or appended after the
// task's own). ValueError "task or answer SGF has no root node", "recognized answer SGF has no move
// branch" and the scanners' errors.
QString _merge_recognized_answer_variation(const QString &task_sgf, const QString &answer_sgf, int n_var);
// The recognised root over the existing SGF's branches. ValueError "existing or recognized task SGF
// has no root node" and the scanners' errors.
QString _merge_recognized_task_position(const QString &existing_sgf, const QString &recognized_task_sgf);
// A B or W move on a point (not a pass) anywhere in the text.
bool recognized_sgf_has_move(const QString &sgf);

} // namespace eklo::book
