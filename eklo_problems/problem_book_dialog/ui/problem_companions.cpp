/*
 * Builds the preview, picker and shortage windows and the function that opens a problem in the SGF
 * editor. Both the preview window and the picker draw through problem_preview_images, which reads
 * a problem by id and returns images or texts, and show_image puts each half into its label. Both
 * also edit through _open_problem_in_editor, passing a callback that redraws their preview after a
 * save. The repository is held as a plain pointer throughout, so it has to outlive these windows
 * and the editors they open. The shortage dialog touches no repository: it lists the entries it is
 * given and keeps the answer in result_.
 */
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/settings_owner.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/unified_editor/problem_view_dialog.h"
#include "eklo_shared/preview/render_sgf_preview.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace eklo::problems::problem_book {

namespace {

// The logger is created on the first call and reused afterwards, so it does not depend on the
// order in which static objects are initialised.
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.problem_book_dialog");
    return l;
}

// A QLabel holds either a text or a pixmap, and setting one clears the other. The part to be shown
// is therefore set last in both branches; with the two calls of the image branch swapped, the
// empty text would wipe the picture.
void show_image(QLabel *label, const QImage &image, const QString &text) {
    if (image.isNull()) {
        label->setPixmap({});
        label->setText(text);
    } else {
        label->setText({});
        label->setPixmap(QPixmap::fromImage(image));
    }
}

QLabel *image_label(QWidget *parent, const QString &text) {
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    // Error messages end up in these labels, and with automatic format detection a message
    // containing markup characters could be laid out as rich text.
    l->setTextFormat(Qt::PlainText);
    // The same 330 as the default side of problem_preview_images, so a preview asked for at that
    // size needs no larger label.
    l->setMinimumSize(330, 330);
    return l;
}

} // namespace

ProblemViewDialog *show_problem_details(QWidget *owner, const ProblemRecord &record) {
    return new ProblemViewDialog(owner, record);
}

