#pragma once
// EkloBookImporter: one book of the PostgreSQL bookshelf made addressable in the corpus. Its
// contents become section nodes with heading fragments, its page texts page-text fragments, its
// diagrams external references with canonical positions and comment fragments, and every placement
// of a diagram on a page a presentation with a diagram fragment. The book tables are only read;
// the books schema lives in the corpus's own database and is reached on the repository's
// connection. Every record is keyed, so a repeated import updates in place. Never commits: the
// caller's transaction covers the whole book, and any failure but an unreadable diagram SGF fails
// the import.
#include "eklo_knowledge/repository.h"

#include <QJsonObject>
#include <QString>

namespace eklo::knowledge {

inline constexpr const char *DEFAULT_BOOKS_SCHEMA = "books_schema";

class EkloBookImporter {
public:
    // ValueError "Invalid schema name" for a schema that is not a plain identifier.
    explicit EkloBookImporter(GoKnowledgeRepository &repository,
                              QString schema = QString::fromLatin1(DEFAULT_BOOKS_SCHEMA));

    // {"book_id", "sections", "pages", "diagrams", "positions", "diagram_errors" (a list of
    // {"diagram_id", "error"}), "presentations"}. KeyError when the source does not exist;
    // ValueError for a placement whose board range does not fit its diagram.
    QJsonObject import_book(qint64 source_id, qint64 book_id);

private:
    struct Context;
    int import_contents(const Context &context);
    int import_pages(const Context &context);
    void import_diagrams(const Context &context, QJsonObject &result);
    int import_presentations(const Context &context);
    QString table(const char *name) const;
    ExternalRefFields reference_fields(const char *table_name) const;

    GoKnowledgeRepository &repository_;
    QString schema_;
};

} // namespace eklo::knowledge
