#pragma once
// The book text tools' reads of one page: its text in a language and the diagrams linked to it in
// link order, over one connection manager kept for the whole process.
#include "eklo_book/db/connection_manager.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/text/page_diagram.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <optional>

namespace eklo::book {

// Built on first use over the active profile (the selector's saved configuration when the
// profiles cannot be read) and kept for the process.
ConnectionManager &get_db_manager();
// Tests that switch the active profile start over with the next profile.
void _reset_db_manager();

// A scoped use of the module's connection. A writing use is one transaction, committed when the
// scope ends normally (unless `commit` is off) and rolled back when an error leaves it. A
// read-only use rolls back whatever its reads opened, on both ways out, so the kept connection
// never stays inside a transaction and a failed read does not refuse the next statement.
class ScopedTextConnection {
public:
    ScopedTextConnection(bool readonly, bool commit);
    ~ScopedTextConnection() noexcept(false);
    ScopedTextConnection(const ScopedTextConnection &) = delete;
    ScopedTextConnection &operator=(const ScopedTextConnection &) = delete;

    const ConnectionPtr &connection() const { return connection_; }
    Connection *operator->() const { return connection_.get(); }

private:
    ConnectionPtr connection_;
    std::optional<Transaction> transaction_;
    bool readonly_;
    int uncaught_;
};

// Connection failures of the manager reach the caller.
ScopedTextConnection db_connection(bool readonly = false, bool commit = true);

QString get_placeholder();
QString get_translation_content_column();
QString get_diagram_variant_column();
QString get_diagram_name_column();

// (page text in that language, the page's diagrams in link order); ("", {}) for a missing page.
// Errors of the database reach the caller.
QPair<QString, QList<PageDiagram>> fetch_page_text_and_diagrams(qint64 book_id, int page_number,
                                                                const QString &language = QStringLiteral("en"));

// Language code to the page's non-empty text, in code order; empty for a missing page. A SQLite
// file without page_translations gives the page's single text as "en". Errors reach the caller.
QMap<QString, QString> fetch_all_page_translations(qint64 book_id, int page_number);

// The trimmed, lower-case "language" of the layout options on the book's first problem link of a
// generated problem book (PostgreSQL only); nothing otherwise and on any failure.
std::optional<QString> fetch_problem_book_pdf_language(qint64 book_id);

} // namespace eklo::book
