#pragma once
// "Replace Text in Book" over the stored page translations, without the window: the rows a search
// reads, the changed rows a transform makes of them, and the reviewed write with its history and
// undo. A write runs in one transaction (BEGIN IMMEDIATE on SQLite, under the book's page-writers
// lock on PostgreSQL) and changes a page text only while it still holds the text read before.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/text/text_replace_review.h"

#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book::generator {

using text::ReplacementRow;

// Latin-1 letters a faulty text layer left for Cyrillic ones (the same Windows-1251 bytes), in the
// order they are applied: the pairs with "³" before "³" alone.
inline const QList<std::pair<QString, QString>> LEGACY_TEXT_SYMBOL_PAIRS = {
    {QString::fromUtf8("í³"), QString::fromUtf8("ні")}, {QString::fromUtf8("Í³"), QString::fromUtf8("Ні")},
    {QString::fromUtf8("ç³"), QString::fromUtf8("зі")}, {QString::fromUtf8("³"), QString::fromUtf8("і")},
    {QString::fromUtf8("Â"), QString::fromUtf8("В")},   {QString::fromUtf8("â"), QString::fromUtf8("в")},
    {QString::fromUtf8("À"), QString::fromUtf8("А")},   {QString::fromUtf8("à"), QString::fromUtf8("а")},
    {QString::fromUtf8("ó"), QString::fromUtf8("у")},   {QString::fromUtf8("Ñ"), QString::fromUtf8("С")},
    {QString::fromUtf8("ñ"), QString::fromUtf8("с")},
};
// The text with the ticked pairs (0-based indexes into the table) applied as literal replacement
// rules, in table order.
QString repair_legacy_symbols(const QString &text, const QList<int> &ticked);

struct StoredPageText {
    qint64 translation_id = 0;
    int page = 0;
    QString language;
    QString text; // a missing text reads as empty
};

struct PageTextQuery {
    qint64 book_id = 0;
    QString language;        // empty or "All translations" (any case): every language
    std::optional<int> from; // first page
    std::optional<int> to;   // last page
};

// The book's page translations by page, then language; every value bound, the tables qualified on
// PostgreSQL. ValueError "Cannot find content column in page_translations" without a text column.
QList<StoredPageText> read_page_texts(const BooksConnection &books, const PageTextQuery &query);

// Rows whose transformed text differs from the stored one, in the order read.
QList<ReplacementRow> changed_rows(const QList<StoredPageText> &texts,
                                   const std::function<QString(const QString &)> &transform);

inline const QString DATABASE_CHANGED_MESSAGE = QStringLiteral(
    "The active book database changed. Preview again; nothing was saved.");
inline const QString TEXT_CHANGED_MESSAGE = QStringLiteral(
    "Page text changed during replacement. Preview again; nothing was saved.");
inline const QString NO_HISTORY_MESSAGE = QStringLiteral(
    "There is no saved replacement to undo for this book and database.");

using OpenBooks = std::function<BooksConnection()>;

// Writes the rows (new text where the stored text still equals the old one and the page belongs to
// the book) against the database `expected_database` (its identity id), on a connection of its
// own. With `history_folder`, the recovery copy and the pending history are written first and the
// history becomes the book's undo record only after the commit. ValueError DATABASE_CHANGED_MESSAGE
// or TEXT_CHANGED_MESSAGE; nothing is written then. True when the book is a generated problem book.
bool write_changes(const OpenBooks &open, qint64 book_id, const QList<ReplacementRow> &rows,
                   const QString &expected_database, const std::optional<QString> &history_folder);

struct UndoResult {
    int rows = 0;
    bool problem_book = false;
};
// The last stored replacement of the book in the active database put back (old and new texts
// swapped, written as above without history) and its history deleted. ValueError NO_HISTORY_MESSAGE,
// the history's own refusals, or TEXT_CHANGED_MESSAGE when a text changed since.
UndoResult undo_last_replacement(const OpenBooks &open, qint64 book_id, const QString &history_folder);

// The identity id of the database `open` reaches (the connection is closed again).
QString active_database_id(const OpenBooks &open);

} // namespace eklo::book::generator

namespace eklo::book::generator {

// The built-in presets of the Find and Replace lists, (text, "Literal" or "Template") in order.
const QList<std::pair<QString, QString>> &builtin_replace_presets();
// The user's saved presets as stored (a JSON object from text to mode): entries whose text is blank
// or whose mode is neither "Literal" nor "Template" are dropped, and anything but an object reads as
// no presets. In the stored order.
QList<std::pair<QString, QString>> saved_replace_presets(const QJsonValue &stored);
// The built-in presets with the saved ones merged in: a saved text equal to a built-in one changes
// that entry's mode in place, the others follow in their saved order.
QList<std::pair<QString, QString>> merged_replace_presets(const QJsonValue &stored);

} // namespace eklo::book::generator
