/*
 * Draws a table from two cached values: the profile, which holds the layouts assigned to pages,
 * and the rows, which hold what the books database and the suggestion step say about each page.
 * analyze() reloads both for the range in the spin boxes, while draw() only renders what is
 * cached. Actions that change assignments save through the ms functions, take over the resulting
 * profile and call draw(), so the table follows the stored state without another database read.
 * Most actions run inside guarded(), where a thrown error ends the action and becomes a dialog;
 * analyze() reports in the status line instead.
 */
#include "eklo_book/generator/book_material_structure_ui.h"

#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/wud_text/material_clean_queue.h"
#include "eklo_book/editor/wud_text/material_headings.h"
#include "eklo_book/generator/material_structure_panels.h"
#include "eklo_book/generator/material_template_editor.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/ordered_json.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book::generator {

namespace {

namespace ms = editor::book_material_structure;
namespace mq = editor::material_clean_queue;

// An action ends at its first throw, so the steps after it, such as draw() or the success status,
// do not run. This lets the actions reject bad input by throwing a ValueError with the text the
// user should read.
template <class Fn>
void guarded(QWidget *parent, const QString &title, Fn &&fn) {
    try {
        fn();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(parent, title, core::error_text(e));
    }
}

// The combo box holds display names only, so the key is found by searching the map backwards. This
// needs the names to be distinct; a name that is not in the map, such as the dash from
// layout_name(), gives a null string.
QString layout_key(const QString &name) {
    for (auto it = ms::LAYOUT_NAMES().cbegin(); it != ms::LAYOUT_NAMES().cend(); ++it)
        if (it.value() == name) return it.key();
    return QString();
}

QString layout_name(const QString &key) { return ms::LAYOUT_NAMES().value(key, QString::fromUtf8("—")); }

// The new button has no parent here; it gets one when the row's layout is attached to the panel's
// column. The context object bounds the connection, so fn is not called after the context is
// destroyed.
QPushButton *button(QBoxLayout *row, const QString &text, QObject *context, std::function<void()> fn) {
    auto *b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, context, [fn] { fn(); });
    row->addWidget(b);
    return b;
}

} // namespace

