/*
 * Tests the contents import from its work file to the stored pages. The plain tests cover the
 * parts that need no database: naming the work file from its settings, reading entries and
 * warnings from JSON, formatting a contents page, the question shown to the user and the command
 * line text. JSON input goes through write_file into a temporary directory, since the loader takes
 * a path. The SqliteShelf fixture at the end runs the shared database checks on SQLite.
 */
#include "eklo_book/generator/tests/toc_json_checks.h"

#include "eklo_core/testing/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

using namespace eklo::book;
using namespace eklo::book::generator::toc_json;
using namespace eklo::book::generator::toc_json::testing;

namespace {

// The base settings for the naming tests. The section_contents and illustrated switches keep their
// defaults, which must be off for the test that turns them on to see a change.
WorkFileSettings settings() {
    WorkFileSettings s;
    s.book_id_field = "15";
    s.pdf_path = "/books/Го книга.pdf";
    s.pages = "5-8,12";
    s.language = "ru";
    s.convert_page_numbers = true;
    s.multiline = true;
    s.diagram_captions = true;
    return s;
}

// The identity is a JSON array of book id, path, pages and language, followed by a "|" part for
// each switch that is on. Literal values are compared, so a change in order, spacing or escaping
// shows up even where names would still differ from one another.
TEST(TocJsonWorkFile, IdentityAndNameAreExact) {
    EXPECT_EQ(work_file_identity(settings()),
              "[\"15\", \"/books/Го книга.pdf\", \"5-8,12\", \"ru\"]|convert-printed-pages|multiline|"
              "toc_diagram_captions_var");
    EXPECT_EQ(work_file_name(settings()), "wud_toc_b012148d2b7478a051f1.json");
    // With no switch on, nothing follows the array. An unset book id stays as an empty string
    // instead of being dropped, the quote in the path is escaped, and Cyrillic in the case above
    // is kept as it is.
    WorkFileSettings quoted;
    quoted.pdf_path = "/b/a\"q.pdf";
    quoted.pages = "7";
    quoted.language = "uk";
    EXPECT_EQ(work_file_identity(quoted), "[\"\", \"/b/a\\\"q.pdf\", \"7\", \"uk\"]");
    EXPECT_EQ(work_file_name(quoted), "wud_toc_2e4329c990a514fe1211.json");
}

TEST(TocJsonWorkFile, EverySettingChangesTheFile) {
    const QString base = work_file_name(settings());
    const std::vector<std::function<void(WorkFileSettings &)>> changes{
        [](WorkFileSettings &s) { s.book_id_field = "16"; },
        [](WorkFileSettings &s) { s.pdf_path = "/books/other.pdf"; },
        [](WorkFileSettings &s) { s.pages = "5-8"; },
        [](WorkFileSettings &s) { s.language = "uk"; },
        [](WorkFileSettings &s) { s.convert_page_numbers = false; },
        [](WorkFileSettings &s) { s.multiline = false; },
        [](WorkFileSettings &s) { s.diagram_captions = false; },
        [](WorkFileSettings &s) { s.section_contents = true; },
        [](WorkFileSettings &s) { s.illustrated = true; },
    };
    // The set starts with the base name, so after change i it must hold i + 2 names: 2 after the
    // first change, 10 after the ninth. This also catches two different changes that give the same
    // name. After one collision the later counts fail too, so the first reported change is the one
    // to look at.
    QSet<QString> names{base};
    for (size_t i = 0; i < changes.size(); ++i) {
        // Every change starts from the base settings again, so one setting differs at a time.
        WorkFileSettings s = settings();
        changes[i](s);
        names.insert(work_file_name(s));
        EXPECT_EQ(names.size(), qsizetype(i + 2)) << "change " << i;
    }
}

// Both languages are trimmed or lowered as needed, and a value of spaces counts as missing.
TEST(TocJsonWorkFile, ContentsLanguageFallsBackToTheBookThenRussian) {
    EXPECT_EQ(contents_language(" UK ", "en"), "uk");
    EXPECT_EQ(contents_language("  ", "EN"), "en");
    EXPECT_EQ(contents_language("", ""), "ru");
}

// Writes the bytes to a new file and returns its path. The counter lives across calls, so a second
// file in the same directory does not overwrite the first. The QFile destructor closes the file on
// return, so the contents are complete when a caller passes the path straight to the loader.
QString write_file(const QTemporaryDir &dir, const QByteArray &bytes) {
    static int n = 0;
    const QString path = dir.filePath(QStringLiteral("toc%1.json").arg(++n));
    QFile file(path);
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a path.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// One JSON input with the entries expected from it; pages_and_levels and names run in parallel, in
// the order of the file, and are both empty when nothing should be read.
struct LoadCase {
    const char *label;
    const char *json;
    std::vector<std::pair<int, int>> pages_and_levels;
    QStringList names;
};

TEST(TocJsonLoad, ReadsTheThreeFormsAndPassesOverOddEntries) {
    QTemporaryDir dir;
    // A non-empty "candidates" list wins over the Gemini items. An empty name gives way to "title"
    // and a num_page of 0 to "page", so the second entry of that case becomes "U" on page 5.
    // Levels are cut to a whole number and held to the range: 9 becomes 6, -2 becomes 1, 2.7
    // becomes 2. An empty level means 1, but the level "x" drops its entry, which is why "E" is
    // absent from the result.
    const std::vector<LoadCase> cases{
        {"top-level list", R"([{"name": " A ", "num_page": 3, "level": 2}])", {{3, 2}}, {"A"}},
        {"candidates",
         R"({"candidates": [{"name": "A", "num_page": "7"}], "gemini": {"items": [{"name": "G", "page": 1}]}})",
         {{7, 1}},
         {"A"}},
        {"gemini items when candidates are empty",
         R"({"candidates": [], "gemini": {"items": [{"title": "G", "page": 9, "level": 3}]}})",
         {{9, 3}},
         {"G"}},
        {"title and page stand in",
         R"([{"title": "T", "page": 4}, {"name": "", "title": "U", "num_page": 0, "page": 5}])",
         {{4, 1}, {5, 1}},
         {"T", "U"}},
        {"no page member, no name, page not a number",
         R"([{"name": "A"}, {"num_page": 3}, {"name": "B", "num_page": "x"}, {"name": "C", "num_page": null}])",
         {},
         {}},
        {"levels held to 1..6",
         R"([{"name": "A", "num_page": 1, "level": 9}, {"name": "B", "num_page": 2, "level": 0},
             {"name": "C", "num_page": 3, "level": ""}, {"name": "D", "num_page": 4, "level": -2},
             {"name": "E", "num_page": 5, "level": "x"}, {"name": "F", "num_page": 6, "level": 2.7}])",
         {{1, 6}, {2, 1}, {3, 1}, {4, 1}, {6, 2}},
         {"A", "B", "C", "D", "F"}},
        {"entries that are not objects", R"([1, "A", null, [], {"name": 12, "num_page": 1}])", {{1, 1}}, {"12"}},
        {"candidates that are not a list", R"({"candidates": {"name": "A", "num_page": 1}})", {}, {}},
        {"gemini that is not an object", R"({"gemini": [{"name": "A", "num_page": 1}]})", {}, {}},
        {"a bare number", "5", {}, {}},
    };
    for (const LoadCase &c : cases) {
        const QList<TocJsonEntry> entries = load_toc_json_candidates(write_file(dir, c.json), "uk");
        std::vector<std::pair<int, int>> pages_and_levels;
        QStringList names;
        for (const TocJsonEntry &e : entries) {
            pages_and_levels.emplace_back(e.num_page, e.level);
            names << e.name;
            // The language comes from the caller's argument.
            EXPECT_EQ(e.language, "uk") << c.label;
        }
        EXPECT_EQ(pages_and_levels, c.pages_and_levels) << c.label;
        EXPECT_EQ(names, c.names) << c.label;
    }
}

