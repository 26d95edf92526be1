/*
 * Runs the life-and-death import and its preview against a small made-up book and compares the
 * results literally. Each check calls fill to create the schema, pages and two framed links, then
 * write_folder to put DGR files in a temporary folder, and passes both to the import through
 * Shelf::request. Shelf also reads texts, links and diagrams back from the database. The expected
 * numbers depend on PAGES, the frames in fill and the file names in write_folder together, so a
 * change to one of them has to be carried through all the checks.
 */
#include "eklo_book/editor/slots/tests/mav_life_death_import_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace ml = editor::mav_life_death;
using problems::dgr::testing::DgrBuilder;
using problems::dgr::testing::write_bytes;

namespace {

// The Cyrillic literals are UTF-8 and have to be decoded as such before they are compared or
// stored.
QString u8(const char *text) { return QString::fromUtf8(text); }

// Ties a filled book to the access it was made through. It holds the access by reference, so the
// caller's ShelfAccess must outlive it.
struct Shelf {
    const ShelfAccess &access;
    qint64 book = 0;
    QMap<int, qint64> pages;

    // PostgreSQL tables are qualified with the schema name, because the test tables live in a
    // schema of their own; SQLite, or an access without a config, gets the bare name.
    QString table(const char *name) const {
        const bool pg = access.config && access.config->db_type == DatabaseType::POSTGRESQL;
        return (pg ? access.config->pg_schema + u'.' : QString()) + QString::fromLatin1(name);
    }
    // Collects all rows before closing the connection, so the result no longer depends on it.
    QList<QVariantList> rows(const QString &sql, const QVariantList &values = {}) const {
        ConnectionPtr c = access.connect();
        QList<QVariantList> out;
        for (const Row &row : c->execute(sql, values).fetchall()) out << row.values();
        c->close();
        return out;
    }
    // Sets only the book, the folder and the connection; language and clearing stay at their
    // defaults, which the checks rely on (the preview prints ru, the second run deletes). The
    // lambda captures this, so the request must not outlive the Shelf.
    ml::ImportRequest request(const QString &folder) const {
        ml::ImportRequest r;
        r.book_id = book;
        r.dgr_folder = folder;
        r.open_connection = [this] { return BooksConnection{access.connect(), nullptr, access.config}; };
        return r;
    }
    // (page, position, n_var, diagram name, framed) of every link of the book.
    QList<QVariantList> links() const {
        // The LEFT JOIN keeps a link whose diagram row is gone, with a null name, so a dangling
        // link shows up in the comparison instead of vanishing. The ordering makes the rows
        // comparable by index.
        return rows(QStringLiteral("SELECT p.page_number, l.position_on_page, l.n_var, d.dia_name, l.x0 IS NOT NULL "
                                   "FROM %1 l JOIN %2 p ON p.page_id = l.page_id LEFT JOIN %3 d ON d.diagram_id = "
                                   "l.diagram_id WHERE p.book_id = ? ORDER BY p.page_number, l.position_on_page")
                        .arg(table("page_diagram_links"), table("book_pages"), table("book_diagrams")),
                    {book});
    }
    QMap<int, QString> texts() const {
        QMap<int, QString> out;
        for (const auto &row : rows(QStringLiteral("SELECT p.page_number, t.content FROM %1 t JOIN %2 p ON p.page_id = "
                                                   "t.page_id WHERE p.book_id = ? AND t.language = 'ru'")
                                        .arg(table("page_translations"), table("book_pages")),
                                    {book}))
            out[row[0].toInt()] = row[1].toString();
        return out;
    }
    // (name, sgf) of the book's diagrams made by the import.
    QMap<QString, QString> generated() const {
        // The name pattern leaves out the book's own 'marked' diagram. Reading also asserts the
        // fixed column values of each row found, and w and h are 10 even for the 48 by 75 board,
        // whose real size is only in the SGF.
        QMap<QString, QString> out;
        for (const auto &row : rows(QStringLiteral("SELECT dia_name, sgf, board_part, symmetry, w, h FROM %1 WHERE "
                                                   "book_id = ? AND dia_name LIKE 'MavAllL&Dv1-%'")
                                        .arg(table("book_diagrams")),
                                    {book})) {
            EXPECT_EQ(row[2].toString(), "corner");
            EXPECT_EQ(row[3].toInt(), 0);
            EXPECT_EQ(row[4].toInt(), 10);
            EXPECT_EQ(row[5].toInt(), 10);
            out[row[0].toString()] = row[1].toString();
        }
        return out;
    }
};

// Page 6 is an index page; forms 1 to 4 of part 1 and form 1 of part 2 follow from page 20 on.
const QList<std::pair<int, const char *>> PAGES = {
    {6, "Форма 1 — 20\nФорма 2 — 20\nФорма 3 — 21\nФорма 4 — 300 и 12"},
    {20,
     "## Форма 1\n### Белые живут\n### Решение 1   \n### Решение 2\n### Решение 3\n## Форма 2\n### Чёрные начинают"},
    // A token of an earlier run alone on its line: clearing it keeps the line, so the headings below stay put.
    {21, "## Форма 3\n### Уже связано @DIAGRAM7:Диа. 7@\nтекст\n@DIAGRAM5:MavAllL&Dv1-P09-F09-D00-x@\n## Форма 4\n"
         "### Без условия\n### Ответ"},
    {22, "## Форма 1\n### Вторая часть"},
};

// Builds the book afresh in the order the foreign ids require: book, pages with their texts, the
// diagram, then the links that point at it.
Shelf fill(const ShelfAccess &access) {
    Shelf s{access};
    ConnectionPtr c = access.connect();
    const bool pg = access.config && access.config->db_type == DatabaseType::POSTGRESQL;
    create_bookshelf_schema(c, {.schema = pg ? access.config->pg_schema : QString()});
    s.book = insert_returning_key(c, "INSERT INTO " + s.table("books") + " (book_name) VALUES ('Mav')", {}, "book_id");
    for (const auto &[number, text] : PAGES) {
        s.pages[number] = insert_returning_key(
            c, "INSERT INTO " + s.table("book_pages") + " (book_id, page_number) VALUES (?, ?)", {s.book, number},
            "page_id");
        c->execute("INSERT INTO " + s.table("page_translations") + " (page_id, language, content) VALUES (?, 'ru', ?)",
                   {s.pages[number], u8(text)});
    }
    // Page 20 has two frames marked on the PDF page; they point at a diagram of the book's own.
    const qint64 marked = insert_returning_key(
        c, "INSERT INTO " + s.table("book_diagrams") + " (book_id, dia_name, sgf) VALUES (?, 'marked', '(;)')",
        {s.book}, "diagram_id");
    // Position 2 is inserted before position 1, so the expected links cannot come from insertion
    // order; they have to follow position_on_page.
    for (const int position : {2, 1})
        c->execute(
            "INSERT INTO " + s.table("page_diagram_links") +
                " (page_id, diagram_id, position_on_page, n_var, x0, y0, x1, y1) VALUES (?, ?, ?, 0, 10, 10, 50, 50)",
            {s.pages[20], marked, position});
    // The import and the reading helpers ask for connections of their own, so the rows must be
    // committed before this one closes.
    c->commit();
    c->close();
    return s;
}

// Fills the folder with eleven small files and one large one. Form 1 has both a base and a -0
// condition, skips answer 2 and writes answer 3 with p01; form 4 has an answer but no condition
// and differs in letter case; the v2 file and notes.dgr do not belong to the import.
void write_folder(const QString &dir) {
    const QByteArray small = DgrBuilder(3, 3).stone("aa", 'B').stone("bb", 'W', 1).bytes();
    for (const char *name :
         {"MavAllL&Dv1-1-p1.dgr", "MavAllL&Dv1-1-p1-0.dgr", "MavAllL&Dv1-1-p1-1.dgr", "MavAllL&Dv1-1-p01-3.dgr",
          "MavAllL&Dv1-1-p2.dgr", "MavAllL&Dv1-1-p3.dgr", "mavalll&dv1-1-p4-1.DGR", "MavAllL&Dv1-2-p1.dgr",
          "MavAllL&Dv1-2-p1-1.dgr", "MavAllL&Dv2-1-p1.dgr", "notes.dgr"})
        write_bytes(dir, QString::fromLatin1(name), small);
    // A board that is not square and is written in the legacy layout, so that a swap of width and
    // height would be seen in the SGF.
    write_bytes(dir, "MavAllL&Dv1-2-p1-2.dgr", DgrBuilder(48, 75).stone("ac", 'B').legacy_bytes());
}

// Text of page 20 after a run. Answers go to headings by number, not by order: with no file for
// answer 2 its heading stays bare, and answer 3 takes the third one. The number in each token is
// the link's position on the page, and trailing blanks after a heading are dropped.
const char *PAGE_20 = "## Форма 1\n### Белые живут @DIAGRAM1:MavAllL&Dv1-P01-F01-D00-MavAllL&Dv1-1-p1@\n"
                      "### Решение 1 @DIAGRAM2:MavAllL&Dv1-P01-F01-D01-MavAllL&Dv1-1-p1-1@\n### Решение 2\n"
                      "### Решение 3 @DIAGRAM3:MavAllL&Dv1-P01-F01-D03-MavAllL&Dv1-1-p01-3@\n## Форма 2\n"
                      "### Чёрные начинают @DIAGRAM4:MavAllL&Dv1-P01-F02-D00-MavAllL&Dv1-1-p2@";

} // namespace

