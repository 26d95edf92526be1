/*
 * Lists the books that have usable diagrams and turns the diagrams of chosen books into problem
 * records. For each book, import_books reads the page texts and the diagrams, ends that read, and
 * lets associate_book_text decide which diagrams are problems and which texts go with them. The
 * chosen ones pass one at a time through import_record as a SourceRecord, and their outcomes add
 * up in one set of counters. Ids met on the way are kept so that prune_source_items can be told
 * what the book still holds. Orphan cleanup comes last, once for the whole run.
 */
#include "eklo_problems/ingest/source_record.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

namespace eklo::problems {

namespace {

const QStringList BOOK_COUNTERS = {"processed", "created", "linked",           "skipped", "rejected",
                                   "ignored",   "removed", "missing_question", "orphans"};

// SQL NULL becomes nullopt while an empty text stays an empty text, so later code can tell the two
// apart.
std::optional<QString> text_or_none(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toString();
}

// NULL has to stay apart from a stored 0, since toInt alone would give 0 for both.
std::optional<int> int_or_none(const QVariant &v) {
    if (v.isNull() || !v.isValid()) return std::nullopt;
    return v.toInt();
}

QJsonValue json_or_null(const std::optional<QString> &v) { return v ? QJsonValue(*v) : QJsonValue(); }

} // namespace

// Case, hyphens and blanks are levelled first, so "Full-Board" is compared as "full_board". The
// order of the tests matters: a part that names both a corner and a side counts as a corner.
// Whatever matches nothing, the empty text included, becomes "center".
QString region_from_book_part(const QString &board_part) {
    QString part = board_part.trimmed().toLower();
    part.replace(u'-', u'_').replace(u' ', u'_');
    if (part == u"full" || part == u"full_board" || part == u"whole_board") return QStringLiteral("full_board");
    if (part.contains(u"corner")) return QStringLiteral("corner");
    if (part.contains(u"side") || part.contains(u"edge")) return QStringLiteral("side");
    return QStringLiteral("center");
}

// The inner join on the counted diagrams leaves out books without a single non-blank SGF, the same
// filter import_books applies to its diagrams. A book with no title in its primary language is
// shown by number, as in "Book #7".
QList<QVariantMap> UnifiedProblemsRepository::list_books() {
    return read_rows(
        QStringLiteral("SELECT b.book_id, COALESCE(tr.title, 'Book #' || b.book_id) AS title, tr.author, "
                       "b.primary_language, d.sgf_count FROM {books}.books b "
                       "JOIN (SELECT book_id, count(*) AS sgf_count FROM {books}.book_diagrams WHERE sgf IS NOT "
                       "NULL AND btrim(sgf) <> '' GROUP BY book_id) d ON d.book_id = b.book_id "
                       "LEFT JOIN {books}.book_translations tr ON tr.book_id = b.book_id "
                       "AND tr.language = b.primary_language ORDER BY 2, b.book_id"),
        {});
}

// A diagram that is not ignored counts in processed and then in one of created, linked, skipped or
// rejected; missing_question is counted independently of these. A failed read ends the whole run
// with the exception, whereas a record that fails is counted and the loop goes on.
ImportCounters UnifiedProblemsRepository::import_books(const QList<qint64> &book_ids, int rating,
                                                       const BookImportOptions &options) {
    ImportCounters counters;
    // Starting each name at 0 makes it appear in the result even when nothing of that sort
    // happened.
    for (const QString &name : BOOK_COUNTERS) counters.insert(name, 0);
    for (const qint64 book_id : book_ids) {
        QList<BookTextRow> text_rows;
        QList<QVariantList> diagrams;
        try {
            const auto rows =
                conn_
                    ->run(sql(QStringLiteral(
                              "SELECT p.page_id, p.page_number, t.language, t.content, l.position_on_page, l.n_var, "
                              "l.diagram_id FROM {books}.book_pages p JOIN {books}.page_translations t ON "
                              "t.page_id = p.page_id JOIN {books}.page_diagram_links l ON l.page_id = p.page_id "
                              "WHERE p.book_id = ? AND l.diagram_id IS NOT NULL "
                              "ORDER BY p.page_number, t.language, l.position_on_page, l.n_var")),
                          {book_id})
                    .rows;
            // Values are taken by column position, so the SELECT list above and these indexes have
            // to change together.
            for (const QVariantList &r : rows)
                text_rows.append({r.value(0).toLongLong(), r.value(1).toInt(), r.value(2).toString(),
                                  text_or_none(r.value(3)), int_or_none(r.value(4)), int_or_none(r.value(5)),
                                  r.value(6).toLongLong()});
            // Column 9 is a JSON text with one entry per page link, or "[]" for a diagram that is
            // on no page. Its keys page, position and variation are among those
            // sync_source_item_locations looks up through location_number.
            diagrams =
                conn_
                    ->run(sql(QStringLiteral(
                              "SELECT d.diagram_id, d.dia_name, d.sgf, d.board_part, d.base_language, "
                              "d.diagram_type, b.primary_language, COALESCE(tr.title, 'Book #' || b.book_id), "
                              "tr.author, (SELECT COALESCE(json_agg(json_build_object('page_id', l.page_id, "
                              "'page', p.page_number, 'position', l.position_on_page, 'variation', l.n_var, "
                              "'translations', (SELECT COALESCE(json_agg(json_build_object('language', t.language, "
                              "'content', t.content) ORDER BY t.language), '[]'::json) FROM "
                              "{books}.page_translations t WHERE t.page_id = l.page_id)) ORDER BY p.page_number, "
                              "l.position_on_page, l.n_var, l.link_id), '[]'::json) FROM {books}.page_diagram_links l "
                              "JOIN {books}.book_pages p ON p.page_id = l.page_id WHERE l.diagram_id = d.diagram_id)"
                              "::text FROM {books}.book_diagrams d JOIN {books}.books b ON b.book_id = d.book_id "
                              "LEFT JOIN {books}.book_translations tr ON tr.book_id = b.book_id AND tr.language = "
                              "b.primary_language WHERE d.book_id = ? AND d.sgf IS NOT NULL AND btrim(d.sgf) <> '' "
                              "ORDER BY d.diagram_id")),
                          {book_id})
                    .rows;
            // Both results are already in memory, so the read transaction can end here instead of
            // staying open through the imports below.
            conn_->rollback();
        } catch (...) {
            conn_->rollback();
            throw;
        }
        const BookTextAssociation association = associate_book_text(text_rows);
        QStringList seen;
        for (const QVariantList &d : diagrams) {
            const qint64 diagram_id = d.value(0).toLongLong();
            if (!association.problem_diagrams.contains(diagram_id)) {
                ++counters["ignored"];
                continue;
            }
            ++counters["processed"];
            // Noted before the import is tried, so a rejected diagram still counts as present in
            // the book. Ignored diagrams never get here and are therefore absent from the list
            // given to prune_source_items.
            seen << QString::number(diagram_id);
            const QString title = d.value(7).toString();
            const std::optional<QString> author = text_or_none(d.value(8));
            const std::optional<QString> board_part = text_or_none(d.value(3));
            const QList<ProblemTextEntry> texts = association.texts.value(diagram_id);
            const bool has_question = std::any_of(texts.begin(), texts.end(), [](const ProblemTextEntry &t) {
                return t.question && !t.question->trimmed().isEmpty();
            });
            if (!has_question) ++counters["missing_question"];

            SourceRecord record;
            record.source_code = QStringLiteral("book:%1").arg(book_id);
            record.external_id = QString::number(diagram_id);
            record.parent_external_id = QString::number(book_id);
            record.raw_sgf = d.value(2).toString();
            record.region_kind = options.region_override ? *options.region_override
                                                         : region_from_book_part(board_part.value_or(QString()));
            record.rating = rating;
            record.problem_type = options.problem_type;
            record.problem_goal = options.problem_goal;
            // The diagram's own language comes first, then the book's primary language, then "en";
            // blank values count as missing.
            QString language = d.value(4).toString().trimmed();
            if (language.isEmpty()) language = d.value(6).toString().trimmed();
            if (language.isEmpty()) language = QStringLiteral("en");
            record.language_code = language;
            record.extract_sgf_text = false;
            record.catalog_texts = texts;
            QJsonObject payload{
                {QStringLiteral("book_id"), book_id},
                {QStringLiteral("book_title"), title},
                {QStringLiteral("author"), json_or_null(author)},
                {QStringLiteral("diagram_name"), json_or_null(text_or_none(d.value(1)))},
                {QStringLiteral("board_part"), json_or_null(board_part)},
                {QStringLiteral("diagram_type"), json_or_null(text_or_none(d.value(5)))},
                {QStringLiteral("locations"), QJsonDocument::fromJson(d.value(9).toString().toUtf8()).array()},
                {QStringLiteral("book_text_extraction"), QStringLiteral("diagram_marker_v1")}};
            if (!has_question) payload.insert(QStringLiteral("question_needs_review"), true);
            record.raw_payload = payload;
            try {
                const ImportOutcome outcome = import_record(
                    record, title, QStringLiteral("book"),
                    QJsonObject{{QStringLiteral("book_id"), book_id}, {QStringLiteral("author"), json_or_null(author)}},
                    options.force_reprocess);
                // skipped is tested first, so a skipped record is not counted as created whatever
                // its created flag says.
                ++counters[outcome.skipped ? "skipped" : outcome.created ? "created" : "linked"];
            } catch (const std::exception &) {
                ++counters["rejected"]; // its staging row keeps the failure
            }
            // Runs after processed reaches 50, 100 and so on, rejected records included. Ignored
            // diagrams leave the loop earlier, so they cannot repeat a report for the same count.
            if (options.progress && counters.value("processed") % 50 == 0) options.progress(counters);
        }
        if (options.remove_missing)
            counters["removed"] += prune_source_items(QStringLiteral("book:%1").arg(book_id), seen);
    }
    // Done once after the last book, when pruning has finished for the whole list.
    counters["orphans"] = cleanup_orphan_problems();
    return counters;
}

} // namespace eklo::problems