TEST(TocJsonLoad, CopiesSourceFieldsAndIllustrationsOnlyWhenIllustrated) {
    QTemporaryDir dir;
    const QString path = write_file(
        dir, R"([{"name": "A", "num_page": 3, "source_pdf_page": 5, "raw_line": "A ..... 3", "language": "en",
                  "toc_illustrated": true, "toc_heading_box": [1, 2, 3, 4],
                  "toc_caption_lines": [{"text": "Диаграмма 1", "bbox": [0, 0, 1, 1]}]},
                 {"name": "B", "num_page": 4, "toc_illustrated": false, "toc_heading_box": [1, 2, 3, 4]}])");
    const QList<TocJsonEntry> entries = load_toc_json_candidates(path, "ru");
    ASSERT_EQ(entries.size(), 2);
    // The file says "en" for this entry; the language passed by the caller replaces it.
    EXPECT_EQ(entries[0].language, "ru");
    EXPECT_EQ(entries[0].source_pdf_page, QJsonValue(5));
    EXPECT_EQ(entries[0].raw_line, QJsonValue("A ..... 3"));
    EXPECT_TRUE(entries[0].toc_illustrated);
    EXPECT_EQ(entries[0].toc_heading_box, QJsonValue(QJsonArray{1, 2, 3, 4}));
    EXPECT_EQ(entries[0].toc_caption_lines.toArray().size(), 1);
    // The second entry has a heading box in the file, but it is not taken over because the entry
    // is not marked as illustrated.
    EXPECT_FALSE(entries[1].toc_illustrated);
    EXPECT_TRUE(entries[1].toc_heading_box.isNull());
    EXPECT_TRUE(entries[1].source_pdf_page.isNull());
}

