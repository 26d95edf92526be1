// The page range of the text steps (current page, contents section, the series ranges of the older
// import rules), the structured text profiles with their chooser, and the layout mode of a page.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/generator/material_options.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QButtonGroup>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::generator {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.wud_book_generator"));
    return logger;
}

// The two profile names below serve as stored setting values as well as identifiers. The layout
// choice compares them exactly and also by the prefix "Book 34:", so a change of wording, even of
// the dash, would cut off settings already saved.
const QString SERIES_TITLE = QStringLiteral("Structured Text Structure");
const QString BOOK34_TASKS = QStringLiteral("Book 34: Tasks (43–59)");
const QString BOOK34_ANSWERS = QStringLiteral("Book 34: Answers (60–98)");
constexpr qint64 BOOK_34 = 34;

// The distinct contents pages of the book (of one level, or all with level 0), ascending.
QList<int> contents_pages(BooksConnection &books, qint64 book_id, int level) {
    // A missing table is an error and differs from a table without entries for the book, which
    // gives an empty list. Callers handle the two cases separately.
    Cursor cursor = books.connection->cursor();
    if (!_viewer_table_exists(cursor, QStringLiteral("book_contents"), books.config))
        throw core::RuntimeError("Table book_contents was not found.");
    const QString p = _dgr_placeholder(books.config);
    QString sql = QStringLiteral("SELECT DISTINCT num_page FROM %1 WHERE book_id = %2 AND num_page IS NOT NULL")
                      .arg(_dgr_table_name(books.config, QStringLiteral("book_contents")), p);
    // The values must stand in the order of the placeholders: the book first, then the level if
    // one is asked for.
    QVariantList values{book_id};
    if (level > 0) {
        sql += QStringLiteral(" AND level = %1").arg(p);
        values << level;
    }
    QList<int> pages;
    for (const Row &row : books.connection->execute(sql + QStringLiteral(" ORDER BY num_page"), values).fetchall())
        pages << row[0].toInt();
    return pages;
}

} // namespace

// Each entry pairs the value that is stored and compared with the label that is shown, and the
// order is that of the radio buttons in the chooser. The list is built on the first call and then
// reused.
const QList<TextProfile> &WUDBookGeneratorWindow::TEXT_PROFILES() {
    static const QList<TextProfile> profiles{
        {BOOK34_TASKS, QStringLiteral("Книга 34 — Задачи: две колонки, страницы 43–59")},
        {BOOK34_ANSWERS, QStringLiteral("Книга 34 — Ответы: одна колонка, страницы 60–98")},
        {QStringLiteral("Auto"), QStringLiteral("Автоматически по книге и странице")},
        {QStringLiteral("Standard"), QStringLiteral("Обычный текст")},
        {QStringLiteral("Paragraphs (H2)"), QStringLiteral("Paragraphs (H2) — diagrams grouped by paragraph")},
        {QStringLiteral("Chapters (H1)"), QStringLiteral("Chapters (H1) — diagrams grouped by chapter")},
    };
    return profiles;
}

// For book 34 the split lies at page 60: page 75 gives the answers profile, and every earlier page
// gives tasks, including those before 43.
QString WUDBookGeneratorWindow::default_main_text_profile() const {
    if (viewer_book_id() != BOOK_34) return QStringLiteral("Auto");
    return _current_viewer_page_number() >= 60 ? BOOK34_ANSWERS : BOOK34_TASKS;
}

// The viewer's index counts from 0, so index 11 is page 12. A negative index still gives page 1.
int WUDBookGeneratorWindow::_current_viewer_page_number() const { return std::max(1, viewer_.current_page_index + 1); }

// Changing a spin box can signal back into this method; the flag makes such a nested call return
// at once. An end of 0 means the same page as the start and is left alone. With start 12 and end
// 10, the end is raised to 12.
void WUDBookGeneratorWindow::sync_text_range() {
    if (_syncing_extra_text_range) return;
    _syncing_extra_text_range = true;
    const int start = std::max(1, extra_text_start_page_var->value());
    const int end = extra_text_end_page_var->value() == 0 ? start : extra_text_end_page_var->value();
    if (end < start) extra_text_end_page_var->setValue(start);
    _syncing_extra_text_range = false;
}

// Normalises the two fields without changing them: 0 and 0 give page 1 alone, 12 and 0 give 12 to
// 12, and 9 and 5 are swapped to 5 to 9. Negative numbers throw.
std::pair<int, int> WUDBookGeneratorWindow::_extra_text_range() const {
    int start = extra_text_start_page_var->value();
    int end = extra_text_end_page_var->value();
    if (start == 0) start = 1;
    if (end == 0) end = start;
    if (start < 0 || end < 0) throw core::ValueError("Page numbers must be positive.");
    if (end < start) std::swap(start, end);
    return {start, end};
}

