// BookViewer's SGF merge and SGF import commands: their file and folder questions, progress
// windows and summaries over the window-free operations of book_sgf_merge.h and book_sgf_import.h.
#include "eklo_book/editor/slots/board_size_confirmation.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.sgf_import"));
    return logger;
}

const QString MERGE_TITLE = QStringLiteral("Merge Book SGF Diagrams");
const QString BATCH_MERGE_TITLE = QStringLiteral("Batch Merge Book SGF Diagrams");
const QString IMPORT_TITLE = QStringLiteral("Import Merged SGF Links");
const QString BATCH_IMPORT_TITLE = QStringLiteral("Batch Import SGF Folder");
const toolkit::FileTypes SGF_TYPES{{QStringLiteral("SGF files"), QStringLiteral("*.sgf")},
                                   {QStringLiteral("All files"), QStringLiteral("*.*")}};

// Decodes the exception message as UTF-8, so non-ASCII file names in it stay readable in logs and
// dialogs.
QString error_text(const std::exception &e) { return QString::fromUtf8(e.what()); }

// A small run window: a title line, a bar, a counts line and "Cancel". Cancel or closing sets the
// flag, which the run reads between files.
class SgfRunWindow : public QWidget {
public:
    // The total is raised to at least 1 because a QProgressBar with the range 0 to 0 shows an
    // endless busy bar. The window shows itself, so creating it is enough to make it visible.
    SgfRunWindow(QWidget *parent, const QString &title, const QString &first_line, QSize size, int total)
        : QWidget(parent, Qt::Window), total_(std::max(1, total)) {
        setWindowTitle(title);
        setFixedSize(size);
        auto *column = new QVBoxLayout(this);
        line_ = new QLabel(first_line, this);
        QFont bold = line_->font();
        bold.setBold(true);
        line_->setFont(bold);
        bar_ = new QProgressBar(this);
        bar_->setRange(0, total_);
        counts_ = new QLabel(this);
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        connect(cancel, &QPushButton::clicked, this, [this] { stop(); });
        column->addWidget(line_);
        column->addWidget(bar_);
        column->addWidget(counts_);
        column->addWidget(cancel, 0, Qt::AlignRight);
        show();
    }
    // Only sets the flag and tells the user; the work ends when the run next asks whether it was
    // cancelled. The window stays open until then.
    void stop() {
        *cancelled = true;
        line_->setText(QStringLiteral("Stopping after current file..."));
    }
    // Called by the run after it makes progress. Without a note, the title line keeps its previous
    // text.
    void set(int done, const QString &counts, const std::optional<QString> &note) {
        bar_->setValue(std::clamp(done, 0, total_));
        if (note) line_->setText(*note);
        counts_->setText(counts);
        // The run keeps the GUI thread busy, so events are handled here; without this the bar
        // would not repaint and a click on Cancel would not arrive. It also means the user can
        // close the window during this call.
        QApplication::processEvents();
    }
    int total() const { return total_; }
    // Shared with the progress callbacks, so they can still read and set the flag after the window
    // has been destroyed.
    std::shared_ptr<bool> cancelled = std::make_shared<bool>(false);

protected:
    // closing_ tells the window's own closing at the end of a run from a close by the user. Only
    // the latter counts as a cancel.
    void closeEvent(QCloseEvent *event) override {
        if (!closing_) stop();
        QWidget::closeEvent(event);
    }

public:
    // Leaves the final counts on screen for 700 ms. The timer is bound to this window, so it does
    // not fire if the window is destroyed earlier. close() merely hides the widget, which is why
    // deleteLater follows to free it.
    void close_later() {
        QTimer::singleShot(700, this, [this] {
            closing_ = true;
            close();
            deleteLater();
        });
    }

private:
    int total_;
    bool closing_ = false;
    QLabel *line_ = nullptr;
    QProgressBar *bar_ = nullptr;
    QLabel *counts_ = nullptr;
};

} // namespace

// Start folder for the file questions. The PDF's folder is used only when the recognition folder
// does not exist and a PDF path is known; with neither, the missing folder's path is still
// returned.
QString BookViewer::sgf_start_folder() const {
    const QString folder = _get_recognition_output_dir();
    if (!QFileInfo(folder).isDir() && !pdf_path.isEmpty()) return QFileInfo(pdf_path).absolutePath();
    return folder;
}

