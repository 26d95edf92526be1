// The generated problem family of a saved book diagram (declared in book_save.h).
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/row.h"
#include "eklo_core/logging.h"
#include "eklo_problems/input_window/book_save.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace eklo::problems::input_window {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}
} // namespace

void sync_generated_problem_family(DatabaseAdapter &db, qint64 book_id, std::optional<int> sequence, const QString &sgf,
                                   int symmetry) {
    if (!sequence || !db.is_postgresql) return;
    book::Connection &c = *db.conn;
    const auto t = [&db](const char *name) { return book::qualified_table(db.schema, QString::fromLatin1(name)); };
    const auto present = c.execute(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {t("book_problem_links")})
                             .fetchone();
    if (!present || !(*present)[0].toBool()) return;
    const auto row = c.execute(QStringLiteral("SELECT problem_id, layout_options FROM %1 WHERE book_id = ? AND "
                                              "sequence_number = ? LIMIT 1 FOR UPDATE")
                                   .arg(t("book_problem_links")),
                               {book_id, *sequence})
                         .fetchone();
    if (!row) return; // an orphaned family is repaired only by a replacement
    const qint64 problem_id = (*row)[0].toLongLong();
    const QString task_name = QStringLiteral("Problem %1").arg(*sequence);
    const QString answer_pattern = task_name + QStringLiteral(" - solution %");
    c.run(QStringLiteral("UPDATE %1 SET sgf = ?, symmetry = ? WHERE book_id = ? AND (dia_name = ? OR dia_name LIKE ?)")
              .arg(t("book_diagrams")),
          {sgf, symmetry, book_id, task_name, answer_pattern});
    const QList<book::Row> answers =
        c.execute(QStringLiteral("SELECT l.n_var FROM %1 l JOIN %2 d ON d.diagram_id = l.diagram_id JOIN %3 p ON "
                                 "p.page_id = l.page_id WHERE d.book_id = ? AND p.book_id = ? AND "
                                 "LOWER(COALESCE(d.diagram_type, '')) = 'solution' AND d.dia_name LIKE ? "
                                 "ORDER BY p.page_number, l.position_on_page, l.link_id")
                      .arg(t("page_diagram_links"), t("book_diagrams"), t("book_pages")),
                  {book_id, book_id, answer_pattern})
            .fetchall();
    QJsonArray answer_slots;
    for (const book::Row &a : answers) {
        const int v = a[0].toInt();
        answer_slots.append(v > 0 ? v : 1);
    }
    if (!answer_slots.isEmpty()) {
        const QString pinned = QString::fromUtf8(
            QJsonDocument(QJsonObject{{QString::number(problem_id), answer_slots}}).toJson(QJsonDocument::Compact));
        // The same options live on every row of the book.
        c.run(QStringLiteral("UPDATE %1 SET layout_options = jsonb_set(jsonb_set(COALESCE(layout_options, "
                             "'{}'::jsonb), '{selected_solution_variations}', CASE WHEN "
                             "jsonb_typeof(layout_options->'selected_solution_variations') = 'object' THEN "
                             "layout_options->'selected_solution_variations' ELSE '{}'::jsonb END || ?::jsonb), "
                             "'{solution_policy}', '\"selected\"'::jsonb) WHERE book_id = ?")
                  .arg(t("book_problem_links")),
              {pinned, book_id});
    }
    c.run(QStringLiteral("UPDATE %1 SET updated_at = clock_timestamp() WHERE book_id = ?").arg(t("books")), {book_id});
    logger().info(QStringLiteral("[SAVE_BOOK_DB] Problem %1 family synced (problem #%2, %3 answer slot(s))")
                      .arg(*sequence)
                      .arg(problem_id)
                      .arg(answer_slots.size()));
}

} // namespace eklo::problems::input_window
