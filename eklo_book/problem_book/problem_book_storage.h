#pragma once
// A generated problem book kept as a book of the bookshelf database (PostgreSQL): its pages, page
// texts per language, contents, one diagram per task and answer linked to its slot, the problems it
// was made of, and its PDF files recorded as versioned artifacts.
#include "eklo_book/db/connection.h"
#include "eklo_book/problem_book/problem_book_options.h"

#include <QJsonObject>

#include <map>
#include <tuple>

namespace eklo::problems {
class UnifiedProblemsRepository;
}

namespace eklo::book::problem_book {

inline const QString DEFAULT_BOOKS_SCHEMA = QStringLiteral("books_schema");

// Creates book_artifacts (with its index) and book_problem_links in the schema when missing. Needs
// the schema's books table and `problems_schema`.problem. Does not commit.
void ensure_problem_book_tables(Connection &conn, const QString &schema = DEFAULT_BOOKS_SCHEMA,
                                const QString &problems_schema = QStringLiteral("problems"));

// Records a finished PDF as the book's current artifact of the type (the previous current ones
// become "obsolete"): absolute path, parameters, SHA-256, page count (MuPDF), size. Does not commit;
// a file that is no readable PDF fails while its pages are counted.
void record_book_artifact(Connection &conn, qint64 book_id, const QString &artifact_type, const QString &path,
                          const QJsonObject &parameters, const QString &schema = DEFAULT_BOOKS_SCHEMA,
                          const QString &problems_schema = QStringLiteral("problems"));

// (problem id, "problem" or "solution", slot: 0 for a task, the solution number for an answer).
using DiagramKey = std::tuple<qint64, QString, int>;
using ReuseDiagramIds = std::map<DiagramKey, qint64>;

// Every problem link of a book holds the book's options, so writing them rewrites megabytes of JSON
// for a big book: for the rest of the open transaction such values are compressed with lz4, which
// is many times faster than the default, where the server offers it (readers see no difference).
void use_fast_toast_compression(Connection &conn);

// Everything of a rendered book below its books row (pages and texts, contents, diagrams and links,
// problem links, unclaimed diagrams removed, pdf_path). Used by the creation and by rebuilds, which
// pass the existing diagram ids to keep. Neither commits nor rolls back.
void store_problem_book_pages(Connection &conn, const QString &schema, qint64 book_id,
                              const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options,
                              const PdfBuildResult &pdf, const ReuseDiagramIds *reuse_diagram_ids = nullptr);

// The book's settings as stored: every option by its field name, `output_dir` as text.
QJsonObject problem_book_options_json(const ProblemBookOptions &options);

// Validates, renders into "{title}_{book id}_{format}.pdf" of the output folder and stores the book
// in one transaction on the repository's connection (its problems schema is the one referred to).
// Any failure rolls everything back, deletes the written PDF and passes on.
BookBuildResult create_problem_book_in_database(problems::UnifiedProblemsRepository &repository,
                                                const std::vector<ProblemSnapshot> &problems,
                                                ProblemBookOptions &options,
                                                const QString &schema = DEFAULT_BOOKS_SCHEMA);

// SHA-256 of the file's bytes, read in chunks of 1,048,576, as lower-case hexadecimal text.
QString file_sha256(const QString &path);

} // namespace eklo::book::problem_book
