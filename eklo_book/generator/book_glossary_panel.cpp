/*
 * Reads glossary articles from a range of book pages, lets the user review them row by row and
 * adds the accepted ones to the thesaurus file. An analysis fills rows, entries and snapshot
 * together, and the list shows one line per row at the same index. The form fields hold the row
 * that current points to; commit_row() carries them back and has to run before current changes or
 * rows are saved. Saving goes ahead only while the file's bytes equal snapshot, so a change made
 * elsewhere calls for a new analysis.
 */
#include "eklo_book/generator/book_glossary_panel.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/generator/wud_book_generator_window.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_knowledge/thesaurus_sync.h"

#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace eklo::book::generator {

namespace {

// Local date and time to the microsecond: yyyyMMdd-HHmmss-uuuuuu.
QString backup_stamp() {
    // The clock is read once, so the seconds and the microseconds belong to the same instant. The
    // fraction is padded with zeros to six digits, as in 42 giving 000042, which keeps the names
    // in time order within a second.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(micros / 1000);
    return local.toString(QStringLiteral("yyyyMMdd-HHmmss-")) +
           QStringLiteral("%1").arg(micros % 1000000, 6, 10, QChar(u'0'));
}

// A missing file gives nullopt and an empty file gives empty bytes, so a comparison with snapshot
// also notices that the file was created or deleted. A file that exists but cannot be opened
// throws instead of passing for a missing one.
std::optional<QByteArray> file_bytes(const QString &path) {
    QFile file(path);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(file.errorString() + ": " + path);
    return file.readAll();
}

QString diagram_line(const CataloguedDiagram &d) {
    return QStringLiteral("Page %1 · position %2 · diagram %3 · variant %4")
        .arg(d.page)
        .arg(d.position)
        .arg(d.diagram_id)
        .arg(d.variation);
}

} // namespace

BookGlossaryPanel::BookGlossaryPanel(QWidget *parent, WUDBookGeneratorWindow &generator)
    : QWidget(parent),
      schedule_thesaurus_sync([](const QString &file) { knowledge::schedule_default_thesaurus_sync(file); }),
      generator_(generator) {
    // The thesaurus path follows from the settings manager's configuration file, or from the
    // default path when there is no manager. It is worked out once, here, and both the analysis
    // and the save use it.
    const GeneratorViewer &viewer = generator_.viewer();
    path = thesaurus::thesaurus_path(viewer.settings_manager ? viewer.settings_manager->config_file()
                                                             : book_editor_config_path());
    auto *column = new QVBoxLayout(this);
    auto *bar = new QHBoxLayout;
    // The viewer counts pages from 0 and the fields from 1. An index of -1 would give 0, which the
    // maximum raises to page 1.
    const QString page = QString::number(std::max(1, viewer.current_page_index + 1));
    bar->addWidget(new QLabel(QStringLiteral("Pages")));
    first_page = new QLineEdit(page);
    last_page = new QLineEdit(page);
    for (QLineEdit *edit : {first_page, last_page}) edit->setMaximumWidth(60);
    bar->addWidget(first_page);
    bar->addWidget(new QLabel(QStringLiteral("to")));
    bar->addWidget(last_page);
    language = new QComboBox;
    language->addItems({"ru", "uk", "en"});
    bar->addWidget(language);
    // Makes a button that calls a member function without arguments. The panel is the context of
    // the connection, so the connection ends with the panel.
    const auto button = [this](const QString &label, void (BookGlossaryPanel::*action)()) {
        auto *b = new QPushButton(label);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        return b;
    };
    bar->addWidget(button(QStringLiteral("Analyze"), &BookGlossaryPanel::analyze));
    bar->addWidget(button(QStringLiteral("Open thesaurus / Merge cards…"), &BookGlossaryPanel::open_thesaurus));
    bar->addStretch();
    bar->addWidget(button(QStringLiteral("Save reviewed rows"), &BookGlossaryPanel::save));
    column->addLayout(bar);
    column->addWidget(new QLabel(QStringLiteral("Uses saved page text first, then PDF. Review every article; choose "
                                                "Skip to exclude a row.\nExisting definitions are retained. Imported "
                                                "definitions are drafts with book/page attribution.")));
    list = new QTreeWidget;
    list->setRootIsDecorated(false);
    list->setHeaderLabels({"Page", "Term", "Existing card", "Action"});
    for (const auto &[index, width] : {std::pair{0, 55}, {1, 180}, {2, 240}, {3, 140}})
        list->setColumnWidth(index, width);
    list->setMinimumHeight(list->fontMetrics().height() * 11);
    // The form is filled only through this signal, including the first time after an analysis.
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { select(); });
    column->addWidget(list);
    auto *form = new QHBoxLayout;
    form->addWidget(new QLabel(QStringLiteral("Term")));
    term = new QLineEdit;
    form->addWidget(term);
    form->addWidget(new QLabel(QStringLiteral("Synonyms (semicolon separated)")));
    synonyms = new QLineEdit;
    form->addWidget(synonyms);
    column->addLayout(form);
    auto *actions = new QHBoxLayout;
    action = new QComboBox;
    action->addItems({GLOSSARY_ADD, GLOSSARY_APPEND, GLOSSARY_SKIP});
    actions->addWidget(action);
    actions->addWidget(button(QStringLiteral("Apply row changes"), &BookGlossaryPanel::commit_row));
    actions->addWidget(button(QStringLiteral("Related diagrams…"), &BookGlossaryPanel::choose_diagrams));
    diagram_status = new QLabel;
    actions->addWidget(diagram_status, 1);
    column->addLayout(actions);
    definition = new QPlainTextEdit;
    definition->setMaximumHeight(definition->fontMetrics().height() * 8);
    column->addWidget(definition);
    status = new QLabel(QStringLiteral("Select glossary pages, then Analyze."));
    column->addWidget(status);
}

