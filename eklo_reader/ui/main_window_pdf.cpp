// The book's PDF in the reading window: finding it (a file beside the bookshelf or the executable,
// a PDF stored in the bookshelf, the server's download), the PDF controls, the one PDF viewer,
// opening it by itself for a page without text, and the photos the page text cuts out of it.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/screen_fit.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/pdf/page_images.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/pdf/photo_window.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryFile>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.pdf"));
    return logger;
}

// Gives null for a null pointer, for a widget of another class and for a viewer already marked
// destroyed, so callers need a single test before using the result.
PDFViewerWindow *live_viewer(QWidget *w) {
    auto *viewer = qobject_cast<PDFViewerWindow *>(w);
    return viewer && !viewer->is_destroyed() ? viewer : nullptr;
}

std::optional<QString> book_password(const QVariantMap &book) {
    // QVariantMap keys are case sensitive, so both spellings are looked up. The first one with a
    // non-null value wins, and no value at all gives nullopt.
    for (const char *key : {"Password", "password"}) {
        const QVariant value = book.value(QString::fromLatin1(key));
        if (value.isValid() && !value.isNull()) return value.toString();
    }
    return std::nullopt;
}

} // namespace

PDFViewerWindow *ReaderWindowUI::_open_pdf_viewer() const { return live_viewer(pdf_viewer); }

// An empty base directory becomes nullopt, which keeps callers from building a path out of
// nothing.
std::optional<QString> ReaderWindowUI::_packaged_base_dir() const {
    const QString base = config().base_dir;
    if (base.isEmpty()) return std::nullopt;
    return base;
}

// Returns the path to use and the stored value as written. The first candidate that exists wins;
// if none does, the first candidate is still returned for messages, so callers must check that the
// file exists. The path is nullopt only when the book stores none.
std::pair<std::optional<QString>, QString> ReaderWindowUI::_resolve_local_pdf_path(const QVariantMap &book) const {
    const QString stored =
        _book_value(book, {QStringLiteral("PDF_Path"), QStringLiteral("pdf_path")}).toString().trimmed();
    if (stored.isEmpty()) {
        log().info(QStringLiteral("SQLite PDF: no path specified"));
        return {std::nullopt, QString()};
    }
    QStringList candidates;
    // Candidates are prepended, so the last one added is tried first. With "books/a.pdf" stored,
    // the bookshelf in /data and the base /opt/app, the order is /opt/app/.eklo_reader/a.pdf,
    // /data/books/a.pdf, then books/a.pdf relative to the working directory.
    candidates << (stored.startsWith(QLatin1Char('~')) ? QDir::homePath() + stored.mid(1) : stored);
    if (const auto *file = dynamic_cast<const DatabaseManager *>(db_manager.get());
        file && file->db_path && QFileInfo(stored).isRelative())
        candidates.prepend(QFileInfo(*file->db_path).dir().filePath(stored));
    if (const auto base = _packaged_base_dir()) {
        // Only the file name is kept here, so folders in the stored path play no part in this
        // candidate.
        const QString packaged = QDir(*base).filePath(QStringLiteral(".eklo_reader/") + QFileInfo(stored).fileName());
        if (!candidates.contains(packaged)) candidates.prepend(packaged);
    }
    for (const QString &candidate : std::as_const(candidates)) {
        if (!QFileInfo::exists(candidate)) continue;
        log().info(QStringLiteral("SQLite PDF check: value='%1', resolved='%2', exists=True").arg(stored, candidate));
        return {candidate, stored};
    }
    log().info(
        QStringLiteral("SQLite PDF check: value='%1', resolved='%2', exists=False").arg(stored, candidates.first()));
    return {candidates.first(), stored};
}

// Applies only to a bookshelf file. A failed check is logged and counts as having no embedded PDF.
bool ReaderWindowUI::_has_embedded_pdf() {
    auto *file = dynamic_cast<DatabaseManager *>(db_manager.get());
    if (!file || !book_id) return false;
    try {
        return file->has_book_pdf_blob(*book_id);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not check embedded PDF: ") + core::error_text(e));
        return false;
    }
}

