/*
 * Checks a SQLite store of Go corner problems against real files in temporary folders. Problems go
 * in as stone lists plus a text record, and the tests read back what the store derived from them:
 * position codes, text hash, difficulty, type number and dimensions. Some tests open one file
 * twice, because part of the schema work happens at a later opening than the one that creates the
 * file. Tests of older layouts first build them through a plain connection and commit before the
 * store opens. Several expected values come from the helpers of problems_base.h, which have golden
 * tests of their own.
 */
#include "eklo_problems/corner_db/corner_problem_db.h"

#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/corner_db/problems_base.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::corner;
using eklo::book::Connection;

namespace {

// Turns a result into text so that it can be compared in one step. SQL NULL becomes "null" while
// an empty string leaves nothing between the bars, so the two stay apart: NULL, "" and 3 give
// "null||3".
QStringList cells(const QList<QVariantList> &rows) {
    QStringList out;
    for (const QVariantList &row : rows) {
        QStringList parts;
        for (const QVariant &v : row) parts << (v.isNull() ? QStringLiteral("null") : v.toString());
        out << parts.join(u'|');
    }
    return out;
}

// Together the stones span columns 16 to 18 and rows 3 to 5, counted from 1 with rows growing
// downwards: a 3 by 3 box in the top-right corner. The sides of 3 and the area of 9 expected below
// come from this.
const Coords BLACK{{17, 3}, {16, 4}, {18, 5}};
const Coords WHITE{{17, 4}, {18, 4}};

// GoogleTest builds a new fixture for each test, so no file is carried from one to another. Inside
// one test every object opened with path() works on the same file, which the reopening tests rely
// on.
struct CornerDb : ::testing::Test {
    QTemporaryDir dir;
    QString path() const { return dir.filePath("corner_probs.sqlite"); }
    QStringList query(CornerProblemDB &db, const QString &sql) { return cells(db.conn().run(sql).rows); }
    // Field 1 of a table_info row is the column name, and rows come in table order. A column added
    // by ALTER TABLE goes to the end, so last() shows the newest one.
    QStringList columns(CornerProblemDB &db) {
        QStringList names;
        for (const QVariantList &r : db.conn().run("PRAGMA table_info(Corner_Prob)").rows) names << r[1].toString();
        return names;
    }
};

TEST_F(CornerDb, OpeningCreatesTheSchemaAndLaterAppendsTheLateColumn) {
    {
        // The inner block ends this object before the file is opened again. A newly created file
        // has 23 columns and no CorrectVar yet; it is the second opening that makes it 24. Code
        // that touches CorrectVar must allow for a file still in its first session.
        CornerProblemDB db(path());
        EXPECT_EQ(columns(db).size(), 23);
        EXPECT_EQ(columns(db).last(), "Difficulty");
        EXPECT_EQ(cells(db.list_types()).size(), 8);
        EXPECT_EQ(cells(db.list_types())[2], QStringLiteral("3|Yose|Йосе|Йосэ-тренажер"));
        EXPECT_EQ(cells(db.list_types())[4], QStringLiteral("5|Connection|З'єднання|Соединение"));
        // Opening the problem store alone also creates the solver tables, as both live in one
        // file. Four tables and two unique indexes make the 6.
        EXPECT_EQ(query(db, "SELECT count(*) FROM sqlite_master WHERE name IN ('Solvers', 'Sessions', 'Actions', "
                            "'Attempts', 'uq_corner_prob_per_source', 'uq_corner_prob_composite')"),
                  QStringList{"6"});
        EXPECT_EQ(query(db, "PRAGMA journal_mode"), QStringList{"wal"});
    }
    CornerProblemDB again(path());
    EXPECT_EQ(columns(again).size(), 24);
    EXPECT_EQ(columns(again).last(), "CorrectVar");
    // Still eight: a second opening must not insert the type rows again.
    EXPECT_EQ(cells(again.list_types()).size(), 8);
}

TEST_F(CornerDb, ALateTypeIdColumnIsReadByName) {
    {
        eklo::book::SqliteOpenOptions options;
        options.create = true;
        auto c = Connection::open_sqlite(path(), options);
        // This older layout has 16 columns and no TypeID, so mid(16) below yields exactly what the
        // opening appended. TypeID ends up last here, while in a new file it stands before
        // Difficulty; reading it by position would pick different columns in the two files.
        c->run("CREATE TABLE Corner_Prob (Num_Prob INTEGER PRIMARY KEY AUTOINCREMENT, Cod_B TEXT NOT NULL, "
               "Cod_W TEXT NOT NULL, Question TEXT DEFAULT '', SGF TEXT, Level TEXT, Type TEXT, Input_Date INTEGER, "
               "Last_Edit INTEGER, CodSource TEXT, Page TEXT DEFAULT '', SolutionSGF TEXT, Tags TEXT, "
               "Attempts INTEGER DEFAULT 0, Success INTEGER DEFAULT 0, Extra TEXT)");
        c->run("INSERT INTO Corner_Prob (Cod_B, Cod_W, Question, SGF, Level) "
               "VALUES ('b', 'w', 'Black to live', '(;AB[aa][ba]AW[ca])', '9 kyu')");
        c->commit();
    }
    CornerProblemDB db(path());
    EXPECT_EQ(columns(db).mid(16), (QStringList{"N_Prob", "SGF_Hash", "BoardSize", "RealWidth", "RealHeight",
                                                "Difficulty", "CorrectVar", "TypeID"}));
    // The fills ran on the old row: dimensions, difficulty, correct-variation flag.
    const auto old = db.get_problem(1);
    ASSERT_TRUE(old);
    // The old stones aa, ba and ca lie in one row, a 3 by 1 box. The product is compared because a
    // quarter turn swaps the sides but keeps the area.
    EXPECT_EQ(old->value("RealWidth").toInt() * old->value("RealHeight").toInt(), 3);
    EXPECT_EQ(old->value("Difficulty"), 16);
    EXPECT_EQ(old->value("CorrectVar"), "No");
    const qint64 id = db.insert_problem(BLACK, WHITE, {.question = "Q", .ptype = "tesuji"});
    EXPECT_EQ(db.get_problem(id)->value("TypeID"), 2);
    EXPECT_TRUE(db.update_problem_metadata(id, {.ptype = QString("Yose")}));
    EXPECT_EQ(db.get_problem(id)->value("TypeID"), 3);
    // The listing shows the type set by the update, not the one given at insertion. The empty
    // field is an empty string, its neighbours are NULL.
    EXPECT_EQ(cells(db.list_recent()).first(), QString("%1|null|null|null||null|null|Yose|3|3|Q").arg(id));
}

TEST_F(CornerDb, StoredProblemCarriesItsOrientedTextCodesAndMeasures) {
    CornerProblemDB db(path());
    db.add_source("GB", "Go book", "Author");
    // The letters name the same stones as BLACK and WHITE: qc is (17,3), pd is (16,4), re is
    // (18,5). The carriage returns and trailing blanks give the normaliser something to do, and
    // the top-right corner makes a turn necessary.
    const QString sgf = "(;SZ[19]\r\nAB[qc][pd][re]AW[qd][rd]C[Black to live]  \r\n)";
    const qint64 id = db.insert_problem(BLACK, WHITE,
                                        {.question = "Black to live",
                                         .sgf = sgf,
                                         .level = "5 kyu",
                                         .ptype = "Shikatsu",
                                         .cod_source = "GB",
                                         .tags = {QStringLiteral("ён"), "corner"},
                                         .extra = QJsonObject{{"from", QStringLiteral("книга")}, {"page", 3}}});
    const QVariantMap row = *db.get_problem(id);
    const QString stored = stored_sgf(sgf);
    EXPECT_EQ(row.value("SGF"), stored);
    EXPECT_NE(stored, normalize_sgf(sgf)); // it was turned
    // The hash belongs to the text as stored, after normalising and turning, not to the text
    // passed in.
    EXPECT_EQ(row.value("SGF_Hash"), *sgf_text_hash(stored));
    const PositionCodes codes = position_codes(BLACK, WHITE);
    EXPECT_EQ(row.value("Cod_B"), codes.cod_b);
    EXPECT_EQ(row.value("Cod_W"), codes.cod_w);
    EXPECT_EQ(row.value("BoardSize"), 19);
    EXPECT_EQ(row.value("RealWidth").toInt() * row.value("RealHeight").toInt(), 9);
    EXPECT_EQ(row.value("Difficulty"), 24);
    EXPECT_EQ(row.value("TypeID"), 1);
    EXPECT_EQ(row.value("N_Prob"), 1);
    EXPECT_EQ(row.value("Tags"), "[\"\\u0451\\u043d\", \"corner\"]");
    EXPECT_EQ(row.value("Extra"), "{\"from\": \"\\u043a\\u043d\\u0438\\u0433\\u0430\", \"page\": 3}");
    EXPECT_EQ(row.value("Attempts"), 0);

    // A symmetric placement of the same stones is found by its codes.
    const NamedTransform turn{"rot90", [](const eklo::go::Point &p) { return SYM_TRANSFORMS[1].image(p, 19); }};
    EXPECT_EQ(db.find_duplicate(apply_transform(BLACK, turn), apply_transform(WHITE, turn)), QList<qint64>{id});
    // Each colour has its own code, so the same shape with colours exchanged counts as another
    // problem.
    EXPECT_TRUE(db.find_duplicate(WHITE, BLACK).isEmpty());
}

TEST_F(CornerDb, UniqueKeysNumbersAndIds) {
    CornerProblemDB db(path());
    db.add_source("GB", "Go book");
    const qint64 first = db.insert_problem(BLACK, WHITE, {.question = "Q", .cod_source = "GB", .page = "4"});
    EXPECT_GT(first, 0);
    // A clash of unique keys is reported by the return value 0, not by an exception. Real ids are
    // above 0, so callers can tell the two apart.
    EXPECT_EQ(db.insert_problem(BLACK, WHITE, {.question = "Q", .cod_source = "GB", .page = "4"}), 0);
    const qint64 second = db.insert_problem(BLACK, WHITE, {.question = "Q2", .cod_source = "GB"});
    // The refused insert used up no number: the next problem of GB gets 2.
    EXPECT_EQ(db.get_problem(second)->value("N_Prob"), 2);
    // The question is new, so what collides here is number 2 within source GB.
    EXPECT_EQ(db.insert_problem(BLACK, WHITE, {.question = "Q3", .cod_source = "GB", .n_prob = 2}), 0);
    // Without a source nothing collides.
    EXPECT_GT(db.insert_problem(BLACK, WHITE, {.question = "Q"}), 0);
    EXPECT_GT(db.insert_problem(BLACK, WHITE, {.question = "Q"}), 0);
    EXPECT_EQ(db.next_n_prob("GB"), 3);
    EXPECT_EQ(db.next_n_prob(""), std::nullopt);
    EXPECT_TRUE(db.delete_problem(second));
    EXPECT_FALSE(db.delete_problem(second));
    // The next number is one above the highest still stored, so deleting problem 2 makes 2
    // available again.
    EXPECT_EQ(db.next_n_prob("GB"), 2);

    // A second object on the file (the editor's save dialog) takes the next number, not the same one.
    CornerProblemDB other(path());
    const qint64 a = db.insert_problem(BLACK, WHITE, {.question = "A", .cod_source = "GB"});
    const qint64 b = other.insert_problem(BLACK, WHITE, {.question = "B", .cod_source = "GB"});
    EXPECT_EQ(db.get_problem(a)->value("N_Prob"), 2);
    EXPECT_EQ(db.get_problem(b)->value("N_Prob"), 3);

    // An update that repeats a unique key fails and leaves the row.
    EXPECT_THROW(db.update_problem_metadata(b, {.n_prob = 2}), eklo::core::DatabaseError);
    EXPECT_EQ(db.get_problem(b)->value("N_Prob"), 3);
    const qint64 highest = b;
    EXPECT_TRUE(db.wipe_all_problems());
    // Ids go on rising even after the table is emptied, so an id kept elsewhere cannot come to
    // mean a new problem. A plain SQLite rowid would start again at 1.
    EXPECT_GT(db.insert_problem(BLACK, WHITE), highest);
}

TEST_F(CornerDb, DifficultyScale) {
    // The kyu values listed from 1 to 9 follow 34 - 2k (5 kyu: 24), those from 10 to 19 follow 24
    // - k (10 kyu: 14), and dan grades follow 32 + 4d (3 dan: 44). Weaker grades have single
    // steps, with 21 kyu absent. Case, outer blanks and a missing blank before the unit do not
    // matter; the number must come first.
    const QList<std::pair<QString, std::optional<int>>> cases{
        {"", std::nullopt},
        {" Beginner ", 0},
        {"absolute beginners", 0},
        {"30 kyu", 1},
        {"25kyu", 2},
        {"22 kyu", 3},
        {"20 kyu", 4},
        {"19 kyu", 5},
        {"10 kyu", 14},
        {"9 kyu", 16},
        {"5 kyu", 24},
        {"3 kyu", 28},
        {"1 KYU", 32},
        {"21 kyu", std::nullopt},
        {"0 kyu", std::nullopt},
        {"31 kyu", std::nullopt},
        {"1 dan", 36},
        {"3dan", 44},
        {"5 dan", 52},
        {"Pro", std::nullopt},
        {"kyu 5", std::nullopt},
    };
    for (const auto &[level, expected] : cases)
        EXPECT_EQ(CornerProblemDB::compute_difficulty(level), expected) << level.toStdString();
}

TEST_F(CornerDb, MetadataUpdateChangesOnlyWhatIsGiven) {
    CornerProblemDB db(path());
    const qint64 id = db.insert_problem(BLACK, WHITE, {.question = "Q", .sgf = "(;AB[qc])", .level = "5 kyu"});
    const QVariantMap before = *db.get_problem(id);
    // With no field given there is nothing to write, and the call returns false, the same answer
    // as for an unknown id.
    EXPECT_FALSE(db.update_problem_metadata(id, {}));
    EXPECT_TRUE(db.update_problem_metadata(id, {.level = QString("Pro"), .tags = QStringList{}}));
    const QVariantMap after = *db.get_problem(id);
    EXPECT_EQ(after.value("Level"), "Pro");
    EXPECT_EQ(after.value("Difficulty"), 24); // a level without a difficulty keeps the stored one
    // An empty tag list clears the column to NULL, whereas a tag list left out of the call leaves
    // it alone.
    EXPECT_TRUE(after.value("Tags").isNull());
    for (const char *kept : {"SGF", "SGF_Hash", "Cod_B", "Question", "RealWidth", "Input_Date"})
        EXPECT_EQ(after.value(kept), before.value(kept)) << kept;
    EXPECT_FALSE(db.update_problem_metadata(id + 100, {.question = QString("x")}));

    // The full update works the other way round: a field left out is reset, so SGF becomes NULL.
    // The input date and the number within the source survive, and the codes are computed anew
    // from the stones passed in.
    EXPECT_TRUE(db.update_problem(id, WHITE, BLACK, {.question = "New", .level = "1 dan"}));
    const QVariantMap updated = *db.get_problem(id);
    EXPECT_EQ(updated.value("Input_Date"), before.value("Input_Date"));
    EXPECT_EQ(updated.value("N_Prob"), before.value("N_Prob"));
    EXPECT_TRUE(updated.value("SGF").isNull());
    EXPECT_EQ(updated.value("Difficulty"), 36);
    EXPECT_EQ(updated.value("Cod_B"), position_codes(WHITE, BLACK).cod_b);
}

TEST_F(CornerDb, CorrectVariationFlagFilledAtOpening) {
    qint64 incorrect = 0, plain = 0;
    {
        // The flag column does not exist during this first session. Both rows are filled when the
        // second opening adds it, which is why the objects sit in separate scopes.
        CornerProblemDB db(path());
        incorrect = db.insert_problem(BLACK, WHITE, {.question = "Q", .sgf = "(;C[Incorrect: dies])"});
        plain = db.insert_problem(BLACK, WHITE, {.question = "R", .sgf = "(;C[lives])"});
    }
    CornerProblemDB db(path());
    EXPECT_EQ(db.get_problem(incorrect)->value("CorrectVar"), "Yes"); // kept as found: "incorrect" matches too
    EXPECT_EQ(db.get_problem(plain)->value("CorrectVar"), "No");
}

TEST_F(CornerDb, SourcesAndListing) {
    CornerProblemDB db(path());
    db.add_source("B2", "Second", "Ann");
    db.add_source("A1", "First");
    EXPECT_TRUE(db.update_source("A1", "First book", "Bob", "c.png", {}, "a.pdf", "sgf/"));
    EXPECT_FALSE(db.update_source("ZZ", "None"));
    EXPECT_EQ(cells(db.list_sources()), (QStringList{"A1|First book|Bob", "B2|Second|Ann"}));
    const auto full = db.get_source_full("A1");
    ASSERT_TRUE(full);
    EXPECT_EQ(QStringList({full->cover, full->cover2, full->pdf, full->sgf}),
              (QStringList{"c.png", "", "a.pdf", "sgf/"}));
    EXPECT_FALSE(db.get_source_full("ZZ"));
    // Adding an existing code replaces the whole entry, so the pdf path set by the update above is
    // gone. Use update_source to keep an entry and change it.
    db.add_source("A1", "Replaced");
    EXPECT_EQ(db.get_source_full("A1")->pdf, "");

    const qint64 easy = db.insert_problem(BLACK, WHITE, {.question = "e", .level = "Beginner", .cod_source = "A1"});
    // No level is given, so this row has no difficulty. It tells a missing filter apart from a
    // lower bound of 0.
    const qint64 none = db.insert_problem(BLACK, WHITE, {.question = "n", .cod_source = "A1"});
    const qint64 hard = db.insert_problem(BLACK, WHITE, {.question = "h", .level = "3 dan", .cod_source = "B2"});
    const auto ids = [](const QList<QVariantList> &rows) {
        QList<qint64> out;
        for (const QVariantList &r : rows) out << r[0].toLongLong();
        return out;
    };
    EXPECT_EQ(ids(db.list_recent()), (QList<qint64>{hard, none, easy}));
    EXPECT_EQ(ids(db.list_recent(2)), (QList<qint64>{hard, none}));
    EXPECT_EQ(ids(db.list_recent(50, "A1")), (QList<qint64>{none, easy}));
    // A lower bound of 0 keeps the beginner problem, whose difficulty is 0, but drops the row
    // without a difficulty. Passing 0 is therefore not the same as passing no bound.
    EXPECT_EQ(ids(db.list_recent(50, {}, 0)), (QList<qint64>{hard, easy}));
    // The upper bound is inclusive: 3 dan is exactly 44.
    EXPECT_EQ(ids(db.list_recent(50, {}, 1, 44)), QList<qint64>{hard});
    // The source is compared as one plain value; the quote inside it does not end the SQL text, so
    // nothing matches and the table stays for the checks below.
    EXPECT_EQ(ids(db.list_recent(50, "A1'; DROP TABLE Corner_Prob; --")), QList<qint64>{});

    // Deleting a source leaves its problems and their CodSource in place. The listing takes source
    // details from the Sources table, so those fields turn NULL.
    EXPECT_TRUE(db.delete_source("B2"));
    EXPECT_EQ(db.get_problem(hard)->value("CodSource"), "B2");
    EXPECT_EQ(cells(db.list_recent(1)).first().section(u'|', 0, 2), QString("%1|null|null").arg(hard));
}

TEST_F(CornerDb, OldSourcesTableGainsItsPathColumnsWhenWritten) {
    {
        eklo::book::SqliteOpenOptions options;
        options.create = true;
        auto c = Connection::open_sqlite(path(), options);
        c->run("CREATE TABLE Sources (Cod TEXT PRIMARY KEY, Source TEXT NOT NULL, Author TEXT)");
        c->run("INSERT INTO Sources VALUES ('X', 'Old', NULL)");
        c->commit();
    }
    CornerProblemDB db(path());
    // On a three-column table this update succeeds with title and author, but adds no path
    // columns. The add_source call below does that, after which the same update can store the
    // cover.
    EXPECT_TRUE(db.update_source("X", "Old book", "Ann", "cover.png"));
    EXPECT_EQ(cells(db.list_sources()), QStringList{"X|Old book|Ann"});
    EXPECT_FALSE(db.get_source_full("X")); // the full row needs the path columns
    db.add_source("Y", "New");
    EXPECT_TRUE(db.update_source("X", "Old book", "Ann", "cover.png"));
    EXPECT_EQ(db.get_source_full("X")->cover, "cover.png");
}

TEST_F(CornerDb, TypesResolveByIdOrNameIgnoringAsciiCase) {
    CornerProblemDB db(path());
    // The kind of the value decides: an integer is looked up as an id, a text as a name in one of
    // the languages. So 3 resolves, while the text "3" is a name that no type has.
    const QList<std::pair<QVariant, std::optional<int>>> cases{
        {QVariant(), std::nullopt},   {3, 3},
        {99, std::nullopt},           {"tesuji", 2},
        {QStringLiteral("Форми"), 4}, {QStringLiteral("ФОРМИ"), std::nullopt}, // NOCASE folds ASCII only
        {"3", std::nullopt},          {"Стратегия", 8},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(db.resolve_type(value), expected) << value.toString().toStdString();
}

TEST_F(CornerDb, TextMeasures) {
    // A size counts when it is square and written without blanks, so 9:9 gives 9 but 19:13 gives
    // nothing. Lower-case letters in the property name are ignored. A text without a size gives no
    // value here, where orientation_grid would assume 19.
    const QList<std::pair<QString, std::optional<int>>> sizes{{"(;SZ[19]AB[aa])", 19},
                                                              {"(;SZ[9])", 9},
                                                              {"(;SZ[19:13])", std::nullopt},
                                                              {"(;SZ[ 19])", std::nullopt},
                                                              {"(;AB[aa])", std::nullopt},
                                                              {"(;SZ[9:9])", 9},
                                                              {"(;AB[pd];B[pp])\n(;SZ[9])", std::nullopt},
                                                              {"(;SiZe[9]AB[cc])", 9}};
    for (const auto &[sgf, expected] : sizes)
        EXPECT_EQ(CornerProblemDB::extract_board_size(sgf), expected) << sgf.toStdString();
    // Both colours count, and both ends are included: columns 1 to 4 make 4, rows 17 to 19 make 3.
    EXPECT_EQ(CornerProblemDB::compute_dimensions({{2, 17}, {4, 19}}, {{1, 18}}),
              (std::pair<std::optional<int>, std::optional<int>>{4, 3}));
    EXPECT_EQ(CornerProblemDB::compute_dimensions({}, {}),
              (std::pair<std::optional<int>, std::optional<int>>{std::nullopt, std::nullopt}));
}

TEST_F(CornerDb, MaintenancePassRewritesOnlyChangedTexts) {
    CornerProblemDB db(path());
    const qint64 id = db.insert_problem(BLACK, WHITE, {.question = "Q", .sgf = "(;AB[qc])"});
    // Writing through the raw connection bypasses the store, which would have normalised and
    // turned the text. This leaves one row that the pass has to repair.
    db.conn().run("UPDATE Corner_Prob SET SGF = '(;AB[qc])  ' WHERE Num_Prob = ?", {id});
    db.conn().commit();
    db.insert_problem(BLACK, WHITE, {.question = "R", .sgf = "(;AB[cq])"});
    // The pair is rows looked at and rows changed. With false the text is normalised but not
    // turned, and the row inserted second is already in stored form.
    EXPECT_EQ(db.normalize_all_sgf(false), (std::pair<int, int>{2, 1}));
    EXPECT_EQ(db.get_problem(id)->value("SGF"), "(;AB[qc])\n");
    // Now the turn is applied as well, and the limit of 1 stops after the first row. The hash has
    // to follow the new text, as checked below.
    EXPECT_EQ(db.normalize_all_sgf(true, 1), (std::pair<int, int>{1, 1}));
    EXPECT_EQ(db.get_problem(id)->value("SGF"), stored_sgf("(;AB[qc])"));
    EXPECT_EQ(db.get_problem(id)->value("SGF_Hash"), *sgf_text_hash(stored_sgf("(;AB[qc])")));
}

TEST_F(CornerDb, FileMovesToThePerUserFolderOnce) {
    QTemporaryDir home, work;
    // Points the per-user folder at a temporary one, so the test does not touch real user data.
    // The variable belongs to the whole process and is removed again at the end.
    qputenv(eklo::core::DATA_HOME_ENV, home.path().toUtf8());
    QDir(work.path()).mkpath("problems_db");
    {
        // The scope closes the old file before default_path copies it. In WAL mode recent writes
        // can sit in a side file until the last connection closes.
        CornerProblemDB legacy(work.filePath("problems_db/corner_probs.sqlite"));
        legacy.add_source("L", "Legacy");
    }
    const QString path = CornerProblemDB::default_path(work.path());
    EXPECT_TRUE(path.startsWith(home.path()));
    {
        CornerProblemDB db(path);
        EXPECT_EQ(cells(db.list_sources()), QStringList{"L|Legacy|null"});
        db.add_source("U", "User");
    }
    // A second copy would overwrite the user's file and lose source U; the two sources counted
    // below show that it is kept.
    EXPECT_EQ(CornerProblemDB::default_path(work.path()), path); // not copied over again
    CornerProblemDB db(path);
    EXPECT_EQ(cells(db.list_sources()).size(), 2);
    qunsetenv(eklo::core::DATA_HOME_ENV);
}

} // namespace
