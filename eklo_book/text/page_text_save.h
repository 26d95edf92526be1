#pragma once
// The book text tools' writes of one page's texts, over the kept connection of page_text_data.h.
#include <QMap>
#include <QString>
#include <optional>

#include "eklo_book/db/connection.h"

namespace eklo::book {

// The key every writer of a book's pages shares with the problem-book builder's store step
// (pg_advisory_xact_lock(namespace, book id)); the builder's own constant has the same value.
inline constexpr int PAGE_WRITERS_LOCK_NAMESPACE = 42817;

// "content" (preferred) or "page_text" of page_translations in the connection's current schema
// only; nothing when the table has neither or is missing.
std::optional<QString> page_translation_content_column(const ConnectionPtr &connection);

// Saves the page's texts (language code to the whole page text), each through the emphasis merge,
// in one transaction: the page row is created when missing, languages not given are left as they
// are, nothing is deleted. PostgreSQL takes the page writers' advisory lock for the book and sets
// books.updated_at to clock_timestamp(). A file without a translation column keeps the English
// (else Russian) text in book_pages.page_text.
// ValueError "No active page to save" without book or page; RuntimeError "Failed to save
// translations: <cause>" after a rollback on any database failure.
void persist_all_translations(const std::optional<qint64> &book_id, const std::optional<int> &page_number,
                              const QMap<QString, QString> &texts_by_lang);

// Saves one text into book_pages.page_text of the page (created when missing), without lock.
// ValueError "No active page to save"; RuntimeError "Failed to save page text: <cause>".
// Returns the text as stored.
QString persist_page_text(const std::optional<qint64> &book_id, const std::optional<int> &page_number,
                          const QString &new_text);

} // namespace eklo::book