// Opens the run window and wraps it in three callbacks, so the merge itself needs no knowledge of
// widgets. The viewer is the window's parent, and the callbacks hold only a guarded pointer and
// the shared flag.
MergeProgress BookViewer::_create_book_sgf_merge_progress(int total_count) {
    auto *window = new SgfRunWindow(this, QStringLiteral("Batch Merge SGF"), QStringLiteral("Preparing SGF merge..."),
                                    QSize(560, 170), total_count);
    QPointer<SgfRunWindow> alive(window);
    std::shared_ptr<bool> cancelled = window->cancelled;
    // Taken from the window, not from total_count, so the text and the bar use the same total,
    // which is at least 1.
    const int total = window->total();
    MergeProgress progress;
    progress.update = [alive, cancelled, total](int done, int merged, int attached,
                                                const std::optional<QString> &note) {
        // If the window no longer exists, nobody can follow or stop the run, so this counts as a
        // cancel. Otherwise a run of 12 files might show "3/12 files   merged: 2   attached: 1".
        if (!alive) {
            *cancelled = true;
            return;
        }
        alive->set(done,
                   QStringLiteral("%1/%2 files   merged: %3   attached: %4")
                       .arg(std::clamp(done, 0, total))
                       .arg(total)
                       .arg(merged)
                       .arg(attached),
                   note);
    };
    // Reads the shared flag and not the window, so the answer stays valid after the window is
    // gone.
    progress.cancelled = [cancelled] { return *cancelled; };
    progress.finish = [alive] {
        if (alive) alive->close_later();
    };
    return progress;
}

// The import counterpart of _create_book_sgf_merge_progress, with the same lifetime rules: a
// guarded window pointer, a shared cancel flag and a delayed close. Its counts line reports links
// and skipped items.
SgfImportProgress BookViewer::_create_book_sgf_import_progress(int total_count) {
    auto *window = new SgfRunWindow(this, QStringLiteral("Batch Import SGF"), QStringLiteral("Preparing SGF import..."),
                                    QSize(600, 170), total_count);
    QPointer<SgfRunWindow> alive(window);
    std::shared_ptr<bool> cancelled = window->cancelled;
    const int total = window->total();
    SgfImportProgress progress;
    progress.update = [alive, cancelled, total](int done, int imported, int skipped,
                                                const std::optional<QString> &note) {
        if (!alive) {
            *cancelled = true;
            return;
        }
        alive->set(done,
                   QStringLiteral("%1/%2 items   links: %3   skipped: %4")
                       .arg(std::min(done, total))
                       .arg(total)
                       .arg(imported)
                       .arg(skipped),
                   note);
    };
    progress.cancelled = [cancelled] { return *cancelled; };
    progress.finish = [alive] {
        if (alive) alive->close_later();
    };
    return progress;
}

MergeResult BookViewer::_merge_book_sgf_diagram_files(const QString &base_path, const QStringList &source_paths,
                                                      const QString &output_dir, bool write_json,
                                                      bool overwrite_existing) {
    // The qualified name is needed: inside the class the plain name would find this method again.
    // The viewer adds only its book_id to the arguments.
    return eklo::book::_merge_book_sgf_diagram_files(base_path, source_paths, output_dir, write_json,
                                                     overwrite_existing, {book_id});
}

BatchMergeResult BookViewer::_batch_merge_book_sgf_diagram_folder(const QString &source_dir, const QString &output_dir,
                                                                  bool write_json, bool overwrite_existing) {
    // The window opens only once the folder is known to hold SGF files.
    QStringList files;
    // This scan serves to decide whether a window is needed and to give its total. Hidden files
    // count and the suffix ignores case, so "A.SGF" is included; subfolders are not searched.
    if (QFileInfo(source_dir).isDir())
        for (const QFileInfo &info : QDir(source_dir).entryInfoList(QDir::Files | QDir::Hidden))
            if (info.suffix().compare(QStringLiteral("sgf"), Qt::CaseInsensitive) == 0) files.append(info.fileName());
    // With nothing to merge, the operation is still called, without progress callbacks, so that it
    // decides how an empty or missing folder is reported.
    if (files.isEmpty())
        return eklo::book::_batch_merge_book_sgf_diagram_folder(source_dir, output_dir, write_json, overwrite_existing,
                                                                {}, {book_id});
    return eklo::book::_batch_merge_book_sgf_diagram_folder(source_dir, output_dir, write_json, overwrite_existing,
                                                            _create_book_sgf_merge_progress(int(files.size())),
                                                            {book_id});
}

