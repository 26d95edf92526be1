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

void ReaderWindowUI::_tell_source_current_book(int id) {
    if (auto *server = dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) server->set_current_book(id);
}

void ReaderWindowUI::_match_text_language_to_book() {}
void ReaderWindowUI::_change_data_source() {}
// A text window shares its owner's account: these go to the main window.
void ReaderWindowUI::_login_user() {
    if (reader_owner) reader_owner->_login_user();
}
void ReaderWindowUI::_logout_user() {
    if (reader_owner) reader_owner->_logout_user();
}
void ReaderWindowUI::_sync_server_library(bool quiet) {
    if (reader_owner) reader_owner->_sync_server_library(quiet);
}
void ReaderWindowUI::_show_book_info() {}
void ReaderWindowUI::_show_my_loans() {
    if (reader_owner) reader_owner->_show_my_loans();
}
void ReaderWindowUI::_report_text_error() {}
void ReaderWindowUI::_on_auto_open_changed() {}
void ReaderWindowUI::_on_full_board_changed() {}
void ReaderWindowUI::_on_sync_changed() {
    const bool on = sync_pdf_text.get();
    try {
        ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
        // A linking under way switches the flags itself: its runs of this handler link nothing.
        if (auto *viewer = qobject_cast<PDFViewerWindow *>(root._shared_pdf_viewer.data());
            viewer && !viewer->is_destroyed() && !viewer->binding()) {
            if (on && viewer->book_id == book_id) viewer->bind_text(this);
            else if (!on && viewer->linked_text == this) viewer->bind_text(nullptr);
        }
        config().set(QStringLiteral("reader.sync_pdf_text"), on);
        config().save();
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("Could not change the PDF/Text sync: ") + QString::fromUtf8(e.what()));
    }
    status_var.set(on ? QStringLiteral("PDF/Text sync: ENABLED ✓") : QStringLiteral("PDF/Text sync: DISABLED"));
    after(3000, [this] { status_var.set(QStringLiteral("Ready")); });
}
void ReaderWindowUI::_on_diagram_viewer_sequence_changed() {}
void ReaderWindowUI::_on_diagram_viewer_reuse_changed() {}
void ReaderWindowUI::_on_content_language_changed(const QString &) {}
void ReaderWindowUI::_window_settings() {}
void ReaderWindowUI::_show_how_to_use() {}
void ReaderWindowUI::_show_about() {}
void ReaderWindowUI::_change_font_size(int) {}
void ReaderWindowUI::_set_font_family(const QString &) {}
void ReaderWindowUI::_add_bookmark_dialog() {}
void ReaderWindowUI::_manage_bookmarks() {}
void ReaderWindowUI::_find_in_page() {}
void ReaderWindowUI::_find_in_book() {}

} // namespace eklo::reader
