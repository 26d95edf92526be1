/*
 * Writes a two-page book through one connection, activates its profile and compares the findings
 * of gather_diagrams_audit, in order, with a fixed list. The SQLite and PostgreSQL tests share it,
 * so both back ends must give the same result.
 */
#include "eklo_book/editor/audit/tests/audit_gathering_check.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/audit/diagrams_audit.h"

#include <gtest/gtest.h>

namespace eklo::book::testing {

void check_audit_gathering(const TemporaryDataHome &home, const ShelfAccess &shelf, const QString &schema) {
    ConnectionPtr c = shelf.connect();
    create_bookshelf_schema(c, {.schema = schema});
    for (const char *sql :
         {"INSERT INTO books (book_id, primary_language) VALUES (3, 'ru')",
          "INSERT INTO book_pages (page_id, book_id, page_number) VALUES (31, 3, 1), (32, 3, 2)",
          "INSERT INTO page_translations (page_id, language, content) VALUES (31, 'ru', '@DIAGRAM1:a@ @DIAGRAM2:b@')",
          "INSERT INTO book_diagrams (diagram_id, sgf, dia_name) VALUES (5, '(;GM[1](;B[];W[aa]))', 'x')",
          // An empty variant counts as 0.
          "INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var) VALUES "
          "(1, 31, 5, 1, 0), (2, 32, 5, 1, 1), (3, 32, NULL, 2, NULL)"})
        c->execute(QString::fromLatin1(sql), {});
    // The audit reads through another connection, so the rows must be committed first.
    c->commit();
    c->close();
    activate_profile(home, *shelf.config);
    std::vector<std::string> codes;
    for (const AuditFinding &f : gather_diagrams_audit(3, {}))
        codes.push_back(
            QStringLiteral("%1 p%2/%3 v%4").arg(f.code).arg(f.page).arg(f.position).arg(f.n_var).toStdString());
    // Token 2 of page 1 has no link, link 3 has no diagram, and Var 1 of diagram 5 opens with B[].
    // Link 1 shows the same diagram as Var 0, which is the root alone, so page 1 reports no pass.
    EXPECT_EQ(codes, std::vector<std::string>({"MISSING_LINK p1/2 v0", "MISSING_DIAGRAM p2/2 v0",
                                               "INITIAL_TENUKI p2/1 v1", "TENUKI p2/1 v1"}));
}

} // namespace eklo::book::testing
