/*
 * Two windows list the history of one book: its layout revisions and its generated PDFs. Both
 * follow the same path: refresh() calls the opener's loader, replaces the stored records and
 * rebuilds the table, whose row ids are the record ids as text. Actions read the selected row id
 * and look the record up again in the stored vector, so table and vector must change together. The
 * windows do no loading, restoring or publishing themselves but call the functions they were
 * given. Exceptions from those calls are shown as error dialogs, and the window stays open.
 */
#include "eklo_book/layouts/widgets/layout_history_windows.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::layouts {

namespace {

QLabel *header_label(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSize(11);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Buttons are found by their visible text, so that text serves as their key: changing a label
// means changing each lookup of it as well. The first match wins, so texts must differ within a
// window. The search covers nested children and returns null if nothing matches.
QPushButton *find_button(const QWidget *window, const QString &text) {
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

} // namespace

// A missing or invalid time gives an empty cell. Others are converted to local time first, which
// can change the date: 23:30 UTC on 1 March reads 01:30 on 2 March at two hours ahead of UTC.
QString history_time_text(const std::optional<QDateTime> &time) {
    if (!time || !time->isValid()) return {};
    return time->toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// The closing refresh() runs load_records inside the constructor, before the opener holds the
// window pointer. It must come last because it writes to summary_ and table_.
LayoutRevisionHistory::LayoutRevisionHistory(QWidget *parent, qint64 book_id, Actions actions)
    : toolkit::TopWindow(parent), book_id_(book_id), actions_(std::move(actions)) {
    setWindowTitle(QStringLiteral("Book Layout Revisions - Book #%1").arg(book_id_));
    resize(940, 520);
    set_min_size(760, 420);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *header = new QHBoxLayout;
    header->addWidget(header_label(QStringLiteral("Layout project history for book #%1").arg(book_id_), central));
    header->addStretch(1);
    summary_ = new QLabel(central);
    header->addWidget(summary_);
    layout->addLayout(header);
    table_ = new toolkit::TreeTable({{QStringLiteral("revision"), QStringLiteral("Revision"), 70},
                                     {QStringLiteral("status"), QStringLiteral("Status"), 90},
                                     {QStringLiteral("layout"), QStringLiteral("Layout"), 150},
                                     {QStringLiteral("created"), QStringLiteral("Created"), 135},
                                     {QStringLiteral("updated"), QStringLiteral("Updated"), 135},
                                     {QStringLiteral("note"), QStringLiteral("Note"), 280, 20, true}},
                                    false, central);
    table_->set_select_mode(toolkit::SelectMode::Browse);
    // These tag names are status values: refresh() tags each row with its record's status. A
    // status without a style here, such as draft, gets no colour from this window.
    table_->tag_configure(QStringLiteral("published"), toolkit::RowStyle{QColor(QStringLiteral("#176b3a")), {}, {}});
    table_->tag_configure(QStringLiteral("archived"), toolkit::RowStyle{QColor(QStringLiteral("#777777")), {}, {}});
    // The arguments are ignored, because open_selected() works from the table's selection.
    table_->on_double_click(this, [this](const QString &, const QString &) { open_selected(); });
    layout->addWidget(table_, 1);
    auto *buttons = new QHBoxLayout;
    QStringList names{QStringLiteral("Refresh"), QStringLiteral("Open in Editor"),
                      QStringLiteral("Restore as New Draft"), QStringLiteral("Publish")};
    // Without a show_builds function the button is not created, so the lookup further down returns
    // null and the connection is skipped.
    if (actions_.show_builds) names << QStringLiteral("PDF Builds...");
    for (const QString &name : names) buttons->addWidget(new QPushButton(name, central));
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("Close"), central));
    layout->addLayout(buttons);
    setCentralWidget(central);
    // The lambda drops the checked flag of clicked(), which could otherwise convert to the
    // optional id that refresh() takes and be read as a row to select.
    connect(button(QStringLiteral("Refresh")), &QPushButton::clicked, this, [this] { refresh(); });
    connect(button(QStringLiteral("Open in Editor")), &QPushButton::clicked, this,
            &LayoutRevisionHistory::open_selected);
    connect(button(QStringLiteral("Restore as New Draft")), &QPushButton::clicked, this,
            &LayoutRevisionHistory::restore_selected);
    connect(button(QStringLiteral("Publish")), &QPushButton::clicked, this, &LayoutRevisionHistory::publish_selected);
    if (QPushButton *builds = button(QStringLiteral("PDF Builds...")))
        connect(builds, &QPushButton::clicked, this, [this] {
            try {
                actions_.show_builds();
            } catch (const std::exception &e) {
                toolkit::dialogs().show_error(this, QStringLiteral("Layout Revisions"), core::error_text(e));
            }
        });
    connect(button(QStringLiteral("Close")), &QPushButton::clicked, this, [this] { destroy_window(); });
    refresh();
}

QPushButton *LayoutRevisionHistory::button(const QString &text) const { return find_button(this, text); }

// Reloads the list and selects the row of the given project id, or the first row if no id is given
// or it is not among the records. Replacing records_ ends the life of the old elements, so a
// pointer from selected() must not be used after this call.
void LayoutRevisionHistory::refresh(std::optional<qint64> select) {
    std::vector<LayoutProjectRecord> loaded;
    try {
        // Loading goes into a local vector, so a failing loader leaves the old records and rows in
        // place, still matching each other. Without a loader the list is simply empty.
        if (actions_.load_records) loaded = actions_.load_records();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Layout Revisions"), core::error_text(e));
        return;
    }
    records_ = std::move(loaded);
    table_->clear_rows();
    int drafts = 0, published = 0;
    QString first, wanted;
    for (const LayoutProjectRecord &r : records_) {
        const QString iid = QString::number(r.project_id);
        // A repeated project id keeps its first row and adds nothing to the draft and published
        // counts. selected() returns the first match as well, so the row and its record agree.
        if (table_->exists(iid)) continue;
        // Each comparison adds 0 or 1. Other statuses appear only in the total: one draft, one
        // published and three archived give "5 revisions | 1 drafts | 1 published".
        drafts += r.status == QLatin1String("draft");
        published += r.status == QLatin1String("published");
        table_->insert({}, -1, iid, {},
                       {QString::number(r.revision), r.status, r.layout_definition_id, history_time_text(r.created_at),
                        history_time_text(r.updated_at), r.note},
                       {r.status});
        if (first.isEmpty()) first = iid;
        if (select && r.project_id == *select) wanted = iid;
    }
    summary_->setText(
        QStringLiteral("%1 revisions | %2 drafts | %3 published").arg(records_.size()).arg(drafts).arg(published));
    // An empty wanted means the id was not given or not found. If first is empty too, there are no
    // rows and nothing is selected.
    const QString row = wanted.isEmpty() ? first : wanted;
    if (!row.isEmpty()) {
        table_->selection_set({row});
        table_->see(row);
        table_->setFocus();
    }
}

// Finds the record by comparing ids as text, the form the table keeps them in. The pointer leads
// into records_ and holds until the next successful refresh(); null means no row is selected or no
// record matches.
const LayoutProjectRecord *LayoutRevisionHistory::selected() const {
    const QStringList selection = table_->selection();
    if (selection.isEmpty()) return nullptr;
    for (const LayoutProjectRecord &r : records_)
        if (QString::number(r.project_id) == selection.first()) return &r;
    return nullptr;
}

void LayoutRevisionHistory::open_selected() {
    const LayoutProjectRecord *record = selected();
    if (!record) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Layout Revisions"),
                                        QStringLiteral("Select a revision first."));
        return;
    }
    try {
        // The callback gets a reference into records_, not a copy, so it is bound to the same
        // lifetime as the pointer from selected(). If no function is set, nothing happens.
        if (actions_.open_revision) actions_.open_revision(*record);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Layout Revisions"), core::error_text(e));
    }
}