// Returns one text per page in page order, preferring the saved text in the chosen language. A
// failure on one page throws and discards the whole range.
QList<QPair<int, QString>> BookGlossaryPanel::page_texts(int first, int last) {
    const GeneratorViewer &viewer = generator_.viewer();
    const qint64 book = viewer.book_id.value_or(0);
    QList<QPair<int, QString>> pages;
    QString pdf;
    for (int page = first; page <= last; ++page) {
        // value() gives an empty string when the page has no text in this language, so a page
        // saved only in another language is also read from the PDF.
        const QString saved = fetch_all_page_translations(book, page).value(language->currentText());
        if (!saved.trimmed().isEmpty()) {
            pages.append({page, saved});
            continue;
        }
        // The path is asked for at the first page without saved text, so a range that is saved
        // completely needs no PDF at all.
        if (pdf.isEmpty()) pdf = generator_._current_pdf_path();
        if (!viewer.extract_page_text)
            throw core::NotImplementedError(QStringLiteral("Page text extraction from the PDF is not built yet."));
        // The extractor takes a page index from 0: page 1 of the range is index 0.
        pages.append({page, viewer.extract_page_text(pdf, page - 1)});
    }
    return pages;
}

// Runs the analysis and turns whatever it throws into a dialog, so no exception escapes into the
// Qt signal that called it.
void BookGlossaryPanel::analyze() {
    try {
        run_analysis();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Glossary analysis"), QString::fromUtf8(e.what()));
    }
}

