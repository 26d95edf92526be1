/*
 * Two modal forms gather folders, numbers and a mode, pack them into a request and hand it to the
 * callback given at construction. The folder entries start from saved settings, and
 * save_dgr_folders() writes them back after a browse or a successful run. When the callback
 * throws, the error is logged and shown and the form stays open with its entries. When it returns,
 * the form is accepted first and the summary then appears over the parent window. Both forms share
 * the path helpers below but keep their folders under separate settings keys.
 */
#include "eklo_book/editor/viewer/dgr_import_dialogs.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QButtonGroup>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// The logger is created on the first call and shared by both dialogs from then on.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.dgr_import"));
    return logger;
}

// Returns the stored path only while it still names a directory. A folder deleted or renamed since
// the last session gives an empty string, so the entry starts blank instead of showing a dead
// path.
QString saved_folder(BookEditorSettings &settings, const QString &key) {
    const QString v = settings.get(key).toString();
    return !v.isEmpty() && QFileInfo(v).isDir() ? v : QString();
}

// Turns a blank entry into nullopt, so the callback can tell "not given" from a path. "  /dgr/ch1
// " becomes "/dgr/ch1", and "   " becomes nullopt.
std::optional<QString> entry(const QLineEdit *e) {
    const QString t = e->text().trimmed();
    return t.isEmpty() ? std::nullopt : std::optional(t);
}

// Picks the start folder for a file or folder chooser: the first candidate that exists wins, so
// callers pass them in order of preference. Blank and nonexistent paths are passed over. With {"",
// "/dgr/ch1/a.dgr"}, where the second is an existing file, the result is "/dgr/ch1". When no
// candidate fits, the process's current directory is used, so the result is not left empty by a
// bad entry.
QString first_folder(std::initializer_list<QString> candidates) {
    for (const QString &c : candidates) {
        const QString t = c.trimmed();
        if (t.isEmpty()) continue;
        const QFileInfo info(t);
        // The directory test has to come first: a directory also passes exists(), and that branch
        // would return its parent.
        if (info.isDir()) return info.absoluteFilePath();
        if (info.exists()) return info.absolutePath();
    }
    return QDir::currentPath();
}

QPushButton *browse_button(QWidget *parent) { return new QPushButton(QStringLiteral("Browse..."), parent); }

} // namespace

// Each folder is checked and stored on its own, so a bad output path does not stop the source
// folder from being remembered. A path that is not an existing directory leaves the earlier saved
// value in place and does not count as a failure. A refused write is only logged, because losing a
// remembered folder should not interrupt the tool.
void save_dgr_folders(BookEditorSettings &settings, const QString &folder_key, const QString &folder,
                      const QString &output_key, const QString &output, const QString &log_tag) {
    bool ok = true;
    // set() stands before "&& ok" so that it runs whatever ok holds. With the operands swapped, a
    // failed first write would skip the second one.
    if (QFileInfo(folder.trimmed()).isDir()) ok = settings.set(folder_key, folder.trimmed()) && ok;
    if (QFileInfo(output.trimmed()).isDir()) ok = settings.set(output_key, output.trimmed()) && ok;
    if (!ok) log().debug(QStringLiteral("[%1] Could not save last folders").arg(log_tag));
}

// ---- Prepare DGR SGF Files ----------------------------------------------------------------------

