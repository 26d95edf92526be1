/*
 * Takes the Mav Life & Death import from its sources to the database. The first tests give the
 * folder scan, the DGR to SGF conversion and the two page text scans made-up input and compare
 * whole results, with the order and wording of warnings included. Next comes the text of the
 * import summary. The last three tests only open an SQLite shelf and hand it to shared checks,
 * which hold the steps of the import itself.
 */
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"
#include "eklo_book/editor/slots/mav_life_death_sources.h"
#include "eklo_book/editor/slots/tests/mav_life_death_import_checks.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace ml = eklo::book::editor::mav_life_death;
namespace fx = eklo::book::testing;
using eklo::problems::dgr::testing::dgr_header;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

QString u8(const char *text) { return QString::fromUtf8(text); }

TEST(MavLifeDeathSources, FolderScanGroupsFilesByPartAndForm) {
    QTemporaryDir dir;
    // One board serves for each of the names, since the groups expected below follow from the
    // names alone.
    const QByteArray any = DgrBuilder(2, 2).bytes();
    for (const char *name :
         {"MavAllL&Dv1-2-p15.dgr", "MavAllL&Dv1-2-p15-0.dgr", "MavAllL&Dv1-2-p15-3.dgr", "MavAllL&Dv1-2-p015-3.dgr",
          "MAVALLL&DV1-2-P15.DGR", "MavAllL&Dv1-1-p2-1.dgr", "MavAllL&Dv1-1-p2-0.dgr", "MavAllL&Dv1-1-p2-00.dgr",
          "MavAllL&Dv3-1-p1.dgr", "MavAllL&Dv1-1-p1.sgf", "other.dgr"})
        write_bytes(dir.path(), name, any);
    const ml::FolderScan scan = ml::scan_dgr_folder(dir.path());
    ASSERT_EQ(scan.groups.size(), 2u);
    // The key is part, then form: "1-2-p15" is part 2, form 15. Letter case and leading zeros make
    // no new key, so five files meet in this group.
    const ml::DgrGroup &a = scan.groups.at({2, 15});
    EXPECT_EQ(a.base, dir.filePath("MavAllL&Dv1-2-p15.dgr")); // the later name of the two wins
    EXPECT_EQ(a.zero, dir.filePath("MavAllL&Dv1-2-p15-0.dgr"));
    // "p015-3" and "p15-3" are both answer 3. '0' sorts before '1', so "p15-3" comes later and
    // replaces the other, leaving one path.
    EXPECT_EQ(a.answer_paths(), QStringList{dir.filePath("MavAllL&Dv1-2-p15-3.dgr")});
    const ml::DgrGroup &b = scan.groups.at({1, 2});
    // This group has no base file, so its condition is the -0 file. "-00" is number 0 as well and
    // comes after "-0", as '.' sorts before '0'.
    EXPECT_EQ(b.condition(), dir.filePath("MavAllL&Dv1-1-p2-00.dgr"));
    // The order counts. Duplicates come in file name order, each naming the file that took over,
    // then the note on the group, then the count. The two ignored files are "v3-1-p1" and
    // "other.dgr"; the .sgf file is not counted.
    EXPECT_EQ(scan.warnings, (QStringList{"Duplicate -0 DGR for part 1, form 2: MavAllL&Dv1-1-p2-00.dgr",
                                          "Duplicate answer #3 for part 2, form 15: MavAllL&Dv1-2-p15-3.dgr",
                                          "Duplicate base DGR for part 2, form 15: MavAllL&Dv1-2-p15.dgr",
                                          "Part 2, form 15: both base and -0 condition files exist; base will be "
                                          "used first.",
                                          "Ignored non-matching DGR files: 2"}));
    EXPECT_THROW(ml::scan_dgr_folder(dir.filePath("none")), eklo::core::FileNotFoundError);
    EXPECT_EQ(ml::diagram_name(2, 15, 3, "/x/MavAllL&Dv1-2-p15-3.dgr"), "MavAllL&Dv1-P02-F15-D03-MavAllL&Dv1-2-p15-3");
    // The leading space is part of the token. Two digits are a minimum width, so form 123 stays
    // whole while part 1 becomes P01.
    EXPECT_EQ(ml::index_token(4, 1, 123), " @DIAGRAM4:MavAllL&Dv1-P01-F123-INDEX@");
}

