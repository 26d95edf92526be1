// Menu operations carried out by the window's session, account, PDF, language, view-option and
// feature parts. Each stands here with what the page display needs of it now.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/data/flask_database_manager.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/ui/error_report.h"
#include "eklo_reader/ui/reader_config.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>

namespace eklo::reader {
namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.actions"));
    return logger;
}

} // namespace

// Only the server source is told which book is current. For another source, or none, the cast
// gives null and nothing happens.
void ReaderWindowUI::_tell_source_current_book(int id) {
    if (auto *server = dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) server->set_current_book(id);
}

void ReaderWindowUI::_report_text_error() {
    open_report(this, _report_source(), std::nullopt, std::nullopt, std::nullopt, text_widget->selected_text());
}

// Gathers the window's present state for the report. db_manager and config are plain pointers,
// still owned by the window and the application.
ReportOrigin ReaderWindowUI::_report_source() {
    ReportOrigin source;
    source.book_id = book_id;
    source.db_manager = db_manager.get();
    source.current_page = current_page;
    source.content_language = content_language;
    source.config = app.config.get();
    return source;
}
// Applies the sync switch to the open PDF viewer, then stores it. The viewer hangs on the owner
// window, so a secondary window reaches it through reader_owner but links its own text.
void ReaderWindowUI::_on_sync_changed() {
    const bool on = sync_pdf_text.get();
    try {
        ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
        // A linking under way switches the flags itself: its runs of this handler link nothing.
        if (auto *viewer = qobject_cast<PDFViewerWindow *>(root._shared_pdf_viewer.data());
            viewer && !viewer->is_destroyed() && !viewer->binding()) {
            // Linking needs the viewer to show this window's book.
            if (on && viewer->book_id == book_id) viewer->bind_text(this);
            else if (!on && viewer->linked_text == this) viewer->bind_text(nullptr);
        }
        // Stored even when no viewer is open, since the setting does not depend on one.
        config().set(QStringLiteral("reader.sync_pdf_text"), on);
        config().save();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not change the PDF/Text sync: ") + QString::fromUtf8(e.what()));
    }
    status_var.set(on ? QStringLiteral("PDF/Text sync: ENABLED ✓") : QStringLiteral("PDF/Text sync: DISABLED"));
    after(3000, [this] { status_var.set(QStringLiteral("Ready")); });
}

} // namespace eklo::reader