// Builds the widgets from top to bottom and leaves the first analysis to an idle callback. Inside
// the body, viewer is the member; the parameter viewer_ has already been moved from.
BookMaterialStructurePanel::BookMaterialStructurePanel(QWidget *parent, StructurePanelViewer viewer_)
    : QFrame(parent), viewer(std::move(viewer_)) {
    profile = ms::load_profile(viewer.material);
    if (viewer.panels) viewer.panels->add(this);
    auto *column = new QVBoxLayout(this);

    auto *range = new QHBoxLayout;
    range->addWidget(new QLabel(QStringLiteral("Pages")));
    first = new QSpinBox;
    last = new QSpinBox;
    // The upper limit is at least 1 because std::clamp needs low <= high. With page_count 0 and
    // current_page 5 the range is 1 to 1 and the value becomes 1. Both boxes start on the current
    // page, so the first analysis covers one page.
    for (QSpinBox *box : {first, last}) {
        box->setRange(1, std::max(1, viewer.page_count));
        box->setValue(std::clamp(viewer.current_page, 1, std::max(1, viewer.page_count)));
        range->addWidget(box);
    }
    button(range, QStringLiteral("Suggest Layouts"), this, [this] { analyze(); });
    // Nothing is connected to the value changes of the spin boxes, so setting them does not start
    // an analysis. The explicit call runs it once, after both ends are in place.
    button(range, QStringLiteral("Whole Book"), this, [this] {
        first->setValue(1);
        last->setValue(std::max(1, viewer.page_count));
        analyze();
    });
    button(range, QStringLiteral("Templates and Styles…"), this, [this] { open_templates(); });
    range->addStretch();
    column->addLayout(range);

    auto *source = new QHBoxLayout;
    button(source, QStringLiteral("Extract / Open Whole-Book Text…"), this, [this] { open_extraction(); });
    button(source, QStringLiteral("Re-extract Pages…"), this, [this] { reextract_pages(); });
    auto *note = new QLabel(QStringLiteral("Extraction is saved; layouts and styles apply to selected blocks."));
    note->setWordWrap(true);
    source->addWidget(note, 1);
    review_styles = new QCheckBox(QStringLiteral("Review PDF style groups in Clean Text (once per layout)"));
    // The stored state is set before the signal is connected, so opening the panel does not write
    // the setting back.
    review_styles->setChecked(ms::review_styles_enabled(viewer.material));
    connect(review_styles, &QCheckBox::toggled, this, [this](bool on) {
        if (!viewer.material.settings_manager) return;
        viewer.material.settings_manager->set(ms::review_styles_key(viewer.material), on);
    });
    source->addWidget(review_styles);
    column->addLayout(source);

    table = new QTreeWidget;
    table->setRootIsDecorated(false);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setHeaderLabels(
        {"Page", "TOC Section", "Assigned Layout", "Imported", "Suggested Layout", "Confidence", "Reason"});
    const int widths[] = {55, 170, 150, 100, 150, 60, 340};
    for (int c = 0; c < 7; ++c) table->setColumnWidth(c, widths[c]);
    // Column 0 carries the page number as user data, which draw() sets. Code that needs the page
    // of a row reads it from there and not from the displayed text.
    connect(table, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *item) {
        if (item && viewer.goto_page) viewer.goto_page(item->data(0, Qt::UserRole).toInt());
    });
    column->addWidget(table, 1);

    auto *actions = new QHBoxLayout;
    layout = new QComboBox;
    for (const QString &key : ms::LAYOUTS()) layout->addItem(layout_name(key));
    layout->setCurrentText(layout_name(QStringLiteral("description")));
    actions->addWidget(layout);
    button(actions, QStringLiteral("Assign to Selected"), this, [this] { assign_selected(); });
    button(actions, QStringLiteral("Assign to Range"), this, [this] { assign_range(); });
    button(actions, QStringLiteral("UnAssign"), this, [this] { unassign(); });
    button(actions, QStringLiteral("Accept Suggestions"), this, [this] { accept_suggestions(); });
    button(actions, QStringLiteral("Clean Text"), this, [this] { clean_text(); });
    button(actions, QStringLiteral("Stop Queue"), this, [this] { stop_queue(); });
    actions->addStretch();
    column->addLayout(actions);

    auto *transfer = new QHBoxLayout;
    button(transfer, QStringLiteral("Export Profile…"), this, [this] { export_profile(); });
    button(transfer, QStringLiteral("Import Profile…"), this, [this] { import_profile(); });
    auto *hint = new QLabel(
        QStringLiteral("Ctrl/Shift: select pages. Double-click: go to page. TOC hierarchy is retained."));
    hint->setWordWrap(true);
    transfer->addWidget(hint, 1);
    column->addLayout(transfer);

    auto *copy = new QHBoxLayout;
    copy->addWidget(new QLabel(QStringLiteral("Copy from book:")));
    copy_books = new QComboBox;
    copy_books->setMinimumContentsLength(20);
    copy->addWidget(copy_books);
    // The button must exist before the signal below is connected and before fill_copy_books()
    // runs, because both change its enabled state.
    copy_button = button(copy, QStringLiteral("Copy styles and settings"), this, [this] { copy_from_book(); });
    copy_button->setEnabled(false);
    connect(copy_books, &QComboBox::currentTextChanged, this,
            [this](const QString &text) { copy_button->setEnabled(copy_book_ids.contains(text)); });
    copy->addStretch();
    column->addLayout(copy);
    fill_copy_books();

    status = new QLabel;
    status->setWordWrap(true);
    status->setMaximumWidth(1050);
    column->addWidget(status);
    set_status(QStringLiteral("Review suggestions before accepting. Click Clean Text to process an assigned block."));
    // Deferred until the event loop is idle, so the panel is complete before the database is read.
    // The hint set just above stays visible until that analysis writes its own status.
    toolkit::scheduler().after_idle(this, [this] { analyze(); });
}