// Asks first, then has the opener create a draft from the selected revision and reloads with that
// draft selected. Answering no leaves everything as it was.
void LayoutRevisionHistory::restore_selected() {
    const LayoutProjectRecord *record = selected();
    if (!record) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Layout Revisions"),
                                        QStringLiteral("Select a revision first."));
        return;
    }
    const QString title = QStringLiteral("Restore Layout Revision");
    if (!toolkit::dialogs().ask_yes_no(this, title,
                                       QStringLiteral("Create a new draft from revision %1?").arg(record->revision)))
        return;
    try {
        // The id is read before refresh() replaces the records, and record is not used after that.
        // This function has to be set: calling an empty one throws std::bad_function_call, which
        // ends up in the error dialog below.
        const LayoutProjectRecord draft = actions_.restore_revision(record->project_id);
        // Passing the new id moves the selection from the old revision to the draft just made. A
        // failing reload is reported inside refresh(), so the catch below mainly concerns the
        // restore itself.
        refresh(draft.project_id);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
    }
}

// Publishes the selected revision after a confirmation. The work is left to publish_revision; this
// method only reloads the list, so changed statuses of other revisions show up as well.
void LayoutRevisionHistory::publish_selected() {
    const LayoutProjectRecord *record = selected();
    if (!record) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Layout Revisions"),
                                        QStringLiteral("Select a revision first."));
        return;
    }
    // A published revision needs no second publishing, so this returns before the question,
    // without a message.
    if (record->status == QLatin1String("published")) return;
    const QString title = QStringLiteral("Publish Layout Revision");
    if (!toolkit::dialogs().ask_yes_no(this, title,
                                       QStringLiteral("Publish revision %1?\n\nThe previous published layout will be "
                                                      "archived. A new PDF will be built before the revision is "
                                                      "published.")
                                           .arg(record->revision)))
        return;
    try {
        const std::optional<LayoutProjectRecord> published = actions_.publish_revision(record->project_id);
        // An empty result means there is no published record to show, so the list and its
        // selection stay unchanged and no message appears. Otherwise the reload selects the
        // returned record by its id.
        if (published) refresh(published->project_id);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
    }
}

