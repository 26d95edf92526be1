/*
 * Builds a small SQLite bookshelf in a temporary folder and checks what load_book_targets makes of
 * it: order, chapter starts, titles, and the labels a diagram profile adds. Both loading tests
 * make a shelf of their own with make_shelf, so rows added by one do not reach the other. Targets
 * are sorted by page, then position, which puts links 12, 11, 13, 21, 22, 31 at indexes 0 to 5.
 * The last two tests need no database and check single BookTarget values.
 */
#include "eklo_book/editor/dgr/planning/book_targets.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace eklo::book;
using namespace eklo::book::editor;
namespace dp = eklo::book::editor::diagram_profiles;

namespace {

constexpr qint64 BOOK = 7;

// Pages 1-3 of book 7: page 1 has three frames (an inner caption, an external one, one without
// text evidence), page 2 a task and its answer, page 3 a frame on the placeholder diagram.
ConnectionPtr make_shelf(const QString &path) {
    ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
    create_bookshelf_schema(c);
    c->execute("INSERT INTO books (book_id, book_name, primary_language) VALUES (7, 'Targets', 'ru')");
    for (int page = 1; page <= 3; ++page)
        c->execute("INSERT INTO book_pages (page_id, book_id, page_number) VALUES (?, 7, ?)", {100 + page, page});
    c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf) VALUES (1, 7, '(;GM[1]SZ[19]AB[pd])')");
    c->execute("INSERT INTO book_diagrams (diagram_id, book_id, sgf) VALUES (2, 7, '(;GM[1]FF[4]\n SZ[19])')");
    // Columns are link, page id, diagram, position, n_var and the four box coordinates. Link 11
    // has position 2 and link 12 position 1, so sorting by link id alone would fail the tests.
    // Link 21 has no last coordinate, which must come back as an empty box[3].
    const QList<QVariantList> links = {
        {11, 101, 1, 2, 0, 10, 10, 100, 100},           {12, 101, QVariant(), 1, QVariant(), 10, 200, 100, 300},
        {13, 101, QVariant(), 3, 0, 10, 400, 100, 500}, {21, 102, 1, 1, 0, 0, 0, 50, QVariant()},
        {22, 102, QVariant(), 2, 1, 0, 100, 50, 150},   {31, 103, 2, 1, 0, 0, 0, 1, 1},
    };
    for (const QVariantList &l : links)
        c->execute("INSERT INTO page_diagram_links (link_id, page_id, diagram_id, position_on_page, n_var, x0, y0, "
                   "x1, y1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   l);
    // Position 1 has its caption inside a lower-case token, position 2 has an empty token with the
    // caption after it, and position 3 has no token in the Russian text, only in the English one.
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (101, 'ru', ?)",
               {"Текст @diagram1:Диа. 4@ и\n@DIAGRAM2:@ *Диа. 5* белые"});
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (101, 'en', '@DIAGRAM3:Dia. 9@')");
    c->execute("INSERT INTO page_translations (page_id, language, content) VALUES (102, 'ru', ?)",
               {"@DIAGRAM1:Задача 17@\n@DIAGRAM2:Ответ 17б@"});
    // Level 1 points to pages 10, 10 and 30, level 2 to page 20 alone. Loading by level 1 thus
    // gives chapters {1, 10} and {2, 30}, by level 2 just {1, 20}.
    for (const QVariantList &row : QList<QVariantList>{{1, 10, 1}, {2, 10, 1}, {3, 30, 1}, {4, 20, 2}})
        c->execute("INSERT INTO book_contents (content_id, book_id, num_page, level) VALUES (?, 7, ?, ?)", row);
    c->commit();
    return c;
}

} // namespace

TEST(BookTargets, ReadsFramesStartsAndTitles) {
    QTemporaryDir dir;
    ConnectionPtr c = make_shelf(dir.filePath("shelf.sqlite"));
    const LoadedTargets loaded = load_book_targets(c, {}, TargetsSource{.book_id = BOOK});
    EXPECT_EQ(loaded.starts, (ChapterStarts{{1, 10}, {2, 30}})) << "two headings on one page make one chapter";
    ASSERT_EQ(loaded.targets.size(), 6);
    const BookTarget &first = loaded.targets[0];
    EXPECT_EQ(first.link_id, 12) << "page, position, link order";
    EXPECT_EQ(first.title, "Диа. 4") << "from the inner token, letters in any case";
    EXPECT_FALSE(first.diagram_id);
    EXPECT_FALSE(first.old_n_var);
    EXPECT_EQ(first.box[1], 200.0);
    // The flag tells that the SGF was read, not that there is one: link 12 has no diagram, so the
    // flag is true while book_sgf stays empty.
    EXPECT_TRUE(first.has_book_sgf);
    EXPECT_FALSE(first.book_sgf);
    EXPECT_EQ(loaded.targets[1].title, "Диа. 5") << "external caption, formatted";
    EXPECT_EQ(loaded.targets[1].book_sgf, QString("(;GM[1]SZ[19]AB[pd])"));
    EXPECT_EQ(loaded.targets[2].title, "") << "the English text is not the page language";
    EXPECT_FALSE(loaded.targets[3].box[3]);
    EXPECT_FALSE(loaded.targets[0].profile_label) << "no profile: no labels";

    const LoadedTargets by_h2 = load_book_targets(c, {}, TargetsSource{.book_id = BOOK}, 2);
    EXPECT_EQ(by_h2.starts, (ChapterStarts{{1, 20}}));
    const LoadedTargets english = load_book_targets(c, {}, TargetsSource{.book_id = BOOK, .page_language = "en"});
    EXPECT_EQ(english.targets[2].title, "Dia. 9");

    // Link 99 takes page 3, position 1, which link 31 already holds. This has to stay the last
    // step, because from here on loading the book fails.
    c->execute("INSERT INTO page_diagram_links (link_id, page_id, position_on_page) VALUES (99, 103, 1)");
    c->commit();
    try {
        load_book_targets(c, {}, TargetsSource{.book_id = BOOK});
        FAIL() << "a repeated slot must fail";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_EQ(e.message(), "Repeated page/position slots in Markup; resolve duplicates before import");
    }
}