// Asks for the base and the sources, checks for files already used, asks two yes/no questions and
// only then merges. Leaving the base question empty ends the command silently.
void BookViewer::_merge_book_sgf_diagrams_dialog() {
    auto &d = toolkit::dialogs();
    const QString base = d.ask_open_file(
        this, {QStringLiteral("Select base diagram SGF"), SGF_TYPES, sgf_start_folder(), {}, {}});
    if (base.isEmpty()) return;
    const QString base_folder = QFileInfo(base).absolutePath();
    QStringList sources;
    // The base may be picked again among the sources, since the second question opens in its
    // folder. It is left out by comparing absolute paths, so it is not merged into itself.
    for (const QString &path : d.ask_open_files(
             this, {QStringLiteral("Select SGF diagram(s) to merge into base"), SGF_TYPES, base_folder, {}, {}}))
        if (QFileInfo(path).absoluteFilePath() != QFileInfo(base).absoluteFilePath()) sources.append(path);
    // Reached when the second question was cancelled and also when the base was the only file
    // picked.
    if (sources.isEmpty()) {
        d.show_info(this, MERGE_TITLE, QStringLiteral("Select at least one source SGF."));
        return;
    }
    const QString output_dir = QDir(base_folder).filePath(QStringLiteral("Merged_SGF"));
    const QString json_path = QDir(output_dir).filePath(QString::fromLatin1(MERGE_LINKS_FILE));
    // The links file in the output folder is checked for the base as well as the sources. This
    // happens before the remaining questions and before the merge, so a conflict ends the command
    // early.
    const QList<UsedEntry> conflicts = _book_sgf_merge_used_conflicts(json_path, QStringList{base} + sources);
    if (!conflicts.isEmpty()) {
        d.show_warning(this, MERGE_TITLE, conflicts_warning(conflicts));
        return;
    }
    const bool write_json = d.ask_yes_no(
        this, MERGE_TITLE,
        QStringLiteral("Write JSON links for merged diagrams?\n\nBase diagram will be Var 0; selected "
                       "source diagrams will be Var 1, 2, ..."));
    // No is the default answer, so pressing Enter by habit does not overwrite an earlier merge.
    const bool overwrite = d.ask_yes_no(this, MERGE_TITLE,
                                        QStringLiteral("Overwrite existing merged SGF if it already exists?"),
                                        toolkit::DefaultAnswer::No);
    MergeResult result;
    QString report;
    try {
        // The merge and its report share one try block, so an exception from either is logged,
        // shown and ends the command before the summary.
        result = _merge_book_sgf_diagram_files(base, sources, output_dir, write_json, overwrite);
        QStringList lines{"Base: " + base, QStringLiteral("Sources:")};
        for (const QString &source : sources) lines.append("- " + source);
        lines << QString() << "Output: " + result.output_path
              << "JSON: " + json_line(result.json_path, result.links_error)
              << QStringLiteral("Sources merged: %1").arg(result.sources.size())
              << QStringLiteral("Files recorded as used: %1").arg(result.used_files.size()) << QString()
              << QStringLiteral("Skipped:");
        for (const SkippedItem &item : result.skipped) lines.append("- " + item.file + ": " + item.reason);
        report = _write_book_sgf_merge_report(output_dir, QStringLiteral("Single SGF diagram merge"), lines, {book_id});
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_SGF_MERGE] Failed: %1").arg(error_text(e)));
        d.show_error(this, MERGE_TITLE, "Merge failed:\n" + error_text(e));
        return;
    }
    QStringList lines{QStringLiteral("Merged SGF saved:"),
                      result.output_path,
                      QString(),
                      QStringLiteral("Sources merged: %1").arg(result.sources.size()),
                      QStringLiteral("Files recorded as used: %1").arg(result.used_files.size()),
                      QString(),
                      QStringLiteral("Report:"),
                      report};
    // The links path and the links error are separate optional values. A links error does not end
    // the command: the merged SGF is still reported as saved and the reason is added below it.
    if (result.json_path) lines << QString() << QStringLiteral("JSON links:") << *result.json_path;
    if (result.links_error) lines << QString() << QStringLiteral("JSON links not written:") << *result.links_error;
    if (!result.skipped.isEmpty()) {
        lines << QString() << QStringLiteral("Skipped: %1").arg(result.skipped.size());
        // Only the first five skipped files are listed to keep the message short; with 8 skipped,
        // five lines are followed by "... and 3 more". The report written above lists them all.
        for (qsizetype i = 0; i < result.skipped.size() && i < 5; ++i)
            lines.append("- " + result.skipped[i].file + ": " + result.skipped[i].reason);
        if (result.skipped.size() > 5) lines.append(QStringLiteral("... and %1 more").arg(result.skipped.size() - 5));
    }
    d.show_info(this, MERGE_TITLE, lines.join(u'\n'));
}

