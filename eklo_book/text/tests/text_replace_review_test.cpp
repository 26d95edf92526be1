/*
 * Checks the two halves of a reviewed text replacement: choosing rows from a preview, and keeping
 * an undo record on disk. A review remembers the previewed rows and refuses to select from a list
 * that differs from them. A record is first written by prepare_history as a pending file beside a
 * stamped copy; commit_history then makes it the last record, or discard_history drops the pending
 * file. load_history reads the last record back and checks whom it belongs to.
 */
#include "eklo_book/text/text_replace_review.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/testing/test_files.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace eklo::book::text;

namespace {

// The digits 5767ba8b6f590d21 in the expected file names depend on this string, so changing it
// means changing those names and the expected JSON too.
const QString DATABASE = QStringLiteral("pg:books@локал");

// The first value of a row is the id under which it is ticked. Row one holds Cyrillic text and
// guillemets, which the expected JSON shows written out, not escaped.
const QList<ReplacementRow> ROWS = {
    {11, 1, "после «1»", "до 1"},
    {12, 2, "b2", "a2"},
    {13, 3, "b3", "a3"},
};

// An empty result means that the call threw no ValueError; exceptions of other types pass through
// and fail the test.
QString value_error(const std::function<void()> &call) {
    try {
        call();
    } catch (const eklo::core::ValueError &e) {
        return e.message();
    }
    return {};
}

using eklo::testing::read_file;
using eklo::testing::write_file;

} // namespace

TEST(ReplacementReview, AppliesOnlyTickedRowsOfTheSamePreview) {
    ReplacementReview review;
    EXPECT_FALSE(review.ready);
    review.preview(ROWS);
    EXPECT_TRUE(review.ready);
    // A fresh preview starts with all its rows ticked, so toggling 12 once removes it and toggling
    // it again brings it back.
    EXPECT_EQ(review.checked, (QSet<qint64>{11, 12, 13}));
    review.toggle(12);
    EXPECT_EQ(review.selected(ROWS), (QList<ReplacementRow>{ROWS[0], ROWS[2]}));
    review.toggle(12);
    EXPECT_EQ(review.selected(ROWS), ROWS);

    const QString refused = "Search options or page text changed. Preview again before applying checked pages.";
    QList<ReplacementRow> reordered = {ROWS[1], ROWS[0], ROWS[2]};
    QList<ReplacementRow> edited = ROWS;
    edited[1].before = "a2 edited";
    // The same rows in another order, one edited text, a missing row and an empty list all count
    // as a changed preview.
    for (const QList<ReplacementRow> &current : {reordered, edited, ROWS.mid(0, 2), QList<ReplacementRow>{}})
        EXPECT_EQ(value_error([&] { review.selected(current); }), refused);

    review.reset();
    EXPECT_FALSE(review.ready);
    EXPECT_TRUE(review.changes.isEmpty());
    EXPECT_TRUE(review.checked.isEmpty());
    // After the reset an empty list is accepted and selects nothing, although the loop above saw
    // it refused while three rows were on preview.
    EXPECT_TRUE(review.selected({}).isEmpty());
}

TEST(ReplacementHistory, PathsAndStamp) {
    EXPECT_EQ(history_path("/cfg", 7, DATABASE), "/cfg/backups/text_replacements/book_7_5767ba8b6f590d21_last.json");
    EXPECT_NE(history_path("/cfg", 7, DATABASE), history_path("/cfg", 7, DATABASE + "2"));
    // The time part has twelve digits: 210512 for the clock, then 123 milliseconds written as
    // 123000 microseconds.
    EXPECT_EQ(history_stamp(QDateTime(QDate(2026, 12, 25), QTime(21, 5, 12, 123), Qt::UTC)), "20261225T210512123000Z");
}

