/*
 * Fills a bookshelf, adds a translation, two contents rows and a working text file, then loads
 * pages 1 to 3 and compares the rows. Each page tests a different source: page 1 starts with the
 * PDF's text, page 2 with the working text, and page 3 has the added translation. The caller's
 * ShelfAccess supplies the connection and configuration, so the same expectations hold for either
 * database.
 */
#pragma once
// The material snapshot over the small bookshelf, the same on SQLite and PostgreSQL: frames, saved
// texts, the working text and the open PDF's text, level-1 sections and the chained suggestions.
#include "eklo_book/data/tests/bookshelf_fixture.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_book/editor/wud_text/book_text_source.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace eklo::book::testing {

inline void check_material_snapshot(const ShelfAccess &shelf, const QString &schema) {
    namespace ms = eklo::book::editor::book_material_structure;
    ConnectionPtr c = shelf.connect();
    const FixtureIds ids = make_current_bookshelf(c, {.schema = schema});
    // An empty schema leaves the table name bare; otherwise the name is qualified with the schema.
    const auto t = [&](const char *name) {
        return schema.isEmpty() ? QString::fromLatin1(name) : qualified_table(schema, QString::fromLatin1(name));
    };
    c->run("INSERT INTO " + t("page_translations") + " (page_id, language, content) VALUES (?, ?, ?)",
           {ids.page3, "ru", "См. Диа. 1 ниже."});
    // A level 1 section starting on page 2. Page 3 has no entry of its own and still reports
    // "Глава", because a section runs on until the next one.
    const qint64 content = insert_returning_key(
        c, "INSERT INTO " + t("book_contents") + " (book_id, num_page, level) VALUES (?, ?, ?)", {ids.book_en, 2, 1},
        "content_id");
    c->run("INSERT INTO " + t("content_translations") + " (content_id, language, name) VALUES (?, ?, ?)",
           {content, "ru", "Глава"});
    // A level 2 entry on page 1, whose toc is expected to be empty: deeper levels are not taken as
    // sections.
    c->run("INSERT INTO " + t("book_contents") + " (book_id, num_page, level) VALUES (?, ?, ?)", {ids.book_en, 1, 2});
    c->commit();

    QTemporaryDir sources;
    const eklo::book::editor::wud_text::BookTextSource source(sources.path(), ids.book_en);
    // The line "@2" assigns the text after it to page 2, which is why "Вариант 1" appears in the
    // second row.
    eklo::book::editor::wud_text::write_source_file(source.working_path(), "@2\nВариант 1\n");
    ms::MaterialViewer viewer;
    viewer.book_id = ids.book_en;
    viewer.text_sources_root = sources.path();
    viewer.pdf_page_text = [](int page) -> std::optional<QString> {
        if (page == 1) return QStringLiteral("Задача 5");
        return std::nullopt;
    };
    const QList<ms::SnapshotRow> rows = ms::load_snapshot(viewer, c, shelf.config, 1, 3);
    c->close();
    // ASSERT leaves the function on a mismatch, so the indexing below never goes past the end.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].frames, (QList<ms::Frame>{{1, 10, 20, 200, 210}, {2, 10, 300, 200, 480}}));
    EXPECT_EQ(rows[0].text, "Задача 5\n@DIAGRAM1:Problem 1@\n@DIAGRAM2:Problem 2@");
    EXPECT_TRUE(rows[0].imported);
    EXPECT_EQ(rows[0].toc, "");
    EXPECT_EQ(rows[0].proposal.layout, std::optional<QString>("tasks"));

    // The frame's number is known but none of its coordinates.
    EXPECT_EQ(rows[1].frames, (QList<ms::Frame>{{1, std::nullopt, std::nullopt, std::nullopt, std::nullopt}}));
    EXPECT_EQ(rows[1].text, "Вариант 1\n[H1] Chapter");
    EXPECT_EQ(rows[1].toc, "Глава");
    // Page 1 is suggested as tasks, and page 2 continues it because its text holds variations
    // without a new base.
    EXPECT_EQ(rows[1].proposal,
              (ms::Suggestion{"tasks", 0.85, "Variations without a new base: possible continuation", "continuation"}));

    EXPECT_EQ(rows[2].text, "См. Диа. 1 ниже.");
    EXPECT_TRUE(rows[2].imported);
    EXPECT_EQ(rows[2].toc, "Глава");
    EXPECT_EQ(rows[2].proposal.layout, std::optional<QString>("description")) << "no usable frame for a continuation";
}

} // namespace eklo::book::testing
