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
#include "eklo_reader/ui/reader_config.h"

#include <QApplication>
#include <QMenu>
#include <QPushButton>

namespace eklo::reader {
namespace {} // namespace

void ReaderWindowUI::_tell_source_current_book(int id) {
    if (auto *server = dynamic_cast<FlaskDatabaseManager *>(db_manager.get())) server->set_current_book(id);
}

void ReaderWindowUI::_update_pdf_controls() {
    // The PDF controls follow the open book once the book's PDF can be found.
    const bool enabled = false;
    if (pdf_button) pdf_button->setEnabled(enabled);
    _set_menu_entry_enabled(view_menu, QStringLiteral("View PDF"), enabled);
}

void ReaderWindowUI::_match_text_language_to_book() {}
void ReaderWindowUI::_open_pdf_if_page_has_no_text() {}
void ReaderWindowUI::_open_pdf() {}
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
void ReaderWindowUI::_on_sync_changed() {}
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
