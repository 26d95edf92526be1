/*
 * Tests how page texts, frames and contents entries become a SectionContext, and how that context
 * is then used to select targets and to compute a signature. Small builders make the input, while
 * nodes_of and owner_of flatten the result into strings that the tables can state in full. The
 * selection and signature tests build their contexts through the same section_context call as the
 * heading tests.
 */
#include "eklo_book/editor/profiles/book_section_structure.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace eklo::book::editor;
using namespace eklo::book::editor::book_section_structure;

namespace {

// The link id is what owners are looked up by, so it has to differ between the frames of one test.
BookTarget frame(int page, int position, qint64 link) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = link;
    return t;
}

PageTextRow row(int page, const QString &text, const QString &language = "ru") {
    // The id depends on the page alone, so rows for the same page in several languages share it.
    // Page 1 gives the id 100 seen in the hashed text below.
    return {page * 100, page, language, text, std::nullopt};
}

// "level:number title @page/line source" per node.
QStringList nodes_of(const SectionContext &c) {
    QStringList out;
    for (const HeadingNode &n : c.nodes)
        out << QStringLiteral("H%1:%2 %3 @%4/%5 %6")
                   .arg(n.level)
                   .arg(n.number)
                   .arg(n.title)
                   .arg(n.page)
                   .arg(n.line)
                   .arg(n.source);
    return out;
}

QString owner_of(const SectionContext &c, qint64 link) {
    QStringList parts;
    const SectionPath path = c.owners.value(link);
    for (auto it = path.begin(); it != path.end(); ++it) parts << QString::number(it.value());
    // A lookup of a missing link gives an empty path, just like a frame owned by no section, so
    // contains() is needed to tell them apart. A path with H1 2 and H2 1 prints as "2.1".
    return c.owners.contains(link) ? parts.join('.') : QStringLiteral("<none>");
}

QString message_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const eklo::core::Error &e) {
        return e.message();
    }
    // Returned when nothing was thrown, so a missing error shows up as a readable mismatch.
    // Exceptions of other types pass through to the test runner.
    return "<no error>";
}

} // namespace

TEST(SectionStructure, PrintedNumbers) {
    // The number may stand at the end, follow a word without a blank, or sit inside emphasis
    // marks. A Roman numeral and the Ukrainian "Розділ 4" give none.
    const QList<std::pair<QString, std::optional<int>>> cases = {
        {"Глава 3. Ко", 3},         {"12 Тесудзи", 12},        {"Section IV", std::nullopt},
        {"**ГЛАВА** №7", 7},        {"Решение задачи 15", 15}, {"Форма  2", 2},
        {"chapter12", 12},          {"Основы", std::nullopt},  {"  __5__ Дзёсэки", 5},
        {"Розділ 4", std::nullopt},
    };
    for (const auto &[title, expected] : cases) EXPECT_EQ(printed_number(title), expected) << title.toStdString();
}