void check_mav_import_twice(const ShelfAccess &access) {
    const Shelf s = fill(access);
    QTemporaryDir dir;
    write_folder(dir.path());
    const ml::ImportStats first = ml::run_mav_life_death_import(s.request(dir.path()));
    // Form 1 gives 3 rows (the -0 duplicate is left out), forms 2, 3 and 4 one each, and part 2
    // three: 3 + 1 + 1 + 1 + 3 = 9.
    EXPECT_EQ(first.diagrams_inserted, 9);
    // The two framed links of page 20 are kept and pointed at new diagrams. The pages need 3 + 4 +
    // 2 + 3 = 12 links, so 10 are new.
    EXPECT_EQ(first.page_links_reused, 2);
    EXPECT_EQ(first.page_links_inserted, 10);
    // Four headings on page 20, one on page 21 and one on page 22. The heading of form 3 already
    // carries a token and is left alone.
    EXPECT_EQ(first.h3_tokens_inserted, 6);
    EXPECT_EQ(first.index_tokens_inserted, 3);
    // Answers 1 and 2 of part 2: page 22 has one heading, and the condition takes it. They still
    // get links.
    EXPECT_EQ(first.extra_diagrams_without_h3, 2);
    EXPECT_EQ(first.page_texts_updated, 1 + 4); // the stray token of page 21, then the four pages written
    // Clearing removes the stray token from the text, but no diagram row of that name exists to
    // delete.
    EXPECT_EQ(first.deleted_old_diagrams, 0);
    EXPECT_EQ(first.deleted_old_links, 0);
    EXPECT_EQ(first.warnings,
              (QStringList{"Part 1, form 1: both base and -0 condition files exist; base will be used first.",
                           "Part 1, form 4: no condition DGR file", "Ignored non-matching DGR files: 2"}));

    const QMap<int, QString> texts = s.texts();
    // Index tokens end in INDEX instead of a file name, though their links lead to the condition
    // diagrams. The line of form 4, which has no condition file, stays as it was.
    EXPECT_EQ(texts[6], u8("Форма 1 — 20 @DIAGRAM1:MavAllL&Dv1-P01-F01-INDEX@\nФорма 2 — 20 "
                           "@DIAGRAM2:MavAllL&Dv1-P01-F02-INDEX@\nФорма 3 — 21 @DIAGRAM3:MavAllL&Dv1-P01-F03-INDEX@\n"
                           "Форма 4 — 300 и 12"));
    EXPECT_EQ(texts[20], u8(PAGE_20));
    // Only the stray token goes, leaving an empty line. The answer's token is number 2 because
    // position 1 belongs to the link of form 3, which has no new token in the text.
    EXPECT_EQ(texts[21], u8("## Форма 3\n### Уже связано @DIAGRAM7:Диа. 7@\nтекст\n\n## Форма 4\n### Без условия\n"
                            "### Ответ @DIAGRAM2:MavAllL&Dv1-P01-F04-D01-mavalll&dv1-1-p4-1@"));
    EXPECT_EQ(texts[22], u8("## Форма 1\n### Вторая часть @DIAGRAM1:MavAllL&Dv1-P02-F01-D00-MavAllL&Dv1-2-p1@"));

    const QList<QVariantList> links = s.links();
    // Columns as in links(). n_var is 0 for a condition and 1 for an answer, also on the reused
    // link at page 20, position 2, which was stored with 0. Page 21, position 1 and page 22,
    // positions 2 and 3 are links without a token of the import.
    const QList<QVariantList> expected_links = {
        {6, 1, 0, "MavAllL&Dv1-P01-F01-D00-MavAllL&Dv1-1-p1", false},
        {6, 2, 0, "MavAllL&Dv1-P01-F02-D00-MavAllL&Dv1-1-p2", false},
        {6, 3, 0, "MavAllL&Dv1-P01-F03-D00-MavAllL&Dv1-1-p3", false},
        {20, 1, 0, "MavAllL&Dv1-P01-F01-D00-MavAllL&Dv1-1-p1", true},
        {20, 2, 1, "MavAllL&Dv1-P01-F01-D01-MavAllL&Dv1-1-p1-1", true},
        {20, 3, 1, "MavAllL&Dv1-P01-F01-D03-MavAllL&Dv1-1-p01-3", false},
        {20, 4, 0, "MavAllL&Dv1-P01-F02-D00-MavAllL&Dv1-1-p2", false},
        {21, 1, 0, "MavAllL&Dv1-P01-F03-D00-MavAllL&Dv1-1-p3", false},
        {21, 2, 1, "MavAllL&Dv1-P01-F04-D01-mavalll&dv1-1-p4-1", false},
        {22, 1, 0, "MavAllL&Dv1-P02-F01-D00-MavAllL&Dv1-2-p1", false},
        {22, 2, 1, "MavAllL&Dv1-P02-F01-D01-MavAllL&Dv1-2-p1-1", false},
        {22, 3, 1, "MavAllL&Dv1-P02-F01-D02-MavAllL&Dv1-2-p1-2", false},
    };
    // Has to stop the check on a mismatch, since the loop indexes both lists.
    ASSERT_EQ(links.size(), expected_links.size());
    for (qsizetype i = 0; i < links.size(); ++i) {
        EXPECT_EQ(links[i][0].toInt(), expected_links[i][0].toInt()) << i;
        EXPECT_EQ(links[i][1].toInt(), expected_links[i][1].toInt()) << i;
        EXPECT_EQ(links[i][2].toInt(), expected_links[i][2].toInt()) << i;
        EXPECT_EQ(links[i][3].toString(), expected_links[i][3].toString()) << i;
        // Compared as a bool because the databases may return the result of IS NOT NULL in
        // different types.
        EXPECT_EQ(links[i][4].toBool(), expected_links[i][4].toBool()) << i;
    }
    const QMap<QString, QString> diagrams = s.generated();
    EXPECT_EQ(diagrams.size(), 9);
    EXPECT_FALSE(diagrams.contains("MavAllL&Dv1-P01-F01-D00-MavAllL&Dv1-1-p1-0")); // the base file wins
    EXPECT_TRUE(diagrams.value("MavAllL&Dv1-P02-F01-D02-MavAllL&Dv1-2-p1-2").contains("SZ[48:75]"));

    // The same book and folder again: the run has to clear its own earlier rows and tokens and
    // arrive at the same state.
    const ml::ImportStats second = ml::run_mav_life_death_import(s.request(dir.path()));
    // The ten links inserted by the first run; the two framed ones stay and are reused.
    EXPECT_EQ(second.deleted_old_links, 10);
    EXPECT_EQ(second.deleted_old_diagrams,
              7 + 2); // the rows of new links at once, those of the marked frames at the end
    // All four pages now hold tokens of the first run, so each is written once when cleared and
    // once when filled.
    EXPECT_EQ(second.page_texts_updated, 4 + 4);
    EXPECT_EQ(second.diagrams_inserted, 9);
    EXPECT_EQ(second.page_links_reused, 2);
    EXPECT_EQ(s.texts(), texts);
    const QList<QVariantList> again = s.links();
    ASSERT_EQ(again.size(), links.size());
    // Both lists come from the same database, so the raw values can be compared. Diagram ids are
    // not among the columns, as they may change between runs.
    for (qsizetype i = 0; i < links.size(); ++i)
        for (int k : {0, 1, 2, 3, 4}) EXPECT_EQ(again[i][k], links[i][k]) << i << ' ' << k;
    EXPECT_EQ(s.generated(), diagrams);
    // The book's own diagram of the marked frames is not the import's to delete.
    EXPECT_EQ(s.rows("SELECT 1 FROM " + s.table("book_diagrams") + " WHERE dia_name = 'marked'").size(), 1);
}