// Collects the folders and both answers first, so the progress window, which the batch merge opens
// itself, does not appear until the questions are done.
void BookViewer::_batch_merge_book_sgf_diagrams_dialog() {
    auto &d = toolkit::dialogs();
    const QString source_dir = d.ask_directory(this, QStringLiteral("Select folder with SGF diagrams"),
                                               sgf_start_folder());
    if (source_dir.isEmpty()) return;
    QString output_dir = d.ask_directory(this, QStringLiteral("Select output folder for merged SGF"), source_dir);
    // Cancelling the output question does not cancel the command; it selects a subfolder of the
    // source folder. The folder import looks for its links file in a subfolder of this same name,
    // so the two names must stay equal.
    if (output_dir.isEmpty()) output_dir = QDir(source_dir).filePath(QStringLiteral("Merged_SGF_Batch"));
    const bool write_json = d.ask_yes_no(this, BATCH_MERGE_TITLE,
                                         QStringLiteral("Write JSON links for merged diagrams?"));
    const bool overwrite = d.ask_yes_no(this, BATCH_MERGE_TITLE, QStringLiteral("Overwrite existing merged SGF files?"),
                                        toolkit::DefaultAnswer::No);
    BatchMergeResult result;
    QString report;
    try {
        result = _batch_merge_book_sgf_diagram_folder(source_dir, output_dir, write_json, overwrite);
        report = _write_book_sgf_merge_report(output_dir, QStringLiteral("Batch SGF diagram merge"),
                                              batch_merge_report_lines(source_dir, output_dir, result), {book_id});
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_SGF_BATCH_MERGE] Failed: %1").arg(error_text(e)));
        d.show_error(this, BATCH_MERGE_TITLE, "Batch merge failed:\n" + error_text(e));
        return;
    }
    d.show_info(this, BATCH_MERGE_TITLE, batch_merge_summary_lines(source_dir, output_dir, result, report).join(u'\n'));
}

// Common path of both imports: it turns the arguments into a request and adds what belongs to the
// viewer, namely the book id and the board size confirmation with this window as parent. A missing
// sgf_dir means import from the links file alone.
SgfImportResult BookViewer::_import_sgf_links_to_book(const std::optional<QString> &json_path,
                                                      const std::optional<QString> &sgf_dir, int width, int height,
                                                      const SgfImportProgressFactory &progress_factory) {
    SgfImportRequest request;
    request.book_id = book_id;
    request.json_path = json_path;
    request.sgf_dir = sgf_dir;
    request.width = width;
    request.height = height;
    request.confirm_board_sizes = [this](const QList<QString> &sgfs) { confirm_board_sizes(sgfs, this); };
    request.progress_factory = progress_factory;
    return eklo::book::_import_sgf_links_to_book(request);
}

// Imports from a links file only. The empty factory means no progress window is supplied. The
// report needs the finished result, so it is written afterwards and its path is then stored in
// that result for the summary.
SgfImportResult BookViewer::_import_merged_sgf_links_from_json(const QString &json_path, int width, int height) {
    SgfImportResult result = _import_sgf_links_to_book(json_path, std::nullopt, width, height, {});
    result.report_path = _write_book_sgf_import_report(json_path, result, book_id);
    return result;
}

SgfImportResult BookViewer::_batch_import_sgf_folder_into_book(const QString &source_dir,
                                                               const std::optional<QString> &json_path, int width,
                                                               int height) {
    // Checked before anything is imported. The folder dialog catches this exception and shows its
    // text as the reason the import failed.
    if (!QFileInfo(source_dir).isDir())
        throw core::ValueError(QStringLiteral("Source folder does not exist: %1").arg(source_dir));
    // A factory is passed instead of a ready window, because the number of items is known only
    // inside the import, which calls it with the total.
    SgfImportResult result = _import_sgf_links_to_book(
        json_path, source_dir, width, height, [this](int total) { return _create_book_sgf_import_progress(total); });
    // The report writer takes a path to work from. There is no single input file here, so it gets
    // a name inside the source folder where the links import passes its JSON file.
    result.report_path = _write_book_sgf_import_report(QDir(source_dir).filePath(QStringLiteral("sgf_folder")), result,
                                                       book_id);
    return result;
}