void BookGlossaryPanel::run_analysis() {
    bool ok_first = false, ok_last = false;
    const int first = first_page->text().trimmed().toInt(&ok_first);
    const int last = last_page->text().trimmed().toInt(&ok_last);
    if (!ok_first || !ok_last || first < 1 || last < first) throw core::ValueError("Enter a valid page range.");
    // Comes before the first change to a member, so a bad page range or a failed page read leaves
    // the previous analysis as it was.
    const QList<QPair<int, QString>> pages = page_texts(first, last);
    // The bytes are taken before the entries are loaded. If the file changes between the two
    // lines, snapshot is the older state and run_save() refuses; in the reverse order the change
    // would go unnoticed and could be overwritten.
    snapshot = file_bytes(path);
    entries = thesaurus::load_thesaurus(path);
    const qint64 book = generator_.viewer().book_id.value_or(0);
    rows = parse_pages(pages, language->currentText(), book);
    // The form still shows a row of the previous analysis. Were current kept, the selection at the
    // end of this function would make select() commit those old values into a new row.
    current.reset();
    const auto [identity, diagrams] = catalog(book, first, last);
    attach_sources(rows, identity, diagrams);
    // Proposes an action that the user can still change. No matching card gives add, one gives
    // append, and two or more give skip because the target is unclear. An unresolved diagram
    // reference means skip even with a single match.
    for (GlossaryRow &row : rows) {
        const qsizetype matches = matching_entries(row, entries).size();
        row.action = matches > 1 || !row.unresolved_references.isEmpty() ? GLOSSARY_SKIP
                     : matches == 1                                      ? GLOSSARY_APPEND
                                                                         : GLOSSARY_ADD;
    }
    {
        // While lines are cleared and added, the list and rows do not correspond, so select() must
        // not run. The blocker ends with this block, since the setCurrentItem() call below needs
        // the signal to load the first row into the form.
        const QSignalBlocker quiet(list);
        list->clear();
        for (int i = 0; i < rows.size(); ++i) {
            // The empty item has to be in the list first, because refresh_line() finds it by
            // index.
            list->addTopLevelItem(new QTreeWidgetItem);
            refresh_line(i);
        }
    }
    status->setText(QStringLiteral("%1 articles found. Multiple matching cards are skipped until merged. Review "
                                   "before saving.")
                        .arg(rows.size()));
    if (!rows.isEmpty()) list->setCurrentItem(list->topLevelItem(0));
}

// Looks the matching cards up again on each call, so an edited term or synonym shows its new
// matches at once. The action is displayed as it stands and is not proposed anew.
void BookGlossaryPanel::refresh_line(int index) {
    const GlossaryRow &row = rows[index];
    QStringList cards;
    for (int match : matching_entries(row, entries)) cards << thesaurus::term_of(entries[match].terms, row.language);
    QTreeWidgetItem *item = list->topLevelItem(index);
    item->setText(0, QString::number(row.page));
    item->setText(1, row.term);
    item->setText(2, cards.join(QStringLiteral("; ")));
    item->setText(3, row.action);
}

void BookGlossaryPanel::show_diagram_status(const GlossaryRow &row) {
    QString text = QStringLiteral("Related diagrams: %1; available: %2")
                       .arg(row.diagrams.size())
                       .arg(row.available_diagrams.size());
    if (!row.unresolved_references.isEmpty())
        text += QStringLiteral("; unresolved: ") + format_pairs(row.unresolved_references);
    diagram_status->setText(text);
}

void BookGlossaryPanel::select() {
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    // An empty selection leaves current and the form alone, so edits in the form are still
    // committed later.
    if (selected.isEmpty()) return;
    // Must run before current moves on: the fields still belong to the row being left, and
    // committing later would write them into the newly selected one.
    commit_row();
    current = list->indexOfTopLevelItem(selected.first());
    const GlossaryRow &row = rows[*current];
    term->setText(row.term);
    synonyms->setText(row.aliases.join(QStringLiteral("; ")));
    action->setCurrentText(row.action);
    definition->setPlainText(row.definition);
    show_diagram_status(row);
}

// Copies the form into the current row and redraws its line. Without a current row, or with an
// index past the end of rows, it does nothing, so callers need not check first.
void BookGlossaryPanel::commit_row() {
    if (!current || *current >= rows.size()) return;
    GlossaryRow &row = rows[*current];
    row.term = term->text().trimmed();
    // Synonyms are rebuilt from the field, with blanks trimmed and empty parts dropped: "a; ; b"
    // becomes a and b.
    row.aliases.clear();
    for (const QString &part : synonyms->text().split(u';'))
        if (!part.trimmed().isEmpty()) row.aliases << part.trimmed();
    row.definition = definition->toPlainText();
    row.action = action->currentText();
    refresh_line(*current);
}

