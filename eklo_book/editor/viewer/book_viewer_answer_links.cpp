// BookViewer's recognition output folder and its task and answer links commands: message boxes
// and dialogs over the window-free operations of task_answer_links.h.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/recognition_output.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.answer_links"));
    return logger;
}

const QString LINKS_TITLE = QStringLiteral("Task / Answer Links");
const QString SIMPLE_TITLE = QStringLiteral("Link Answers");

// Exception texts are bytes in UTF-8; this is the one place in these commands where they become a
// QString.
QString error_text(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Gives the odd page at or before the given one, held within 1 to last: with last 12, page 7 stays
// 7, page 8 gives 7 and page 0 gives 1. last must be at least 1, since std::clamp needs its lower
// bound not to exceed the upper one.
int odd_or_before(int page, int last) { return std::clamp(page % 2 == 1 ? page : page - 1, 1, last); }

} // namespace

// The stored folder counts only when a book is open, settings exist and the value is a string; in
// other cases recognition_output_dir gets no stored folder and has the PDF path to go by.
QString BookViewer::_get_recognition_output_dir() const {
    std::optional<QString> stored;
    if (book_id && settings_manager) {
        const QJsonValue value = settings_manager->get(recognition_output_dir_key(*book_id));
        if (value.isString()) stored = value.toString();
    }
    return recognition_output_dir(stored, pdf_path);
}

// Works without an open book too: the id is then passed on as empty text.
QString BookViewer::_recognition_sgf_path(int page, int index) const {
    return recognition_sgf_path(_get_recognition_output_dir(), book_id ? QString::number(*book_id) : QString(), page,
                                index);
}

// Asks for the target file first, then reads the links and writes them. The whole sequence sits in
// one try block, so a failure in the folder lookup, the database or the file ends in the same log
// entry and error box.
void BookViewer::_build_task_answer_links_json_dialog() {
    if (!book_id) {
        toolkit::dialogs().show_error(this, LINKS_TITLE, QStringLiteral("Open a book first."));
        return;
    }
    try {
        // A dialog only opens in the folder; nothing is made on disk before a file is saved.
        const QString folder = sgf_start_folder();
        const QString path = toolkit::dialogs().ask_save_file(
            this, {QStringLiteral("Save task / answer links JSON"),
                   {{QStringLiteral("JSON files"), QStringLiteral("*.json")}},
                   folder,
                   task_answer_links_file_name(*book_id),
                   QStringLiteral(".json")});
        if (path.isEmpty()) return;
        // The targets are collected completely before the file is touched, so a failed read leaves
        // the chosen path unwritten.
        const QList<TaskAnswerTarget> targets = on_books_connection([&](BooksConnection &books) {
            Cursor cursor = books.connection->cursor();
            return _book_task_answer_targets(cursor, books.config, *book_id);
        });
        core::write_file_atomic(path, task_answer_links_json(*book_id, targets));
        qsizetype answers = 0;
        // Counts slots, not tasks: two tasks with 1 and 3 answers are reported as 2 tasks and 4
        // answer slots.
        for (const TaskAnswerTarget &target : targets) answers += target.answers.size();
        toolkit::dialogs().show_info(this, LINKS_TITLE,
                                     QStringLiteral("JSON created.\n\nTasks: %1\nAnswer slots: %2\n\n%3")
                                         .arg(targets.size())
                                         .arg(answers)
                                         .arg(path));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[TASK_ANSWER_JSON] Build failed: %1").arg(error_text(e)));
        toolkit::dialogs().show_error(this, LINKS_TITLE,
                                      QStringLiteral("Could not build JSON:\n%1").arg(error_text(e)));
    }
}

// Throws where the dialog command shows a box, which leaves the reporting to the caller.
TaskAnswerApplyResult BookViewer::_apply_task_answer_links_json(const QString &json_path) {
    if (!book_id) throw core::ValueError(QStringLiteral("Open a book first."));
    return on_books_connection([&](BooksConnection &books) {
        // The qualification is needed: inside the class the plain name finds this member and hides
        // the namespace function that does the work.
        return eklo::book::_apply_task_answer_links_json(books.connection, books.config, *book_id, json_path);
    });
}

void BookViewer::_apply_task_answer_links_json_dialog() {
    if (!book_id) {
        toolkit::dialogs().show_error(this, LINKS_TITLE, QStringLiteral("Open a book first."));
        return;
    }
    const QString path = toolkit::dialogs().ask_open_file(
        this, {QStringLiteral("Select task / answer links JSON"),
               {{QStringLiteral("Task / answer JSON"), QStringLiteral("*.json")},
                {QStringLiteral("All files"), QStringLiteral("*.*")}},
               _get_recognition_output_dir(),
               QString(),
               QString()});
    if (path.isEmpty()) return;
    TaskAnswerApplyResult result;
    try {
        result = _apply_task_answer_links_json(path);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[TASK_ANSWER_JSON] Apply failed: %1").arg(error_text(e)));
        toolkit::dialogs().show_error(this, LINKS_TITLE,
                                      QStringLiteral("Could not apply JSON:\n%1").arg(error_text(e)));
        return;
    }
    // Reported before the page is drawn again, because the links are applied by now whatever the
    // drawing does.
    toolkit::dialogs().show_info(
        this, LINKS_TITLE,
        QStringLiteral("Answer links updated without creating diagrams or markup links.\n\nTasks linked: %1\n"
                       "Answer slots updated: %2\nSkipped: %3\n\nReport:\n%4")
            .arg(result.tasks_linked)
            .arg(result.answers_linked)
            .arg(result.skipped.size())
            .arg(result.report_path));
    // A failing refresh is no failure of the command, so it goes to the debug log without a second
    // message.
    try {
        _render_page();
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[TASK_ANSWER_JSON] Page refresh skipped: %1").arg(error_text(e)));
    }
}

