#pragma once
// Where an imported definition came from: the identity of a books database (its location, never a
// credential), the diagrams linked to the pages of a book, and those sources attached to the rows
// of a glossary analysis.
#include "eklo_book/db/database_config.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace eklo::book {

struct DatabaseIdentity {
    QString id; // SHA-256 (hex) of the JSON array of the kind and the location
    QString label;
    bool operator==(const DatabaseIdentity &) const = default;
};

// One page-diagram link of a book: page number, position on the page, diagram, variant (0 for none).
struct CataloguedDiagram {
    int page = 0;
    int position = 0;
    qint64 diagram_id = 0;
    int variation = 0;
    bool operator==(const CataloguedDiagram &) const = default;
};

// PostgreSQL: host, port, database and schema; otherwise the SQLite file (the default bookshelf
// without a configuration), absolute, links resolved, case-folded.
DatabaseIdentity database_identity(const std::optional<DatabaseConfig> &config);

// The identity of the active books database and the links of the book's pages start..end that have
// a diagram and a position, by page and position. Database errors reach the caller.
std::pair<DatabaseIdentity, QList<CataloguedDiagram>> catalog(qint64 book_id, int start, int end);

struct GlossaryRow;
// Adds database, original text, available diagrams (those of the row's pages), the explicitly
// referenced ones and the references no link answers.
void attach_sources(QList<GlossaryRow> &rows, const DatabaseIdentity &database,
                    const QList<CataloguedDiagram> &diagrams);

} // namespace eklo::book
