#pragma once
// The private application context of a secondary text window, and the copying of a book source
// for another window.
#include "eklo_reader/data/book_source.h"

#include <memory>

namespace eklo::reader {

class ConfigManager;
class ReaderApp;
class SessionManager;

// A text window's context: copies of the application's configuration and session whose saves
// write nothing, so its settings never reach the files; everything else (accounts, quitting) is
// the real application's. Bookmarks go to the real session.
class WindowApp {
public:
    explicit WindowApp(ReaderApp &real);
    ~WindowApp();

    ReaderApp &real;
    std::unique_ptr<ConfigManager> config;
    std::unique_ptr<SessionManager> session;
};

// A new source of the same kind over the same data, in the given content language.
std::unique_ptr<BookSource> clone_manager(const BookSource &manager, const QString &language);

} // namespace eklo::reader
