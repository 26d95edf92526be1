#pragma once
// A book's glossary pages as thesaurus definitions: the articles of page texts (a bold, dashed or
// colon term and its explanation), the cards an article belongs to, and the reviewed articles
// staged onto a copy of the cards: new cards for new terms, new definition versions and synonyms for
// existing ones, never a replaced definition or a merged card.
#include "eklo_book/editor/translator/definition_sources.h"
#include "eklo_book/thesaurus/thesaurus_store.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace eklo::book {

inline constexpr const char *GLOSSARY_ADD = "Add";
inline constexpr const char *GLOSSARY_APPEND = "Append definition";
inline constexpr const char *GLOSSARY_SKIP = "Skip";

struct GlossaryRow {
    QString term;
    QStringList aliases;
    QString definition;
    QString language;
    qint64 book_id = 0;
    int page = 0;
    int last_page = 0;
    QString action = GLOSSARY_ADD;
    QList<QPair<int, int>> reference_mentions; // (page, diagram number) of "@DIAGRAM<n>:"
    // Sources (attach_sources).
    std::optional<DatabaseIdentity> database;
    std::optional<QString> original_text;
    QList<CataloguedDiagram> available_diagrams;
    QList<CataloguedDiagram> diagrams;
    QList<QPair<int, int>> unresolved_references;
};

// `pages` are (page number, page text) in page order.
QList<GlossaryRow> parse_pages(const QList<QPair<int, QString>> &pages, const QString &language, qint64 book_id);
// Indices of the cards that know the row's term or one of its aliases in the row's language.
QList<int> matching_entries(const GlossaryRow &row, const QList<thesaurus::ThesaurusEntry> &entries);
// (the new card list, the number of definition versions added); ValueError with a message for the
// user when a row cannot be staged (nothing is staged then).
std::pair<QList<thesaurus::ThesaurusEntry>, int> stage_import(const QList<thesaurus::ThesaurusEntry> &entries,
                                                              const QList<GlossaryRow> &rows);
// "[(12, 3), (13, 1)]"
QString format_pairs(const QList<QPair<int, int>> &pairs);

} // namespace eklo::book
