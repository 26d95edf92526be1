// Diagrams > "Audit Static Diagrams vs DB SGF...": the page range, the task frames cut from the
// pages (whatever the send dialog's "only empty" choice says), the fixed-grid check of each
// against its stored SGF, the report beside the PDF and the results window.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/static_audit_windows.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace eklo::book {

namespace {

// Shared caption of the message boxes and the progress window in the audit.
const QString TITLE = QStringLiteral("Static SGF Audit");

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.static_audit"));
    return logger;
}

} // namespace

// The dialog counts pages from 1 while current_page_index counts from 0, so index 4 is offered as
// page 5. A dialog that is closed without being accepted gives nullopt, which the caller takes as
// a quiet stop.
std::optional<std::pair<int, int>> BookViewer::_ask_static_audit_range() {
    StaticAuditRangeDialog dialog(this, current_page_index + 1, _doc_page_count());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosen_range();
}

// Both the document and the book id are required: the frames are cut from the document's pages,
// and the stored SGFs are looked up by book id.
void BookViewer::_audit_static_diagrams_vs_db_sgf_dialog() {
    if (!doc || !book_id) {
        toolkit::dialogs().show_error(this, TITLE, QStringLiteral("Open a book first."));
        return;
    }
    const std::optional<std::pair<int, int>> range = _ask_static_audit_range();
    if (!range) return;
    _run_static_diagrams_vs_db_sgf_audit(range->first, range->second);
}

// Collects the stored side of the comparison for the given pages, or an empty list when no book is
// set. The free function has the same name as this method, so its namespace must be spelled out;
// an unqualified call would find the member instead.
QList<StaticAuditSource> BookViewer::_get_static_sgf_audit_sources(int start_page, int end_page) {
    if (!book_id) return {};
    return on_books_connection([&](BooksConnection &books) {
        Cursor cursor = books.connection->cursor();
        return eklo::book::_get_static_sgf_audit_sources(cursor, books.config, *book_id, start_page, end_page);
    });
}

// Runs the whole audit in order: stored sources, cut frames, settings, report path, check, report
// file, results window. It returns the results window, or null after a message box when there is
// nothing to audit or a step before or after the check fails. An exception from the check itself
// is passed on to the caller.
QWidget *BookViewer::_run_static_diagrams_vs_db_sgf_audit(int start_page, int end_page) {
    toolkit::Dialogs &boxes = toolkit::dialogs();
    QList<StaticAuditSource> sources;
    QList<RecognitionItem> crops;
    try {
        // The sources are read first, so a range without placements ends here before any page is
        // cut into frames.
        sources = _get_static_sgf_audit_sources(start_page, end_page);
        if (sources.isEmpty()) {
            boxes.show_info(this, TITLE,
                            QStringLiteral("No task diagram placements (Var 0) were found in this range."));
            return nullptr;
        }
        crops = _extract_recognition_diagrams_for_range(start_page, end_page, std::nullopt, PageParity::All,
                                                        std::nullopt, /*honour_only_empty=*/false);
    } catch (const std::exception &e) {
        boxes.show_error(this, TITLE, QStringLiteral("The audit could not start: ") + core::error_text(e));
        return nullptr;
    }
    // The last used lab settings are the fallback. If the recognition lab window exists and its
    // current profile is not empty, that profile replaces them as a whole; the two maps are not
    // merged.
    QVariantMap settings = _get_last_lab_recognition_settings();
    if (_recognition_lab_window && !_recognition_lab_window->current_profile_settings.isEmpty())
        settings = _recognition_lab_window->current_profile_settings;

    // One timestamp serves both the report's path and its text, so the two cannot disagree even if
    // the check runs for a long time.
    const QDateTime created = QDateTime::currentDateTime();
    const QString folder = QDir(QFileInfo(pdf_path).absolutePath()).filePath(QStringLiteral("Recognition_SGF"));
    QString report_path;
    try {
        // mkpath also succeeds when the folder already exists. A failure is turned into an
        // exception so that it ends in the same error box as a failure to form the report path.
        // This happens before the check, so a missing folder is noticed before the long work.
        if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create folder: ") + folder);
        report_path = static_sgf_audit_report_path(folder, *book_id, created);
    } catch (const std::exception &e) {
        boxes.show_error(this, TITLE, core::error_text(e));
        return nullptr;
    }
    // The total is the number of frames that static_audit_frames yields for these crops and
    // sources, which need not equal the number of crops.
    const int total = int(static_audit_frames(crops, sources).size());
    BatchProgressHandle progress = _create_batch_recognition_progress(total, report_path, TITLE);
    StaticAuditProgress steps;
    // The check runs inside this call, so events are processed by hand after each update; without
    // that the progress window could not repaint or react to a click on cancel. The callbacks hold
    // progress by reference and must not outlive this method.
    steps.update = [&progress](int current, const QString &name, int ok, int failed) {
        if (progress.update) progress.update(current, name, ok, failed, {});
        QApplication::processEvents();
    };
    // A handle without a cancel object counts as not cancelled.
    steps.cancelled = [&progress] { return progress.cancel && progress.cancel->cancelled; };
    QList<AuditEntry> entries;
    try {
        entries = run_static_sgf_audit(crops, sources, settings, steps);
    } catch (...) {
        // The progress window is removed on this path too, otherwise it would stay on screen after
        // the exception leaves the method.
        if (progress.window) progress.window->deleteLater();
        throw;
    }
    if (progress.window) progress.window->deleteLater();

    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed or
    // short write leaves no half-written report at report_path. The sizes compared are UTF-8
    // bytes, not characters.
    QSaveFile file(report_path);
    const QByteArray report = static_sgf_audit_report(*book_id, start_page, end_page, created, entries).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(report) != report.size() || !file.commit()) {
        boxes.show_error(this, TITLE,
                         QStringLiteral("Cannot write the report %1: %2").arg(report_path, file.errorString()));
        return nullptr;
    }
    log().info(QStringLiteral("[STATIC_SGF_AUDIT] %1 frames checked; report %2").arg(entries.size()).arg(report_path));
    // The report file holds every entry, while the window gets only those that need attention. The
    // window opens even when that list is empty.
    QList<AuditEntry> attention;
    for (const AuditEntry &e : entries)
        if (audit_entry_needs_attention(e)) attention << e;
    return _show_static_sgf_audit_results(attention, report_path);
}

QWidget *BookViewer::_show_static_sgf_audit_results(const QList<AuditEntry> &entries, const QString &report_path) {
    // The results window keeps a callback into the viewer, so the callback goes through a
    // QPointer, which turns null once the viewer is destroyed.
    QPointer<BookViewer> self(this);
    auto *window = new StaticAuditResultsWindow(this, entries, report_path, [self](int page) {
        if (!self) return;
        try {
            self->_goto_page(page);
        } catch (const std::exception &) {
            return; // a page outside the document is ignored
        }
        // Reached only when the page change did not throw, so a refused page leaves the focus
        // where it was.
        self->activateWindow();
        self->setFocus(Qt::OtherFocusReason);
    });
    window->show();
    return window;
}

} // namespace eklo::book