DgrPrepareDialog::DgrPrepareDialog(QWidget *parent, BookEditorSettings &settings, Run run, const QString &start_folder)
    : QDialog(parent), settings_(settings), run_(std::move(run)), start_folder_(start_folder) {
    setWindowTitle(QStringLiteral("Prepare DGR SGF Files"));
    setModal(true);
    resize(720, 360);
    setMinimumSize(680, 330);
    auto *column = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("Step 1 for ready DGR diagrams. The source folder contains names like "
                                           "drl2-glN-dN and drl2-glN-pN / pN-1. No book records are changed here."),
                            this);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(new QLabel(QStringLiteral("Preparation mode"), this));
    mode_group = new QButtonGroup(this);
    auto *separate = new QRadioButton(QStringLiteral("Separate SGF files (then use Batch Merge Book SGF Diagrams)"),
                                      this);
    auto *merged = new QRadioButton(
        QStringLiteral("Merged SGF trees + JSON links (ready for Import Merged SGF Links from JSON)"), this);
    // The ids 0 and 1 are what mode() translates, so they must change together with it.
    mode_group->addButton(separate, 0);
    mode_group->addButton(merged, 1);
    merged->setChecked(true);
    column->addWidget(separate);
    column->addWidget(merged);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("DGR chapter folder:"), this), 0, 0);
    // Only a saved folder is filled in here. start_folder_ is not put into the entry; it serves as
    // the second candidate for where the chooser opens.
    folder_entry = new QLineEdit(saved_folder(settings_, QStringLiteral("dgr_prepare_last_folder")), this);
    grid->addWidget(folder_entry, 0, 1);
    QPushButton *browse = browse_button(this);
    connect(browse, &QPushButton::clicked, this, &DgrPrepareDialog::browse_folder);
    grid->addWidget(browse, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Lesson in this book (TOC):"), this), 1, 0);
    lesson_field = new QSpinBox(this);
    // The spin box clamps both typed and set values to this range, so the request carries a lesson
    // number from 1 to 999.
    lesson_field->setRange(1, 999);
    lesson_field->setValue(1);
    grid->addWidget(lesson_field, 1, 1, Qt::AlignLeft);
    auto *grey = new QLabel(QStringLiteral("Independent from the source folder and glN filename."), this);
    grey->setStyleSheet(QStringLiteral("color: grey"));
    grid->addWidget(grey, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("SGF output folder:"), this), 3, 0);
    output_entry = new QLineEdit(saved_folder(settings_, QStringLiteral("dgr_prepare_last_output_folder")), this);
    grid->addWidget(output_entry, 3, 1);
    QPushButton *browse_out = browse_button(this);
    connect(browse_out, &QPushButton::clicked, this, &DgrPrepareDialog::browse_output);
    grid->addWidget(browse_out, 3, 2);
    column->addLayout(grid);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *go = new QPushButton(QStringLiteral("Prepare"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(go, &QPushButton::clicked, this, &DgrPrepareDialog::prepare);
    // Cancel goes straight to reject(), so paths typed by hand are not saved. Folders picked with
    // a Browse button were already saved at that moment.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

// Every id except 0 gives "merged", including the -1 that QButtonGroup returns when no button is
// checked. The result is therefore one of two strings, and the callback receives it as
// request.mode.
QString DgrPrepareDialog::mode() const {
    return mode_group->checkedId() == 0 ? QStringLiteral("separate") : QStringLiteral("merged");
}

// Reads the entries as they stand now, so it must be called after any setText() whose value should
// be remembered.
void DgrPrepareDialog::save_locations() {
    save_dgr_folders(settings_, QStringLiteral("dgr_prepare_last_folder"), folder_entry->text(),
                     QStringLiteral("dgr_prepare_last_output_folder"), output_entry->text(),
                     QStringLiteral("DGR_PREPARE"));
}

// A cancelled chooser returns an empty path and changes nothing. The chooser opens at the folder
// already entered if it exists, otherwise at start_folder_.
void DgrPrepareDialog::browse_folder() {
    const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Select DGR chapter folder"),
                                                            first_folder({folder_entry->text(), start_folder_}));
    if (chosen.isEmpty()) return;
    folder_entry->setText(chosen);
    // The output is suggested only while its entry is blank, so a path the user has set survives a
    // new choice of source. Choosing "/dgr/ch3" suggests "/dgr/ch3/SGF_Prepared". If that folder
    // does not exist yet, the save that follows skips it, and prepare() tries again after the run.
    if (output_entry->text().trimmed().isEmpty()) output_entry->setText(QDir(chosen).filePath("SGF_Prepared"));
    save_locations();
}

// Opens at the current output folder, or at the source folder when the output entry is blank or
// does not exist yet.
void DgrPrepareDialog::browse_output() {
    const QString chosen = toolkit::dialogs().ask_directory(this, QStringLiteral("Select SGF output folder"),
                                                            first_folder({output_entry->text(), folder_entry->text()}));
    if (chosen.isEmpty()) return;
    output_entry->setText(chosen);
    save_locations();
}

// Checks no field itself: blank paths travel as nullopt, and the callback reports a problem by
// throwing. The callback runs synchronously, so the window does not respond until it returns.
void DgrPrepareDialog::prepare() {
    const QString title = QStringLiteral("Prepare DGR SGF Files");
    DgrPrepareRequest request;
    request.dgr_folder = entry(folder_entry);
    request.output_dir = entry(output_entry);
    request.chapter_number = lesson_field->value();
    request.mode = mode();
    DgrPrepareResult result;
    try {
        result = run_(request);
        // Saving after the run means that hand-typed paths are remembered only once a run has
        // worked with them. An output folder that the run created now exists, so it can be saved
        // too.
        save_locations();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[DGR_PREPARE] Failed: ") + core::error_text(e));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Preparation failed:\n") + core::error_text(e));
        // Returns without accept(), so the user can correct an entry and press the button again.
        return;
    }
    // accept() hides this dialog, which is why the summary below uses the parent window as its
    // owner, while the error message above uses the dialog.
    accept();
    // The empty strings in the list become blank lines in the message. An empty json_path means
    // that no links file was produced, and it is shown as "not written".
    toolkit::dialogs().show_info(
        parentWidget(), title,
        QStringList({QStringLiteral("DGR preparation finished."), QString(),
                     QStringLiteral("Separate SGF files: %1").arg(result.separate_count),
                     QStringLiteral("Merged SGF trees: %1").arg(result.merged_count),
                     QStringLiteral("JSON links: ") +
                         (result.json_path.isEmpty() ? QStringLiteral("not written") : result.json_path),
                     QStringLiteral("Skipped: %1").arg(result.skipped.size()), QString(), QStringLiteral("Report:"),
                     result.report_path})
            .join(QLatin1Char('\n')));
}

