#pragma once
// Page headings on import: the contents headings of a page put as Markdown heading lines where
// their wording occurs in the new page text, the stored text's leading headings kept, and headings
// the new text lacks put at its top.
#include "eklo_book/db/connection.h"
#include "eklo_book/db/database_config.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book::editor::wud_text {

using Heading = std::pair<int, QString>; // (level 1..6, title)

// The key of a heading for comparisons: heading marks, a list bullet, emphasis marks and a dot
// leader with its page number removed, blanks collapsed, case folded.
QString normalize_heading_for_match(const QString &value);
QStringList leading_markdown_heading_lines(const QString &text);
QString merge_existing_page_heading(const QString &existing_text, const QString &new_text,
                                    const QList<Heading> &toc_headings = {});
// The contents headings of the book's page in the language, by level and content id; empty when
// the contents tables are missing.
QList<Heading> toc_headings_for_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                                     int page_number, const QString &language);

} // namespace eklo::book::editor::wud_text
