#pragma once
// A generated book of problems 7 and 8 (A5, two answers each) stored on the test server, with
// helpers that edit and read it from connections of their own.
#include "eklo_book/problem_book/tests/problem_book_db_fixture.h"

namespace eklo::book::problem_pages::testing {

using namespace eklo::book::problem_book;

// A book of problems 7 and 8 (A5, two answers each): page 3 holds the tasks, page 4 the answers.
class ProblemPageDbTest : public problem_book::testing::ProblemBookDbTest {
protected:
    BookBuildResult book;
    ConnectionPtr conn;

    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ProblemBookDbTest::SetUp());
        ProblemBookOptions o = options();
        book = create_problem_book_in_database(*repo, snapshots({101, 102}), o, pg.schema());
        conn = pg.connect();
    }
    void TearDown() override {
        if (conn) conn->close();
        ProblemBookDbTest::TearDown();
    }
    QString sql(QString statement) const {
        return statement.replace("{b}", pg.schema()).replace("{id}", QString::number(book.book_id));
    }
    void edit(const QString &statement, const QVariantList &params = {}) {
        auto c = pg.connect();
        c->run(sql(statement), params);
        c->commit();
    }
    int page_of(const QString &name) {
        const QStringList rows = seen(sql("SELECT p.page_number FROM {b}.book_diagrams d JOIN {b}.page_diagram_links l "
                                          "USING (diagram_id) JOIN {b}.book_pages p USING (page_id) "
                                          "WHERE d.book_id = {id} AND d.dia_name = ?"),
                                      {name});
        return rows.value(0).toInt();
    }
    QStringList stored_rows() {
        return seen(sql("SELECT 'link ' || l.link_id || ' ' || l.diagram_id || ' ' || coalesce(l.n_var, -1) "
                        "FROM {b}.page_diagram_links l JOIN {b}.book_pages p USING (page_id) WHERE p.book_id = {id} "
                        "UNION ALL SELECT 'text ' || t.page_id || ' ' || md5(t.content) FROM {b}.page_translations t "
                        "JOIN {b}.book_pages p USING (page_id) WHERE p.book_id = {id} "
                        "UNION ALL SELECT 'options ' || md5(layout_options::text) FROM {b}.book_problem_links "
                        "WHERE book_id = {id} UNION ALL SELECT 'stamp ' || updated_at FROM {b}.books "
                        "WHERE book_id = {id} ORDER BY 1"));
    }
};

} // namespace eklo::book::problem_pages::testing