// Sets up the table above a read-only diagnostics area that follows the selection. refresh() comes
// last, because it selects a row and writes to summary_ and diagnostics_, which must exist by
// then.
LayoutBuildHistory::LayoutBuildHistory(QWidget *parent, qint64 book_id,
                                       std::function<std::vector<LayoutBuildRecord>()> load_builds)
    : toolkit::TopWindow(parent), book_id_(book_id), load_builds_(std::move(load_builds)) {
    setWindowTitle(QStringLiteral("Layout PDF Builds - Book #%1").arg(book_id_));
    resize(1000, 560);
    set_min_size(780, 430);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *header = new QHBoxLayout;
    header->addWidget(header_label(QStringLiteral("Generated layout PDFs for book #%1").arg(book_id_), central));
    header->addStretch(1);
    summary_ = new QLabel(central);
    header->addWidget(summary_);
    layout->addLayout(header);
    auto *split = new toolkit::SplitPane(Qt::Vertical, central);
    table_ = new toolkit::TreeTable({{QStringLiteral("build"), QStringLiteral("Build ID"), 70},
                                     {QStringLiteral("revision"), QStringLiteral("Revision"), 70},
                                     {QStringLiteral("status"), QStringLiteral("Current status"), 100},
                                     {QStringLiteral("pages"), QStringLiteral("Pages"), 60},
                                     {QStringLiteral("created"), QStringLiteral("Created"), 140},
                                     {QStringLiteral("path"), QStringLiteral("PDF path"), 480, 20, true}},
                                    false, split);
    table_->set_select_mode(toolkit::SelectMode::Browse);
    // diagnostics_ is created only further down. That works because the table has no rows to
    // select until the refresh() at the end of the constructor.
    table_->on_select(this, [this] { show_details(); });
    split->add(table_, 3);
    auto *details = new QWidget(split);
    auto *details_layout = new QVBoxLayout(details);
    details_layout->setContentsMargins(0, 0, 0, 0);
    details_layout->addWidget(new QLabel(QStringLiteral("Diagnostics:"), details));
    diagnostics_ = new QPlainTextEdit(details);
    diagnostics_->setReadOnly(true);
    diagnostics_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Keeps about eight lines visible: with a line spacing of 16 pixels the minimum is 140.
    diagnostics_->setMinimumHeight(QFontMetrics(diagnostics_->font()).lineSpacing() * 8 + 12);
    details_layout->addWidget(diagnostics_, 1);
    split->add(details, 2);
    layout->addWidget(split, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QPushButton(QStringLiteral("Refresh"), central));
    buttons->addWidget(new QPushButton(QStringLiteral("Copy PDF Path"), central));
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("Close"), central));
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(button(QStringLiteral("Refresh")), &QPushButton::clicked, this, &LayoutBuildHistory::refresh);
    connect(button(QStringLiteral("Copy PDF Path")), &QPushButton::clicked, this, &LayoutBuildHistory::copy_pdf_path);
    connect(button(QStringLiteral("Close")), &QPushButton::clicked, this, [this] { destroy_window(); });
    refresh();
}

