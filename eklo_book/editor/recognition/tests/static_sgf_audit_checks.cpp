/*
 * Holds the database check that both engines run: the caller supplies a connection factory, a
 * schema and the table config. It fills a sample shelf, adds one more link, and compares the
 * audit's sources for pages 2 to 8 by page, position, diagram and name, in order.
 */
#include "eklo_book/editor/recognition/tests/static_sgf_audit_checks.h"

#include "eklo_book/editor/pdf/tests/pdf_fixtures.h"
#include "eklo_book/editor/recognition/static_sgf_audit.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

void check_static_audit_sources(const std::function<ConnectionPtr()> &connect, const QString &schema,
                                const SlotDbConfig &config) {
    ConnectionPtr c = connect();
    const BoxShelf shelf = fill_box_shelf(c, schema);
    Cursor cursor = c->cursor();
    // A link of page 8 whose variant is empty counts as variant 0.
    const QString links = _dgr_table_name(config, QStringLiteral("page_diagram_links"));
    const QString p = _dgr_placeholder(config);
    // Every %2 becomes the same placeholder, so the values bind in column order around the literal
    // NULL.
    cursor.execute(QStringLiteral("INSERT INTO %1 (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, x1, "
                                  "y1) VALUES (%2, %2, %2, %2, NULL, %2, %2, %2, %2)")
                       .arg(links, p),
                   {11, 1008, shelf.dia_b, 1, 5, 5, 50, 50});
    c->commit();
    const QList<StaticAuditSource> sources = _get_static_sgf_audit_sources(cursor, config, shelf.book_id, 2, 8);
    QStringList seen;
    for (const StaticAuditSource &s : sources)
        seen << QStringLiteral("%1/%2/%3/%4").arg(s.page).arg(s.position).arg(s.diagram_id).arg(s.name);
    // Page 2's variation 1 is no task placement; its boxless detected links have no diagram.
    EXPECT_EQ(seen, QStringList({"2/1/101/Dia 101", "2/2/102/Dia 102", "2/3/0/", "2/4/103/Dia 103", "2/5/0/",
                                 "5/1/103/Dia 103", "6/1/101/Dia 101", "7/1/103/Dia 103", "8/1/102/Dia 102"}));
    EXPECT_EQ(sources[0].sgf, "(;GM[1]FF[4]SZ[19]AB[pd]AW[dp])");
    // Index 5 is the first row after page 2's five placements.
    EXPECT_FALSE(sources[5].x0.has_value()); // page 5: no stored box
    // The last row is the link inserted above, so its stored box comes back as well.
    EXPECT_EQ(sources[8].x1, 50.0);
    // A neighbouring book id must find nothing, even over a wider range.
    EXPECT_TRUE(_get_static_sgf_audit_sources(cursor, config, shelf.book_id + 1, 1, 10).isEmpty());
    c->close();
}

} // namespace eklo::book::testing