void BookGlossaryPanel::choose_diagrams() {
    // Brings the row up to date first, so the line redrawn from the form and the diagram choice
    // concern the same state.
    commit_row();
    if (!current) return;
    // The reference is used by both lambdas below. It stays valid because exec() makes the dialog
    // modal, so the Analyze button cannot replace rows while it is open.
    GlossaryRow &row = rows[*current];
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Definition — related diagrams"));
    auto *column = new QVBoxLayout(&dialog);
    column->addWidget(new QLabel(QStringLiteral("Select diagrams explicitly related to this definition (Ctrl / "
                                                "Shift).\nOnly explicit @DIAGRAM references are preselected "
                                                "automatically.")));
    auto *choices = new QListWidget;
    choices->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Items are added in the order of available_diagrams, so an item's index in the list is also
    // the index of its diagram. Sorting or filtering the list would break both handlers below.
    for (const CataloguedDiagram &d : row.available_diagrams) {
        auto *item = new QListWidgetItem(diagram_line(d), choices);
        // The item was created inside the list, which matters because setSelected() has no effect
        // on an item that belongs to none.
        item->setSelected(row.diagrams.contains(d));
    }
    column->addWidget(choices);
    auto *buttons = new QHBoxLayout;
    auto *open = new QPushButton(QStringLiteral("Open diagram"));
    buttons->addWidget(open);
    // Opens the first selected diagram in list order and returns; further selected ones are
    // ignored, and with no selection nothing happens. Capturing locals by reference works because
    // exec() keeps this function running.
    connect(open, &QPushButton::clicked, &dialog, [&] {
        for (int i = 0; i < choices->count(); ++i) {
            if (!choices->item(i)->isSelected()) continue;
            QJsonObject source{{"kind", "book"}, {"book_id", row.book_id}, {"page", row.page}};
            if (row.database)
                source["database"] = QJsonObject{{"id", row.database->id}, {"label", row.database->label}};
            const GeneratorViewer &viewer = generator_.viewer();
            if (viewer.open_source)
                viewer.open_source(&dialog, QJsonObject{{"source", source}}, row.available_diagrams[i]);
            else
                toolkit::dialogs().show_error(&dialog, QStringLiteral("Definition source"),
                                              QStringLiteral("This step is not built yet."));
            return;
        }
    });
    auto *use = new QPushButton(QStringLiteral("Use selection"));
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    buttons->addStretch();
    buttons->addWidget(use);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(use, &QPushButton::clicked, &dialog, [&] {
        // The row's diagrams are replaced as a whole, only on this button. Cancel leaves the
        // earlier choice in place.
        row.diagrams.clear();
        for (int i = 0; i < choices->count(); ++i)
            if (choices->item(i)->isSelected()) row.diagrams << row.available_diagrams[i];
        show_diagram_status(row);
        dialog.accept();
    });
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.exec();
}

void BookGlossaryPanel::open_thesaurus() {
    try {
        auto *thesaurus_window = new SixLanguageThesaurusDialog(window(), path);
        // The search starts with the term stored in the row; text typed in the form but not yet
        // applied is not used.
        if (current && *current < rows.size()) thesaurus_window->query.set(rows[*current].term);
        thesaurus_window->show();
        thesaurus_window->wait_closed();
    } catch (const core::Error &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Thesaurus"), e.message());
        return;
    }
    // entries and snapshot are not reloaded here. If the window changed the file, the byte
    // comparison in run_save() stops a save until the pages are analyzed again.
    status->setText(QStringLiteral("After changing or merging cards, Analyze again to refresh matches."));
}

void BookGlossaryPanel::save() {
    try {
        run_save();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Save glossary"), QString::fromUtf8(e.what()));
    }
}