// Takes the texts and links before the run as the reference, then makes the import fail on one bad
// file among good ones.
void check_mav_import_rolls_back(const ShelfAccess &access) {
    const Shelf s = fill(access);
    const QMap<int, QString> texts = s.texts();
    const QList<QVariantList> links = s.links();
    QTemporaryDir dir;
    write_folder(dir.path());
    // The name matches the pattern, as answer 1 of form 3, so the file is read rather than
    // ignored; ten bytes are too few for the reader.
    write_bytes(dir.path(), "MavAllL&Dv1-1-p3-1.dgr", QByteArray(10, '\0'));
    try {
        ml::run_mav_life_death_import(s.request(dir.path()));
        ADD_FAILURE() << "a damaged file was imported";
    } catch (const core::ValueError &e) {
        EXPECT_EQ(e.message(), "DGR file is too short: MavAllL&Dv1-1-p3-1.dgr");
    }
    EXPECT_EQ(s.texts(), texts);
    EXPECT_EQ(s.links().size(), links.size());
    // No diagram of the readable files may remain either: the import is all or nothing.
    EXPECT_TRUE(s.generated().isEmpty());
    try {
        // A missing folder is reported with an error type of its own, not treated as a folder
        // without files.
        ml::run_mav_life_death_import(s.request(dir.filePath("missing")));
        ADD_FAILURE() << "a missing folder was read";
    } catch (const core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), "DGR folder not found: " + dir.filePath("missing"));
    }
}

