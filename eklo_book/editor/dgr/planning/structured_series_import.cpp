// The import of a structured series plan: its DGR files converted, each record's canonical diagram
// row overwritten and its targets' links pointed at it, in one transaction, then the report.
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"
#include "eklo_book/editor/slots/book_sgf_import.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/slots/dgr_book_import.h"
#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_problems/ingest/dgr/dgr_reader.h"
#include "eklo_shared/sgf/move_numbering.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace eklo::book::editor::structured_series {

namespace {

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// existing file at this path as it was.
void write_text_file(const QString &path, const QString &text) {
    QSaveFile file(path);
    const QByteArray bytes = text.toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw core::OSError(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

std::pair<int, int> dgr_size(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read DGR file: ") + path);
    const problems::dgr::DgrDiagram diagram = problems::dgr::read_dgr_bytes(file.readAll(), QFileInfo(path).fileName());
    return {diagram.width, diagram.height};
}

QString stem(const QString &path) { return QFileInfo(path).completeBaseName(); }

} // namespace

// Refuses a plan that has errors, then reads the board size of each record's source before
// creating the folder or opening the database, so an unreadable file stops the import before
// anything has changed.
SeriesImportResult _import_structured_series_dgr_plan(const SeriesPlan &plan, const SeriesImportRequest &request) {
    if (!plan.errors.isEmpty()) throw core::ValueError(QStringLiteral("The mapping plan contains validation errors."));
    QList<QString> sizes;
    for (const SeriesRecord &r : plan.records) {
        const auto [w, h] = dgr_size(r.source);
        sizes << QStringLiteral("(;SZ[%1:%2])").arg(w).arg(h);
    }
    // Gets one stub per record, such as "(;SZ[19:19])", in plan order. No result is looked at, so
    // the callback can stop the import only by throwing.
    if (request.confirm_board_sizes) request.confirm_board_sizes(sizes);
    const QString output = request.output_dir.trimmed();
    if (output.isEmpty() || !QDir().mkpath(output))
        throw core::OSError(QStringLiteral("Cannot create folder: ") + output);
    const QDateTime now = request.now.isValid() ? request.now : QDateTime::currentDateTime();
    const qint64 book = request.book_id;

    SeriesImportResult result;
    QStringList imported;
    const DGRBatchConverter converter;
    const auto open = request.open_connection
                          ? request.open_connection
                          : std::function<BooksConnection()>([] { return _viewer_open_books_connection(); });
    on_books_connection(open, [&](BooksConnection &books) {
        // Work already pending on this connection is committed, not discarded, so that tx begins
        // as a transaction of its own.
        if (books.connection->in_transaction()) books.connection->commit();
        Transaction tx(books.connection, TransactionLock::Immediate);
        Cursor cursor = books.connection->cursor();
        for (const SeriesRecord &record : plan.records) {
            // The plan was read outside this transaction: a slot repointed since refuses the import.
            for (const SeriesTarget &t : record.targets) {
                // Runs for all targets of a record before that record is written, yet earlier
                // records may already be written by then. The throw therefore has to leave this
                // block before tx.commit(), the one commit for the whole plan.
                const auto link = _dgr_existing_link(cursor, books.config, book, t.text.page, t.text.position);
                if (!link || link->link_id != t.text.link_id || link->diagram_id != t.text.diagram_id)
                    throw core::RuntimeError(QStringLiteral("Page %1, position %2 changed since the plan was built; "
                                                            "build the plan again.")
                                                 .arg(t.text.page)
                                                 .arg(t.text.position));
            }
            QString sgf;
            QString type;
            // In tree mode the family list holds the base file first and then the variants in
            // order, and each continuation start names its variant by that number.
            if (record.mode == QLatin1String("tree")) {
                problems::dgr::DgrFamily family;
                family.key = record.source;
                family.files = record.family;
                for (const auto &[variant, start] : record.continuation_starts)
                    family.continuation_starts.append({variant, start});
                sgf = problems::dgr::dgr_family_to_sgf(family);
                type = QStringLiteral("dgr_tree");
            } else {
                sgf = converter.convert_dgr_tree_to_sgf(record.source, false);
                type = QStringLiteral("dgr_dynamic");
            }
            if (record.move_number_start) sgf = shared::set_move_number_start(sgf, *record.move_number_start);
            // This write is not part of tx: files already written stay on disk if a later record
            // throws, and a repeated import replaces them because the name comes from the source
            // stem.
            write_text_file(QDir(output).filePath(stem(record.source) + QStringLiteral(".sgf")), sgf);
            // A tree record has a target with n_var 0, whose diagram row receives the SGF. A
            // dynamic record has a single target with n_var 1 and takes the first one. The targets
            // list must not be empty.
            const SeriesTarget *canonical = &record.targets.first();
            for (const SeriesTarget &t : record.targets)
                if (t.n_var == 0) {
                    canonical = &t;
                    break;
                }
            // Only the canonical target needs a diagram, since the other links are pointed at that
            // same row.
            if (!canonical->text.diagram_id)
                throw core::RuntimeError(QStringLiteral("Page %1, position %2 has a link without a diagram.")
                                             .arg(canonical->text.page)
                                             .arg(canonical->text.position));
            const qint64 diagram = *canonical->text.diagram_id;
            _dgr_update_diagram_row(cursor, books.config, book, diagram, stem(record.source), sgf, type);
            ++result.converted;
            ++result.diagrams_updated;
            // A task with variants 0 to 3 updates one diagram and four links. The link_id can be
            // dereferenced because the plan builder adds no target without one.
            for (const SeriesTarget &t : record.targets) {
                _dgr_update_link(cursor, books.config, *t.text.link_id, diagram, t.n_var);
                ++result.links_updated;
            }
            imported << record.label;
        }
        // Has to follow the link updates and precede the commit, so that it works on the final
        // links and shares their transaction.
        _import_book_sgf_remove_orphan_placeholders({cursor, books.config, book});
        tx.commit();
    });

    // The report comes after the commit, so a failure to write it reaches the caller with the
    // database already updated.
    result.report_path = dgr_unique_report_path(output, QStringLiteral("structured_dgr_import_book_%1_%2")
                                                            .arg(book)
                                                            .arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss"))));
    QStringList lines = {QStringLiteral("Structured DGR series import"),
                         QStringLiteral("============================"),
                         QStringLiteral("Book ID: %1").arg(book),
                         QStringLiteral("Source: ") + plan.folder,
                         QStringLiteral("Scope: ") + plan.scope,
                         QStringLiteral("SGF diagrams: %1").arg(result.converted),
                         QStringLiteral("Updated links: %1").arg(result.links_updated),
                         QString()};
    lines << imported << QString() << QStringLiteral("Warnings:");
    for (const QString &w : plan.warnings) lines << QStringLiteral("- ") + w;
    write_text_file(result.report_path, lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    return result;
}

} // namespace eklo::book::editor::structured_series
