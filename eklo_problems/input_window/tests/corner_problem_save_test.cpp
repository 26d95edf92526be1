// A save into the corner problem database without its dialog: the texts the dialog opens with, the
// duplicate checks of a new record, the source of a typed name, insert and update, and the SGF
// copies, on a database file of the test's own.
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/corner_db/problems_base.h"
#include "eklo_problems/input_window/corner_problem_save.h"
#include "eklo_problems/input_window/corner_save_values.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <deque>

namespace eklo::problems::input {
namespace {

using corner::Coords;
using corner::CornerProblemDB;

// Answers from queues; every message is recorded and an unexpected question fails the test.
struct Questions : CornerSaveQuestions {
    // Answers are taken from the front, one per question, so a test lists them in the order in
    // which the save asks.
    std::deque<bool> answers;
    std::deque<std::optional<QString>> texts;
    QStringList shown; // "kind|title|text"

    // Runs when the fixture is destroyed, after the test body, and still fails the test if a
    // queued answer was never asked for. A loop that assigns a new queue for each case hides the
    // leftovers of the case before, so it has to compare `shown` as well.
    ~Questions() override { EXPECT_TRUE(answers.empty() && texts.empty()) << "answers left unused"; }
    void inform(const QString &title, const QString &text) override { shown << "info|" + title + "|" + text; }
    void error(const QString &title, const QString &text) override { shown << "error|" + title + "|" + text; }
    // The message is recorded before the queue is looked at, so even an unexpected question shows
    // up in `shown`. With no answer queued the test fails and false is returned, which lets the
    // save run on instead of reading the front of an empty deque.
    bool ask_yes_no(const QString &title, const QString &text) override {
        shown << "ask|" + title + "|" + text;
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << text.toStdString();
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    std::optional<QString> ask_text(const QString &title, const QString &prompt) override {
        shown << "text|" + title + "|" + prompt;
        if (texts.empty()) {
            ADD_FAILURE() << "unexpected prompt: " << prompt.toStdString();
            return std::nullopt;
        }
        const auto a = texts.front();
        texts.pop_front();
        return a;
    }
};

// The same stones as in the SGF below, counted from 1: "as" is column 1, row 19, and "br" is
// column 2, row 18. Both have to change together, since the save gets the coordinates and the text
// as separate inputs.
const Coords BLACK{{1, 19}, {2, 18}}, WHITE{{1, 17}, {2, 17}};
// In the database's own stored form, so that its stored hash is the one a save computes.
const QString SGF = corner::stored_sgf(QStringLiteral("(;SZ[19]AB[as][br]AW[aq][bq])"));

struct CornerSave : ::testing::Test {
    // Declared first because `where` builds its paths from it and because members are destroyed in
    // reverse order: the database object goes before the folder is removed.
    QTemporaryDir dir;
    CornerSaveLocation where{dir.filePath("problems_db/corner_probs.sqlite"), dir.filePath("data"),
                             dir.filePath("problems_db/sgf")};
    std::unique_ptr<CornerProblemDB> db;
    Questions questions;

