/*
 * Checks the import of page text over a SQLite file and, without a database, the text steps around
 * it: language choice, stone references, page headings and diagram links. A SqliteShelf creates
 * the file in a temporary folder, fills it with the shared fixture and supplies a function that
 * opens further connections to the same file. The other tests mostly compare whole output strings,
 * so blank lines and final newlines count as much as the words.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/wud_text/diagram_title_links.h"
#include "eklo_book/editor/wud_text/page_headings.h"
#include "eklo_book/editor/wud_text/page_text_import.h"
#include "eklo_book/editor/wud_text/tests/page_import_checks.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QJsonArray>
#include <gtest/gtest.h>

#include <tuple>

using namespace eklo::book;
using namespace eklo::book::editor;
using namespace eklo::book::editor::wud_text;
namespace fx = eklo::book::testing;

namespace {

struct SqliteShelf {
    // home has to stay above path: members are initialised in declaration order, and path is built
    // from home.
    fx::TemporaryDataHome home;
    QString path = home.path("shelf.sqlite");
    fx::ImportShelf shelf;
    SqliteShelf() {
        // The file is created once here, because the function below opens it without the create
        // option.
        Connection::open_sqlite(path, {.create = true})->close();
        // The lambda captures this and reads path at each call, so the SqliteShelf must stay in
        // place as long as its shelf is in use.
        shelf.connect = [this] { return Connection::open_sqlite(path); };
        shelf.config = DatabaseConfig::create_sqlite(path);
        fx::fill_import_shelf(shelf);
    }
};

// A single span with the box of the whole line is enough for captions found by their text and
// place.
PdfTextLine pdf_line(const QString &text, const QRectF &box) {
    return PdfTextLine{box, {PdfTextSpan{text, {}, 0, 0, box, {}}}};
}

} // namespace

TEST(PageImport, BatchWithLinksAndHeadings) {
    SqliteShelf s;
    fx::check_batch_is_written_with_links_and_headings(s.shelf);
}

TEST(PageImport, FailureOnTheLastPageKeepsEveryPage) {
    SqliteShelf s;
    fx::check_failure_on_the_last_page_keeps_every_page(s.shelf);
}

TEST(PageImport, UncaptionedBoardsAreLinkedToTheirHeadings) {
    SqliteShelf s;
    fx::check_uncaptioned_boards_are_linked_to_their_headings(s.shelf);
}

TEST(PageImport, ImportLanguage) {
    // An explicit code is trimmed and lower-cased and wins over the second argument; "ru" is the
    // last resort. An unsupported explicit code throws instead of falling back.
    EXPECT_EQ(text_import_language(" UK ", "ru"), "uk");
    EXPECT_EQ(text_import_language("", "uk"), "uk");
    EXPECT_EQ(text_import_language("", ""), "ru");
    EXPECT_THROW(text_import_language("de", "ru"), eklo::core::ValueError);
}

TEST(PageImport, StoneReferences) {
    struct Case {
        const char *in;
        const char *out;
    };
    // "б." becomes ○, and "ч." or a "4." directly before a number becomes ●, taking the following
    // space with it but leaving bold or italic marks. The prefix may be in either case, yet a
    // letter after it must be a capital: "Б. A" changes and "Б. a" does not. Prefixes inside
    // words, three-part numbers, diagram tokens, code spans and links stay as they are.
    const Case cases[] = {
        {"ход 4.15", "ход ●15"},
        {"Д. 3. 4.7 и", "Д. 3. ●7 и"},
        {"б.**5** и ч. _12_", "○**5** и ●_12_"},
        {"Б. A, ч.Ж", "○A, ●Ж"},
        {"Б. a", "Б. a"},
        {"об.5", "об.5"},
        {"@DIAGRAM1:б.5@ б.5", "@DIAGRAM1:б.5@ ○5"},
        {"`б.5` https://x.org/б.5", "`б.5` https://x.org/б.5"},
        {"12 камней", "12 камней"},
        {"ход 4.15.2", "ход 4.15.2"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalize_main_text_stone_references(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(PageHeadings, MergeWithStoredAndContentsHeadings) {
    struct Case {
        const char *name;
        const char *existing;
        const char *incoming;
        QList<Heading> toc;
        const char *expected;
    };
    // Levels come from the stored headings or from toc, and toc wins where they differ. A stored
    // blank line does not stop two adjacent incoming lines from matching two headings. A title
    // split over two lines is joined, while one glued to a sentence is cut off and followed by a
    // blank line. The private-use character before the last "Глава" is gone from the result.
    const Case cases[] = {
        {"stored block with a blank line",
         "# Часть\n\n## Глава\nтекст",
         "Часть\nГлава\nНовое",
         {},
         "# Часть\n## Глава\nНовое\n"},
        {"bold title glued to a sentence",
         "",
         "**Глава первая** Белые начинают.",
         {{2, "Глава первая"}},
         "## Глава первая\n\nБелые начинают.\n"},
        {"heading over two lines",
         "",
         "Глава о\nживых группах\nТекст",
         {{1, "Глава о живых группах"}},
         "# Глава о живых группах\nТекст\n"},
        {"contents level wins", "# Глава", "Глава\nТекст", {{2, "Глава"}}, "## Глава\nТекст\n"},
        {"level 4 and tokens are not carried", "#### Мелко\n### @DIAGRAM1:Фигура 1@", "Текст", {}, "Текст\n"},
        {"missing heading goes on top", "## Глава", "Текст без заголовка", {}, "## Глава\n\nТекст без заголовка\n"},
        {"heading glued to the first sentence",
         "",
         "\uE000Глава Белые начинают",
         {{1, "Глава"}},
         "# Глава\n\nБелые начинают\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(merge_existing_page_heading(QString::fromUtf8(c.existing), QString::fromUtf8(c.incoming), c.toc),
                  QString::fromUtf8(c.expected))
            << c.name;
    // The heading marks, emphasis, dot leader and page number are dropped, repeated spaces shrink
    // to one, and the rest is lower-cased.
    EXPECT_EQ(normalize_heading_for_match("## **Глава  Первая** ........ 12"), "глава первая");
    // Both sides pass through the function, so this holds whether or not it replaces ё by another
    // letter.
    EXPECT_EQ(normalize_heading_for_match("- `Ёлка`"), normalize_heading_for_match("ёлка"));
}

TEST(DiagramTitleLinks, FirstMentions) {
    // The second argument is the number of diagrams on the page. The result pairs the text with
    // the number of links added, here 1, as the repeated mention stays plain.
    EXPECT_EQ(link_first_diagram_title_mentions("См. Диа. 2 и Диа. 2 снова", 3),
              std::make_pair(QString("См. @DIAGRAM2:Диа. 2@ и Диа. 2 снова"), 1));
    // With the flag set, diagrams that no mention linked get a line of their own at the end: 1 and
    // 3 are added to the link for 2, which makes 3.
    EXPECT_EQ(link_first_diagram_title_mentions("См. Диа. 2 и Диа. 2 снова", 3, std::nullopt, true),
              std::make_pair(QString("См. @DIAGRAM2:Диа. 2@ и Диа. 2 снова\n\n@DIAGRAM1:Диаграмма 1@\n"
                                     "@DIAGRAM3:Диаграмма 3@\n"),
                             3));
    // Without caption positions the printed number is taken as the diagram's place on the page,
    // and 7 is beyond the 5 diagrams there.
    EXPECT_EQ(link_first_diagram_title_mentions("Диа. 7 тут", 5).second, 0);
    // Positions translate a printed kind and number into the place on the page, so "Диа. 7" now
    // links to diagram 2.
    const CaptionPositions positions{{{"diagram", 7}, {2}}, {{"figure", 3}, {1}}};
    EXPECT_EQ(link_first_diagram_title_mentions("Диа. 7 тут", 5, std::nullopt, false, positions).first,
              "@DIAGRAM2:Диа. 7@ тут");
    // A caption that fills its line becomes a level-3 heading, and its bold marks go.
    EXPECT_EQ(link_first_diagram_title_mentions("**Фигура 3 (1–50)**\nтекст", 2,
                                                QStringList{FIGURE_TITLE_PATTERN, DIAGRAM_TITLE_PATTERN}, false,
                                                positions)
                  .first,
              "### @DIAGRAM1:Фигура 3 (1–50)@\nтекст");
    // A mention inside a token is not linked again, and its position is not given away.
    EXPECT_EQ(link_first_diagram_title_mentions("@DIAGRAM1:Диа. 1@ и Диа. 1", 2).first, "@DIAGRAM1:Диа. 1@ и Диа. 1");
    EXPECT_EQ(link_first_diagram_title_mentions("текст", 0, std::nullopt, true).second, 0);
    // The token matches in either letter case but needs a colon and a title.
    EXPECT_TRUE(text_has_diagram_links("a @diagram3:x@"));
    EXPECT_FALSE(text_has_diagram_links("@DIAGRAM3@"));
}

TEST(DiagramTitleLinks, PrintedCaptionsAndLines) {
    PdfPageDict page;
    page.blocks << PdfTextBlock{QRectF(),
                                {pdf_line("Диа. 5", QRectF(60, 215, 40, 10)),
                                 pdf_line("Фигура 2 (1-20)", QRectF(260, 212, 60, 10)),
                                 pdf_line("Диа. 9", QRectF(60, 400, 40, 10))}};
    // The first two boxes end at y 200, so the captions at 215 and 212 lie just below them. "Диа.
    // 9" at 400 is 200 points below box 1 and 190 above box 3, too far from either.
    const QList<GridBox> boxes{
        {1, QRectF(20, 50, 150, 150)}, {2, QRectF(220, 50, 150, 150)}, {3, QRectF(20, 600, 10, 10)}};
    const CaptionPositions positions = diagram_caption_positions(page, boxes);
    EXPECT_EQ(positions.value({"diagram", 5}), QList<int>{1});
    EXPECT_EQ(positions.value({"figure", 2}), QList<int>{2});
    EXPECT_FALSE(positions.contains({"diagram", 9}));
    // 10, 25 and 31 form one cluster with the mean 66 / 3 = 22. 31 is 21 away from 10, over the
    // limit of 20, so the distance is not measured from the first value of a cluster.
    EXPECT_EQ(cluster_axis_values({10, 100, 25, 31, 140}, 20), (QList<double>{22, 100, 140}));
    // The hyphen of "ко-угроза" belongs to the word and stays, while the one that merely breaks
    // "развитие" goes. Extra spaces and the empty last line leave no trace.
    EXPECT_EQ(join_wrapped_pdf_lines({"ко-", "угроза", "разви-", " тие  игры ", ""}), "ко-угроза развитие игры");
    EXPECT_EQ(printed_diagram_label_key(" FIG.", 3), LabelKey("figure", 3));
}

// A page whose material layout changed since its last import keeps none of its reviewed styles,
// even with preserve on, and its template's restyling is forced; the caption policy runs before
// the restyling on every page.
TEST(PageImport, MaterialTemplatesShapeEachPageAfterItsCaptionSteps) {
    SqliteShelf s;
    // Reads through a new connection, so it sees what the import left in the file. A page without
    // a 'ru' row gives an empty string.
    const auto stored = [&](int page) {
        ConnectionPtr c = s.shelf.connect();
        Cursor cursor(c);
        cursor.execute("SELECT t.content FROM book_pages p JOIN page_translations t ON t.page_id = p.page_id "
                       "WHERE p.book_id = ? AND p.page_number = ? AND t.language = 'ru'",
                       {s.shelf.ids.book_en, page});
        const std::optional<Row> row = cursor.fetchone();
        c->close();
        return row ? (*row)[0].toString() : QString();
    };
    ImportWindow window;
    window.book_id = s.shelf.ids.book_en;
    window.style_profile = QJsonObject{{"enabled", false}, {"types", QJsonArray()}};
    // window is captured by reference, so the settings changed between the two writes apply to the
    // second one.
    const auto write = [&](const QList<std::pair<int, QString>> &entries) {
        ConnectionPtr c = s.shelf.connect();
        write_extra_text_blocks_to_db(c, s.shelf.config, entries, "ru", ImportOptions{}, window);
        c->close();
    };
    // The saved text carries a diagram link that the second import lacks; finding it afterwards
    // shows that it was carried over.
    const QString reviewed = "Белые начинают.\nПро @DIAGRAM2:Диа. 2@ смотри.\n";
    write({{1, reviewed}, {3, reviewed}});

    window.preserve = true;
    QList<std::tuple<int, QString, QString>> asked;
    // Records the text saved before this import and reports page 3 alone as changed.
    window.material_changed = [&](int page, const QString &saved, const QString &language) {
        asked.append({page, saved, language});
        return page == 3;
    };
    // Trimming removes the final newline, so the mark lands on the last line and the styling mark
    // can follow it there.
    window.material_caption_policy = [](const QString &text, int page) {
        return text.trimmed() + QStringLiteral("|policy %1").arg(page);
    };
    window.material_styles = [](const QString &text, int, bool force) {
        return text + (force ? QStringLiteral("|forced\n") : QStringLiteral("|kept\n"));
    };
    write({{1, "Белые начинают.\nПро Диа. 2 смотри."}, {3, "Белые начинают.\nПро Диа. 2 смотри."}});
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0], std::make_tuple(1, reviewed, QStringLiteral("ru")));
    // The order of the marks proves the order of the steps. Page 3 had the same saved and incoming
    // text, yet its mention stays plain, so the link on page 1 came from the saved text.
    EXPECT_EQ(stored(1), "Белые начинают.\nПро @DIAGRAM2:Диа. 2@ смотри.|policy 1|kept\n");
    EXPECT_EQ(stored(3), "Белые начинают.\nПро Диа. 2 смотри.|policy 3|forced\n");
}