// Compares the whole report as text, so wording, order and spacing are all fixed here.
void check_mav_preview_report(const ShelfAccess &access) {
    const Shelf s = fill(access);
    QTemporaryDir dir;
    write_folder(dir.path());
    const QString report = ml::build_preview_report(s.request(dir.path()));
    // The counts follow from the same fixture as the import, including the 9 planned rows. Form 4
    // of part 1 is CHECK for its missing condition, part 2 because 3 files meet 1 heading; the
    // other three are OK. Line numbers start at 1, and at most three headings are listed, so form
    // 1 shows H3=4 but three lines. %1 and %2 are filled with the book id and the temporary
    // folder.
    const QString expected = u8(R"(Mav Life & Death Vol.1 Diagram Import Preview
====================================================
Book ID: %1
Language: ru
DGR folder: %2
DB pages loaded: 4
Text forms detected: 5
DGR form groups detected: 5
Index pages 6-13: present=[6], pg refs=0, printed page numbers=3, diagram tokens=0
Index printed-page sample: 20, 20, 21

Per-Form Plan
----------------------------------------------------
P01 F01: OK | page 20 | DGR=3 (answers=2) | H3=4
    0 -> MavAllL&Dv1-1-p1.dgr duplicate -0 exists
    1 -> MavAllL&Dv1-1-p1-1.dgr
    3 -> MavAllL&Dv1-1-p01-3.dgr
    H3[1] page 20, line 2: Белые живут
    H3[2] page 20, line 3: Решение 1
    H3[3] page 20, line 4: Решение 2
P01 F02: OK | page 20 | DGR=1 (answers=0) | H3=1
    0 -> MavAllL&Dv1-1-p2.dgr
    H3[1] page 20, line 7: Чёрные начинают
P01 F03: OK | page 21 | DGR=1 (answers=0) | H3=1
    0 -> MavAllL&Dv1-1-p3.dgr
    H3[1] page 21, line 2: token Уже связано @DIAGRAM7:Диа. 7@
P01 F04: CHECK | page 21 | DGR=1 (answers=1) | H3=2
    ! missing condition DGR
    1 -> mavalll&dv1-1-p4-1.DGR
    H3[1] page 21, line 6: Без условия
P02 F01: CHECK | page 22 | DGR=3 (answers=2) | H3=1
    ! not enough H3 headings: need 3, found 1
    0 -> MavAllL&Dv1-2-p1.dgr
    1 -> MavAllL&Dv1-2-p1-1.dgr
    2 -> MavAllL&Dv1-2-p1-2.dgr
    H3[1] page 22, line 2: Вторая часть

Summary
----------------------------------------------------
OK forms: 3
Missing text forms: 0
Missing DGR groups: 0
Forms with too few H3 headings: 1
Forms with both base and -0 condition: 1
Planned diagram rows: 9
Planned DB defaults: board_part=corner, symmetry=0, w=10, h=10; N_Var=0 for condition, 1 for answers

Forms Needing Review
----------------------------------------------------
P01 F04 page 21: DGR=1, H3=2
P02 F01 page 22: DGR=3, H3=1

Warnings
----------------------------------------------------
! Part 1, form 1: both base and -0 condition files exist; base will be used first.
! Part 1, form 4: no condition DGR file
! Ignored non-matching DGR files: 2)")
                                 .arg(s.book)
                                 .arg(dir.path());
    EXPECT_EQ(report, expected);
    // The plan names nine rows, yet none may have been stored.
    EXPECT_TRUE(s.generated().isEmpty());
}

} // namespace eklo::book::testing