// Works in two stages, each with its own error box: first the record is read, then the window is
// built and filled. A read that throws and a read that finds nothing are told apart in the
// message. Both callbacks are handed to the editor only at the end of the second stage, so on a
// failed read neither is called.
input::VedavAdaredidWindow *_open_problem_in_editor(QWidget *parent, UnifiedProblemsRepository *repository,
                                                    qint64 problem_id, std::function<void()> after_save,
                                                    std::function<void()> after_close) {
    std::optional<ProblemRecord> record;
    try {
        record = repository->get_problem(problem_id);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(
            parent, QStringLiteral("Edit SGF"),
            QStringLiteral("Could not open problem #%1:\n%2").arg(problem_id).arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
    if (!record) {
        toolkit::dialogs().show_error(parent, QStringLiteral("Edit SGF"),
                                      QStringLiteral("Problem #%1 was not found.").arg(problem_id));
        return nullptr;
    }
    try {
        // The settings of the window that owns `parent`, when it keeps any.
        QVariantMap settings;
        // The settings are looked up one level above `parent`, because `parent` here is the
        // preview or the picker and not the window that opened it. Without such a window or map
        // the editor starts with an empty map.
        if (parent && parent->parentWidget()) {
            if (const QVariantMap *map = toolkit::owner_settings_map(parent->parentWidget())) settings = *map;
        }
        auto *editor = new input::VedavAdaredidWindow(parent, settings);
        // The editor gets the stored canonical SGF, not anything held by the calling window, so it
        // starts from what the database has now.
        editor->editor().import_sgf_content(record->value(QStringLiteral("canonical_sgf")).toString(), 0);
        // The editor is a child of `parent`, which holds the repository: it never outlives it.
        editor->configure_unified_problem_edit(
            problem_id, [repository](qint64 id, const QString &sgf) { repository->update_problem_sgf(id, sgf); },
            std::move(after_save), std::move(after_close));
        editor->show();
        editor->raise();
        editor->activateWindow();
        return editor;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(
            parent, QStringLiteral("Edit SGF"),
            QStringLiteral("Could not open problem #%1:\n%2").arg(problem_id).arg(QString::fromUtf8(e.what())));
        return nullptr;
    }
}

// Errors derived from std::exception or core::Error do not leave this function: they come back as
// position_text, so callers can show the result without a try block of their own. Each half of the
// result carries an image or a text, except after a failure, when the solution half is empty in
// both.
PreviewImages problem_preview_images(UnifiedProblemsRepository *repository, qint64 problem_id, int side) {
    PreviewImages out;
    try {
        const auto record = repository->get_problem(problem_id);
        // Throwing here sends a missing record down the same path as a failed rendering, so it too
        // ends as a text in the position label.
        if (!record) throw core::KeyError(QStringLiteral("Problem was not found"));
        const QString sgf = record->value(QStringLiteral("canonical_sgf")).toString();
        out.position = shared::render_sgf_preview(sgf, side);
        // A missing count reads as 0 and so gives "No solution". The position rendered just before
        // stays valid in that case.
        if (record->value(QStringLiteral("solution_variations_count")).toInt() > 0) {
            out.solution = shared::render_sgf_preview(sgf, side, true);
        } else {
            out.solution_text = QStringLiteral("No solution");
        }
    } catch (const core::Error &e) {
        // The result is reset before the message is written, since the position may already have
        // been rendered when the solution fails. Without the reset the position image would win
        // over the message in show_image.
        out = {};
        out.position_text = QStringLiteral("Cannot render:\n") + e.message();
    } catch (const std::exception &e) {
        out = {};
        out.position_text = QStringLiteral("Cannot render:\n") + QString::fromUtf8(e.what());
    }
    return out;
}

// --- preview window ---------------------------------------------------------------------------

ProblemDiagramPreview::ProblemDiagramPreview(QWidget *parent, UnifiedProblemsRepository *repository, qint64 problem_id)
    : toolkit::TopWindow(parent), repository_(repository) {
    // The labels are created inside this layout code, and the first problem is loaded only after
    // everything is in place.
    resize(760, 430);
    set_min_size(620, 360);
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    auto *row = new QHBoxLayout;
    auto *pos = new QGroupBox(QStringLiteral("Position"), body);
    (new QVBoxLayout(pos))->addWidget(position_ = image_label(pos, {}));
    auto *sol = new QGroupBox(QStringLiteral("First solution"), body);
    (new QVBoxLayout(sol))->addWidget(solution_ = image_label(sol, {}));
    row->addWidget(pos, 1);
    row->addWidget(sol, 1);
    v->addLayout(row, 1);
    auto *buttons = new QHBoxLayout;
    auto *close = new QPushButton(QStringLiteral("Close"), body);
    auto *edit = new QPushButton(QStringLiteral("Edit SGF"), body);
    buttons->addWidget(close);
    buttons->addWidget(edit);
    buttons->addStretch(1);
    v->addLayout(buttons);
    setCentralWidget(body);
    connect(close, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(edit, &QPushButton::clicked, this, [this] {
        // The editor may call back after this window is gone, so the callback holds a QPointer,
        // which turns null when the window is deleted, instead of a bare this.
        QPointer<ProblemDiagramPreview> self(this);
        _open_problem_in_editor(this, repository_, problem_id_, [self] {
            // Reads problem_id_ at the time of the save. If the window has been switched from
            // problem 5 to problem 8 while the editor for 5 was open, saving redraws 8 and does
            // not jump back to 5.
            if (self) self->update_problem(self->problem_id_);
        });
    });
    // Has to come last: update_problem writes into position_ and solution_, which are null until
    // the layout above has created them.
    update_problem(problem_id);
}

// Can be called again to reuse the window for another problem. The id is stored first, so the Edit
// button and the callback after a save follow the problem on display; if loading fails, the title
// still names the new id and the position label tells why.
void ProblemDiagramPreview::update_problem(qint64 problem_id) {
    problem_id_ = problem_id;
    setWindowTitle(QStringLiteral("Problem #%1 - Preview").arg(problem_id));
    const PreviewImages images = problem_preview_images(repository_, problem_id);
    show_image(position_, images.position, images.position_text);
    show_image(solution_, images.solution, images.solution_text);
}

// --- picker -----------------------------------------------------------------------------------

ProblemBookPicker::ProblemBookPicker(QWidget *parent, UnifiedProblemsRepository *repository,
                                     std::function<void(const QList<qint64> &)> on_add)
    : toolkit::TopWindow(parent), repository_(repository), on_add_(std::move(on_add)) {
    setWindowTitle(QStringLiteral("Add Problems to Book"));
    resize(1120, 700);
    set_min_size(850, 560);
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("ID or text:"), body));
    search_ = new QLineEdit(body);
    top->addWidget(search_, 1);
    auto *find = new QPushButton(QStringLiteral("Search"), body);
    auto *clear = new QPushButton(QStringLiteral("Clear"), body);
    top->addWidget(find);
    top->addWidget(clear);
    v->addLayout(top);
    auto *split = new QSplitter(Qt::Horizontal, body);
    table_ = new toolkit::TreeTable({{"id", "ID", 65},
                                     {"type", "Type", 120},
                                     {"goal", "Goal", 120},
                                     {"difficulty", "Difficulty", 105},
                                     {"question", "Question", 260},
                                     {"source", "Source", 170}},
                                    false, split);
    // Several rows can be selected because add_selected takes any number of them. Preview, details
    // and editing accept exactly one and check that themselves.
    table_->set_select_mode(toolkit::SelectMode::Extended);
    auto *preview = new QGroupBox(QStringLiteral("Preview"), split);
    tabs_ = new QTabWidget(preview);
    position_ = image_label(tabs_, QStringLiteral("Select one problem"));
    solution_ = image_label(tabs_, QStringLiteral("Select one problem"));
    tabs_->addTab(position_, QStringLiteral("Position"));
    tabs_->addTab(solution_, QStringLiteral("First solution"));
    (new QVBoxLayout(preview))->addWidget(tabs_);
    // The explicit order makes the table index 0 and the preview index 1, which the stretch
    // factors below refer to: spare width is shared 3 to 2.
    split->addWidget(table_);
    split->addWidget(preview);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    v->addWidget(split, 1);
    auto *footer = new QHBoxLayout;
    status_ = new QLabel(body);
    footer->addWidget(status_, 1);
    // The list order is the button order from left to right. The status label before them takes
    // the spare width and pushes them to the right edge.
    for (const auto &[label, fn] : std::vector<std::pair<QString, void (ProblemBookPicker::*)()>>{
             {"Close", &ProblemBookPicker::close_picker},
             {"Details", &ProblemBookPicker::show_details},
             {"Edit SGF", &ProblemBookPicker::edit_sgf},
             {"Add Selected", &ProblemBookPicker::add_selected}}) {
        auto *b = new QPushButton(label, body);
        connect(b, &QPushButton::clicked, this, fn);
        footer->addWidget(b);
    }
    v->addLayout(footer);
    setCentralWidget(body);
    connect(search_, &QLineEdit::returnPressed, this, &ProblemBookPicker::refresh);
    connect(find, &QPushButton::clicked, this, &ProblemBookPicker::refresh);
    connect(clear, &QPushButton::clicked, this, [this] {
        search_->clear();
        refresh();
    });
    // Selection changes go through the delayed path, not straight to show_preview, so moving
    // quickly through the rows does not query and render for each one.
    table_->on_select(this, [this] { schedule_preview(); });
    table_->on_double_click(this, [this](const QString &, const QString &) { show_details(); });
    // Closing the window by its frame takes the same route as the Close button.
    on_close_request([this] { close_picker(); });
    // Fills the table for the empty search text. It needs search_, table_ and status_, so it stays
    // at the end.
    refresh();
}

// Queries first and clears the table only once the new rows have arrived, so after a failed query
// the previous rows and status remain on screen.
void ProblemBookPicker::refresh() {
    ProblemFilters filters;
    filters.search_text = search_->text().trimmed();
    QList<QVariantMap> rows;
    try {
        // At most 500 rows from offset 0, ordered by id. The status text below states the same
        // limit, so the two numbers have to change together.
        rows = repository_->list_problems(filters, 500, 0, QStringLiteral("id"), true);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Add Problems"),
                                      QStringLiteral("Could not load problems:\n%1").arg(QString::fromUtf8(e.what())));
        return;
    }
    table_->clear_rows();
    QList<toolkit::TreeTable::NewRow> lines;
    for (const QVariantMap &r : rows) {
        // Prefers the readable name and falls back to the code: with an empty problem_type_name
        // and a problem_type of "x", the Type column shows "x".
        const auto either = [&r](const char *name, const char *code) {
            const QString n = r.value(QString::fromLatin1(name)).toString();
            return n.isEmpty() ? r.value(QString::fromLatin1(code)).toString() : n;
        };
        // The id serves twice, as the row's key and as its first column. selected_ids turns the
        // key back into a number, so it must remain the plain decimal id.
        const QString id = r.value("problem_id").toString();
        lines.append(
            {id,
             QString(),
             {id, either("problem_type_name", "problem_type"), either("problem_goal_name", "problem_goal"),
              r.value("difficulty_group").toString(), r.value("question").toString(), r.value("sources").toString()},
             {}});
    }
    table_->insert_rows(QString(), -1, lines);
    status_->setText(QStringLiteral("Shown: %1 (maximum 500)").arg(rows.size()));
}