    void SetUp() override {
        // SQLite creates a missing file but no missing folder, so this comes before the database
        // is opened.
        QDir().mkpath(dir.filePath("problems_db"));
        QDir().mkpath(where.debug_folder);
        db = std::make_unique<CornerProblemDB>(where.database);
        db->add_source("GX", "Gokyo Shumyo");
        db->add_source("XX", "Xuanxuan Qijing");
    }
    // Two calls with the default SGF and stones describe the same problem, which the duplicate
    // checks react to; a test that stores several new records passes other stones and text.
    CornerSaveInput input(CornerSaveTexts texts = {}, const QString &sgf = SGF, Coords black = BLACK,
                          Coords white = WHITE) const {
        CornerSaveInput in;
        in.black = std::move(black);
        in.white = std::move(white);
        in.sgf = sgf;
        in.texts = std::move(texts);
        // A fixed time makes the name of the debug copy predictable: it ends in 20260307_140509.
        in.now = QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9));
        return in;
    }
    CornerSaveResult save(const CornerSaveInput &in) { return save_corner_problem(*db, where, in, questions); }
    qint64 count() const { return db->conn().run("SELECT count(*) FROM Corner_Prob").rows[0][0].toLongLong(); }
    QVariant column(qint64 id, const char *name) const { return db->get_problem(id)->value(name); }
};

TEST_F(CornerSave, ANewRecordIsInsertedWithItsValuesAndItsSgfCopies) {
    // The typed texts are not yet in stored form: the blanks around the question and the page go,
    // and "Shikatsu (Сикацу)" loses its bracketed part.
    const CornerSaveResult r = save(
        input({" Black to live ", "5 kyu", "Shikatsu (Сикацу)", "Gokyo Shumyo", " 12 ", R"(["ko", "seki"])", "7"}));
    EXPECT_EQ(r.end, CornerSaveEnd::Inserted);
    EXPECT_EQ(r.notice, QString("Saved ID %1").arg(r.num_prob));
    EXPECT_EQ(r.problem_file, QDir(where.sgf_folder).filePath(QString("problem_%1.sgf").arg(r.num_prob)));
    QFile problem(r.problem_file), debug(dir.filePath("data/debug_db_sgf_20260307_140509.sgf"));
    ASSERT_TRUE(problem.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(problem.readAll()), SGF);
    ASSERT_TRUE(debug.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(debug.readAll()), SGF);

    EXPECT_EQ(column(r.num_prob, "Question"), "Black to live");
    EXPECT_EQ(column(r.num_prob, "Level"), "5 kyu");
    EXPECT_EQ(column(r.num_prob, "Type"), "Shikatsu");
    EXPECT_EQ(column(r.num_prob, "CodSource"), "GX");
    EXPECT_EQ(column(r.num_prob, "Page"), "12");
    EXPECT_EQ(column(r.num_prob, "Tags"), R"(["ko", "seki"])");
    EXPECT_EQ(column(r.num_prob, "N_Prob").toLongLong(), 7);
    const corner::PositionCodes codes = corner::position_codes(BLACK, WHITE);
    EXPECT_EQ(column(r.num_prob, "Cod_B"), codes.cod_b);
    EXPECT_EQ(column(r.num_prob, "Cod_W"), codes.cod_w);
    EXPECT_TRUE(questions.shown.isEmpty());
}

TEST_F(CornerSave, EmptyFieldsAreStoredAsNone) {
    // The fields are question, level, type, source, page, tags and number. A blank level counts as
    // empty and "x1" is no number, so both end as null; the page differs and is kept as an empty
    // text.
    const CornerSaveResult r = save(input({"", " ", "", "", "", "", "x1"}));
    ASSERT_EQ(r.end, CornerSaveEnd::Inserted);
    for (const char *name : {"Level", "Type", "CodSource", "Tags", "N_Prob"})
        EXPECT_TRUE(column(r.num_prob, name).isNull()) << name;
    EXPECT_EQ(column(r.num_prob, "Page"), "");
}

TEST_F(CornerSave, TagsTypedAsAListOrAsCommaItemsAreTheSameTwoTags) {
    for (const QString &typed : {QString(R"(["ko", "seki"])"), QString("ko, seki"), QString(" ko ,, seki ,")}) {
        SCOPED_TRACE(typed.toStdString());
        // count() is 0, 1 and 2 in the three rounds, which puts the second black stone at row 18,
        // 17 and 16, with the white one in the same row at column 3. The digit added to the SGF
        // changes its hash as well, so no round is asked about a duplicate.
        const QString page = QString::number(count()); // a position of its own each time
        const CornerSaveResult r = save(input({"q", "", "", "", page, typed, ""}, SGF + page,
                                              {{1, 19}, {1, 18 - int(count())}}, {{3, 18 - int(count())}}));
        ASSERT_EQ(r.end, CornerSaveEnd::Inserted);
        EXPECT_EQ(column(r.num_prob, "Tags"), R"(["ko", "seki"])");
    }
}

// A stored record, then a second save; what the second one shows and whether it writes.
TEST_F(CornerSave, ANewRecordLikeAStoredOneIsCheckedBeforeAnythingIsWritten) {
    struct Case {
        const char *name;
        QString sgf;
        Coords black, white;
        std::deque<bool> answers;
        QStringList shown;
        CornerSaveEnd end;
    };
    // An equal hash is refused without a question, an equal position asks about a merge, and one
    // equal colour asks whether to save. In the turned case column x becomes 20 - x, so (2, 18)
    // turns into (18, 18). Declining the merge does not end the save: it goes on to the insert,
    // which adds no row. Declining the partial match does end it.
    const Case cases[] = {
        {"the same SGF, but for outer blanks",
         "\n" + SGF + " \r\n",
         BLACK,
         WHITE,
         {},
         {"info|Duplicate|Идентичная задача уже есть (ID 1). Запись отклонена."},
         CornerSaveEnd::Rejected},
        {"same position, merge asked and taken",
         "(;SZ[19]AB[as][br]AW[aq][bq]C[another tree])",
         BLACK,
         WHITE,
         {true},
         {"ask|Merge|Совпадают позиции (ID 1). Слить деревья?", "info|Merge|Слияние пока не реализовано."},
         CornerSaveEnd::Rejected},
        {"same position turned, merge declined: the unique key refuses the row",
         "(;SZ[19]AB[ss][rr]AW[sq][rq])",
         {{19, 19}, {18, 18}},
         {{19, 17}, {18, 17}},
         {false},
         {"ask|Merge|Совпадают позиции (ID 1). Слить деревья?"},
         CornerSaveEnd::NotInserted},
        {"one colour the same, declined",
         "(;SZ[19]AB[as][br]AW[ap])",
         BLACK,
         {{1, 16}},
         {false},
         {"ask|Save?|Найдено частичное совпадение. Сохранить новую задачу?"},
         CornerSaveEnd::Rejected},
        {"one colour the same, saved",
         "(;SZ[19]AB[as][br]AW[ap])",
         BLACK,
         {{1, 16}},
         {true},
         {"ask|Save?|Найдено частичное совпадение. Сохранить новую задачу?"},
         CornerSaveEnd::Inserted},
        {"nothing alike", "(;SZ[19]AB[cs]AW[cr])", {{3, 19}}, {{3, 18}}, {}, {}, CornerSaveEnd::Inserted},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        db->wipe_all_problems();
        // Deleting rows does not reset SQLite's AUTOINCREMENT counter. Without this the first
        // record of the second case would get a later ID, and the expected texts with "ID 1" would
        // no longer match.
        db->conn().run("DELETE FROM sqlite_sequence WHERE name = 'Corner_Prob'");
        db->conn().commit();
        const CornerSaveTexts texts{"Black to live", "", "", "Gokyo Shumyo"};
        ASSERT_EQ(save(input(texts)).num_prob, 1);
        questions.shown.clear();
        questions.answers = c.answers;
        const CornerSaveResult r = save(input(texts, c.sgf, c.black, c.white));
        EXPECT_EQ(questions.shown.join(" / "), c.shown.join(" / "));
        EXPECT_EQ(r.end, c.end);
        EXPECT_EQ(count(), c.end == CornerSaveEnd::Inserted ? 2 : 1);
        if (c.end == CornerSaveEnd::NotInserted) EXPECT_EQ(r.notice, "Duplicate (not inserted)");
        if (c.end == CornerSaveEnd::Rejected) EXPECT_TRUE(r.notice.isEmpty());
    }
}

TEST_F(CornerSave, EditingUpdatesTheRecordWithoutDuplicateChecksAndWritesTheEditorsFile) {
    const qint64 first = save(input({"Black to live", "", "", "Gokyo Shumyo", "", "", "4"})).num_prob;
    const qint64 second = save(input({"White to kill", "", "", "Xuanxuan Qijing", "", "", "9"}, "(;SZ[19]AB[cs]AW[cr])",
                                     {{3, 19}}, {{3, 18}}))
                              .num_prob;
    CornerSaveInput edit = input({"Black to kill", "1 dan", "", "Gokyo Shumyo", "", "", ""});
    edit.editing_id = second; // now the same SGF and position as the first record: no question
    // The test does not create the folder "mine", so the save has to. With a path given, the copy
    // goes there and not to a problem file in the SGF folder.
    edit.last_sgf_path = dir.filePath("mine/open.sgf");
    const CornerSaveResult r = save(edit);
    EXPECT_EQ(r.end, CornerSaveEnd::Updated);
    EXPECT_EQ(r.notice, "Updated");
    EXPECT_EQ(r.num_prob, second);
    EXPECT_EQ(r.problem_file, edit.last_sgf_path);
    EXPECT_TRUE(QFile::exists(edit.last_sgf_path));
    EXPECT_TRUE(questions.shown.isEmpty());
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(column(second, "Question"), "Black to kill");
    EXPECT_EQ(column(second, "Level"), "1 dan");
    EXPECT_EQ(column(second, "SGF_Hash"), column(first, "SGF_Hash"));
    EXPECT_EQ(column(second, "CodSource"), "GX");
    EXPECT_EQ(column(second, "N_Prob").toLongLong(), 9) << "an empty number keeps the stored one";
}

TEST_F(CornerSave, ATypedSourceWithoutCodeAsksForOne) {
    struct Case {
        const char *name;
        std::optional<QString> answer;
        bool adding_fails;
        QVariant code;
        QStringList errors;
    };
    // An empty QVariant as the code means that the record has no source. In the last case the
    // record carries NEW although Sources has no such row: the failed add is reported, and the
    // save goes on with the typed code.
    const Case cases[] = {
        {"a code given adds the source", QString(" NEW "), false, "NEW", {}},
        {"cancelled: no source", std::nullopt, false, QVariant(), {}},
        {"an empty code: no source", QString("  "), false, QVariant(), {}},
        {"adding fails: filed under the typed code",
         QString("NEW"),
         true,
         "NEW",
         {"error|Source|Add failed: sources are read-only"}},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one database. The row and the trigger of an earlier case are removed
        // first, or NEW could already be there or the add could be blocked.
        db->conn().run("DELETE FROM Sources WHERE Cod = 'NEW'");
        db->conn().run("DROP TRIGGER IF EXISTS no_sources");
        if (c.adding_fails)
            db->conn().run("CREATE TRIGGER no_sources BEFORE INSERT ON Sources BEGIN SELECT RAISE(ABORT, "
                           "'sources are read-only'); END");
        db->conn().commit();
        questions.shown.clear();
        questions.texts = {c.answer};
        // Gives the round its own SGF, page and stones: for 1 the black stones are (1, 19) and (1,
        // 18), with white at (3, 18). Otherwise a duplicate question could come between the
        // messages checked below.
        ++n;
        const CornerSaveResult r = save(input({"q", "", "", " Igo Hatsuyoron ", QString::number(n), "", ""},
                                              SGF + QString::number(n), {{1, 19}, {1, 19 - n}}, {{3, 19 - n}}));
        ASSERT_EQ(r.end, CornerSaveEnd::Inserted);
        EXPECT_EQ(questions.shown.first(), "text|Source Code|Code for new source \"Igo Hatsuyoron\"?");
        EXPECT_EQ(questions.shown.mid(1).join(" / "), c.errors.join(" / "));
        EXPECT_EQ(column(r.num_prob, "CodSource"), c.code);
        const bool added = !db->conn().run("SELECT 1 FROM Sources WHERE Cod = 'NEW'").rows.isEmpty();
        EXPECT_EQ(added, c.code.isValid() && !c.adding_fails);
    }
}

TEST_F(CornerSave, FailedCopiesAreOnlyLoggedAndADatabaseErrorRises) {
    // A plain file where a folder is needed makes it impossible to create a path below it,
    // whatever the rights of the user who runs the test.
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    where.debug_folder = dir.filePath("blocker/debug"); // below a file: nothing can be written there
    CornerSaveInput in = input({"q"});
    // The given path is used for a new record too. It cannot be written, and problem_file stays
    // empty to say so; the record is stored all the same.
    in.last_sgf_path = dir.filePath("blocker/open.sgf");
    const CornerSaveResult r = save(in);
    EXPECT_EQ(r.end, CornerSaveEnd::Inserted);
    EXPECT_TRUE(r.problem_file.isEmpty());
    EXPECT_EQ(count(), 1);

    // Without its table the next save fails in SQL, and unlike a file error this one must reach
    // the caller.
    db->conn().run("DROP TABLE Corner_Prob");
    db->conn().commit();
    EXPECT_ANY_THROW(save(input({"q"}, "(;SZ[19]AB[cs])", {{3, 19}}, {})));
}

TEST_F(CornerSave, TheDialogOpensWithThePrefillTheNewestRecordAndTheRootComment) {
    save(input({"White to kill", "3 dan", "Tesuji", "Xuanxuan Qijing", "88", "ko", "5"}));
    const QString comment = "Black to live\nsecond line";
    struct Case {
        const char *name;
        std::optional<QVariantMap> prefill;
        QString comment;
        CornerSaveTexts expected;
    };
    // Fields are filled one by one: in the last case the level comes from the prefill and the page
    // from the newest record. The number follows the source: Xuanxuan Qijing goes from 5 to 6,
    // Gokyo Shumyo has no records and starts at 1, and an unknown book gets none. A code found in
    // Sources beats the name, as GX does over "Old name"; ZZ is not found, so the name stays.
    const Case cases[] = {
        {"the newest record alone",
         std::nullopt,
         "",
         {"White to kill", "3 dan", "Tesuji", "Xuanxuan Qijing", "88", R"(["ko"])", "6"}},
        {"the root comment's first line over it",
         std::nullopt,
         comment,
         {"Black to live", "3 dan", "Tesuji", "Xuanxuan Qijing", "88", R"(["ko"])", "6"}},
        {"a full prefill; its code names the source",
         QVariantMap{{"question", "Black to kill"},
                     {"level", "Pro"},
                     {"type", "Yose (Йосэ-тренажер)"},
                     {"page", "3"},
                     {"tags", QStringList{"a", "b"}},
                     {"cod_source", "GX"},
                     {"source_name", "Old name"}},
         "",
         {"Black to kill", "Pro", "Yose", "Gokyo Shumyo", "3", "a, b", "1"}},
        {"a prefill without a question: the rest from the newest record",
         QVariantMap{{"level", "Beginner"}, {"source_name", "Unknown book"}, {"cod_source", "ZZ"}},
         "",
         {"White to kill", "Beginner", "Tesuji", "Unknown book", "88", R"(["ko"])", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CornerSaveOpening o = open_corner_save(*db, std::nullopt, c.prefill, c.comment);
        EXPECT_EQ(o.initial, c.expected);
        EXPECT_FALSE(o.number_kept);
    }
    const CornerSaveOpening o = open_corner_save(*db, std::nullopt, std::nullopt, QString(300, u'q'));
    EXPECT_EQ(o.initial.question, QString(250, u'q'));
    EXPECT_EQ(o.source_names, (QStringList{"Gokyo Shumyo", "Xuanxuan Qijing"}));
    EXPECT_EQ(o.type_choices.first(), "Shikatsu (Сикацу)");
    EXPECT_EQ(o.type_choices.size(), 8);
}

TEST_F(CornerSave, AnEditedRecordOpensWithItsOwnValues) {
    const qint64 kept = save(input({"White to kill", "3 dan", "Tesuji", "Xuanxuan Qijing", "88", "", "5"})).num_prob;
    const qint64 bare = save(input({"", "", "", "", "", "", ""}, "(;SZ[19]AB[cs])", {{3, 19}}, {})).num_prob;
    // GONE is in no row of Sources, so the opening cannot turn it into a name.
    db->conn().run("UPDATE Corner_Prob SET CodSource = 'GONE' WHERE Num_Prob = ?", {bare});
    db->conn().commit();
    const QVariantMap prefill{{"question", "Black to kill"}, {"source_name", "Gokyo Shumyo"}};

    // The question and source of the prefill appear in neither result, since an edited record
    // opens with what it has stored.
    CornerSaveOpening o = open_corner_save(*db, kept, prefill, "Black to live\nmore");
    EXPECT_EQ(o.initial, (CornerSaveTexts{"White to kill", "3 dan", "Tesuji", "Xuanxuan Qijing", "88", "", "5"}));
    EXPECT_TRUE(o.number_kept);
    // An empty stored question leaves the comment's; a code without a source shows the code; no
    // stored number: the source's next one.
    o = open_corner_save(*db, bare, prefill, "Black to live\nmore");
    EXPECT_EQ(o.initial, (CornerSaveTexts{"Black to live", "", "", "GONE", "", "", ""}));
    EXPECT_FALSE(o.number_kept);
}

TEST_F(CornerSave, TheNextNumberBelongsToTheNamedSource) {
    save(input({"q", "", "", "Gokyo Shumyo", "", "", "41"}));
    // The one stored number is 41, so the next is 42. A source without records starts at 1, while
    // a name that is no source gives no number at all.
    EXPECT_EQ(corner_next_number(*db, "Gokyo Shumyo"), 42);
    EXPECT_EQ(corner_next_number(*db, "Xuanxuan Qijing"), 1);
    EXPECT_EQ(corner_next_number(*db, "No such book"), std::nullopt);
    EXPECT_EQ(corner_next_number(*db, ""), std::nullopt);
}

TEST_F(CornerSave, TheTypeListFallsBackWhenTheTypesCannotBeRead) {
    // The other tables stay, so the opening still works and the type list comes from the fixed
    // fallback.
    db->conn().run("DROP TABLE Types");
    db->conn().commit();
    EXPECT_EQ(open_corner_save(*db, std::nullopt, std::nullopt, "").type_choices, CORNER_FALLBACK_TYPES);
}

} // namespace
} // namespace eklo::problems::input