TEST(SectionStructure, HeadingsNumbersAndOwners) {
    struct Case {
        const char *what;
        QList<PageTextRow> texts;
        QList<BookTarget> frames;
        // Entries read page, level, title: {4, 2, "Раздел"} becomes H2:1 on page 4. On page 2,
        // which has no heading line, only the first of the two level 1 entries becomes a node.
        QList<ContentsEntry> contents;
        // Nodes taken from the contents have line -1 and the source "toc". A heading without a
        // printed number follows on from the last one, so "Основы" after chapter 2 is H1:3.
        QStringList nodes;
        // Frame 4 without a token gets just "1" when two sections of chapter 1 are split by body
        // text, since only the chapter is certain.
        QStringList owners; // per frame, in order
        // Compared in full, so an empty list also requires that nothing is reported.
        QStringList issues;
    };
    const QList<Case> cases = {
        {"a heading over two lines counts once",
         {row(1, "# Глава 2\n# Основы\n@DIAGRAM1:@")},
         {frame(1, 1, 11)},
         {},
         {"H1:2 Глава 2 / Основы @1/0 text"},
         {"2"},
         {}},
        {"a body line between makes two headings",
         {row(1, "# Глава 2\nТекст\n# Основы\n@DIAGRAM1:@")},
         {frame(1, 1, 11)},
         {},
         {"H1:2 Глава 2 @1/0 text", "H1:3 Основы @1/2 text"},
         {"3"},
         {}},
        {"H2 counts restart under a new H1 and continue under an old one",
         {row(1, "# Глава 3\n## А\nТекст\n## Б"), row(2, "# Глава 4\n## В"), row(3, "# Глава 3\n## Г\n@DIAGRAM1:@")},
         {frame(3, 1, 31)},
         {},
         {"H1:3 Глава 3 @1/0 text", "H2:1 А @1/1 text", "H2:2 Б @1/3 text", "H1:4 Глава 4 @2/0 text",
          "H2:1 В @2/1 text", "H1:3 Глава 3 @3/0 text", "H2:3 Г @3/1 text"},
         {"3.3"},
         {"p3: duplicate H1 path {1: 3}; review section numbering."}},
        {"contents entries stand in only for missing heading lines",
         {row(1, "# Глава 1\n@DIAGRAM1:@"), row(2, "Текст\n@DIAGRAM1:@")},
         {frame(1, 1, 11), frame(2, 1, 21), frame(4, 1, 41)},
         {{1, 1, "Глава 1"}, {2, 1, "Глава 2"}, {2, 1, "Ещё"}, {4, 2, "Раздел"}, {4, 1, "Оглавление"}},
         {"H1:1 Глава 1 @1/0 text", "H1:2 Глава 2 @2/-1 toc", "H2:1 Раздел @4/-1 toc"},
         {"1", "2", "2.1"},
         {}},
        {"the caption line decides over a mention in running text",
         {row(1, "## Первый\nКак на @DIAGRAM2:@ видно.\n\n## Второй\n[D1] @DIAGRAM2:@ Подпись")},
         {frame(1, 2, 12)},
         {},
         {"H2:1 Первый @1/0 text", "H2:2 Второй @1/3 text"},
         {"2"},
         {}},
        {"a frame without token at a boundary inside the page",
         {row(1, "# Глава 1\n## Раздел 1\nТекст\nТекст\nТекст\n## Раздел 2\nТекст")},
         {frame(1, 4, 14)},
         {},
         {"H1:1 Глава 1 @1/0 text", "H2:1 Раздел 1 @1/1 text", "H2:2 Раздел 2 @1/5 text"},
         {"1"},
         {"p1 #4: no text anchor at an intra-page section boundary."}},
        {"headings on the first two lines own the page's frames",
         {row(1, "# Глава 1\n## Раздел 1\nТекст")},
         {frame(1, 4, 14)},
         {},
         {"H1:1 Глава 1 @1/0 text", "H2:1 Раздел 1 @1/1 text"},
         {"1.1"},
         {}},
        {"the wanted language first, blank rows give way",
         {row(1, "# Розділ 5", "uk"), row(1, "   ", "ru"), row(1, "# Chapter 6", "en")},
         {frame(1, 1, 11)},
         {},
         {"H1:6 Chapter 6 @1/0 text"},
         {"6"},
         {}},
    };
    for (const Case &c : cases) {
        const SectionContext context = section_context(c.texts, c.frames, c.contents);
        EXPECT_EQ(nodes_of(context), c.nodes) << c.what;
        QStringList owners;
        for (const BookTarget &t : c.frames) owners << owner_of(context, t.link_id);
        EXPECT_EQ(owners, c.owners) << c.what;
        EXPECT_EQ(context.issues, c.issues) << c.what;
    }
}

