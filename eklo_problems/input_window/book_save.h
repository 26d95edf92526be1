#pragma once
// Saving the edited problem into a slot of a book: the slot that page markup made is re-pointed at
// a diagram record holding the SGF (the record the editor opened, a new one when that record is
// shared with other slots, or the source record when the user shares it into this slot). Every
// write of one save is one transaction; on PostgreSQL the problem-book lock of the book is taken
// before anything else and held until the save ends, so saves and problem-book generation of one
// book take turns. On SQLite the write transaction begins only when the writing begins, so an
// open save dialog never holds the file's write lock.
#include "eklo_book/db/connection.h"
#include "eklo_problems/input_window/db_adapter.h"
#include "eklo_problems/input_window/problem_family_sync.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::problems::input_window {

// The nine values of one save (the save dialog's or the quick save's).
struct BookSaveParameters {
    int variant = 0;
    int symmetry = 0;
    bool normalise = true;
    QVariant page, position; // empty: the editor's slot; a value that is no whole number: 1
    QVariant board_width, board_height;
    int first_move_number = 1;
    bool share = false;
};

// The editor's book context as the save reads it.
struct BookSaveContext {
    qint64 book_id = 0;
    std::optional<qint64> dia_id;
    std::optional<int> page_num, dia_position, n_var;
    std::optional<qint64> loaded_dia_id;
    std::optional<QVariantMap> recognition_target;
    // A problem of the unified problem database that replaces the generated task (its record).
    std::optional<QVariantMap> replacement_record;
    bool confirm_updates = true; // the "Update Diagram" question
    int board_width = 19, board_height = 19;
};

// The questions of a save, answered by the window (scripted in tests).
class BookSaveQuestions {
public:
    virtual ~BookSaveQuestions() = default;
    // "Shared SGF": yes (a separate record), no (the shared record), none (cancel).
    virtual std::optional<bool> shared_sgf(const QString &text) = 0;
    // "Update Diagram".
    virtual bool update_diagram(const QString &text) = 0;
};

struct BookSaveOutcome {
    bool saved = false; // false: the user stopped it; nothing was written
    qint64 dia_id = 0;
    int page = 0, position = 0, variant = 0;
    bool created = false;
    QString sgf;
    int width = 0, height = 0;
    QString notice;
    // After a replacement: the pages whose texts it rewrote and the task's new problem.
    QList<int> replacement_pages;
    std::optional<qint64> replacement_problem_id;
};

// The SGF of the edited problem for (symmetry, normalise, first move number).
using BookSgfWriter = std::function<QString(int symmetry, bool normalise, int first_move_number)>;

// "p. 3 #1 (Var 0), ..." for the first six places, then " and {k} more".
QString shared_places_text(const QList<SlotRef> &places);

class BookDiagramSave {
public:
    // Wraps the connection (the caller opened it); on PostgreSQL takes the problem-book lock.
    BookDiagramSave(book::ConnectionPtr connection, const QString &schema, qint64 book_id);
    ~BookDiagramSave();
    BookDiagramSave(const BookDiagramSave &) = delete;
    BookDiagramSave &operator=(const BookDiagramSave &) = delete;

    bool schema_supported() const { return adapter_.is_new_schema && adapter_.repository; }
    DatabaseAdapter &adapter() { return adapter_; }

    // The save's steps from the target slot to the read-backs; raises with the user's message on
    // every refusal and failure (nothing written unless the failure comes after the commit).
    BookSaveOutcome write(const BookSaveContext &context, const BookSaveParameters &parameters,
                          const BookSgfWriter &make_sgf, BookSaveQuestions &questions);
    // Ends the transaction without writing (the lock goes with it) and closes the connection.
    void abandon();
    void close();

    // Writes the per-language SGF of the saved record inside the save's transaction (never raises);
    // none: the record's own SGF carries every language.
    std::function<void(const book::ConnectionPtr &connection, qint64 diagram_id, const QString &sgf,
                       const BookSaveParameters &parameters, int width, int height)>
        save_translations;

    // Tests: called after each write step by name ("diagram", "link", "family"), before the commit.
    std::function<void(const char *step)> after_step;

private:
    void step_done(const char *name) {
        if (after_step) after_step(name);
    }
    DatabaseAdapter adapter_;
    qint64 book_id_;
};

} // namespace eklo::problems::input_window