TEST(BookTargets, ProfileAddsPdfCaptionsLabelsAndRelations) {
    QTemporaryDir dir;
    ConnectionPtr c = make_shelf(dir.filePath("shelf.sqlite"));
    QJsonObject profile = dp::defaults();
    profile["labels"] = QJsonObject{{"31", QJsonObject{{"type_id", "figure"}, {"number", "2"}, {"page", 3}}}};
    int pdf_pages = 0;
    bool relations = false;
    TargetsSource source{.book_id = BOOK, .profile = profile};
    // The index counts pages from 0, so pages 1 and 3 arrive as 0 and 2. Page 2 is not asked for,
    // as its text titles both frames. The checks inside are EXPECT, because a fatal ASSERT cannot
    // return from a lambda that returns a map.
    source.pdf_captions = [&](int index, const QList<BookTarget> &frames, const QJsonObject &) {
        ++pdf_pages;
        EXPECT_TRUE(index == 0 || index == 2) << "pages with an untitled frame";
        if (index != 0) return dp::CaptionMap{};
        EXPECT_EQ(frames.size(), 3);
        // Type and number map to positions on the page: diagram 8 goes to position 3, the frame
        // without a Russian caption, which becomes targets[2] with its new title.
        return dp::CaptionMap{{{"diagram", "8"}, {3}}, {{"diagram", "1"}, {1, 2}}};
    };
    source.apply_saved_relations = [&](QList<BookTarget> &) { relations = true; };
    const LoadedTargets loaded = load_book_targets(c, {}, source);
    EXPECT_EQ(pdf_pages, 2);
    EXPECT_TRUE(relations);
    EXPECT_EQ(loaded.targets[2].title, "Диа. 8");
    ASSERT_TRUE(loaded.targets[2].profile_label);
    EXPECT_EQ(loaded.targets[2].profile_label->value("identity").toArray(), (QJsonArray{"book", "diagram", "8"}));
    // Link 22 is captioned "Ответ 17б" and link 21 "Задача 17"; the number 17 ties the answer to
    // its task despite the added letter.
    const BookTarget &answer = loaded.targets[4];
    ASSERT_TRUE(answer.profile_label);
    EXPECT_EQ(answer.profile_label->value("related_link_id").toInteger(), 21);
    EXPECT_EQ(answer.profile_label->value("role").toString(), "answer");
    EXPECT_EQ(loaded.targets[5].title, "Фиг. 2") << "the explicit label wins";

    profile["enabled"] = false;
    source.profile = profile;
    // The PDF callback is still set, so the counter restarts at 0 to show that a disabled profile
    // does not call it.
    pdf_pages = 0;
    const LoadedTargets disabled = load_book_targets(c, {}, source);
    EXPECT_EQ(pdf_pages, 0);
    EXPECT_FALSE(disabled.targets[4].profile_label);
    EXPECT_FALSE(load_book_targets(c, {}, source, 1, false).targets[2].profile_label);
}

TEST(BookTargets, ARectangleNeedsFourFiniteCoordinates) {
    BookTarget t;
    t.box = {10.0, 20.0, 110.0, 120.0};
    EXPECT_TRUE(t.has_box());
    // Both are set values, so a test for an empty optional alone would let them through.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        t.box[2] = bad;
        EXPECT_FALSE(t.has_box()) << bad;
    }
    t.box[2] = std::nullopt;
    EXPECT_FALSE(t.has_box());
}

TEST(BookTargets, LinkedMeansADiagramWithContent) {
    const auto target = [](std::optional<qint64> id, std::optional<QString> sgf, bool has_sgf = true) {
        BookTarget t;
        t.diagram_id = id;
        t.has_book_sgf = has_sgf;
        t.book_sgf = std::move(sgf);
        return t;
    };
    EXPECT_FALSE(book_target_linked(target(std::nullopt, "(;AB[aa])")));
    EXPECT_FALSE(book_target_linked(target(0, "(;AB[aa])")));
    // When the SGF was not read, the diagram id alone decides. The next line has the same id but
    // an SGF read as null, and that is not linked.
    EXPECT_TRUE(book_target_linked(target(5, std::nullopt, false))) << "frames read elsewhere";
    EXPECT_FALSE(book_target_linked(target(5, std::nullopt)));
    // A record with nothing but GM, FF, CA and SZ counts as empty, with or without a line break; a
    // single AB stone makes it content.
    EXPECT_FALSE(book_target_linked(target(5, "(;GM[1]FF[4]\n  SZ[19])")));
    EXPECT_FALSE(book_target_linked(target(5, "(;GM[1]FF[4]CA[UTF-8]SZ[19])")));
    EXPECT_TRUE(book_target_linked(target(5, "(;GM[1]SZ[19]AB[pd])")));

    BookTarget t = target(5, "(;AB[aa])");
    t.extra["n_var"] = 2;
    const BookTarget back = BookTarget::from_map(t.to_map());
    EXPECT_EQ(back.extra.value("n_var").toInt(), 2);
    EXPECT_EQ(back.book_sgf, t.book_sgf);
    EXPECT_EQ(back.diagram_id, t.diagram_id);
}
