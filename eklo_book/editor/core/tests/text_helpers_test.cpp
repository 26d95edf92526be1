/*
 * Tests the small text and lookup helpers of the editor: diagram text cut out of page text,
 * Russian plurals, move hints read from captions, recognition options, the database path from a
 * profile, session keys, page ranges and the diagram binding of an input window. The tests share
 * no state. Inside the database path test the order of steps matters, because each one changes
 * files in a temporary project folder that the next lookup reads.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/core/session_keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;

TEST(DiagramTextForPosition, TakesTheTextUpToTheNextToken) {
    const QString page = QStringLiteral(
        "Intro @DIAGRAM1:Dia 1@  first answer \n@diagram2:Dia 2@ second @DIAGRAM1:again@ tail");
    // Position 1 occurs twice: the first token wins, and its text is trimmed and ends at the next
    // token, whatever that one's number. The token word matches in upper and lower case.
    EXPECT_EQ(_diagram_text_for_position(page, 1), QStringLiteral("first answer"));
    EXPECT_EQ(_diagram_text_for_position(page, 2), QStringLiteral("second"));
    // A position without a token gives empty text, not an error.
    EXPECT_EQ(_diagram_text_for_position(page, 3), QString());
    EXPECT_EQ(_diagram_text_for_position(QString(), 1), QString());
}

TEST(RussianCount, TheNounTakesTheFormItsNumberAsks) {
    // The last two digits decide before the last one: 11, 12, 14 and 111 take the third form
    // although a final 1, 2 or 4 would ask for another, while 21 and 103 follow their last digit.
    const std::pair<qint64, const char *> cases[] = {
        {0, "0 диаграмм"},    {1, "1 диаграмма"},    {2, "2 диаграммы"},    {3, "3 диаграммы"},  {4, "4 диаграммы"},
        {5, "5 диаграмм"},    {11, "11 диаграмм"},   {12, "12 диаграмм"},   {14, "14 диаграмм"}, {21, "21 диаграмма"},
        {22, "22 диаграммы"}, {111, "111 диаграмм"}, {103, "103 диаграммы"}};
    for (const auto &[n, text] : cases)
        EXPECT_EQ(russian_count(n, "диаграмма", "диаграммы", "диаграмм"), QString::fromUtf8(text)) << n;
}

TEST(ReplayedMoveHints, ReadsDirectNotationOfTheFirstSentence) {
    using Hints = QMap<int, ReplayedMoveHint>;
    // A mark hint leaves the move number 0; a move hint leaves the mark name empty.
    const auto mark = [](const char *m) { return ReplayedMoveHint{"mark", QString::fromLatin1(m), 0}; };
    const auto move = [](int n) { return ReplayedMoveHint{"move", QString(), n}; };
    struct Case {
        const char *text;
        Hints expected;
    };
    // Circled digits read as plain numbers, and a leading number with a colon, such as "12:", is
    // skipped. A move pointing at itself, a negated sentence and a move introduced by "After
    // white" give no hint. "any" stands for a target that was left out, as in "9 at".
    const Case cases[] = {
        {"❼ at ❶, ❽ at △.", {{7, move(1)}, {8, mark("triangle")}}},
        {"12: 5 на 3", {{5, move(3)}}},
        {"5 at 5", {}},
        {"After white 5 at 1.", {}},
        {"7 at 1, but black cannot connect.", {}},
        {"9 at, 10 at 2", {{9, mark("any")}, {10, move(2)}}},
        {"Ход 7 в треугольник; 8 на место хода 2", {{7, mark("triangle")}, {8, move(2)}}},
        {"Чорні 11-й на хрест і далі", {{11, mark("cross")}}},
        {"4 на камень с квадратом, и 6 на ○", {{4, mark("square")}, {6, mark("circle")}}},
        {"Black wins. 7 at 1", {}},
        {"**3**: ③ at ①", {{3, move(1)}}},
        {"Белые не могут 7 в 1", {}},
        // A list of moves names every one of them.
        {"34, 42 at △", {{34, mark("triangle")}, {42, mark("triangle")}}},
        {"39, 48 at 31", {{39, move(31)}, {48, move(31)}}},
        {"5 and 7 at 1, 10, 12 at", {{5, move(1)}, {7, move(1)}, {10, mark("any")}, {12, mark("any")}}},
        {"After white 5, 7 at 1.", {{7, move(1)}}},
        {"Чорні 11-й, 13-й на хрест", {{11, mark("cross")}, {13, mark("cross")}}},
        // Move numbers are written in ASCII digits; other scripts' digits name no move.
        {"After white ٥ at 1.", {}},
        {"٧ at ٣", {}},
        {"", {}},
    };
    for (const Case &c : cases) EXPECT_EQ(_parse_replayed_move_hints(QString::fromUtf8(c.text)), c.expected) << c.text;

    // The hint sits behind 250 characters of running text and is not picked up.
    const QString long_prose = QString(250, QLatin1Char('x')) + QStringLiteral(" 7 at 1");
    EXPECT_TRUE(_parse_replayed_move_hints(long_prose).isEmpty());
}

TEST(ReplayedMoveHints, AMoveTargetReplacesAMarkAndAMissingMarkFillsOnlyGaps) {
    // Move 7 is named twice, and the move target 2 replaces the triangle. Move 8 has no target and
    // nothing recorded before, so it becomes "any".
    const QMap<int, ReplayedMoveHint> hints = _parse_replayed_move_hints(QStringLiteral("7 at △, 7 at 2, 8 at"));
    EXPECT_EQ(hints.value(7), (ReplayedMoveHint{"move", QString(), 2}));
    EXPECT_EQ(hints.value(8), (ReplayedMoveHint{"mark", "any", 0}));
}

TEST(RecognitionOptions, LabelsSelectTheirValues) {
    EXPECT_EQ(recognition_content_mode(QStringLiteral("2 - Stones + numbers")), QStringLiteral("numbered"));
    // The profile choice and an unknown label both give nullopt, so a caller cannot tell them
    // apart.
    EXPECT_EQ(recognition_content_mode(QStringLiteral("Use profile setting")), std::nullopt);
    EXPECT_EQ(recognition_content_mode(QStringLiteral("bogus")), std::nullopt);
    EXPECT_EQ(recognition_static_source(QStringLiteral("Use existing Variant 0")), QStringLiteral("variant0"));
    EXPECT_EQ(recognition_static_source(QString()), QStringLiteral("profile"));
    EXPECT_EQ(OPENROUTER_RECOGNITION_MODELS().first(), QStringLiteral("google/gemini-3.6-flash"));
    EXPECT_EQ(CODEX_RECOGNITION_MODELS().first(), QString::fromLatin1(CODEX_DEFAULT_RECOGNITION_MODEL));
}

TEST(DbPathFromProfile, UsesAnExistingSqliteProfileFileElseThePackageFile) {
    QTemporaryDir project;
    const QString fallback = QDir(project.path()).filePath("eklo_book/Eklo_Bookshelf.sqlite");
    const QString shelf = QDir(project.path()).filePath("shelf.sqlite");
    const auto write_profiles = [&](const QByteArray &text) {
        // WriteOnly truncates, so each call replaces the former profile file. f closes when the
        // lambda returns, which puts the text on disk before the next lookup.
        QFile f(QDir(project.path()).filePath("db_profiles.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    EXPECT_EQ(_get_db_path_from_profile(project.path()), fallback);
    const QByteArray sqlite_profile =
        R"({"active_profile": "a", "profiles": {"a": {"db_type": "sqlite", "sqlite_path": ")" + shelf.toUtf8() +
        R"("}}})";
    write_profiles(sqlite_profile);
    EXPECT_EQ(_get_db_path_from_profile(project.path()), fallback) << "the profile's file does not exist yet";
    // Creates an empty file; that it exists is enough for the profile's path to be used.
    QFile(shelf).open(QIODevice::WriteOnly);
    EXPECT_EQ(_get_db_path_from_profile(project.path()), shelf);
    write_profiles(R"({"active_profile": "a", "profiles": {"a": {"db_type": "postgresql", "sqlite_path": "x"}}})");
    EXPECT_EQ(_get_db_path_from_profile(project.path()), fallback);
    // Malformed JSON ends in the fallback path too, rather than in an exception.
    write_profiles("{not json");
    EXPECT_EQ(_get_db_path_from_profile(project.path()), fallback);
}

TEST(SessionKeys, BookKeysAndPathDigestKeys) {
    EXPECT_EQ(session_key(12, "/a/b.pdf", "page_index"), QStringLiteral("book_12_page_index"));
    // SHA-1 of "/a/b.pdf" begins with these twelve digits; two spellings of one path give two keys.
    const QString key = session_key(std::nullopt, "/a/b.pdf", "page_index");
    // 4 for "pdf_", 12 digest digits and 11 for "_page_index" make 27 characters.
    EXPECT_TRUE(key.startsWith("pdf_") && key.endsWith("_page_index") && key.size() == 4 + 12 + 11)
        << key.toStdString();
    EXPECT_NE(key, session_key(std::nullopt, "/a/./b.pdf", "page_index"));
    // The file name is split off at "/", so the path with backslashes below stays whole in the
    // title.
    EXPECT_EQ(book_editor_title("/books/go/one.pdf"), QStringLiteral("Book Editor - one.pdf"));
    EXPECT_EQ(book_editor_title("C:\\books\\one.pdf"), QStringLiteral("Book Editor - C:\\books\\one.pdf"));
}

TEST(IndexPageRanges, PiecesAndReversedRanges) {
    struct Case {
        const char *ranges;
        int page;
        bool in;
    };
    // A reversed range covers the same pages, so 8-1 holds 1 to 8. Other text between numbers
    // separates pieces: "3 x 5" is 3 and 5 without 4, but "3a" does not count as 3.
    const Case cases[] = {
        {"1-8, 12; 15-17", 8, true},
        {"1-8, 12; 15-17", 12, true},
        {"1-8, 12; 15-17", 13, false},
        {"1-8, 12; 15-17", 16, true},
        {"8-1", 1, true},
        {"8-1", 9, false},
        {"3 x 5", 5, true},
        {"3 x 5", 4, false},
        {"3a 5", 3, false},
        {"  ", 1, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(_page_number_in_ranges(c.page, QString::fromLatin1(c.ranges)), c.in) << c.ranges << " " << c.page;
}

TEST(BindInputProblems, PointsTheNextSaveAtTheNewDiagram) {
    // Both references start filled, so the checks below show that binding clears them and does not
    // merely leave them empty.
    BookDiagramBinding window{5, QStringLiteral("old.sgf"), QStringLiteral("target")};
    _bind_input_problems_to_book_diagram(window, 42);
    EXPECT_EQ(window._book_db_loaded_dia_id, 42);
    EXPECT_FALSE(window._book_db_source_reference);
    EXPECT_FALSE(window._recognition_book_save_target);
}