// Analyses again on each show, so assignments saved elsewhere while the panel was hidden appear in
// the table.
void BookMaterialStructurePanel::showEvent(QShowEvent *event) {
    QFrame::showEvent(event);
    toolkit::scheduler().after_idle(this, [this] { analyze(); });
}

void BookMaterialStructurePanel::set_status(const QString &text) { status->setText(text); }

// Never returns false: a reversed range throws, which is why the callers ignore the result. Equal
// ends are valid, so 5 to 5 means one page. Call it where exceptions are caught, as in guarded()
// or analyze().
bool BookMaterialStructurePanel::range_ok() {
    if (first->value() >= 1 && first->value() <= last->value()) return true;
    throw core::ValueError(QStringLiteral("Invalid page range."));
}

QString BookMaterialStructurePanel::chosen_layout() const { return layout_key(layout->currentText()); }

// The new rows replace the old ones only after the whole load succeeded. If the range is invalid
// or the load throws, the table keeps its last contents and the status line tells the reason.
void BookMaterialStructurePanel::analyze() {
    try {
        range_ok();
        profile = ms::load_profile(viewer.material);
        rows = on_books_connection(viewer.open_connection, [&](BooksConnection &books) {
            return ms::load_snapshot(viewer.material, books.connection, books.config, first->value(), last->value());
        });
        draw();
        set_status(QStringLiteral("Pages: %1. Assign layouts, then click Clean Text to process the selected block.")
                       .arg(rows.size()));
    } catch (const std::exception &e) {
        set_status(QStringLiteral("Could not load book structure: ") + core::error_text(e));
    }
}

// clear() deletes the items, so the selection is remembered by page number and restored on the new
// items. If pages 4 and 6 were selected and the rows now cover 5 to 8, only page 6 stays selected.
void BookMaterialStructurePanel::draw() {
    QSet<int> selected;
    for (QTreeWidgetItem *item : table->selectedItems()) selected.insert(item->data(0, Qt::UserRole).toInt());
    table->clear();
    // Assignments are keyed by the page number as decimal text, so page 12 is looked up under
    // "12". A page without an entry yields an empty layout and is shown with a dash.
    const QJsonObject pages = profile.value(QStringLiteral("pages")).toObject();
    for (const ms::SnapshotRow &row : rows) {
        const QString assigned =
            pages.value(QString::number(row.page)).toObject().value(QStringLiteral("layout")).toString();
        auto *item = new QTreeWidgetItem(QStringList{
            QString::number(row.page), row.toc, assigned.isEmpty() ? QString::fromUtf8("—") : layout_name(assigned),
            row.imported ? QStringLiteral("Yes") : QString::fromUtf8("—"),
            row.proposal.layout ? layout_name(*row.proposal.layout) : QString::fromUtf8("—"),
            QStringLiteral("%1%").arg(qRound(row.proposal.confidence * 100)), row.proposal.reason});
        item->setData(0, Qt::UserRole, row.page);
        table->addTopLevelItem(item);
        if (selected.contains(row.page)) item->setSelected(true);
    }
}

// The filter uses the spin boxes as they stand now, which can differ from the analysed range. With
// 3 and 15 selected and the boxes changed to 10 to 20, the result is only 15. An empty result is
// an error when assigning or unassigning, means all rows when accepting suggestions, and means the
// whole range when cleaning or re-extracting.
QList<int> BookMaterialStructurePanel::selected_pages() const {
    QList<int> pages;
    for (QTreeWidgetItem *item : table->selectedItems()) {
        const int page = item->data(0, Qt::UserRole).toInt();
        if (page >= first->value() && page <= last->value()) pages << page;
    }
    // The order of selectedItems() is not the page order, and the callers pass the list on as a
    // page sequence.
    std::sort(pages.begin(), pages.end());
    return pages;
}