TEST(SectionStructure, SelectTargetsBySectionOrPage) {
    const QList<BookTarget> frames = {frame(1, 1, 1), frame(2, 1, 2), frame(3, 1, 3), frame(4, 1, 4), frame(5, 1, 5)};
    // Pages without an H1 continue the chapter before them. The five frames therefore belong to
    // 3.1, 3.2, 3.3, 4.1 and 4.2.1, in page order.
    const SectionContext context = section_context({row(1, "# Глава 3\n## А\n@DIAGRAM1:@"), row(2, "## Б\n@DIAGRAM1:@"),
                                                    row(3, "## В\n@DIAGRAM1:@"), row(4, "# Глава 4\n## А\n@DIAGRAM1:@"),
                                                    row(5, "## Б\n### Тема\n@DIAGRAM1:@")},
                                                   frames);
    const auto links = [&](const QJsonObject &rule) {
        QList<qint64> out;
        // Parsing the rule and selecting both happen inside the lambda, so an error from either
        // reaches message_of.
        for (const BookTarget &t : select_targets(SectionSelection::from_json(rule), frames, context)) out << t.link_id;
        return out;
    };
    EXPECT_EQ(links({{"scope", "H2"}, {"first", 1}, {"last", 2}, {"H1", "3"}}), QList<qint64>({1, 2}));
    EXPECT_EQ(links({{"scope", "H2"}, {"first", 1}, {"last", 2}, {"H1", "*"}}), QList<qint64>({1, 2, 4, 5}));
    // Numbers given as strings work like integers, and a blank H1 restricts nothing, just like
    // "*".
    EXPECT_EQ(links({{"scope", "H2"}, {"first", "2"}, {"last", "3"}, {"H1", " "}}), QList<qint64>({2, 3, 5}));
    EXPECT_EQ(links({{"scope", "H1"}, {"first", 4}, {"last", 4}}), QList<qint64>({4, 5}));
    EXPECT_EQ(links({{"scope", "H3"}, {"first", 1}, {"last", 1}, {"H1", "4"}, {"H2", "2"}}), QList<qint64>({5}));
    // The only H3 lies under 4.2, so asking for it under 4.1 selects nothing and is not an error.
    EXPECT_EQ(links({{"scope", "H3"}, {"first", 1}, {"last", 1}, {"H1", "4"}, {"H2", "1"}}), QList<qint64>());
    // Without a scope the range counts pages.
    EXPECT_EQ(links({{"first", 2}, {"last", 3}}), QList<qint64>({2, 3}));
    // An empty rule selects page 1.
    EXPECT_EQ(links({}), QList<qint64>({1}));
    // Zero, a reversed range, text and a fraction are all refused with the same message.
    for (const QJsonObject &bad : {QJsonObject{{"first", 0}, {"last", 1}}, QJsonObject{{"first", 3}, {"last", 2}},
                                   QJsonObject{{"first", "x"}, {"last", 2}}, QJsonObject{{"first", 1.5}, {"last", 2}}})
        EXPECT_EQ(message_of([&] { links(bad); }), "Enter a valid section/page range.");
    EXPECT_EQ(message_of([&] { links({{"scope", "H4"}}); }), "Choose pages, H1, H2 or H3.");
}

TEST(SectionStructure, SignatureFollowsTextsAndSections) {
    // The ids are given as 10 then 2 on purpose of the golden text: sorted as strings, "10" would
    // come before "2".
    const QList<BookTarget> frames = {frame(1, 1, 10), frame(1, 2, 2)};
    const QList<PageTextRow> texts = {row(1, "# Глава 1\n@DIAGRAM1:@\n## Раздел\n@DIAGRAM2:@")};
    const SectionContext context = section_context(texts, frames);
    const QString signature = context_signature(context);
    // A SHA-256 digest has 32 bytes, which is 64 hex digits.
    EXPECT_EQ(signature.size(), 64);
    EXPECT_EQ(context_signature(section_context(texts, frames)), signature);
    QList<PageTextRow> edited = texts;
    // One added blank changes no heading and no owner, but the row text itself is hashed.
    edited[0].before += " ";
    EXPECT_NE(context_signature(section_context(edited, frames)), signature);
    // With one frame fewer the texts stay the same and only the owners differ.
    EXPECT_NE(context_signature(section_context(texts, {frames[0]})), signature);
    // The exact text hashed: sorted keys, link ids by value, ", " and ": ", non-ASCII as it is.
    const QString golden = QString::fromUtf8(
        R"({"issues": [], "nodes": [{"level": 1, "line": 0, "number": 1, "page": 1, "path": {"1": 1}, "source": )"
        R"("text", "title": "А"}], "owners": {"2": {"1": 1}, "10": {"1": 1}}, "texts": [{"before": "# А", "id": )"
        R"(100, "language": "ru", "page": 1}]})");
    // This page has no tokens, yet both frames belong to chapter 1, because its single heading
    // opens the page. The digest is taken over UTF-8 bytes.
    EXPECT_EQ(context_signature(section_context({row(1, "# А")}, frames)),
              QString::fromLatin1(QCryptographicHash::hash(golden.toUtf8(), QCryptographicHash::Sha256).toHex()));
}
