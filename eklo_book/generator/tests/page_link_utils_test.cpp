#include "eklo_book/generator/page_link_utils.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book {
namespace {

// A legacy bookshelf with book 1's pages 3, 7 and 9 (page 11 has slots but no page row), and a
// second book whose slots must never change.
class PageLinks : public ::testing::Test {
protected:
    void SetUp() override {
        conn = Connection::open_sqlite(dir.filePath("legacy.db"), {.create = true});
        create_legacy_bookshelf_schema(conn, true);
        for (const int page : {3, 7, 9})
            conn->run("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (1, ?, 99)", {page});
        conn->run("INSERT INTO Book_Pages (Book_ID, N_Page, Num_Dias) VALUES (2, 3, 99)");
        conn->run("INSERT INTO Book_Pages_Dias (Page_Dia_ID, Book_ID, N_Page, N_Position, Dia_ID, N_Var) "
                  "VALUES (500, 2, 9, 1, 50, 0)");
        conn->commit();
    }
    qint64 slot(int page, int position, const QVariant &dia, int variant = 0) {
        return conn
            ->run("INSERT INTO Book_Pages_Dias (Book_ID, N_Page, N_Position, Dia_ID, N_Var, X0, Y0, X1, Y1) "
                  "VALUES (1, ?, ?, ?, ?, 1, 2, 3, 4)",
                  {page, position, dia, variant})
            .last_insert_id.toLongLong();
    }
    // "id:page/position=dia.variant box" of every slot row, in id order.
    QStringList slot_rows() {
        QStringList out;
        for (const auto &r : conn->run("SELECT Page_Dia_ID, Book_ID, N_Page, N_Position, Dia_ID, N_Var, X0, Y1 FROM "
                                       "Book_Pages_Dias ORDER BY Page_Dia_ID")
                                 .rows)
            out << QString("%1:%2:%3/%4=%5.%6 %7-%8")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString(),
                            r[4].isNull() ? "null" : r[4].toString(), r[5].toString(), r[6].toString(),
                            r[7].toString());
        return out;
    }
    QStringList counts() {
        QStringList out;
        for (const auto &r :
             conn->run("SELECT Book_ID, N_Page, Num_Dias FROM Book_Pages ORDER BY Book_ID, N_Page").rows)
            out << QString("%1:%2=%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
        return out;
    }
    PageDiaPlacement place(int dia, int page, int position, int variant) const {
        PageDiaPlacement p;
        p.book_id = 1;
        p.dia_id = dia;
        p.target_page = page;
        p.target_position = position;
        p.variant_number = variant;
        return p;
    }

    QTemporaryDir dir;
    ConnectionPtr conn;
};

TEST_F(PageLinks, MovesTheLowestRowWithoutAValidPreviousReference) {
    const struct {
        const char *what;
        PreviousReference previous;
    } cases[] = {
        {"none", {}},
        {"stale", {7, 5, 0}},
        {"position 0 is no reference", {7, 0, 0}},
        {"page not above 0", {0, 2, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 on3 = slot(3, 1, 10), on7 = slot(7, 2, 10), other = slot(9, 4, 11);
        PageDiaPlacement p = place(10, 9, 1, 2);
        p.previous_reference = c.previous;
        const PageDiaUpsertResult r = upsert_page_dia_link(*conn, p);
        EXPECT_EQ(r.status, "updated");
        EXPECT_EQ(r.link_id, on3);
        EXPECT_EQ(r.changed_pages, (QList<int>{3, 9}));
        EXPECT_EQ(slot_rows(),
                  (QStringList{"500:2:9/1=50.0 -", QString("%1:1:9/1=10.2 1-4").arg(on3),
                               QString("%1:1:7/2=10.0 1-4").arg(on7), QString("%1:1:9/4=11.0 1-4").arg(other)}));
        EXPECT_EQ(counts(), (QStringList{"1:3=0", "1:7=99", "1:9=2", "2:3=99"}));
        conn->rollback();
    }
}

TEST_F(PageLinks, PreviousReferenceChoosesTheRow) {
    slot(3, 1, 10);
    const qint64 on7 = slot(7, 2, 10, 1);
    PageDiaPlacement p = place(10, 9, 1, 0);
    p.previous_reference = {"7", "2", 1.0};
    const PageDiaUpsertResult r = upsert_page_dia_link(*conn, p);
    EXPECT_EQ(r.link_id, on7);
    EXPECT_EQ(r.changed_pages, (QList<int>{7, 9}));
}

TEST_F(PageLinks, ClashesAreRefusedOrResolved) {
    const qint64 moving = slot(3, 1, 10), held = slot(9, 1, 20, 3);
    const PageDiaUpsertResult refused = upsert_page_dia_link(*conn, place(10, 9, 1, 5));
    PageDiaUpsertResult expected;
    expected.status = "conflict";
    expected.conflict_page = 9;
    expected.conflict_position = 1;
    expected.conflict_variant = 5;
    expected.conflict_dia_id = 20;
    expected.conflict_link_id = held;
    EXPECT_EQ(refused, expected);
    EXPECT_EQ(counts(), (QStringList{"1:3=99", "1:7=99", "1:9=99", "2:3=99"})); // nothing written

    PageDiaPlacement overwrite = place(10, 9, 1, 5);
    overwrite.allow_overwrite = true;
    const PageDiaUpsertResult r = upsert_page_dia_link(*conn, overwrite);
    EXPECT_EQ(r.status, "updated");
    EXPECT_EQ(r.link_id, moving);
    EXPECT_EQ(r.changed_pages, (QList<int>{3, 9}));
    EXPECT_EQ(slot_rows().mid(1),
              (QStringList{QString("%1:1:9/1=10.5 1-4").arg(moving), QString("%1:1:9/1=0.0 1-4").arg(held)}));
    EXPECT_EQ(counts(), (QStringList{"1:3=0", "1:7=99", "1:9=1", "2:3=99"}));

    // A new diagram onto the slot now held by diagram 10.
    const PageDiaUpsertResult new_one = upsert_page_dia_link(*conn, place(30, 9, 1, 0));
    EXPECT_EQ(new_one.status, "conflict");
    EXPECT_EQ(new_one.conflict_dia_id, 10);
    EXPECT_EQ(new_one.conflict_link_id, moving);
}

TEST_F(PageLinks, SameSlotOnlyChangesTheVariant) {
    const qint64 own = slot(9, 2, 10, 0);
    const PageDiaUpsertResult r = upsert_page_dia_link(*conn, place(10, 9, 2, 4));
    EXPECT_EQ(r.status, "updated");
    EXPECT_EQ(r.link_id, own);
    EXPECT_EQ(r.changed_pages, (QList<int>{9}));
    EXPECT_EQ(slot_rows().mid(1), (QStringList{QString("%1:1:9/2=10.4 1-4").arg(own)}));
}

TEST_F(PageLinks, NewDiagramsReuseEmptySlotsOrCreateRows) {
    const qint64 empty_zero = slot(9, 1, 0), empty_null = slot(9, 2, QVariant());
    const struct {
        const char *what;
        int dia, page, position;
        bool allow_create;
        QString status;
        std::optional<qint64> link;
        QList<int> changed;
    } cases[] = {
        {"slot with 0", 40, 9, 1, false, "reused", empty_zero, {9}},
        {"slot with null", 41, 9, 2, false, "reused", empty_null, {9}},
        {"no slot, no creating", 42, 9, 3, false, "conflict", std::nullopt, {}},
        {"no slot", 43, 11, 1, true, "created", empty_null + 1, {11}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PageDiaPlacement p = place(c.dia, c.page, c.position, 1);
        p.allow_create = c.allow_create;
        const PageDiaUpsertResult r = upsert_page_dia_link(*conn, p);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.link_id, c.link);
        EXPECT_EQ(r.changed_pages, c.changed);
        if (c.status == "conflict") {
            EXPECT_EQ(r.conflict_page, 9);
            EXPECT_EQ(r.conflict_position, 3);
            EXPECT_FALSE(r.conflict_dia_id.has_value());
            EXPECT_FALSE(r.conflict_link_id.has_value());
        }
    }
    EXPECT_EQ(slot_rows().last(), QString("%1:1:11/1=43.1 0-0").arg(empty_null + 1));
    EXPECT_EQ(counts(), (QStringList{"1:3=99", "1:7=99", "1:9=2", "2:3=99"})); // page 11 gets no row
}

TEST_F(PageLinks, RecountAndArguments) {
    slot(7, 1, 10);
    slot(7, 2, 0);
    slot(7, 3, QVariant());
    EXPECT_EQ(update_page_num_dias(*conn, 1, {"7", 7, 3.0, 0, -2, "x", QVariant(), 11}), (QList<int>{3, 7, 11}));
    EXPECT_EQ(counts(), (QStringList{"1:3=0", "1:7=1", "1:9=99", "2:3=99"}));
    PageDiaPlacement p = place(10, 9, 1, 0);
    p.target_position = "first";
    EXPECT_THROW(upsert_page_dia_link(*conn, p), core::ValueError);
}

} // namespace
} // namespace eklo::book