// Copies the stored PDF into a temporary file and returns its path. Nothing stored, an empty blob
// and any std::exception, including those thrown below, all give nullopt.
std::optional<QString> ReaderWindowUI::_extract_embedded_pdf_to_temp() {
    auto *file = dynamic_cast<DatabaseManager *>(db_manager.get());
    if (!file || !book_id) return std::nullopt;
    try {
        const auto bytes = file->get_book_pdf_blob(*book_id);
        if (!bytes || bytes->isEmpty()) return std::nullopt;
        // A new file each time, readable by its owner only.
        QTemporaryFile temp(QDir(QDir::tempPath()).filePath(QStringLiteral("eklo_XXXXXX_book_%1.pdf").arg(*book_id)));
        // The file must outlive this QTemporaryFile object, because the viewer or the page images
        // open it later by path.
        temp.setAutoRemove(false);
        if (!temp.open()) throw core::OSError(QStringLiteral("Cannot create a temporary file: ") + temp.errorString());
        temp.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A short write or a failed flush would leave a truncated PDF. Since automatic removal is
        // off, the file is removed by hand, and the error text is read before that so removal
        // cannot replace it.
        if (temp.write(*bytes) != bytes->size() || !temp.flush()) {
            const QString reason = temp.errorString();
            temp.remove();
            throw core::OSError(QStringLiteral("Cannot write the temporary PDF: ") + reason);
        }
        const QString path = temp.fileName();
        temp.close();
        // The path is recorded as this window's file until _open_pdf hands it to a viewer.
        _pdf_temp_files << path;
        return path;
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not extract embedded PDF: ") + core::error_text(e));
        return std::nullopt;
    }
}

void ReaderWindowUI::_set_pdf_controls_state(bool enabled) {
    if (pdf_button) pdf_button->setEnabled(enabled);
    // The menu entry is found by its text, so this string has to match the label used in
    // view_menu.
    _set_menu_entry_enabled(view_menu, QStringLiteral("View PDF"), enabled);
}

// Sets the PDF button and menu entry for the book and returns the same answer, so callers can use
// it both to refresh and to decide. For a local book, a file on disk is looked for first and the
// bookshelf's blob only if there is none.
bool ReaderWindowUI::_update_pdf_controls_for_book(const QVariantMap &book) {
    // Whether the server has the PDF is known only once it is fetched.
    if (dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) {
        _set_pdf_controls_state(true);
        return true;
    }
    const auto [resolved, stored] = _resolve_local_pdf_path(book);
    const bool has = (resolved && QFileInfo::exists(*resolved)) || _has_embedded_pdf();
    _set_pdf_controls_state(has);
    return has;
}

// Looks the book up again; a missing record or a failed lookup turns the controls off.
void ReaderWindowUI::_refresh_pdf_controls_for_current_book() {
    if (!pdf_button || !db_manager || !book_id) return;
    try {
        const auto book = db_manager->get_book(*book_id);
        if (book) _update_pdf_controls_for_book(*book);
        else _set_pdf_controls_state(false);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not refresh PDF controls: ") + core::error_text(e));
        _set_pdf_controls_state(false);
    }
}

// Keeps an open viewer in step with the book now shown. _open_pdf brings up the viewer for the new
// book, and a book without a PDF closes the old one. With no viewer open nothing happens, not even
// to the controls.
void ReaderWindowUI::_refresh_open_pdf_viewer_for_book(const QVariantMap &book) {
    PDFViewerWindow *viewer = _open_pdf_viewer();
    if (!viewer) return;
    if (_update_pdf_controls_for_book(book)) {
        _open_pdf();
        return;
    }
    viewer->close();
    pdf_viewer = nullptr;
    status_var.set(QStringLiteral("Current book has no PDF"));
}

// Must run after the page is loaded, as it judges by _current_text; text of nothing but whitespace
// counts as none. A record passed in saves the database lookup.
void ReaderWindowUI::_open_pdf_if_page_has_no_text(const std::optional<QVariantMap> &book, int delay_ms) {
    if (!_current_text.trimmed().isEmpty() || _open_pdf_viewer() || !db_manager || !book_id) return;
    try {
        const std::optional<QVariantMap> record = book ? book : db_manager->get_book(*book_id);
        if (!record || !_update_pdf_controls_for_book(*record)) return;
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not check PDF availability for auto-open: %1").arg(core::error_text(e)));
        return;
    }
    // The book may be closed during the delay; _open_pdf checks for that again when it starts.
    after(delay_ms, [this] { _open_pdf(); });
}

