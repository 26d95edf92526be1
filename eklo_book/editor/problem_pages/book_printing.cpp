/*
 * Records a finished print PDF as an artifact of its book and sends a PDF to the printer. The two
 * are independent: recording runs in its own transaction and lets errors through, while printing
 * starts a child process and turns failures into a returned message. Both use the file's absolute
 * path, so neither depends on the current folder.
 */
#include "eklo_book/editor/problem_pages/book_printing.h"

#include "eklo_book/db/transaction.h"
#include "eklo_book/problem_book/booklet_imposition.h"
#include "eklo_book/problem_book/problem_book_storage.h"
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/errors.h"

#include <QFileInfo>

namespace eklo::book::problem_pages {

std::optional<QString> detect_iso_page_format(double width, double height) {
    return problem_book::detect_iso_page_format(width, height);
}

QString booklet_artifact_type(const QJsonObject &parameters) {
    // A missing or non-text imposition reads as an empty string and so gives "booklet_pdf".
    return parameters.value(QStringLiteral("imposition")).toString() == QStringLiteral("duplex")
               ? QStringLiteral("print_pdf")
               : QStringLiteral("booklet_pdf");
}

bool record_created_booklet(Connection &conn, const QString &schema, qint64 book_id, const QString &path,
                            const QJsonObject &parameters) {
    if (!conn.is_postgresql()) return false;
    Transaction transaction(conn);
    problem_book::record_book_artifact(conn, book_id, booklet_artifact_type(parameters),
                                       QFileInfo(path).absoluteFilePath(), parameters, schema);
    transaction.commit();
    return true;
}

PrintOutcome send_to_default_printer(const QString &path, double timeout_seconds, const QString &program) {
    // lpr takes no "--": an absolute path can never be read as an option.
    const QString file = QFileInfo(path).absoluteFilePath();
    try {
        const core::ProcessResult result = core::run_process(program, {file}, {}, timeout_seconds);
        if (result.exit_code == 0) return {true, {}};
        const QString said = QString::fromLocal8Bit(result.standard_error).trimmed();
        // A program that fails silently still gets a message, such as "lpr ended with exit code
        // 1."
        return {false, said.isEmpty() ? QStringLiteral("%1 ended with exit code %2.").arg(program).arg(result.exit_code)
                                      : said};
    } catch (const std::exception &e) {
        // An exception from running the program becomes an unsent outcome too.
        return {false, QString::fromUtf8(e.what())};
    }
}

} // namespace eklo::book::problem_pages