TEST(MavLifeDeathSources, OneDgrFileAsOneSgfDiagram) {
    QTemporaryDir dir;
    DgrBuilder board(4, 3);
    // Stones without a number become the AB and AW setup, numbered ones become moves in order of
    // their numbers: bb (1) is played first though it is added after cb (2). Number 2 is used
    // twice, and both stones stay as moves of their own.
    board.stone("aa", 'B').stone("ba", 'W').stone("cb", 'W', 2).stone("bb", 'B', 1).stone("db", 'B', 2);
    board.character("ca", QChar(u'\u00B1')).character("da", QChar(u'\u00B0')).character("ac", QChar(u'\u0456'));
    board.character("bc", QChar(u'\u0491')).character("cc", QChar(u']')).character("dc", QChar(u' '));
    board.corners(2, 2); // corners are not honoured: the file's whole array is the board
    // In the second case the elements have 4 bytes each (2 x 2 x 4 = 16). The file is still
    // accepted and gives an empty board, whose equal sides are written as the single number SZ[2].
    const struct {
        const char *name;
        QByteArray bytes;
        const char *sgf;
    } cases[] = {
        // The blank label of "dc" is dropped by the label normaliser, which writes the changed root on one line.
        {"current.dgr", board.bytes(8),
         "(;FF[4]GM[1]SZ[4:3]CA[UTF-8]AB[aa]AW[ba]CR[bc]LB[cc:\\]]TR[ca]SQ[da]MA[ac]\n;B[bb];W[cb];B[db]\n)\n"},
        {"short-elements.dgr", dgr_header(0xABCDEF12u, 2, 2, 4) + QByteArray(16, '\1'),
         "(;FF[4]GM[1]SZ[2]CA[UTF-8]\n)\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ml::dgr_to_single_sgf(write_bytes(dir.path(), c.name, c.bytes)), u8(c.sgf)) << c.name;
    const QString legacy = ml::dgr_to_single_sgf(
        write_bytes(dir.path(), "legacy.dgr", DgrBuilder(48, 75).stone("Aa", 'B').legacy_bytes()));
    EXPECT_TRUE(legacy.startsWith("(;FF[4]GM[1]SZ[48:75]CA[UTF-8]\nAB[aaa]\n")) << legacy.toStdString();
}

TEST(MavLifeDeathSources, DamagedFilesGetTheirMessages) {
    QTemporaryDir dir;
    // The sizes are chosen so that one check answers for each file. Sides of -2 and -3 multiply to
    // 6, and 6 elements of 6 bytes are exactly the 36 bytes present, so looking at the product
    // alone would let that file pass. "header.dgr" needs 1 x 3 x 6 = 18 bytes and has 4.
    const struct {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"short.dgr", QByteArray(15, '\0'), "DGR file is too short: short.dgr"},
        {"code.dgr", dgr_header(0x12345678u, 1, 1, 6) + QByteArray(6, '\0'), "Invalid DGR format: code.dgr"},
        {"size.dgr", dgr_header(0xABCDEF12u, 2, 2, 0) + QByteArray(24, '\0'), "Invalid DGR element size: size.dgr"},
        {"wide.dgr", dgr_header(0xABCDEF12u, 100, 100, 6) + QByteArray(24, '\0'), "Invalid DGR dimensions: wide.dgr"},
        {"negative.dgr", dgr_header(0xABCDEF12u, -2, -3, 6) + QByteArray(36, '\0'),
         "Invalid DGR dimensions: negative.dgr"},
        {"header.dgr", dgr_header(0xABCDEF12u, 1, 3, 6) + QByteArray(4, '\0'),
         "Could not read DGR element array: header.dgr"},
    };
    for (const auto &c : cases) {
        // The message is compared as well as the type, because all these errors are ValueErrors.
        // It holds the bare file name without the folder.
        try {
            ml::dgr_to_single_sgf(write_bytes(dir.path(), c.name, c.bytes));
            ADD_FAILURE() << c.name;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
}

TEST(MavLifeDeathSources, FormsAndHeadingsOfThePageTexts) {
    const QList<ml::PageText> pages = {
        {15, u8("## Форма 9\n### before the start")},
        {16, u8("### before any form\n## Форма 1\n### Первая @DIAGRAM3@\n#### not a heading\n## форма 40 белые")},
        {17, u8("### Решение\n  ##  ФОРМА 1\n## Форма 1\n###   Ответ  ")},
    };
    const ml::FormScan scan = ml::scan_forms_from_pages(pages);
    // Page 15 lies before the regular pages and is skipped, as is a heading that precedes the
    // first form. Each further "Форма 1" opens the next part, so the 1 after 40 is part 2 and the
    // 1 after that part 3. "Решение" on page 17 still belongs to form 40 of page 16. The flag
    // tells whether the heading already holds a diagram token.
    const std::map<ml::FormKey, ml::FormRef> expected = {
        {{1, 1}, {1, 1, 16, {{16, 3, u8("Первая @DIAGRAM3@"), true}}}},
        {{1, 40}, {1, 40, 16, {{17, 1, u8("Решение"), false}}}},
        {{2, 1}, {2, 1, 17, {}}},
        {{3, 1}, {3, 1, 17, {{17, 4, u8("Ответ"), false}}}},
    };
    EXPECT_EQ(scan.forms, expected);
    EXPECT_TRUE(scan.warnings.isEmpty());
}

// A token counts as generated when its name starts with "MavAllL&Dv1-". Others, such as
// "@DIAGRAM3:Диа. 3@", must survive the clearing.
TEST(MavLifeDeathSources, IndexPagesAndTokens) {
    const QList<ml::PageText> pages = {
        {5, u8("pg20 40")},
        {6, u8("pg20 PG21, xpg22 15 16 199 200 016 @DIAGRAM1:x@ @DIAGRAM2@")},
        {13, u8("a1b 77")},
        {14, u8("50")},
    };
    // Pages 5 and 14 lie just outside the index range 6 to 13. Numbers from 16 to 199 are kept, in
    // order and with repeats: 15 and 200 fall out, and "016" gives a second 16.
    EXPECT_EQ(ml::scan_index_pages(pages), (ml::IndexScan{2, 2, {6, 13}, {20, 21, 22, 16, 199, 16, 77}}));
    // Clearing keeps line breaks: only the spaces and tabs before a generated token go.
    EXPECT_EQ(ml::without_generated_tokens(u8("### A \t@DIAGRAM1:MavAllL&Dv1-P01-F01-D00-x@\n@DIAGRAM2:MavAllL&Dv1-y@\n"
                                              "B @DIAGRAM3:Диа. 3@")),
              u8("### A\n\nB @DIAGRAM3:Диа. 3@"));
}

TEST(MavLifeDeathImport, SummaryText) {
    ml::ImportStats stats;
    stats.diagrams_inserted = 3;
    stats.deleted_old_links = 2;
    // Counters that were not set are printed as 0, and without warnings the text ends after the
    // last counter.
    EXPECT_EQ(stats.summary(), "Mav L&D diagram import completed.\n\nInserted diagrams: 3\nInserted page links: 0\n"
                               "Reused coordinate links: 0\nUpdated page texts: 0\nInserted H3 tokens: 0\nInserted "
                               "index tokens: 0\nExtra diagrams without H3: 0\nDeleted old generated diagrams: 0\n"
                               "Deleted old generated links: 2");
    stats.warnings = QStringList{"No DB page 30 for X"};
    EXPECT_TRUE(stats.summary().endsWith("Deleted old generated links: 2\n\nWarnings:\n! No DB page 30 for X"));
}

// The steps live in the shared check, which gets the database as its argument; this test only
// chooses SQLite.
TEST(MavLifeDeathImport, TwiceOnSqlite) {
    fx::SqliteTestShelf file;
    fx::check_mav_import_twice(file.shelf);
}

TEST(MavLifeDeathImport, RollbackOnSqlite) {
    fx::SqliteTestShelf file;
    fx::check_mav_import_rolls_back(file.shelf);
}

TEST(MavLifeDeathImport, PreviewReportOnSqlite) {
    fx::SqliteTestShelf file;
    fx::check_mav_preview_report(file.shelf);
}

} // namespace