void WUDBookGeneratorWindow::_set_main_text_current_page() {
    const int page = _current_viewer_page_number();
    main_text_start_page_var->setValue(page);
    main_text_end_page_var->setValue(page);
}

// Takes the section around the current page, from the nearest contents entry at or before it to
// the page ahead of the next entry. With entries on 5, 20 and 41, page 25 gives 20 to 40. Level 0
// makes entries of every level count as borders.
void WUDBookGeneratorWindow::_set_main_text_section_range() {
    const int current = _current_viewer_page_number();
    const QList<int> pages = on_books_connection(
        [&](BooksConnection &books) { return contents_pages(books, viewer_book_id(), 0); });
    if (pages.isEmpty()) {
        _set_main_text_current_page();
        toolkit::dialogs().show_info(this, QStringLiteral("Structured Text"),
                                     QStringLiteral("Contents is empty. The range was set to the current page."));
        return;
    }
    // The pages ascend, so the last assignment leaves the nearest entry not after the current
    // page. Ahead of the first entry the range starts at the current page itself.
    int start = current;
    for (int page : pages)
        if (page <= current) start = page;
    // After the last entry the section runs to the end of the document, or to the current page if
    // the page count is unknown.
    int end = viewer_.page_count > 0 ? viewer_.page_count : current;
    for (int page : pages) {
        if (page > current) {
            end = page - 1;
            break;
        }
    }
    end = std::max(end, start);
    main_text_start_page_var->setValue(start);
    main_text_end_page_var->setValue(end);
}

// Reads the third level-1 chapter as the tasks and the fourth as the games. Chapters on 5, 40, 90
// and 150 in a book that ends on 210 give tasks 90 to 149 and games 150 to 210. The result tells
// whether the ranges were filled; errors do not leave the method.
bool WUDBookGeneratorWindow::_fill_series_main_text_ranges(bool show_message) {
    try {
        const qint64 book = field_book_id();
        const auto [chapters, last_page] = on_books_connection([&](BooksConnection &books) {
            const QList<int> level_one = contents_pages(books, book, 1);
            if (level_one.size() < 4)
                throw core::ValueError("Contents must contain at least four level-1 chapter entries.");
            const auto row = books.connection
                                 ->execute(QStringLiteral("SELECT MAX(page_number) FROM %1 WHERE book_id = %2")
                                               .arg(_wud_table_name(books.config, QStringLiteral("book_pages")),
                                                    _wud_placeholder(books.config)),
                                           {book})
                                 .fetchone();
            // MAX over no rows still returns a row, but with a null in it. The games range then
            // shrinks to the first page of the fourth chapter.
            const int last = row && !(*row)[0].isNull() ? (*row)[0].toInt() : level_one[3];
            return std::pair{level_one, last};
        });
        // The members are assigned only after both queries have succeeded, so contents with too
        // few chapters leave the old ranges as they were.
        main_text_problems_start_var = chapters[2];
        main_text_problems_end_var = chapters[3] - 1;
        main_text_games_start_var = chapters[3];
        main_text_games_end_var = last_page;
        save_legacy_rules();
        if (legacy_rules_refresh) legacy_rules_refresh();
        if (show_message)
            toolkit::dialogs().show_info(
                this, SERIES_TITLE,
                QStringLiteral(
                    "Task and game ranges were filled from Contents. Use Regular Text for ordinary chapters."));
        return true;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        // The flag decides where a failure goes: to a dialog when the user asked for the ranges,
        // otherwise to the log alone.
        if (show_message) toolkit::dialogs().show_error(this, SERIES_TITLE, message);
        else log().warning(QStringLiteral("[WUD_BOOK_GENERATOR] Could not infer series ranges: %1").arg(message));
        return false;
    }
}

std::optional<SeriesStructure> WUDBookGeneratorWindow::_series_main_text_structure() const {
    // Pages 43 and 60 are the first pages of the two fixed ranges, so asking for their layout
    // shows whether a book 34 profile is in force. Such a profile takes precedence over the series
    // ranges.
    if (_main_text_layout_mode(43) == "book34_tasks" || _main_text_layout_mode(60) == "book34_answers")
        return std::nullopt;
    if (!main_text_series_structure_var) return std::nullopt;
    // A cycle of 0 stands for 4, and smaller values are raised to 2, so 1 becomes 2.
    SeriesStructure series{main_text_problems_start_var, main_text_problems_end_var, main_text_games_start_var,
                           main_text_games_end_var,
                           std::max(2, main_text_problem_cycle_var == 0 ? 4 : main_text_problem_cycle_var)};
    if (series.problems_start <= 0 || series.problems_end < series.problems_start || series.games_start <= 0 ||
        series.games_end < series.games_start)
        throw core::ValueError("Fill the task and game ranges, or use 'Fill from Contents'.");
    // The ranges may not even share a page: tasks up to 149 with games from 150 pass, tasks up to
    // 150 do not.
    if (series.problems_end >= series.games_start) throw core::ValueError("The task and game ranges must not overlap.");
    return series;
}