void BookMaterialStructurePanel::assign_selected() {
    guarded(this, QStringLiteral("Book Structure"), [&] {
        const QList<int> pages = selected_pages();
        if (pages.isEmpty()) throw core::ValueError(QStringLiteral("Select pages."));
        profile = ms::update_page_assignments(viewer.material, pages, chosen_layout());
        draw();
    });
}

// Ignores the table and its selection: the pages come straight from the spin boxes, so pages that
// have not been analysed yet are assigned as well.
void BookMaterialStructurePanel::assign_range() {
    guarded(this, QStringLiteral("Book Structure"), [&] {
        range_ok();
        QList<int> pages;
        for (int p = first->value(); p <= last->value(); ++p) pages << p;
        profile = ms::update_page_assignments(viewer.material, pages, chosen_layout());
        draw();
    });
}

void BookMaterialStructurePanel::unassign() {
    guarded(this, QStringLiteral("Book Structure"), [&] {
        const QList<int> pages = selected_pages();
        if (pages.isEmpty()) throw core::ValueError(QStringLiteral("Select pages to unassign."));
        // The returned profile replaces the cached one before the redraw, so the table and later
        // exports show the pages as unassigned.
        const auto [saved, count] = ms::unassign_pages(viewer.material, pages);
        profile = saved;
        draw();
        set_status(QStringLiteral("Unassigned %1 pages. Saved text and diagrams are retained.").arg(count));
    });
}

void BookMaterialStructurePanel::accept_suggestions() {
    guarded(this, QStringLiteral("Book Structure"), [&] {
        // Starts from the stored profile and not from the cached one, so assignments saved since
        // the last analysis are seen and kept.
        QJsonObject current = ms::load_profile(viewer.material);
        const QList<int> chosen = selected_pages();
        const QJsonObject pages = current.value(QStringLiteral("pages")).toObject();
        int count = 0;
        for (const ms::SnapshotRow &row : rows) {
            if (!chosen.isEmpty() && !chosen.contains(row.page)) continue;
            // A page that already has an entry is left alone, and so is a page without a
            // suggestion. With rows 4, 5 and 6, where 5 is assigned and 6 has no suggestion, only
            // page 4 is accepted and the count is 1.
            if (pages.contains(QString::number(row.page)) || !row.proposal.layout) continue;
            ms::assign_pages(current, {row.page}, *row.proposal.layout, QStringLiteral("confirmed_suggestion"));
            ++count;
        }
        // The assignments are collected in memory and saved once, so an error inside the loop
        // stores none of them. The reload then makes the cache match what was stored.
        ms::save_profile(viewer.material, current);
        profile = ms::load_profile(viewer.material);
        draw();
        set_status(QStringLiteral("Accepted suggestions: %1. Manual assignments were retained.").arg(count));
    });
}

void BookMaterialStructurePanel::clean_text() {
    guarded(this, QStringLiteral("Clean Text"), [&] {
        // The blocks are formed from the assignments, so these are read afresh before the pages
        // are grouped.
        profile = ms::load_profile(viewer.material);
        range_ok();
        QList<int> pages = selected_pages();
        if (pages.isEmpty())
            for (int p = first->value(); p <= last->value(); ++p) pages << p;
        const QList<mq::Block> blocks = editor::material_headings::page_blocks(profile, pages);
        WUDBookGeneratorWindow *generator = viewer.generator ? viewer.generator(false) : nullptr;
        if (!generator) throw core::RuntimeError(QStringLiteral("The book generator is not available."));
        // The queue reports through this callback after clean_text() has returned, and its owner
        // is the generator window. The panel may be gone by then; the QPointer turns null and the
        // text is dropped.
        QPointer<BookMaterialStructurePanel> self(this);
        mq::start_queue(generator->clean_queue_owner(), blocks, [self](const QString &text) {
            if (self) self->set_status(text);
        });
    });
}