// Relies on refresh using problem ids as row keys; a key that is not a number would come out as 0.
QList<qint64> ProblemBookPicker::selected_ids() const {
    QList<qint64> out;
    for (const QString &iid : table_->selection()) out << iid.toLongLong();
    return out;
}

// Restarts an 80 ms wait at each selection change. Five changes 30 ms apart lead to one preview,
// 80 ms after the fifth.
void ProblemBookPicker::schedule_preview() {
    if (preview_timer_) toolkit::scheduler().cancel(preview_timer_);
    preview_timer_ = after(80, [this] {
        // Zero means that no timer is pending. It is reset before the preview is drawn so that the
        // next selection change does not try to cancel a timer that has already fired.
        preview_timer_ = 0;
        show_preview();
    });
}

// Runs from the timer and again after a save in the editor. It reads the selection afresh each
// time, so it draws what is selected now, not what was selected when the timer or the editor was
// started.
void ProblemBookPicker::show_preview() {
    const QList<qint64> ids = selected_ids();
    if (ids.size() != 1) {
        show_image(position_, {}, QStringLiteral("Select one problem to preview"));
        show_image(solution_, {}, QStringLiteral("Select one problem to preview"));
        return;
    }
    const PreviewImages images = problem_preview_images(repository_, ids.front());
    show_image(position_, images.position, images.position_text);
    show_image(solution_, images.solution, images.solution_text);
}

