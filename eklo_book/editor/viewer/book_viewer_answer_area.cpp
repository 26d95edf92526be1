// The answer edits of a generated problem book from the main window: "Answer / Board Area" (one
// answer slot's variation and window, redrawn in the open PDF) and "Insert Dia" (a further answer
// after the current one in the saved lists, then a rebuild of the book). PostgreSQL books only.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/problem_pages/answer_list_update.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/problem_book/problem_book_rebuild.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

namespace eklo::book {

namespace {

// Built on the first call, so no logger is created during static initialisation; later calls get
// the same object.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.answer_area"));
    return logger;
}

const QString AREA_TITLE = QStringLiteral("Answer / Board Area");
const QString INSERT_TITLE = QStringLiteral("Insert Dia");

} // namespace

// Blocks in exec() until the dialog closes and then reads the choice from it. Both callers treat
// an empty result as a cancel and store nothing.
std::optional<AnswerAreaChoice> BookViewer::_ask_answer_board_area(const QString &sgf, int n_var,
                                                                   const QString &board_part, int width, int height,
                                                                   std::function<void(int)> on_open_editor) {
    AnswerBoardAreaDialog dialog(this, sgf, n_var, board_part, width, height, std::move(on_open_editor));
    dialog.exec();
    return dialog.result;
}

// Reads the slot, asks and stores inside the connection callback; the redraw and the closing
// messages wait until that has returned. n_var is the variation the slot is linked to and helps to
// find it, while initial_n_var merely preselects one in the dialog. The two can differ when the
// user comes back from the problem editor.
void BookViewer::_open_answer_board_area(std::optional<qint64> dia_id, std::optional<int> n_var,
                                         std::optional<int> initial_n_var, std::optional<int> source_page,
                                         std::optional<int> source_position) {
    if (!book_id) return;
    // An unset n_var passes and leaves the lookup to page, position and diagram id; zero or a
    // negative number stands for a problem page and stops here.
    if (n_var && *n_var <= 0) {
        toolkit::dialogs().show_info(this, AREA_TITLE,
                                     QStringLiteral("This is a problem page. Select an answer page first."));
        return;
    }
    const qint64 book = *book_id;
    // Carries what the redraw and the messages need out of the connection callback, whose locals
    // are gone by then.
    struct Outcome {
        problem_pages::StoredAnswerArea stored;
        int page = 0, position = 0;
        bool asked = false;
    };
    std::optional<Outcome> outcome;
    try {
        outcome = on_books_connection(
            [] { return _viewer_open_books_connection(15.0); },
            [&](BooksConnection &books) -> std::optional<Outcome> {
                Connection &conn = *books.connection;
                // Thrown rather than shown, so the catch below logs it and shows the same error
                // box as for a database failure.
                if (!conn.is_postgresql())
                    throw core::ValueError(
                        QStringLiteral("Answer editing is currently available for PostgreSQL books."));
                const QString schema = _viewer_pg_schema(books.config);
                // Pages count from 1 here and current_page_index from 0, so index 4 is page 5. A
                // source_page of 7 would then turn the viewer to page 7 before the slot is read.
                const int page = source_page.value_or(current_page_index + 1);
                if (page != current_page_index + 1) _goto_page(page);
                const std::optional<problem_pages::AnswerSlot> slot = problem_pages::read_answer_slot(
                    conn, schema, book, page, source_position, dia_id, n_var);
                // Ends the read transaction before any window opens, so it is not held while the
                // user decides. Standing ahead of the empty test, it covers both paths.
                conn.rollback();
                if (!slot) {
                    toolkit::dialogs().show_info(this, AREA_TITLE,
                                                 QStringLiteral("No answer diagram was found on this page."));
                    return std::nullopt;
                }
                const qint64 diagram = slot->diagram_id;
                const int slot_var = slot->n_var, position = slot->position;
                // The callbacks below may run after this call has ended and the viewer is gone;
                // the guarded pointer is null then and they do nothing. Everything else they need
                // is captured by value.
                QPointer<BookViewer> self(this);
                const auto open_editor = [self, diagram, slot_var, page, position](int variation) {
                    if (!self) return;
                    // Returns to the same slot with the edited variation preselected. For a slot
                    // linked to Var 2 and an editor opened on Var 3, the call gets n_var 2 and
                    // initial_n_var 3, so the lookup still goes by the stored link.
                    const auto resume = [self, diagram, slot_var, variation, page, position] {
                        if (!self) return;
                        self->_open_answer_board_area(diagram, slot_var, variation, page, position);
                    };
                    self->_open_input_problems_for_diagram(diagram, variation, false, slot_var, resume, page, position);
                };
                // Area part, width and height fall back separately, to a corner and to 8, so a
                // stored width is kept even when the height is missing.
                const std::optional<AnswerAreaChoice> choice = _ask_answer_board_area(
                    slot->sgf, initial_n_var.value_or(slot->n_var), slot->board_part.value_or(QStringLiteral("corner")),
                    slot->w.value_or(8), slot->h.value_or(8), open_editor);
                if (!choice) return std::nullopt;
                bool asked = false;
                // Stays an empty function when the setting is off; asked is then still false and
                // the change is announced afterwards instead. The lambda writes to asked by
                // reference, so asked has to live until the store call has returned.
                problem_pages::ConfirmVariationChange confirm;
                if (confirm_answer_variation_change_var.get())
                    confirm = [this, &asked](int from, int to) {
                        asked = true;
                        return toolkit::dialogs().ask_yes_no(
                            this, QStringLiteral("Change Answer Variation"),
                            QStringLiteral("Change this answer link from Var %1 to Var %2?").arg(from).arg(to));
                    };
                const std::optional<problem_pages::StoredAnswerArea> stored = problem_pages::store_answer_area(
                    conn, schema, book, page, position,
                    {choice->variation, choice->area, choice->width, choice->height}, confirm);
                if (!stored) return std::nullopt;
                return Outcome{*stored, page, position, asked};
            });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[ANSWER_BOARD_AREA] %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(this, AREA_TITLE, QString::fromUtf8(e.what()));
        return;
    }
    // Empty after a cancel, a store that returned nothing or the "no answer" box, so there is
    // nothing to redraw or report.
    if (!outcome) return;
    // Starts as true so that a switched-off PDF update is not reported below as a failed redraw.
    bool redrawn = true;
    if (update_pdf_after_diagram_save_var.get()) {
        try {
            redrawn = redraw_problem_book_page_from_database(std::optional<int>(outcome->page),
                                                             std::optional<QList<int>>(QList<int>{outcome->position}));
        } catch (const std::exception &e) {
            // The answer is already stored at this point, so a failing redraw ends in the milder
            // notice below and not in an error box.
            log().warning(
                QStringLiteral("[ANSWER_BOARD_AREA] Local slot redraw failed: %1").arg(QString::fromUtf8(e.what())));
            redrawn = false;
        }
    }
    // qobject_cast gives null for a null pointer as well as for another type, so one test covers
    // both before the window is asked whether it is destroyed.
    if (auto *text = qobject_cast<BookTextWindow *>(book_text_window.data()); text && !text->is_destroyed()) {
        try {
            text->update_for_page(book, outcome->page);
        } catch (const std::exception &) {
        }
    }
    // This notice takes precedence: when it is due, a changed variation is not announced as well.
    if (!redrawn)
        toolkit::dialogs().show_auto_close(
            this, toolkit::MessageKind::Warning, AREA_TITLE,
            QStringLiteral(
                "The answer selection was saved, but this PDF backend cannot redraw the diagram immediately. "
                "It will appear after the next PDF update."),
            1);
    else if (outcome->stored.changed() && !outcome->asked)
        toolkit::dialogs().show_auto_close(this, toolkit::MessageKind::Info, QStringLiteral("Change Answer Variation"),
                                           QStringLiteral("Answer link changed from Var %1 to Var %2.")
                                               .arg(outcome->stored.old_variation)
                                               .arg(outcome->stored.new_variation),
                                           1);
}