// The first matching rule decides. A scheme that is not empty, used in the third structured mode,
// gives every page the grid, whatever the profile says. Then the profile and the page choose:
// under "Auto" in book 34, page 50 is a tasks page, page 60 an answers page, and page 99 falls
// back to automatic.
QString WUDBookGeneratorWindow::_main_text_layout_mode(int page) const {
    // The mode is identified by its place in MODES(), so reordering that list would change which
    // mode this rule applies to.
    if (structured_scheme && !structured_scheme->isEmpty() && structured_mode_var == MODES()[2])
        return QStringLiteral("problem_grid");
    const QString &profile = main_text_profile_var;
    const bool tasks = page >= 43 && page <= 59;
    const bool answers = page >= 60 && page <= 98;
    // A fixed profile covers only its own pages. With the tasks profile, page 70 is automatic and
    // not an answers page.
    if (profile == BOOK34_TASKS) return tasks ? QStringLiteral("book34_tasks") : QStringLiteral("auto");
    if (profile == BOOK34_ANSWERS) return answers ? QStringLiteral("book34_answers") : QStringLiteral("auto");
    if (profile.startsWith(QStringLiteral("Book 34:")) || (profile == "Auto" && field_book_id() == BOOK_34)) {
        if (tasks) return QStringLiteral("book34_tasks");
        if (answers) return QStringLiteral("book34_answers");
    }
    return QStringLiteral("auto");
}

void WUDBookGeneratorWindow::show_main_text_profile() {
    // A stored value that matches no entry is shown as it is.
    QString label = main_text_profile_var;
    for (const TextProfile &profile : TEXT_PROFILES())
        if (profile.value == main_text_profile_var) label = profile.label;
    if (text_profile_label) text_profile_label->setText(label);
}

// Returns false only if the heading preset cannot be applied, and then the previous profile
// remains selected. Otherwise the value takes effect, and the two book 34 profiles also set the
// page range.
bool WUDBookGeneratorWindow::apply_main_text_profile(const QString &value) {
    const int level = value == "Paragraphs (H2)" ? 2 : value == "Chapters (H1)" ? 1 : 0;
    // Only the two heading profiles change the book's diagram profile, with the level they are
    // named for. This comes before any member changes, so an error leaves nothing half applied.
    if (level > 0) {
        try {
            editor::diagram_profile_store::ProfileViewer profiles{viewer_book_id(), viewer_.settings_manager,
                                                                  viewer_.page_count, std::nullopt};
            editor::diagram_profile_store::apply_heading_preset(profiles, level);
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, QStringLiteral("Text profile"), QString::fromUtf8(e.what()));
            return false;
        }
    }
    main_text_profile_var = value;
    if (value == BOOK34_TASKS) {
        main_text_start_page_var->setValue(43);
        main_text_end_page_var->setValue(59);
    } else if (value == BOOK34_ANSWERS) {
        main_text_start_page_var->setValue(60);
        main_text_end_page_var->setValue(98);
    }
    show_main_text_profile();
    // Failing to store the choice does not undo it: the profile holds for this window, and only
    // the log tells that it was not saved.
    try {
        store(field_book_key(QStringLiteral("wud_main_text_profile")), value);
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[WUD_BOOK_GENERATOR] Failed to save the text profile: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
    return true;
}

// Builds the dialog without showing it, so the caller decides how it runs. It deletes itself on
// closing, and the pointer must not be used after that.
QDialog *WUDBookGeneratorWindow::profile_dialog() {
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Structured Text — Choose profile"));
    auto *column = new QVBoxLayout(dialog);
    auto *group = new QButtonGroup(dialog);
    for (const TextProfile &profile : TEXT_PROFILES()) {
        auto *radio = new QRadioButton(profile.label, dialog);
        // The button carries the stored value besides its visible label, so Apply does not have to
        // translate a label back.
        radio->setProperty("profile", profile.value);
        radio->setChecked(profile.value == main_text_profile_var);
        group->addButton(radio);
        column->addWidget(radio);
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *apply = new QPushButton(QStringLiteral("Apply"), dialog);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    buttons->addWidget(apply);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(apply, &QPushButton::clicked, dialog, [this, dialog, group] {
        QAbstractButton *chosen = group->checkedButton();
        // Nothing is ticked if the stored profile matches no entry and the user has not chosen
        // one; Apply then does nothing and the dialog stays open.
        if (!chosen) return;
        // A profile that could not be applied also keeps the dialog open, so the user can choose
        // another after the error message.
        if (apply_main_text_profile(chosen->property("profile").toString())) dialog->accept();
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return dialog;
}

void WUDBookGeneratorWindow::_choose_main_text_profile() {
    QDialog *dialog = profile_dialog();
    dialog->setModal(true);
    // Blocks until the dialog closes. The choice has already been applied by its button, so the
    // return value is not needed.
    dialog->exec();
}

} // namespace eklo::book::generator
