/*
 * Shows reviewed frames as table rows, lets the user correct and analyze them, and writes the
 * relation scheme, with or without the page texts. The records in review_ are the data and the
 * table is a picture of them: row i shows record i, and actions that change records call fill_rows
 * afterwards. Button actions run through guarded, which turns an exception into a message and
 * leaves the window open. For the texts, insert_text analyzes, links and joins the page blocks,
 * then either commits them directly or passes them through TextBeforeSavingWindow, whose save
 * comes back to commit_text.
 */
#include "eklo_book/generator/structure_review_window.h"

#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/material_clean_queue.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace eklo::book::generator {

namespace sr = editor::structure_review;
namespace dp = editor::diagram_profiles;

namespace {

const QString DASH = QStringLiteral("—");

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.structure_review"));
    return logger;
}

// A missing value becomes an empty string, which type_of and the profile box both take as "no
// type".
QString optional_text(const std::optional<QString> &value) { return value ? *value : QString(); }

} // namespace

StatusBox::StatusBox(QWidget *parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Five text lines, the frame above and below, and 8 pixels to spare: with a line spacing of 16
    // and a frame of 1 that is 80 + 2 + 8 = 90.
    setFixedHeight(fontMetrics().lineSpacing() * 5 + 2 * frameWidth() + 8);
    setBackgroundRole(QPalette::Window);
    QPalette palette = this->palette();
    // A text edit paints its area with the Base colour, so Base has to take the window's colour
    // for the box to blend in.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    setPalette(palette);
}

void StatusBox::set(const QStringList &lines) { setPlainText(summary(lines)); }

QString StatusBox::summary(const QStringList &lines) { return sr::status_summary(lines); }

TextBeforeSavingWindow::TextBeforeSavingWindow(QWidget *owner, const QString &language, const QString &note,
                                               const QString &text_value, std::function<void(const QString &)> on_save)
    : toolkit::TopWindow(owner), on_save_(std::move(on_save)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Structured Text — Text Before Saving"));
    resize(900, 650);
    editor::material_clean_queue::mark_workflow_window(this);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->addWidget(new QLabel(QStringLiteral("Import language: %1").arg(language)));
    auto *note_label = new QLabel(note);
    note_label->setWordWrap(true);
    column->addWidget(note_label);
    text = new QPlainTextEdit(text_value);
    text->setUndoRedoEnabled(true);
    column->addWidget(text, 1);
    save_button = new QPushButton(QStringLiteral("Save text to book"));
    column->addWidget(save_button, 0, Qt::AlignRight);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
}

// Hands over the text as it now stands in the editor and does not close the window itself;
// commit_text closes it once the write has gone through, so a refused text stays here for another
// try.
void TextBeforeSavingWindow::save() {
    if (on_save_) on_save_(text->toPlainText());
}