TEST(TocJsonLoad, DamagedFilesFailWithAMessageAndWarningsAreRead) {
    QTemporaryDir dir;
    const QString damaged = write_file(dir, R"({"candidates": [{"name": "A", )");
    // Broken JSON and an unreadable path raise different error types, so a caller can tell them
    // apart.
    EXPECT_THROW(load_toc_json_candidates(damaged, "ru"), eklo::core::ValueError);
    EXPECT_THROW(load_toc_json_candidates(dir.filePath("missing.json"), "ru"), eklo::core::OSError);
    // Reading warnings from the same broken file gives an empty list instead of an error. Warnings
    // count only as a member of the top-level object, so those inside a list item are passed over.
    EXPECT_EQ(toc_json_warnings(damaged), QStringList());
    EXPECT_EQ(toc_json_warnings(write_file(dir, R"([{"warnings": ["x"]}])")), QStringList());
    EXPECT_EQ(toc_json_warnings(write_file(dir, R"({"warnings": ["стр. 12 не найдена", "b"], "candidates": []})")),
              (QStringList{"стр. 12 не найдена", "b"}));
}

// The title word follows the entries' language in any letter case, and a language without its own
// word, such as "de", gets the English one.
TEST(TocJsonTextPage, FormatsTitleIndentAndPageLinks) {
    const struct {
        QString language;
        bool title;
        QString expected;
    } cases[] = {
        {"ru", true, "# Содержание\n\n- Глава pg12\n  - Задача pg13\n          - Глубоко\n"},
        {"uk", true, "# Зміст\n\n- Глава pg12\n  - Задача pg13\n          - Глубоко\n"},
        {"EN", true, "# Contents\n\n- Глава pg12\n  - Задача pg13\n          - Глубоко\n"},
        {"de", true, "# Contents\n\n- Глава pg12\n  - Задача pg13\n          - Глубоко\n"},
        {"ru", false, "- Глава pg12\n  - Задача pg13\n          - Глубоко\n"},
    };
    for (const auto &c : cases) {
        // The indent is two spaces for every level after the first: level 2 gets 2 and level 6
        // gets 10, while level 0 is treated like level 1. Names are trimmed, the blank name drops
        // its entry, and page 0 leaves out the "pg" link but keeps the line.
        const QList<TocJsonEntry> entries{entry(12, 0, " Глава ", c.language), entry(13, 2, "Задача", c.language),
                                          entry(14, 1, "  ", c.language), entry(0, 6, "Глубоко", c.language)};
        EXPECT_EQ(format_toc_text_page(entries, c.title), c.expected) << c.language.toStdString();
    }
    // No entries and no title still give a line break, not an empty text.
    EXPECT_EQ(format_toc_text_page({}, false), "\n");
}