void BookGlossaryPanel::run_save() {
    // Edits in the form count even if the user did not press the button that applies them.
    commit_row();
    if (rows.isEmpty()) return;
    // entries came from the file as it was at the analysis. Staging on top of them is only right
    // while the file has not changed since.
    if (file_bytes(path) != snapshot) throw core::ValueError("Thesaurus changed. Analyze again before saving.");
    auto [staged, count] = stage_import(entries, rows);
    // Widens the range to cover every row, skipped ones included. Rows on pages 12 to 12 and 15 to
    // 17 give 12 to 17, so an article that runs over several pages has its later diagrams in the
    // catalogue too.
    int first = rows.first().page, last = rows.first().last_page;
    for (const GlossaryRow &row : rows) {
        first = std::min(first, row.page);
        last = std::max(last, row.last_page);
    }
    const auto [identity, diagrams] = catalog(generator_.viewer().book_id.value_or(0), first, last);
    // The user may have switched book or database, or moved diagrams, since the analysis. Each row
    // that is not skipped must still come from the open source, and each diagram chosen for it
    // must still be in the fresh catalogue; one mismatch stops the whole save before anything is
    // written.
    for (const GlossaryRow &row : rows) {
        if (row.action == QLatin1String(GLOSSARY_SKIP)) continue;
        if (!row.database || row.database->id != identity.id || generator_.viewer().book_id.value_or(0) != row.book_id)
            throw core::ValueError("The source database or book changed. Analyze again.");
        for (const CataloguedDiagram &d : row.diagrams)
            if (!diagrams.contains(d))
                throw core::ValueError(QStringLiteral("Page %1: diagram links changed. Analyze again.").arg(d.page));
    }
    if (count == 0) {
        status->setText(QStringLiteral("No new definitions to save."));
        return;
    }
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Save glossary definitions"),
                                       QStringLiteral("Add %1 definition versions to the thesaurus? Existing "
                                                      "definitions and book text are retained.")
                                           .arg(count)))
        return;
    // The question may stay open while another window saves the thesaurus: compare again right
    // before writing, after the backup, so a card saved meanwhile is never overwritten.
    if (snapshot)
        core::write_file_atomic(path + QStringLiteral(".before-glossary-") + backup_stamp() + QStringLiteral(".bak"),
                                *snapshot);
    // When there was no file at the analysis, no backup is made and the file must still be absent
    // here.
    if (file_bytes(path) != snapshot) throw core::ValueError("Thesaurus changed. Analyze again before saving.");
    thesaurus::save_thesaurus(path, staged);
    // Taken over only after the file was written, so if saving throws, the panel keeps the entries
    // it analyzed.
    entries = staged;
    // Read back from disk because save_thesaurus() decides the exact bytes. With the old snapshot
    // the next save would be refused because of the panel's own write.
    snapshot = file_bytes(path);
    // These rows have their cards now, so a second save must append to them instead of adding the
    // cards again.
    for (GlossaryRow &row : rows)
        if (row.action == QLatin1String(GLOSSARY_ADD)) row.action = GLOSSARY_APPEND;
    for (int i = 0; i < rows.size(); ++i) refresh_line(i);
    // The combo box has to follow the row, or the next commit_row() would copy the old add action
    // back into it.
    if (current) action->setCurrentText(rows[*current].action);
    status->setText(QStringLiteral("Saved %1 definitions. Book text was not changed.").arg(count));
    // The definitions are already on disk, so a sync that fails only changes the status text. Left
    // to the outer handler, the error would look like a failed save. An empty function is sent
    // down the same path by the throw.
    try {
        if (!schedule_thesaurus_sync) throw core::RuntimeError(QStringLiteral("No knowledge sync"));
        schedule_thesaurus_sync(path);
    } catch (const std::exception &) {
        status->setText(
            QStringLiteral("Saved %1 definitions locally. Knowledge sync could not be scheduled.").arg(count));
    }
}

} // namespace eklo::book::generator