// Takes over the review, the profile and the insert, but keeps a reference to the settings, which
// therefore have to outlive the window.
StructureReviewWindow::StructureReviewWindow(QWidget *owner, sr::Review review, BookEditorSettings &settings,
                                             std::optional<QJsonObject> profile, const QStringList &warnings,
                                             std::optional<ReviewInsert> insert)
    : toolkit::TopWindow(owner), review_(std::move(review)), settings_(settings), profile_(std::move(profile)),
      insert_(std::move(insert)) {
    editor::material_clean_queue::mark_workflow_window(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Structured Text — Structure Review"));
    resize(1030, 650);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    table = new QTableWidget(0, 6);
    table->setHorizontalHeaderLabels({QStringLiteral("Page"), QStringLiteral("Frame"),
                                      QStringLiteral("Task / Position"), QStringLiteral("Variation"),
                                      QStringLiteral("Dia Profile"), QStringLiteral("Style")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are not typed into: edits go through the fields below the table and apply_changes,
    // which checks them before the rows are redrawn.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    column->addWidget(table, 1);

    auto *fields = new QHBoxLayout;
    auto *form = new QFormLayout;
    task_entry = new QLineEdit;
    variation_entry = new QLineEdit;
    profile_box = new QComboBox;
    profile_box->setEditable(false);
    number_entry = new QLineEdit;
    form->addRow(QStringLiteral("Task"), task_entry);
    form->addRow(QStringLiteral("Variation"), variation_entry);
    form->addRow(QStringLiteral("Dia Profile"), profile_box);
    form->addRow(QStringLiteral("Number"), number_entry);
    fields->addLayout(form);
    auto *buttons = new QVBoxLayout;
    number_in_order = new QCheckBox(QStringLiteral("Number selected rows in order"));
    number_in_order->setChecked(true);
    analyze_button = new QPushButton(QStringLiteral("Analyze"));
    apply_button = new QPushButton(QStringLiteral("Apply changes"));
    reset_button = new QPushButton(QStringLiteral("Reset manual values"));
    save_scheme_button = new QPushButton(QStringLiteral("Save relation scheme only"));
    // The label follows what the click does: with show_text off insert_text commits at once,
    // otherwise, or with no insert at all, it reads as a preview.
    insert_button = new QPushButton(insert_ && !insert_->show_text ? QStringLiteral("Save text and links")
                                                                   : QStringLiteral("Preview text and links…"));
    insert_button->setEnabled(insert_.has_value());
    for (QWidget *w : std::initializer_list<QWidget *>{analyze_button, number_in_order, apply_button, reset_button,
                                                       save_scheme_button, insert_button})
        buttons->addWidget(w);
    buttons->addStretch();
    fields->addLayout(buttons);
    fields->addStretch();
    column->addLayout(fields);

    status = new StatusBox;
    column->addWidget(status);
    setCentralWidget(central);

    connect(table, &QTableWidget::itemSelectionChanged, this, [this] { fill_fields(); });
    connect(analyze_button, &QPushButton::clicked, this, [this] { analyze(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { apply_changes(); });
    connect(reset_button, &QPushButton::clicked, this, [this] { reset_manual_values(); });
    connect(save_scheme_button, &QPushButton::clicked, this, [this] { save_relation_scheme(); });
    connect(insert_button, &QPushButton::clicked, this, [this] { insert_text(); });
    fill_rows();
    if (warnings.isEmpty())
        status->set({QStringLiteral("The structure matches the frames. Analyze assigns profiles using text labels.")});
    else status->set(warnings);
}

// Returns true when the action ran to its end. An exception is logged and shown over box_owner, or
// over this window when that is null, and gives false; what the action had changed before it threw
// is not undone here.
template <class F>
bool StructureReviewWindow::guarded(F &&action, QWidget *box_owner) {
    try {
        action();
        return true;
    } catch (const std::exception &error) {
        log().error(QStringLiteral("[StructuredText] %1").arg(QString::fromUtf8(error.what())));
        toolkit::dialogs().show_error(box_owner ? box_owner : this, QStringLiteral("Structured Text"),
                                      QString::fromUtf8(error.what()));
        return false;
    }
}

// Looks the id up among the types in effect on the given page, so the page has to belong to the
// row in question. Without a profile, with an empty id or with an id not found there, the result
// is empty and the table shows a dash.
std::optional<QJsonObject> StructureReviewWindow::type_of(const QString &type_id, int page) const {
    if (!profile_ || type_id.isEmpty()) return std::nullopt;
    for (const QJsonValue &value : dp::effective(*profile_, page).value(QStringLiteral("types")).toArray())
        if (value.toObject().value(QStringLiteral("id")).toString() == type_id) return value.toObject();
    return std::nullopt;
}

// Redraws the table from the records. The selection is read before the rows are touched and put
// back at the end, so an analysis or an edit does not lose the user's rows; rows past the new end
// are dropped.
void StructureReviewWindow::fill_rows() {
    const QList<int> selected = selected_rows();
    table->setRowCount(int(review_.records.size()));
    for (int i = 0; i < review_.records.size(); ++i) {
        const sr::RelationRecord &r = review_.records[i];
        const std::optional<QJsonObject> type = type_of(optional_text(r.profile_type_id), r.page);
        // The variation is an optional inside an optional, and either level may be empty. Both
        // cases show a dash; a number such as 3 needs both levels unwrapped.
        const QString variation = r.n_var && *r.n_var ? QString::number(**r.n_var) : DASH;
        // Type name and number joined by a space; trimming removes that space when there is no
        // number, so "Mate" and "2" give "Mate 2", while "Mate" alone stays "Mate".
        const QString profile =
            type ? (type->value(QStringLiteral("name")).toString() + u' ' + optional_text(r.profile_number)).trimmed()
                 : DASH;
        const QString style = type ? dp::text_style(*type) : DASH;
        const QStringList cells{QString::number(r.page),
                                QString::number(r.position),
                                r.task ? QString::number(*r.task) : QString(),
                                variation,
                                profile,
                                style.isEmpty() ? DASH : style};
        for (int c = 0; c < cells.size(); ++c) table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    // selectRow would replace the selection row by row; the whole selection is kept instead.
    for (int row : selected)
        if (row < table->rowCount())
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// selectedItems returns one item per cell, so a selected row turns up six times. The set keeps it
// once and sorts: selecting row 4 and then row 2 gives {2, 4}. Callers rely on the order, as the
// front is the topmost row, and use the numbers directly as indexes into review_.records.
QList<int> StructureReviewWindow::selected_rows() const {
    std::set<int> rows;
    for (const QTableWidgetItem *item : table->selectedItems()) rows.insert(item->row());
    return QList<int>(rows.begin(), rows.end());
}

// With several rows selected the fields show the topmost one. An empty selection returns early and
// leaves the fields as they were.
void StructureReviewWindow::fill_fields() {
    const QList<int> rows = selected_rows();
    if (rows.isEmpty()) return;
    const sr::RelationRecord &r = review_.records[rows.front()];
    task_entry->setText(r.task ? QString::number(*r.task) : QString());
    variation_entry->setText(r.n_var && *r.n_var ? QString::number(**r.n_var) : QString());
    profile_box->clear();
    // The dash entry carries an empty id, so choosing it hands "no type" to apply_changes. It is
    // added first, which makes index 0 the fallback below.
    profile_box->addItem(DASH, QString());
    if (profile_)
        for (const QJsonValue &value : dp::effective(*profile_, r.page).value(QStringLiteral("types")).toArray())
            profile_box->addItem(value.toObject().value(QStringLiteral("name")).toString(),
                                 value.toObject().value(QStringLiteral("id")).toString());
    // findData gives -1 for an id that is not among this page's types; the box then rests on the
    // dash.
    const int current = profile_box->findData(optional_text(r.profile_type_id));
    profile_box->setCurrentIndex(current < 0 ? 0 : current);
    number_entry->setText(optional_text(r.profile_number));
}

// Puts the field values on the selected rows. The rules sit in the structure review, which knows
// nothing of profiles, so the caption check and the type's role are passed in as callbacks.
void StructureReviewWindow::apply_changes() {
    guarded([&] {
        sr::RowEdit edit{task_entry->text(), variation_entry->text(), profile_box->currentData().toString(),
                         number_entry->text(), number_in_order->isChecked()};
        const QList<int> rows = selected_rows();
        // The profile box was filled for the page of the topmost selected row, so the callbacks
        // resolve its type ids on that same page. With no selection the page is 0.
        const int page = rows.isEmpty() ? 0 : review_.records[rows.front()].page;
        // An empty result means no objection, and a type that is not found raises none. A number
        // that format_caption rejects comes back as the exception's text, so the complaint is
        // returned to the caller and does not end the action here.
        const sr::CaptionCheck check = [&](const QString &type_id, const QString &number) -> std::optional<QString> {
            const std::optional<QJsonObject> type = type_of(type_id, page);
            if (!type) return std::nullopt;
            try {
                dp::format_caption(*type, number);
            } catch (const std::exception &error) {
                return QString::fromUtf8(error.what());
            }
            return std::nullopt;
        };
        // A type that is not found gives no role at all, while a type without a "role" entry gives
        // an empty string.
        const sr::TypeRole role = [&](const QString &type_id) -> std::optional<QString> {
            const std::optional<QJsonObject> type = type_of(type_id, page);
            if (!type) return std::nullopt;
            return type->value(QStringLiteral("role")).toString();
        };
        sr::apply_changes(review_.records, rows, edit, review_.mode, check, role);
        fill_rows();
    });
}

// Asks for the sources anew on each run, so changed page texts are picked up, and fills in the
// window's own profile when they bring none. The sources are returned so that insert_text links
// with the very ones the analysis used.
sr::AnalysisSources StructureReviewWindow::run_analysis() {
    sr::AnalysisSources sources = analysis_ ? analysis_() : sr::AnalysisSources{};
    if (sources.profile.isEmpty() && profile_) sources.profile = *profile_;
    status->set(sr::analyze(review_, sources));
    fill_rows();
    return sources;
}

void StructureReviewWindow::analyze() {
    guarded([&] { run_analysis(); });
}

// The reset has to come first, as the analysis then works on the records it leaves; if the reset
// throws, no analysis is run.
void StructureReviewWindow::reset_manual_values() {
    guarded([&] {
        sr::reset_manual(review_.records, selected_rows());
        run_analysis();
    });
}

void StructureReviewWindow::save_relation_scheme() {
    guarded([&] {
        sr::save_relation_scheme(review_, settings_);
        fill_rows();
        // Reached when the save did not throw; the count is that of the whole review, not of the
        // selected rows.
        toolkit::dialogs().show_info(
            this, QStringLiteral("Structured Text"),
            QStringLiteral("Saved the relation scheme of %1 frames.").arg(review_.records.size()));
    });
}

void StructureReviewWindow::insert_text() {
    if (!insert_) return;
    guarded([&] {
        // Asked for first, so that a missing language stops the action before blocks are read or
        // records analyzed. It is kept in a member because commit_text may run much later, from
        // the text window.
        language_ = insert_->language();
        const QList<std::pair<int, QString>> blocks = insert_->blocks();
        const sr::AnalysisSources sources = run_analysis();
        const std::optional<sr::LinkOptions> options = insert_->link_options ? std::optional(insert_->link_options())
                                                                             : std::nullopt;
        // Without link options the blocks pass through unchanged, with no issues and no unplaced
        // links.
        const sr::LinkedBlocks linked = options ? sr::link_blocks(review_, blocks, sources, *options)
                                                : sr::LinkedBlocks{blocks, {}};
        // Issues from the linking replace the analysis messages in the status box; without any,
        // those messages stay.
        if (!linked.issues.isEmpty()) status->set(linked.issues);
        QStringList parts;
        // Each page becomes a marker line and its trimmed text, with a blank line between pages:
        // page 12 with "Solve" and page 13 with "Mate" give the lines @12, Solve, an empty one,
        // @13, Mate.
        for (const auto &[page, body] : linked.blocks) parts << u'@' + QString::number(page) + u'\n' + body.trimmed();
        const QString text = parts.join(QStringLiteral("\n\n")) + u'\n';
        if (!insert_->show_text) {
            commit_text(text, this);
            return;
        }
        // One text window at a time: an earlier preview holds text from an older analysis and goes
        // before the new one opens.
        if (text_window) text_window->close();
        QString note = QStringLiteral("Review the text and links before saving.");
        if (!linked.unplaced.isEmpty())
            note = (options && options->uncaptioned
                        ? QStringLiteral("Some labels could not be matched to frames; their links were not inserted.")
                        : QStringLiteral("Links without a clear insertion point were added at the end of the page; "
                                         "you can move them manually.")) +
                   u' ' + linked.unplaced.join(QStringLiteral("; "));
        // The callback reads text_window when Save is clicked, by which time it points to the new
        // window, so an error box opens over the text being edited.
        text_window = new TextBeforeSavingWindow(this, language_, note, text,
                                                 [this](const QString &edited) { commit_text(edited, text_window); });
        text_window->show();
    });
}

// Both ways of saving end here. On failure the error has been shown and both windows stay open, so
// the text can be corrected and sent again; on success the text window, if there is one, and this
// window close.
bool StructureReviewWindow::commit_text(const QString &text, QWidget *box_owner) {
    int pages = 0;
    const bool done = guarded([&] { pages = sr::commit(review_, settings_, text, insert_->writer(language_)); },
                              box_owner);
    if (!done) return false;
    // Called after the write has succeeded and outside guarded, so trouble in the follow-up is not
    // reported as a refused save.
    if (insert_->committed) insert_->committed(language_);
    toolkit::dialogs().show_info(this, QStringLiteral("Structured Text"),
                                 QStringLiteral("Saved %1 pages and the relation scheme.").arg(pages));
    if (text_window) text_window->close();
    close();
    return true;
}

} // namespace eklo::book::generator
