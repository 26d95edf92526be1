#pragma once
// A book's print PDF recorded as an artifact of the book, the ISO format of a page, and a PDF
// handed to the system's default printer through `lpr`.
#include "eklo_book/db/connection.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace eklo::book::problem_pages {

// "A4", "A5", "A6", "A7": the first whose two sides (either orientation) lie within 5 points
// (the imposition's detection).
std::optional<QString> detect_iso_page_format(double width, double height);

// "print_pdf" for the "duplex" imposition (an A4 book printed as it is), else "booklet_pdf".
QString booklet_artifact_type(const QJsonObject &parameters);

// Records the print PDF as the book's current artifact of its type and commits; false (nothing
// stored) on a database other than PostgreSQL. Errors roll back and reach the caller.
bool record_created_booklet(Connection &conn, const QString &schema, qint64 book_id, const QString &path,
                            const QJsonObject &parameters);

struct PrintOutcome {
    bool sent = false;
    QString error; // what lpr said, or why it could not run
};

// Runs `program` (default "lpr") with the file's absolute path as its only argument, no shell,
// and waits up to `timeout_seconds` for it to end: sent only on exit 0.
PrintOutcome send_to_default_printer(const QString &path, double timeout_seconds = 30,
                                     const QString &program = QStringLiteral("lpr"));

} // namespace eklo::book::problem_pages