QPushButton *LayoutBuildHistory::button(const QString &text) const { return find_button(this, text); }

// Reloads the builds and selects the first one; the earlier selection is not kept. As with the
// revisions, a failing loader leaves the old list in place, since builds_ is replaced only after
// loading succeeds.
void LayoutBuildHistory::refresh() {
    std::vector<LayoutBuildRecord> loaded;
    try {
        if (load_builds_) loaded = load_builds_();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Layout PDF Builds"), core::error_text(e));
        return;
    }
    builds_ = std::move(loaded);
    table_->clear_rows();
    for (const LayoutBuildRecord &b : builds_) {
        const QString iid = QString::number(b.build_id);
        // A repeated build id keeps its first row, in line with show_details(), which stops at the
        // first match.
        if (table_->exists(iid)) continue;
        table_->insert({}, -1, iid, {},
                       {QString::number(b.build_id), QString::number(b.project_revision), b.project_status,
                        QString::number(b.page_count), history_time_text(b.created_at), b.output_path});
    }
    summary_->setText(QStringLiteral("%1 builds").arg(builds_.size()));
    // Cleared before a row is selected, so an empty list does not keep the text of a build that is
    // gone, and the text of a new selection is not wiped.
    diagnostics_->clear();
    if (!builds_.empty()) {
        const QString first = QString::number(builds_.front().build_id);
        table_->selection_set({first});
        table_->see(first);
        table_->setFocus();
    }
}

// Fills the diagnostics area for the selected build. With no selection it returns early and the
// present text stays; refresh() clears that text itself.
void LayoutBuildHistory::show_details() {
    const QStringList selection = table_->selection();
    if (selection.isEmpty()) return;
    for (const LayoutBuildRecord &b : builds_) {
        if (QString::number(b.build_id) != selection.first()) continue;
        // Empty diagnostics get a plain sentence, so the area does not look as if loading had
        // failed. Others are shown as JSON text without blank space at either end.
        diagnostics_->setPlainText(b.diagnostics.isEmpty()
                                       ? QStringLiteral("No diagnostics.")
                                       : QString::fromUtf8(core::to_json_text(b.diagnostics, 2)).trimmed());
        return;
    }
}

// Copies the stored path exactly as it is, without checking that the file exists. With no
// selection the clipboard keeps its content.
void LayoutBuildHistory::copy_pdf_path() {
    const QStringList selection = table_->selection();
    if (selection.isEmpty()) return;
    for (const LayoutBuildRecord &b : builds_)
        if (QString::number(b.build_id) == selection.first()) QApplication::clipboard()->setText(b.output_path);
}

// The constructor has already loaded the records when show() is called, so an error from the first
// load is reported before the window appears. The window is opened with plain show(), not
// show_modal().
LayoutRevisionHistory *show_layout_revision_history(QWidget *parent, qint64 book_id,
                                                    LayoutRevisionHistory::Actions actions) {
    auto *window = new LayoutRevisionHistory(parent, book_id, std::move(actions));
    window->show();
    return window;
}

// The loader is moved into the window and called again on each refresh, so whatever it captures
// must live as long as the window.
LayoutBuildHistory *show_layout_build_history(QWidget *parent, qint64 book_id,
                                              std::function<std::vector<LayoutBuildRecord>()> load_builds) {
    auto *window = new LayoutBuildHistory(parent, book_id, std::move(load_builds));
    window->show();
    return window;
}

} // namespace eklo::book::layouts
