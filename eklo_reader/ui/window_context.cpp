/*
 * Gives a secondary window its own copies of the application's configuration and session, and
 * copies book sources into another language.
 */
#include "eklo_reader/ui/window_context.h"

#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"

namespace eklo::reader {

WindowApp::WindowApp(ReaderApp &real_) : real(real_) {
    // QJsonObject copies are deep: the copy's changes never reach the application's tree.
    config = std::make_unique<ConfigManager>(*real.config);
    config->save_enabled = false;
    session = std::make_unique<SessionManager>(*real.session);
    session->save_enabled = false;
    // A borrowed pointer: the real session must outlive this context.
    session->bookmarks_home = real.session.get();
}

// Defined here because the unique_ptr members need complete types to delete.
WindowApp::~WindowApp() = default;

std::unique_ptr<BookSource> clone_manager(const BookSource &manager, const QString &language) {
    std::unique_ptr<BookSource> copy = manager.clone();
    copy->language = language;
    return copy;
}

} // namespace eklo::reader