TEST(TocJsonDetail, QuestionShowsFortyEntriesAndCountsTheRest) {
    QList<TocJsonEntry> entries;
    // Odd numbers are level 2 and even ones level 3, so every second line of the question is
    // indented.
    for (int i = 1; i <= 42; ++i) entries << entry(i, i % 2 ? 2 : 3, QStringLiteral("Глава %1").arg(i));
    const QStringList lines = detail_contents_question(entries, "ru").split('\n');
    // Two lines for the count and a blank, 40 entries, one line for the rest, then a blank and the
    // question. Entries take indexes 2 to 41, which puts "... and 2 more" at 42.
    ASSERT_EQ(lines.size(), 2 + 40 + 1 + 2);
    EXPECT_EQ(lines[0], "Found 42 H2/H3 headings for 'ru'.");
    EXPECT_EQ(lines[2], "Глава 1  (p. 1)");
    EXPECT_EQ(lines[3], "  Глава 2  (p. 2)");
    EXPECT_EQ(lines[42], "... and 2 more");
    EXPECT_EQ(lines.last(), "Add missing headings to the existing Contents?");
    // When all entries fit there is no line for the rest.
    EXPECT_EQ(detail_contents_question(entries.mid(0, 1), "ru"),
              "Found 1 H2/H3 headings for 'ru'.\n\nГлава 1  (p. 1)\n\nAdd missing headings to the existing Contents?");
}

// Arguments without spaces stay unquoted, the program path included in the same rule.
TEST(TocJsonRunner, CommandLineQuotesArgumentsWithSpaces) {
    EXPECT_EQ(command_line_text({"/opt/eklo tools/gemini_toc_preview", "--pdf", "/b/Го книга.pdf", "--pages", "5-8"}),
              "\"/opt/eklo tools/gemini_toc_preview\" --pdf \"/b/Го книга.pdf\" --pages 5-8");
}

TEST(TocJsonTextPages, EntriesWithoutPdfPagesOpenNothing) {
    // No connection at all: nothing may touch one.
    EXPECT_EQ(write_toc_json_text_pages(nullptr, std::nullopt, 5, {entry(3, 1, "A"), entry(4, 1, "B", "ru", 0)}, {}),
              TextPagesResult{});
    // The string "x" is not a page number, while "2" counts like the number 2.
    EXPECT_FALSE(has_text_page_entries({entry(3, 1, "A"), entry(4, 1, "B", "ru", "x")}));
    EXPECT_TRUE(has_text_page_entries({entry(3, 1, "A", "ru", "2")}));
}

// gtest builds a new fixture for each test, so a shelf filled by one test is not shared with the
// next; MissingTables relies on that.
struct SqliteShelf : ::testing::Test {
    eklo::book::testing::SqliteTestShelf sqlite;
};

TEST_F(SqliteShelf, InsertFoldsCaseAndCreatesOnce) { check_insert_folds_case_and_creates_once(sqlite.shelf); }
TEST_F(SqliteShelf, InsertRollsBackWhole) { check_insert_rolls_back_whole(sqlite.shelf); }
TEST_F(SqliteShelf, TextPages) { check_text_pages(sqlite.shelf); }
TEST_F(SqliteShelf, TextPagesRollBackWhole) { check_text_pages_roll_back_whole(sqlite.shelf); }
TEST_F(SqliteShelf, ModifiedTextHeadings) { check_modified_text_headings(sqlite.shelf); }
TEST_F(SqliteShelf, MissingTables) { check_missing_tables(sqlite.shelf); }

} // namespace