// Reopens the viewer when the session recorded it as open. Whether the book has a PDF is not
// tested here but in _open_pdf, which shows its own messages.
void ReaderWindowUI::_restore_pdf_viewer_if_needed(int delay_ms) {
    if (!session().was_pdf_open() || _open_pdf_viewer() || !db_manager || !book_id) return;
    after(delay_ms, [this] { _open_pdf(); });
}

// Finds a path for the PDF, then reuses or replaces the one viewer shared by the reader and its
// text windows. A server book is downloaded; a local one uses the file on disk, then the embedded
// copy. Failures are shown to the user, not thrown to the caller.
void ReaderWindowUI::_open_pdf() {
    if (!db_manager || !book_id) return;
    try {
        const auto book = db_manager->get_book(*book_id);
        if (!book) {
            log().warning(QStringLiteral("Book information not available for PDF view"));
            _error_box(QStringLiteral("Error"), QStringLiteral("Book information not available"));
            return;
        }
        QString path;
        if (auto *server = dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) {
            status_var.set(QStringLiteral("Downloading PDF..."));
            // The download runs inside this call and holds up the event loop, so the status text
            // is painted now and not after it.
            repaint();
            const auto downloaded = server->get_book_pdf_path(*book_id);
            if (!downloaded) {
                _error_box(QStringLiteral("PDF Error"), QStringLiteral("Failed to download PDF from server"));
                status_var.set(QStringLiteral("Ready"));
                return;
            }
            path = *downloaded;
        } else {
            const auto [resolved, stored] = _resolve_local_pdf_path(*book);
            if (resolved && QFileInfo::exists(*resolved)) {
                path = *resolved;
            } else if (const auto extracted = _extract_embedded_pdf_to_temp()) {
                if (resolved)
                    log().info(
                        QStringLiteral("Using embedded PDF because stored path is unavailable: %1").arg(*resolved));
                path = *extracted;
            } else if (!resolved) {
                _warning_box(QStringLiteral("No PDF"), QStringLiteral("This book has no PDF file associated with it"));
                return;
            } else {
                _error_box(QStringLiteral("PDF Not Found"), QStringLiteral("PDF file not found:\n") + *resolved);
                return;
            }
        }

        // A text window uses its owner's shared viewer, so opening a PDF from any of these windows
        // leads to the same one.
        ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
        PDFViewerWindow *viewer = live_viewer(root._shared_pdf_viewer);
        // Both path and book must match. Otherwise the viewer is closed and a new one made, as a
        // viewer is constructed for one file.
        if (viewer && viewer->pdf_path == path && viewer->book_id == book_id) {
            log().info(QStringLiteral("PDF viewer already open, bringing to front"));
            viewer->raise();
            viewer->activateWindow();
            pdf_viewer = viewer;
        } else {
            if (viewer) viewer->close();
            viewer = new PDFViewerWindow(_pdf_viewer_opener(), path, _book_title(*book), book_password(*book));
            root._shared_pdf_viewer = viewer;
            pdf_viewer = viewer;
            // A viewer that could not open the file destroys itself; the file stays this window's.
            if (viewer->doc && _pdf_temp_files.removeAll(path) > 0) viewer->own_temp_file(path);
            if (viewer->doc) {
                // Beside the text it follows, not over it.
                toolkit::place_beside(viewer, this);
                viewer->show();
            }
        }
        // Text is linked and the session marked only for a viewer with an open document, so a
        // failed opening does not set the flag that _restore_pdf_viewer_if_needed reads.
        if (viewer->doc && !viewer->is_destroyed()) {
            if (sync_pdf_text.get()) viewer->bind_text(this);
            session().set_pdf_open(true);
        }
        status_var.set(QStringLiteral("PDF: ") + _book_title(*book));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to open PDF: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"), QStringLiteral("Failed to open PDF:\n") + core::error_text(e));
        status_var.set(QStringLiteral("Error opening PDF"));
    }
}