// ---- Import DGR Diagrams into Book ------------------------------------------------------------

DgrImportDialog::DgrImportDialog(QWidget *parent, BookEditorSettings &settings, Run run, const QString &start_folder,
                                 int current_page)
    : QDialog(parent), settings_(settings), run_(std::move(run)), start_folder_(start_folder) {
    setWindowTitle(QStringLiteral("Import DGR Diagrams into Book"));
    setModal(true);
    resize(680, 380);
    setMinimumSize(650, 360);
    auto *column = new QVBoxLayout(this);
    auto *note = new QLabel(QStringLiteral("DGR naming: drl2-glN-dN for lesson diagrams; drl2-glN-pN with pN-1, pN-2 "
                                           "for task answers.\nExisting markup links are replaced in place: task Var "
                                           "0, answers Var 1, 2."),
                            this);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addWidget(new QLabel(QStringLiteral("Import scope"), this));
    auto *row = new QHBoxLayout;
    scope_group = new QButtonGroup(this);
    auto *one = new QRadioButton(QStringLiteral("One DGR tree"), this);
    auto *page = new QRadioButton(QStringLiteral("PDF page"), this);
    auto *chapter = new QRadioButton(QStringLiteral("Whole chapter"), this);
    // scope() translates these ids, so their numbers and its cases belong together.
    scope_group->addButton(one, 0);
    scope_group->addButton(page, 1);
    scope_group->addButton(chapter, 2);
    chapter->setChecked(true);
    page_field = new QSpinBox(this);
    // The range must be set before the value. A new QSpinBox stops at 99, so page 150 set first
    // would be cut to 99.
    page_field->setRange(1, 9999);
    // A current page of 0 or less, as when no page is open, becomes 1. Values above 9999 are held
    // at 9999 by the range.
    page_field->setValue(std::max(1, current_page));
    chapter_field = new QSpinBox(this);
    chapter_field->setRange(1, 999);
    chapter_field->setValue(1);
    row->addWidget(one);
    row->addWidget(page);
    row->addWidget(page_field);
    row->addWidget(chapter);
    row->addWidget(chapter_field);
    row->addStretch(1);
    column->addLayout(row);
    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("DGR root / chapter folder:"), this), 0, 0);
    folder_entry = new QLineEdit(saved_folder(settings_, QStringLiteral("dgr_import_last_folder")), this);
    grid->addWidget(folder_entry, 0, 1);
    QPushButton *browse_folder = browse_button(this);
    connect(browse_folder, &QPushButton::clicked, this, [this] {
        const QString chosen = toolkit::dialogs().ask_directory(this,
                                                                QStringLiteral("Select DGR root or chapter folder"),
                                                                first_folder({folder_entry->text(), start_folder_}));
        // The chosen folder goes through folder_chosen(), which also adjusts the chapter and the
        // output entry. A cancelled chooser leaves all fields alone.
        if (!chosen.isEmpty()) folder_chosen(chosen);
    });
    grid->addWidget(browse_folder, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("One DGR tree:"), this), 1, 0);
    file_entry = new QLineEdit(this);
    grid->addWidget(file_entry, 1, 1);
    QPushButton *browse_file = browse_button(this);
    connect(browse_file, &QPushButton::clicked, this, [this] {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Select base DGR diagram");
        // Starts from the folder entry and not from the file entry, so a folder chosen first leads
        // straight to its files.
        request.initial_dir = first_folder({folder_entry->text(), start_folder_});
        request.types = {{QStringLiteral("DGR files"), QStringLiteral("*.dgr")},
                         {QStringLiteral("All files"), QStringLiteral("*.*")}};
        const QString chosen = toolkit::dialogs().ask_open_file(this, request);
        if (!chosen.isEmpty()) file_chosen(chosen);
    });
    grid->addWidget(browse_file, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("SGF output folder:"), this), 2, 0);
    output_entry = new QLineEdit(saved_folder(settings_, QStringLiteral("dgr_import_last_output_folder")), this);
    grid->addWidget(output_entry, 2, 1);
    QPushButton *browse_out = browse_button(this);
    connect(browse_out, &QPushButton::clicked, this, [this] {
        const QString chosen = toolkit::dialogs().ask_directory(
            this, QStringLiteral("Select SGF output folder"),
            first_folder({output_entry->text(), folder_entry->text()}));
        // Only the output entry changes here. An output folder says nothing about the chapter, so
        // that field keeps its value.
        if (chosen.isEmpty()) return;
        output_entry->setText(chosen);
        save_locations();
    });
    grid->addWidget(browse_out, 2, 2);
    column->addLayout(grid);
    column->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *go = new QPushButton(QStringLiteral("Convert and Replace"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    connect(go, &QPushButton::clicked, this, &DgrImportDialog::convert_and_replace);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(go);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
}

// The default branch covers id 2 and also -1 for no checked button, so the widest scope is the
// fallback.
QString DgrImportDialog::scope() const {
    switch (scope_group->checkedId()) {
    case 0: return QStringLiteral("one");
    case 1: return QStringLiteral("page");
    default: return QStringLiteral("chapter");
    }
}

void DgrImportDialog::save_locations() { _save_dgr_import_folders(folder_entry->text(), output_entry->text()); }

// Its keys differ from those of the prepare dialog, so each tool remembers its own pair of
// folders.
void DgrImportDialog::_save_dgr_import_folders(const QString &folder, const QString &output_folder) {
    save_dgr_folders(settings_, QStringLiteral("dgr_import_last_folder"), folder,
                     QStringLiteral("dgr_import_last_output_folder"), output_folder, QStringLiteral("DGR_BOOK_IMPORT"));
}

// Choosing a folder moves the chapter field only if a chapter number can be read from the folder;
// otherwise the number already there stays. The spin box holds the value within 1 to 999. A blank
// output entry receives the "SGF" subfolder, so "/dgr/ch2" suggests "/dgr/ch2/SGF".
void DgrImportDialog::folder_chosen(const QString &folder) {
    folder_entry->setText(folder);
    if (const auto chapter = _dgr_chapter_from_folder(folder)) chapter_field->setValue(*chapter);
    if (output_entry->text().trimmed().isEmpty()) output_entry->setText(QDir(folder).filePath("SGF"));
    save_locations();
}

// The folder entry is always replaced by the file's own directory, so the two entries agree after
// a choice. For "/dgr/ch2/a.dgr" the folder becomes "/dgr/ch2" and a blank output becomes
// "/dgr/ch2/SGF". The chapter changes only if the file path yields a reference. The scope buttons
// are left as they are.
void DgrImportDialog::file_chosen(const QString &file) {
    file_entry->setText(file);
    const QString folder = QFileInfo(file).absolutePath();
    folder_entry->setText(folder);
    if (const auto ref = _dgr_reference_from_path(file)) chapter_field->setValue(ref->chapter);
    if (output_entry->text().trimmed().isEmpty()) output_entry->setText(QDir(folder).filePath("SGF"));
    save_locations();
}

// Sends every field whatever the scope, so page_number is filled even for a chapter import, and
// the callback has to go by request.scope. Blank paths arrive as nullopt, and failures come back
// as exceptions.
void DgrImportDialog::convert_and_replace() {
    const QString title = QStringLiteral("Import DGR Diagrams");
    DgrImportRequest request;
    request.dgr_folder = entry(folder_entry);
    request.selected_dgr = entry(file_entry);
    request.output_dir = entry(output_entry);
    request.scope = scope();
    request.page_number = page_field->value();
    request.chapter_number = chapter_field->value();
    DgrImportResult result;
    try {
        result = run_(request);
        // Reached only when the callback has returned normally, so a failed import does not store
        // hand-typed folders.
        save_locations();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[DGR_BOOK_IMPORT] Failed: ") + core::error_text(e));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Import failed:\n") + core::error_text(e));
        return;
    }
    // The form closes before the summary opens, so the message belongs to the parent window. For
    // missing tasks and skipped items it gives only their number, followed by the path of the
    // report.
    accept();
    toolkit::dialogs().show_info(
        parentWidget(), title,
        QStringList({QStringLiteral("DGR import finished."), QString(),
                     QStringLiteral("SGF trees written: %1").arg(result.converted),
                     QStringLiteral("Existing diagrams updated: %1").arg(result.diagrams_updated),
                     QStringLiteral("Existing page links updated: %1").arg(result.links_updated),
                     QStringLiteral("Orphan markup placeholders removed: %1").arg(result.placeholders_removed),
                     QStringLiteral("Missing tasks: %1").arg(result.missing_tasks.size()),
                     QStringLiteral("Skipped: %1").arg(result.skipped.size()), QString(), QStringLiteral("Report:"),
                     result.report_path})
            .join(QLatin1Char('\n')));
}

} // namespace eklo::book