void BookMaterialStructurePanel::stop_queue() {
    WUDBookGeneratorWindow *generator = viewer.generator ? viewer.generator(false) : nullptr;
    if (mq::MaterialCleanQueue *queue = generator ? mq::queue_of(generator) : nullptr) queue->stop();
}

void BookMaterialStructurePanel::export_profile() {
    guarded(this, QStringLiteral("Structure Profile"), [&] {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Export Profile");
        request.default_extension = QStringLiteral(".json");
        request.initial_file = QStringLiteral("book_%1_structure.json").arg(viewer.material.book_id);
        request.types = {{QStringLiteral("JSON Profile"), QStringLiteral("*.json")}};
        const QString path = toolkit::dialogs().ask_save_file(this, request);
        if (path.isEmpty()) return;
        // Works on a copy, so the cached profile does not gain the book_id entry. import_profile()
        // uses that entry to tell whether the page assignments belong to the open book.
        QJsonObject out = profile;
        out[QStringLiteral("book_id")] = viewer.material.book_id;
        core::write_file_atomic(path, core::to_json_text(out, 2));
    });
}

void BookMaterialStructurePanel::import_profile() {
    guarded(this, QStringLiteral("Structure Profile"), [&] {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Import Profile");
        request.types = {{QStringLiteral("JSON Profile"), QStringLiteral("*.json")}};
        const QString path = toolkit::dialogs().ask_open_file(this, request);
        if (path.isEmpty()) return;
        QByteArray bytes = core::read_file_bytes(path);
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
        // A parse failure gives a null document, so this check rejects broken JSON as well as
        // valid JSON whose top level is an array.
        if (!doc.isObject()) throw core::ValueError(QStringLiteral("The profile file is not a JSON object."));
        QJsonObject imported = doc.object();
        const QJsonValue id = imported.value(QStringLiteral("book_id"));
        // Page assignments are taken only from a profile of the same book. If book 7 is open and
        // the file says 12, or has no numeric book_id, the rest of the profile is imported but the
        // stored pages of book 7 are kept.
        if (!id.isDouble() || qint64(id.toDouble()) != viewer.material.book_id)
            imported[QStringLiteral("pages")] = ms::load_profile(viewer.material).value(QStringLiteral("pages"));
        // Validation comes before the save, so if it throws, the stored profile stays as it was.
        ms::save_profile(viewer.material, ms::validate(imported));
        profile = ms::load_profile(viewer.material);
        draw();
    });
}

void BookMaterialStructurePanel::fill_copy_books() {
    copy_books->clear();
    copy_book_ids.clear();
    try {
        for (const auto &[id, title] : ms::copy_source_books(viewer.material)) {
            // The id is part of the text, which keeps two books with the same title apart, as in
            // "7: Joseki" and "9: Joseki". The text is also the key of copy_book_ids, so both must
            // be built from the same string.
            const QString entry = QStringLiteral("%1: %2").arg(id).arg(title);
            // Inserted before addItem(), because the first item added to an empty combo box
            // becomes current and fires the signal that looks the text up in this map.
            copy_book_ids.insert(entry, id);
            copy_books->addItem(entry);
        }
        // Undoes the automatic selection of the first item, so the user has to choose a source
        // book before the copy button is enabled.
        copy_books->setCurrentIndex(-1);
    } catch (const std::exception &e) {
        set_status(QStringLiteral("Could not load source books: ") + core::error_text(e));
    }
    copy_button->setEnabled(copy_book_ids.contains(copy_books->currentText()));
}

void BookMaterialStructurePanel::copy_from_book() {
    guarded(this, QStringLiteral("Copy styles and settings"), [&] {
        const QString entry = copy_books->currentText();
        if (!copy_book_ids.contains(entry)) throw core::ValueError(QStringLiteral("Select a source book."));
        profile = ms::copy_templates_from_book(viewer.material, copy_book_ids.value(entry));
        draw();
        set_status(
            QStringLiteral("Copied the styles and settings of every layout from %1. Page assignments are retained.")
                .arg(entry));
    });
}

