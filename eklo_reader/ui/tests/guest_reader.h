#pragma once
// The reader as the window tests start it: no shipped configuration, a server address nobody
// listens on (no test reaches a server), and a guest on a local bookshelf.
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/core/data_source_choice.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/ui/main_window.h"

#include <QString>
#include <QWidget>
#include <memory>

namespace eklo::reader::test_support {

// `absent_config_path` names a file that does not exist.
inline std::unique_ptr<ReaderApp> offline_reader_app(const QString &absent_config_path) {
    ReaderAppOptions options;
    options.shipped_config_path = absent_config_path;
    options.server_url = QStringLiteral("https://127.0.0.1:9");
    return std::make_unique<ReaderApp>(options);
}

// The main window that start-up opens after choosing the SQLite bookshelf at `shelf` for a guest.
inline std::unique_ptr<QWidget> open_guest_window(ReaderApp &app, const QString &shelf) {
    app.auth->activate_guest_mode();
    StartupResult start;
    start.data_source = QString::fromLatin1(SOURCE_SQLITE);
    start.bookshelf_path = shelf;
    return make_main_reader_window(app, start);
}

} // namespace eklo::reader::test_support