SimpleAnswerLinkResult BookViewer::_link_simple_answer_pages_to_recognized_tasks(int start_page, int end_page) {
    if (!book_id) throw core::ValueError(QStringLiteral("Open a book first."));
    const QString folder = _get_recognition_output_dir();
    // Called for its check alone, with the result dropped: a range it rejects throws here, and the
    // original page numbers are what the linking function receives.
    odd_task_page_range(start_page, end_page); // before the database is opened
    return on_books_connection([&](BooksConnection &books) {
        return eklo::book::_link_simple_answer_pages_to_recognized_tasks(books.connection, books.config, *book_id,
                                                                         start_page, end_page, folder);
    });
}

// Reads the book's last page, lets the user choose the range, and does the linking from inside the
// dialog's own button handler. The success message and the page refresh come after the dialog has
// closed.
void BookViewer::_link_simple_answer_pages_to_recognized_tasks_dialog() {
    if (!book_id) {
        toolkit::dialogs().show_error(this, SIMPLE_TITLE, QStringLiteral("Open a book first."));
        return;
    }
    int last_page = 1;
    try {
        last_page = on_books_connection([&](BooksConnection &books) {
            // Table name and placeholder come from the connection's configuration, so the same
            // query text serves the configured database; the book id is bound as a parameter and
            // not joined into the SQL.
            const auto row = books.connection
                                 ->execute("SELECT MAX(page_number) FROM " +
                                               _dgr_table_name(books.config, "book_pages") +
                                               " WHERE book_id = " + _dgr_placeholder(books.config),
                                           {*book_id})
                                 .fetchone();
            // MAX over no rows still returns one row, holding NULL, so the value is tested as well
            // as the row. The result is at least 1, which keeps the spin boxes' range and the
            // clamp in odd_or_before valid.
            return row && !(*row)[0].isNull() ? std::max(1, (*row)[0].toInt()) : 1;
        });
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, SIMPLE_TITLE,
                                      QStringLiteral("Could not read book pages:\n%1").arg(error_text(e)));
        return;
    }
    // Lives on the stack and owns the widgets created below through their parent, so leaving the
    // function frees them all.
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Link Answers to Recognized Tasks"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("For this book: odd pages contain tasks and the next even page contains answers.\n"
                       "Each answer slot will be linked to the same SGF as the matching task slot with Var = 1.\n"
                       "No diagrams or markup slots are created."),
        &dialog));
    auto *form = new QFormLayout;
    auto *first = new QSpinBox(&dialog);
    auto *last = new QSpinBox(&dialog);
    for (QSpinBox *box : {first, last}) box->setRange(1, last_page);
    // Both values start on task pages, which are odd: with page 8 shown in a book of 12 pages, the
    // range offered is 7 to 11.
    first->setValue(odd_or_before(current_page_index + 1, last_page));
    last->setValue(odd_or_before(last_page, last_page));
    form->addRow(QStringLiteral("First task page:"), first);
    form->addRow(QStringLiteral("Last task page:"), last);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *link = buttons->addButton(QStringLiteral("Link"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    link->setDefault(true);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Declared outside the handler, which fills it by reference; it has to be readable after the
    // dialog closes. The reference stays valid because exec() returns before this function's
    // locals go away.
    SimpleAnswerLinkResult result;
    // Cancel is wired to the button box, but acceptance is not: the Link button first has to do
    // its work, and its handler accepts the dialog itself.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // accept() is reached when the linking did not throw. After an error the dialog stays open
    // with its page numbers, so the user can change the range and try again.
    QObject::connect(link, &QPushButton::clicked, &dialog, [&] {
        try {
            result = _link_simple_answer_pages_to_recognized_tasks(first->value(), last->value());
            dialog.accept();
        } catch (const std::exception &e) {
            log().error(QStringLiteral("[SIMPLE_ANSWER_LINKS] Apply failed: %1").arg(error_text(e)));
            toolkit::dialogs().show_error(&dialog, SIMPLE_TITLE,
                                          QStringLiteral("Could not link answer pages:\n%1").arg(error_text(e)));
        }
    });
    if (dialog.exec() != QDialog::Accepted) return;
    toolkit::dialogs().show_info(
        this, SIMPLE_TITLE,
        QStringLiteral("Answer links updated without creating diagrams or markup links.\n\nTask pages processed: %1\n"
                       "Answer slots linked: %2\nSkipped: %3\n\nReport:\n%4")
            .arg(result.task_pages)
            .arg(result.answers_linked)
            .arg(result.skipped.size())
            .arg(result.report_path));
    // As with the JSON links, the changes are applied already and a refresh that throws is merely
    // logged.
    try {
        _render_page();
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[SIMPLE_ANSWER_LINKS] Page refresh skipped: %1").arg(error_text(e)));
    }
}

} // namespace eklo::book