class ReplacementHistoryFiles : public ::testing::Test {
protected:
    // Must stay declared before last_, whose initializer calls dir_.path(): members are
    // initialized in the order of their declaration.
    QTemporaryDir dir_;
    QString last_ = history_path(dir_.path(), 7, DATABASE);
    QStringList files() const { return QDir(QFileInfo(last_).absolutePath()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(ReplacementHistoryFiles, WritesTheCopyAndThePendingFileThenCommits) {
    const QString pending = prepare_history(last_, 7, DATABASE, {ROWS[0]});
    static const QRegularExpression name(R"(\Abook_7_5767ba8b6f590d21_\d{8}T\d{12}Z\.pending\z)");
    EXPECT_TRUE(name.match(QFileInfo(pending).fileName()).hasMatch()) << pending.toStdString();
    const QByteArray expected = "{\n"
                                "  \"book_id\": 7,\n"
                                "  \"database_id\": \"pg:books@локал\",\n"
                                "  \"changes\": [\n"
                                "    [\n"
                                "      11,\n"
                                "      1,\n"
                                "      \"после «1»\",\n"
                                "      \"до 1\"\n"
                                "    ]\n"
                                "  ]\n"
                                "}";
    EXPECT_EQ(read_file(pending), expected);
    QString copy = pending;
    // The lasting copy shares the stamp of the pending file and differs from it in the ending.
    copy.replace(".pending", ".json");
    EXPECT_EQ(read_file(copy), expected);

    commit_history(pending, last_);
    EXPECT_FALSE(QFileInfo::exists(pending));
    EXPECT_EQ(load_history(last_, 7, DATABASE), QList<ReplacementRow>{ROWS[0]});
}

TEST_F(ReplacementHistoryFiles, TwoRunsAtOnceGetTheirOwnFiles) {
    const QString first = prepare_history(last_, 7, DATABASE, ROWS);
    const QString second = prepare_history(last_, 7, DATABASE, {});
    EXPECT_NE(first, second);
    // Each call leaves a pending file and a copy, so two calls make four files, even when the
    // second has no rows.
    EXPECT_EQ(files().size(), 4);
    EXPECT_TRUE(read_file(second).contains("\"changes\": []"));
}

TEST_F(ReplacementHistoryFiles, AFailedTransactionKeepsThePreviousUndoRecord) {
    commit_history(prepare_history(last_, 7, DATABASE, {ROWS[1]}), last_);
    discard_history(prepare_history(last_, 7, DATABASE, ROWS));
    const QStringList names = files();
    EXPECT_EQ(names.filter(".pending").size(), 0);
    // The twelve digits and Z before .json leave out the _last.json file, so this counts the
    // stamped copies: one from the committed run and one from the discarded run.
    EXPECT_EQ(names.filter(QRegularExpression(R"(\d{12}Z\.json\z)")).size(), 2);
    EXPECT_EQ(load_history(last_, 7, DATABASE), QList<ReplacementRow>{ROWS[1]});
}

TEST_F(ReplacementHistoryFiles, RefusesMissingForeignAndDamagedRecords) {
    EXPECT_EQ(value_error([&] { load_history(last_, 7, DATABASE); }),
              "There is no saved replacement to undo for this book and database.");
    commit_history(prepare_history(last_, 7, DATABASE, ROWS), last_);
    const QString other = history_path(dir_.path(), 7, "other");
    // The copied file has the name that belongs to the other database but still holds the first
    // identity, so the refusal must come from the contents and not from the name.
    QFile::copy(last_, other);
    const QString foreign = "Replacement history belongs to another book or database.";
    EXPECT_EQ(value_error([&] { load_history(other, 7, "other"); }), foreign);
    EXPECT_EQ(value_error([&] { load_history(last_, 8, DATABASE); }), foreign);
    EXPECT_EQ(load_history(last_, 7, DATABASE), ROWS);

    const struct {
        const char *name;
        QByteArray text;
    } damaged[] = {
        {"not JSON", "{\"book_id\": 7,"},
        {"not an object", "[]"},
        {"book id as text", R"({"book_id": "7", "database_id": "d", "changes": []})"},
        {"book id with a fraction", R"({"book_id": 7.5, "database_id": "d", "changes": []})"},
        {"identity as a number", R"({"book_id": 7, "database_id": 3, "changes": []})"},
        {"changes not a list", R"({"book_id": 7, "database_id": "d", "changes": {}})"},
        {"short row", R"({"book_id": 7, "database_id": "d", "changes": [[1, 2, "a"]]})"},
        {"text as a number", R"({"book_id": 7, "database_id": "d", "changes": [[1, 2, "a", 4]]})"},
        {"empty file", ""},
    };
    for (const auto &c : damaged) {
        write_file(other, c.text);
        // Book 7 and database d agree with the identity in the short row, text as a number and
        // changes rows, so those must be refused for their damage and not as foreign records.
        EXPECT_FALSE(value_error([&] { load_history(other, 7, "d"); }).isEmpty()) << c.name;
    }
}