void BookMaterialStructurePanel::open_extraction() {
    guarded(this, QStringLiteral("Structured Text"), [&] {
        WUDBookGeneratorWindow *generator = viewer.generator ? viewer.generator(true) : nullptr;
        if (!generator) throw core::RuntimeError(QStringLiteral("The book generator is not available."));
        generator->_open_book_text_source();
    });
}

void BookMaterialStructurePanel::reextract_pages() {
    guarded(this, QStringLiteral("Re-extract Pages"), [&] {
        range_ok();
        QList<int> pages = selected_pages();
        if (pages.isEmpty())
            for (int p = first->value(); p <= last->value(); ++p) pages << p;
        QStringList shown;
        // The question names at most 12 pages. For 30 pages it lists the first 12 followed by an
        // ellipsis, but all 30 are read again.
        for (qsizetype i = 0; i < pages.size() && i < 12; ++i) shown << QString::number(pages[i]);
        const QString list = shown.join(QStringLiteral(", ")) +
                             (pages.size() > 12 ? QString::fromUtf8("…") : QString());
        if (!toolkit::dialogs().ask_yes_no(
                this, QStringLiteral("Re-extract Pages"),
                QStringLiteral(
                    "Read pages %1 from the PDF again?\n\nTheir text in the whole-book source, including edits "
                    "made there, is replaced. A backup of the previous source is kept. Text saved in the "
                    "book is not changed.")
                    .arg(list)))
            return;
        WUDBookGeneratorWindow *generator = viewer.generator ? viewer.generator(false) : nullptr;
        if (!generator) throw core::RuntimeError(QStringLiteral("The book generator is not available."));
        const editor::wud_text::ReextractionResult result = generator->reextract_source_pages(
            pages, [this](int done, int total) {
                set_status(QString::fromUtf8("Re-extracting pages: %1 of %2…").arg(done).arg(total));
                // setText() only schedules a paint, and the loop is busy reading pages. repaint()
                // draws the progress at once.
                status->repaint();
                // The panel is drawn between pages; nothing else is taken meanwhile.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                return true;
            });
        set_status(QStringLiteral("Re-extracted %1 pages from the PDF. Previous source: %2")
                       .arg(result.pages.size())
                       .arg(QDir::toNativeSeparators(result.backup)));
    });
}

MaterialTemplateEditor *BookMaterialStructurePanel::open_templates() {
    MaterialTemplateEditor *opened = nullptr;
    guarded(this, QStringLiteral("Structure Profile"), [&] {
        // The caption kinds of the book's diagram profile, else of the default one; none when the
        // stored profile cannot be read.
        std::optional<QJsonArray> types;
        try {
            editor::diagram_profile_store::ProfileViewer profiles;
            profiles.book_id = viewer.material.book_id;
            profiles.settings_manager = viewer.material.settings_manager;
            profiles.document_pages = viewer.page_count;
            const std::optional<QJsonObject> stored = editor::diagram_profile_store::load(profiles);
            types = (stored ? *stored : editor::diagram_profiles::defaults()).value("types").toArray();
        } catch (const std::exception &) {
            types.reset();
        }
        // The callback takes over the profile the editor saved and redraws, so the panel does not
        // go on working with the state from before the edit.
        opened = new MaterialTemplateEditor(this, viewer.material, types, [this](const QJsonObject &saved) {
            profile = saved;
            draw();
        });
        opened->show();
    });
    // The member is a QPointer and turns null when the editor is deleted; the returned raw pointer
    // does not. Both are null when creating the editor threw, and the dialog has then already been
    // shown.
    template_editor = opened;
    return opened;
}

} // namespace eklo::book::generator