// Finds the answer to insert after, plans and confirms the new one, stores it, and then starts the
// PDF rebuild. The saved list changes first and the pages follow, so a rebuild that fails or does
// not start leaves the inserted answer in the list.
void BookViewer::_insert_answer_diagram_after_current(std::optional<qint64> dia_id, std::optional<int> n_var,
                                                      std::optional<int> initial_n_var,
                                                      std::optional<int> source_page) {
    if (!book_id) return;
    // Refused before the database is opened or anything is asked, so a second insertion cannot
    // begin on top of a running rebuild.
    if (_problem_book_rebuild.running()) {
        toolkit::dialogs().show_info(
            this, INSERT_TITLE,
            QStringLiteral("The previous book change is still rebuilding the PDF.\n\nWait until "
                           "the refreshed page appears before inserting the next diagram. Text "
                           "and diagram editing can continue in the meantime."));
        return;
    }
    const qint64 book = *book_id;
    bool saved = false;
    try {
        saved = on_books_connection(
            [] { return _viewer_open_books_connection(20.0); },
            [&](BooksConnection &books) {
                Connection &conn = *books.connection;
                if (!conn.is_postgresql())
                    throw core::ValueError(
                        QStringLiteral("Insert Dia is currently available for PostgreSQL Problem Books."));
                const QString schema = _viewer_pg_schema(books.config);
                const int page = source_page.value_or(current_page_index + 1);
                if (page != current_page_index + 1) _goto_page(page);
                const QList<problem_pages::PageAnswer> answers = problem_pages::read_page_answers(conn, schema, book,
                                                                                                  page);
                if (answers.isEmpty())
                    throw core::ValueError(QStringLiteral("The current page has no answer diagram to insert after."));
                const auto [problems, options] = problem_book::load_problem_book_definition(conn, book, schema);
                // The solutions grid gives the slots of one answer page, for example 3 rows by 2
                // columns make 6, and insert_anchor gets that product along with the page's
                // answers.
                const auto [rows, columns] = options.grid_for(QStringLiteral("solutions"));
                std::optional<qsizetype> anchor = problem_pages::insert_anchor(answers, rows * columns, dia_id, n_var);
                // Without an anchor the user picks from a list that counts from 1, while the
                // anchor counts from 0: entering 3 selects answers[2]. The bounds given to the
                // dialog, 1 to the number of answers, keep the index in range.
                if (!anchor) {
                    QStringList lines{QStringLiteral("Select the answer to insert after on page %1:").arg(page),
                                      QString()};
                    for (qsizetype i = 0; i < answers.size(); ++i)
                        lines << QStringLiteral("%1. slot %2: %3")
                                     .arg(i + 1)
                                     .arg(answers[i].position)
                                     .arg(answers[i].dia_name);
                    const std::optional<int> chosen = toolkit::dialogs().ask_integer(
                        this, INSERT_TITLE, lines.join(u'\n'), 1, 1, int(answers.size()));
                    if (!chosen) return false;
                    anchor = *chosen - 1;
                }
                // Copied because the editor callbacks carry it along and may outlive the answers
                // list.
                const problem_pages::PageAnswer current = answers[*anchor];
                const problem_pages::AnswerInsertPlan plan = problem_pages::plan_answer_insert(
                    conn, schema, book, problems, options, current, initial_n_var);
                // The plan is complete, so the read transaction ends before the area dialog and
                // the question, which can stay open for as long as the user likes.
                conn.rollback();
                QPointer<BookViewer> self(this);
                const auto open_editor = [self, current, page](int variation) {
                    if (!self) return;
                    // Runs the insertion again from the start: the anchor's own id and variation
                    // identify it, the edited variation is preselected, and answers and plan are
                    // read afresh from the database.
                    const auto resume = [self, current, variation, page] {
                        if (self)
                            self->_insert_answer_diagram_after_current(current.diagram_id, current.n_var, variation,
                                                                       page);
                    };
                    self->_open_input_problems_for_diagram(current.diagram_id, variation, false, current.n_var, resume,
                                                           page, current.position);
                };
                const std::optional<AnswerAreaChoice> choice = _ask_answer_board_area(
                    plan.sgf, plan.initial_variation, problem_book::db_board_part_for_area(plan.initial_settings.area),
                    plan.initial_settings.width, plan.initial_settings.height, open_editor);
                if (!choice) return false;
                // The placement decides how far the shift reaches: within the answers of one
                // problem page, or through to the end of the book.
                const QString shift = plan.answer_placement == QLatin1String("after_task_page")
                                          ? QStringLiteral(
                                                "Later answers belonging to this problem page will shift within "
                                                "its answer page(s).")
                                          : QStringLiteral(
                                                "All later answer diagrams will shift through the end of the book.");
                // after_index counts from 0 and the new answer goes one place further, in a list
                // the user sees counted from 1. Inserting after index 0 therefore asks about
                // Answer 2.
                if (!toolkit::dialogs().ask_yes_no(
                        this, INSERT_TITLE,
                        QStringLiteral("Insert SGF Var %1 as Answer %2 for Problem %3?\n\n%4")
                            .arg(choice->variation)
                            .arg(plan.after_index + 2)
                            .arg(plan.sequence)
                            .arg(shift)))
                    return false;
                problem_pages::store_answer_insert(conn, schema, book, plan,
                                                   {choice->variation, choice->area, choice->width, choice->height});
                return true;
            });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[INSERT_DIA] %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(this, INSERT_TITLE, QString::fromUtf8(e.what()));
        return;
    }
    if (!saved) return;
    QPointer<BookViewer> self(this);
    // The callback can run after this function has returned, hence the guarded pointer instead of
    // this. A null error means the rebuild succeeded and needs no message here; otherwise the
    // exception is rethrown locally, which is how its text is reached.
    const bool started = rebuild_problem_book_from_saved_edits(
        [self](const std::optional<problem_pages::RebuiltPdf> &, std::exception_ptr error) {
            if (!error || !self) return;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(self, INSERT_TITLE,
                                              QStringLiteral("PDF rebuild failed:\n") + QString::fromUtf8(e.what()));
            }
        });
    // Differs from the callback's error: here the rebuild did not begin at all, although the list
    // is already saved.
    if (!started)
        toolkit::dialogs().show_warning(
            this, INSERT_TITLE, QStringLiteral("The answer list was saved, but PDF rebuilding could not start."));
}

} // namespace eklo::book