// Returns the image source for the current book, or null if it has no usable PDF. It is cached in
// the owning window, so text windows share it. The pointer stays valid only while that cache entry
// does: asking for another book replaces it.
PageImages *ReaderWindowUI::_page_images() {
    if (!db_manager || !book_id) return nullptr;
    ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
    // Null results are cached too, so a book without a PDF is not searched for again at each photo
    // while it stays the cached one.
    if (root._page_images_cache && root._page_images_cache->first == *book_id)
        return root._page_images_cache->second.get();
    std::shared_ptr<PageImages> images;
    try {
        const auto book = db_manager->get_book(*book_id);
        std::optional<QString> path;
        if (auto *server = dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) {
            path = server->get_book_pdf_path(*book_id);
        } else if (book) {
            const auto [resolved, stored] = _resolve_local_pdf_path(*book);
            if (resolved && QFileInfo::exists(*resolved)) path = resolved;
            else path = _extract_embedded_pdf_to_temp();
        }
        if (path) images = std::make_shared<PageImages>(*path, book ? book_password(*book) : std::nullopt);
        else log().warning(QStringLiteral("The book's PDF is unavailable for its photos"));
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("The book's PDF is unavailable for its photos: ") + core::error_text(e));
    }
    // The old source is closed explicitly, as dropping the cache's share does not destroy it while
    // a photo window still holds one.
    if (root._page_images_cache && root._page_images_cache->second) root._page_images_cache->second->close();
    root._page_images_cache = std::pair{*book_id, images};
    return images.get();
}

QPixmap ReaderWindowUI::_photo_for_text(const book::markup::PictureToken &picture) {
    PageImages *images = _page_images();
    if (!images || !current_page) return QPixmap();
    // The width is four thirds of the picture's width, cut to a whole number and capped at 440:
    // 150 gives 200, while 400 gives 533 and so 440.
    const int width = std::min(440, int((picture.x1 - picture.x0) * 4.0 / 3.0));
    return images->photo(this, *current_page, picture, width);
}

// Inserts the photo and its caption at the end of the target. False means nothing was inserted,
// and _render_layout then writes the link as text.
bool ReaderWindowUI::_insert_photo_token(const LayoutRun &run) {
    const QPixmap photo = _photo_for_text(run.picture);
    if (photo.isNull()) return false;
    toolkit::TaggedText &target = _render_widget();
    const QString tag = run.link_tag();
    const QString centre = QStringLiteral("photo_center");
    toolkit::TagStyle centred;
    centred.alignment = Qt::AlignHCenter;
    target.tag_configure(centre, centred);
    _bind_link(run);
    const QString start = QStringLiteral("photo_start");
    // Left gravity keeps the mark in front of what is inserted at the end, so the range from it to
    // the end covers the image.
    target.mark_set(start, QStringLiteral("end"), toolkit::MarkGravity::Left);
    target.insert_image(QStringLiteral("end"), photo.toImage(), 0, 4);
    // The link tag is added before the caption goes in, so only the image is clickable, while the
    // caption carries the centring tag itself.
    target.tag_add(tag, start, QStringLiteral("end"));
    target.tag_add(centre, start, QStringLiteral("end"));
    if (!run.picture.caption.isEmpty())
        target.append_text(QStringLiteral("\n") + run.picture.caption, {QStringLiteral("markup_italic"), centre});
    target.mark_unset(start);
    // _bind_link raised the link tag, so the centring tag is raised after it to rank above.
    target.tag_raise(centre);
    return true;
}

void ReaderWindowUI::_open_photo_window(const book::markup::PictureToken &picture) {
    // The call also fills the owner's cache for this book. A non-null result means the entry read
    // below exists and holds a source, which is passed on as a shared pointer.
    if (!_page_images() || !current_page) return;
    ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
    auto *photo = new PhotoWindow(window(), root._page_images_cache->second, *current_page, picture, picture.caption);
    photo->show();
}

} // namespace eklo::reader
