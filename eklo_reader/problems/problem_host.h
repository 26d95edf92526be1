#pragma once
// What problem mode reads of a reader window: its book, page and source, the main window behind it,
// the configuration, and the redrawing of problem covers and marks.
#include <QString>

#include <optional>

class QWidget;

namespace eklo::reader {

class AuthManager;
class BookSource;
class ConfigManager;
class ServerAuthClient;

class ProblemHost {
public:
    virtual ~ProblemHost() = default;
    // The window as the parent of boxes.
    virtual QWidget *problem_widget() = 0;
    virtual BookSource *problem_source() = 0;
    virtual std::optional<int> problem_book_id() const = 0;
    virtual std::optional<int> problem_page() const = 0;
    // The reader's main window (itself for the main window).
    virtual ProblemHost &problem_root() = 0;
    virtual ConfigManager &problem_config() = 0;
    // Goes to a page of the book (a linked PDF viewer follows).
    virtual void problem_goto_page(int page) = 0;
    // Problem marks of the PDF viewer and the covers of inline pages, in every reader window.
    virtual void refresh_problem_marks() = 0;
    // The server sign-in client (none without a server) and the account manager.
    virtual const ServerAuthClient *problem_server_client() const = 0;
    virtual const AuthManager *problem_auth() const = 0;
};

} // namespace eklo::reader