void ProblemBookPicker::add_selected() {
    const QList<qint64> ids = selected_ids();
    if (ids.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Add Problems"),
                                        QStringLiteral("Select one or more problems."));
        return;
    }
    // The picker stays open, so further problems can be added. The callback returns nothing, so
    // the status counts the ids handed over and not how many the book list took in.
    if (on_add_) on_add_(ids);
    status_->setText(QStringLiteral("Added to book: %1").arg(ids.size()));
}

void ProblemBookPicker::show_details() {
    const QList<qint64> ids = selected_ids();
    if (ids.size() != 1) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Details"), QStringLiteral("Select exactly one problem."));
        return;
    }
    // Reads the full record anew, since the table holds only a few display columns. A problem that
    // has disappeared since the search opens no window.
    const auto record = repository_->get_problem(ids.front());
    if (!record) return;
    show_problem_details(this, *record);
}

void ProblemBookPicker::edit_sgf() {
    const QList<qint64> ids = selected_ids();
    if (ids.size() != 1) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Edit SGF"),
                                        QStringLiteral("Select exactly one problem."));
        return;
    }
    // Guards the callback against a picker closed before the save. After a save only the preview
    // is redrawn; the table keeps its rows until the next refresh.
    QPointer<ProblemBookPicker> self(this);
    _open_problem_in_editor(this, repository_, ids.front(), [self] {
        if (self) self->show_preview();
    });
}

void ProblemBookPicker::close_picker() {
    // The book dialog that opened the picker holds the input grab again once the picker is gone.
    destroy_window();
    // Uses the file's own logger and no member, because the window has already been told to go.
    logger().debug(QStringLiteral("Problem picker closed"));
}

// --- shortage dialog --------------------------------------------------------------------------

SolutionShortageDialog::SolutionShortageDialog(QWidget *parent, const QJsonArray &shortages)
    : toolkit::TopWindow(parent) {
    setWindowTitle(QStringLiteral("Not Enough Answers"));
    resize(610, 430);
    set_min_size(500, 320);
    auto *body = new QWidget(this);
    auto *v = new QVBoxLayout(body);
    auto *text = new QLabel(QStringLiteral("Some problems have fewer SGF answers than requested. Continue using all "
                                           "available answers for those problems, or edit the deficient problems one "
                                           "by one."),
                            body);
    text->setWordWrap(true);
    text->setMaximumWidth(560);
    v->addWidget(text);
    lines_ = new QPlainTextEdit(body);
    lines_->setReadOnly(true);
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Room for twelve lines in the current font plus the frame and 8 pixels: with a line spacing
    // of 16 and a frame of 1 that is 192 + 2 + 8 = 202 pixels. Longer lists scroll.
    lines_->setFixedHeight(lines_->fontMetrics().lineSpacing() * 12 + 2 * lines_->frameWidth() + 8);
    QStringList rows;
    for (const QJsonValue &s : shortages) {
        const QJsonObject o = s.toObject();
        // An entry with problem_id 7, available 1 and required 3 becomes "Problem #7: 1 available,
        // 3 required". The id is read as a 64-bit integer, the counts as int, and a missing key
        // gives 0.
        rows << QStringLiteral("Problem #%1: %2 available, %3 required")
                    .arg(o.value("problem_id").toInteger())
                    .arg(o.value("available").toInt())
                    .arg(o.value("required").toInt());
    }
    lines_->setPlainText(rows.join('\n'));
    v->addWidget(lines_, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const std::pair<QString, std::optional<QString>> choices[] = {
        {"Cancel", std::nullopt}, {"Edit Problems", QStringLiteral("edit")}, {"Continue", QStringLiteral("continue")}};
    for (const auto &[label, value] : choices) {
        auto *b = new QPushButton(label, body);
        // The value is captured by copy because `choices` is a local array that is gone before any
        // button can be clicked.
        connect(b, &QPushButton::clicked, this, [this, value] { choose(value); });
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    setCentralWidget(body);
    // Closing by the frame counts as Cancel.
    on_close_request([this] { choose(std::nullopt); });
}

// Stores the answer before the window goes, so code that runs on its closing already finds it. An
// empty result means Cancel, which is also the state before any choice.
void SolutionShortageDialog::choose(const std::optional<QString> &result) {
    result_ = result;
    destroy_window();
}

} // namespace eklo::problems::problem_book