// Runs after the import is finished and its summary has been shown, so an exception here is only
// logged at debug level and not presented as a failed import.
void BookViewer::refresh_after_sgf_import(const QString &tag) {
    try {
        // _render_page loads these rows too, but only if it gets as far as drawing; loading them
        // here renews diagram_db_info even when it returns early.
        diagram_db_info = _get_page_diagrams_from_db();
        _render_page();
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("[%1] Page refresh skipped: %2").arg(tag, error_text(e)));
    }
}

void BookViewer::_import_merged_sgf_links_from_json_dialog() {
    auto &d = toolkit::dialogs();
    const QString output = _get_recognition_output_dir();
    const QString batch = QDir(output).filePath(QStringLiteral("Merged_SGF_Batch"));
    QString start = output;
    // The batch folder is offered first, but only if it really contains a links file. Otherwise
    // the PDF's folder is used, and the recognition folder is left for when no PDF path is known.
    if (QFileInfo(QDir(batch).filePath(QString::fromLatin1(MERGE_LINKS_FILE))).isFile()) start = batch;
    else if (!pdf_path.isEmpty()) start = QFileInfo(pdf_path).absolutePath();
    const QString json_path = d.ask_open_file(
        this, {QStringLiteral("Select merged SGF links JSON"),
               {{QStringLiteral("Merge links JSON"), QString::fromLatin1(MERGE_LINKS_FILE)},
                {QStringLiteral("JSON files"), QStringLiteral("*.json")},
                {QStringLiteral("All files"), QStringLiteral("*.*")}},
               start,
               {},
               {}});
    if (json_path.isEmpty()) return;
    SgfImportResult result;
    try {
        // 13 is passed as the width and 8 as the height; the folder import below passes the same
        // pair.
        result = _import_merged_sgf_links_from_json(json_path, 13, 8);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_SGF_IMPORT] Failed: %1").arg(error_text(e)));
        d.show_error(this, IMPORT_TITLE, "Import failed:\n" + error_text(e));
        return;
    }
    d.show_info(this, IMPORT_TITLE, merged_links_import_summary(result));
    refresh_after_sgf_import(QStringLiteral("BOOK_SGF_IMPORT"));
}

void BookViewer::_batch_import_sgf_folder_into_book_dialog() {
    auto &d = toolkit::dialogs();
    QString start = _get_recognition_output_dir();
    if (!QFileInfo(start).isDir() && !pdf_path.isEmpty()) start = QFileInfo(pdf_path).absolutePath();
    const QString folder = d.ask_directory(this, QStringLiteral("Select folder with SGF diagrams"), start);
    if (folder.isEmpty()) return;
    // Stays empty unless a links file is found and the user agrees to use it; the import then
    // works from the folder alone.
    std::optional<QString> json_path;
    // The chosen folder itself is tried before its batch subfolder. The search ends at the first
    // file that exists, even if the user declines it, so the question is asked at most once.
    for (const QString &candidate :
         {QDir(folder).filePath(QString::fromLatin1(MERGE_LINKS_FILE)),
          QDir(folder).filePath(QStringLiteral("Merged_SGF_Batch/") + QString::fromLatin1(MERGE_LINKS_FILE))})
        if (QFileInfo(candidate).isFile()) {
            if (d.ask_yes_no(this, BATCH_IMPORT_TITLE,
                             QStringLiteral("Found book_diagram_merge_links.json.\n\nUse it to import merged diagrams "
                                            "into all linked places/variants?")))
                json_path = candidate;
            break;
        }
    SgfImportResult result;
    try {
        result = _batch_import_sgf_folder_into_book(folder, json_path, 13, 8);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_SGF_BATCH_IMPORT] Failed: %1").arg(error_text(e)));
        d.show_error(this, BATCH_IMPORT_TITLE, "Import failed:\n" + error_text(e));
        return;
    }
    // A cancelled run is not an error: it returns a result, gets the same summary under another
    // title, and the page is refreshed afterwards just as for a full run.
    d.show_info(this, result.cancelled ? QStringLiteral("Batch Import Cancelled") : BATCH_IMPORT_TITLE,
                folder_import_summary(folder, json_path, result));
    refresh_after_sgf_import(QStringLiteral("BOOK_SGF_BATCH_IMPORT"));
}

} // namespace eklo::book
