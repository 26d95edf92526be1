/*
 * Checks the text helpers of the corner windows and the batch import of SGF files. The helper
 * tests call plain functions on literal input. The import tests write small files into a temporary
 * folder, import them into a real SQLite database beside it, and compare counters, stored rows,
 * log and summary. Problem numbers in the expectations follow the order in which files are passed,
 * so reordering a list changes them.
 */
#include "eklo_problems/corner_db/corner_batch_import.h"
#include "eklo_problems/corner_db/corner_sources.h"
#include "eklo_problems/corner_db/problems_base.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::corner;

namespace {

// Every test gets its own folder and database, so numbering starts at 1 each time.
class BatchImport : public ::testing::Test {
protected:
    // Declared before db, and so destroyed after it: the database object is gone before its folder
    // is deleted.
    QTemporaryDir dir;
    std::unique_ptr<CornerProblemDB> db;
    void SetUp() override {
        QDir().mkpath(dir.filePath("in"));
        db = std::make_unique<CornerProblemDB>(dir.filePath("corner.sqlite"));
    }
    // Takes raw bytes, so a test decides the encoding itself. The local QFile closes on return,
    // which flushes the data before the import reads it.
    QString file(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath("in/" + name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Shows each problem as "number|question|page|source", with NULL page or source as empty, so
    // "1|Live||" has neither.
    QStringList stored() {
        QStringList out;
        for (const QVariantList &r :
             db->conn()
                 .run("SELECT Num_Prob, Question, coalesce(Page, ''), coalesce(CodSource, '') FROM Corner_Prob "
                      "ORDER BY Num_Prob")
                 .rows)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r[0].toString(), r[1].toString(), r[2].toString(), r[3].toString());
        db->conn().rollback();
        return out;
    }
    // The fixed time, 31 January 2024 at 15:45:02, makes the log name and its header line
    // predictable.
    BatchCounters run(const QStringList &files, const BatchOptions &o, const AskQuestion &ask = {}) {
        return run_batch_import(*db, files, o, dir.filePath("in"), ask,
                                QDateTime(QDate(2024, 1, 31), QTime(15, 45, 2)));
    }
};

} // namespace

TEST(CornerWindowTexts, ClipboardStonesTagsPagesAndTheDrawing) {
    // Only moves are collected: the setup stone AB[aa] is left out, and B[tt] lies off the board.
    // The variation's W[ab] does count, so white gets (4, 4) and (1, 2).
    const ClipboardStones s = clipboard_move_stones("(;SZ[19]AB[aa];B[cs];W[dd](;B[tt];W[ab]C[x]))");
    EXPECT_EQ(s.black, (Coords{{3, 19}}));
    EXPECT_EQ(s.white, (Coords{{4, 4}, {1, 2}}));
    // Covers a comma list with stray blanks and empty entries, a JSON array, and broken JSON,
    // which falls back to being read as plain text.
    const struct {
        QString text;
        QStringList tags;
    } tags[] = {{"", {}},
                {" ko, seki ,,", {"ko", "seki"}},
                {R"(["ko", "life and death"])", {"ko", "life and death"}},
                {"[broken", {"[broken"}}};
    for (const auto &c : tags) EXPECT_EQ(read_tags(c.text), c.tags) << c.text.toStdString();
    // The first run of digits is the page and keeps its leading zeros; a name without digits gives
    // none.
    EXPECT_EQ(page_from_file_name("task_007b.sgf"), QString("007"));
    EXPECT_EQ(page_from_file_name("12-3.sgf"), QString("12"));
    EXPECT_EQ(page_from_file_name("answer.sgf"), std::nullopt);
    // A stone close to the corner needs only 9 lines, while one at (1, 19) needs all 19. The
    // expected point fits an offset of 8 and a step of 24: 8 + 24 * 1 = 32 and 8 + 24 * 2 = 56.
    const PositionDrawing small = position_drawing({{2, 3}}, {});
    EXPECT_EQ(small.lines, 9);
    EXPECT_EQ(small.canvas, 2 * 8 + 24 * 8 + 2);
    EXPECT_EQ(position_drawing({{1, 19}}, {{4, 17}}).lines, 19);
    EXPECT_EQ(small.point({2, 3}), QPointF(32, 56));
}

TEST(CornerWindowTexts, SourcesAreFilteredByCodeNameAndAuthor) {
    const QList<SourceRecord> rows{{"KAGE", "Kage's book", "Kageyama"},
                                   {"XKAX", "Other", "Cho"},
                                   {"MISC", "Kata problems", ""},
                                   {"ZZZ", "None", "Cho"}};
    QStringList found;
    for (const SourceRecord &r : rows)
        if (source_row_shown(r, " ka ", {})) found << r.cod;
    EXPECT_EQ(found, (QStringList{"KAGE", "XKAX", "MISC"}));
    found.clear();
    for (const SourceRecord &r : rows)
        if (source_row_shown(r, {}, "Cho")) found << r.cod;
    EXPECT_EQ(found, (QStringList{"XKAX", "ZZZ"}));
    // Authors come back sorted, with Cho listed once although two sources share it, and without
    // the empty author.
    EXPECT_EQ(source_authors(rows), (QStringList{"Cho", "Kageyama"}));
    SourceRecord pdf_only{"A", "a"};
    pdf_only.pdf = "/books/a.pdf";
    EXPECT_EQ(source_open_paths(pdf_only), (QList<QPair<QString, QString>>{{"PDF", "/books/a.pdf"}}));
    EXPECT_EQ(open_with_default_application("/no/such/file.pdf"), QString("Не найдено: /no/such/file.pdf"));
}

TEST_F(BatchImport, DuplicatesArePositionsWithStonesAndHashesOfTheText) {
    db->add_source("K1", "Kano");
    BatchOptions o;
    o.cod_source = "K1";
    o.source_name = "Kano";
    o.page_from_file_name = true;
    o.page = "5";
    o.question_from_file_name = true;
    o.write_log = true;
    // These setup stones, (1, 18), (2, 18) and (1, 19), already lie at the bottom left, so the
    // stored text keeps its letters and can be searched for "B[cs]" below.
    const QStringList files{file("a_01.sgf", "(;SZ[19]AB[ar][br]AW[as];B[bs])"),
                            file("b.sgf", "(;SZ[19]AB[ar][br]AW[as];B[cs])"),  // same setup, other solution
                            file("c.sgf", "(;SZ[19];B[dd])"),                  // no setup stones
                            file("d.sgf", "(;SZ[19];B[cc];W[ce])"),            // no setup stones either
                            file("e.sgf", "(;SZ[19]AB[ar][br]AW[as];B[bs])")}; // the text of a.sgf
    const BatchCounters n = run(files, o);
    EXPECT_EQ(n.added, 3);
    // e.sgf matches a_01.sgf in both text and position, yet counts only as an SGF duplicate, so
    // the text is the first thing compared.
    EXPECT_EQ(n.position_duplicates, 1);
    EXPECT_EQ(n.sgf_duplicates, 1);
    EXPECT_EQ(n.files, 5);
    // Files without setup stones are not one another's position duplicates (the stored key of
    // codes, question, page and source still tells them apart only by their questions here).
    EXPECT_EQ(stored(), (QStringList{"1|a_01|01|K1", "2|c|5|K1", "3|d|5|K1"}));
    EXPECT_EQ(n.log_file, "batch_import_20240131_154502.log");
    QFile log(dir.filePath("in/" + n.log_file));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // An exact match of the split text also shows that the log has no line end after its last
    // entry.
    EXPECT_EQ(QString::fromUtf8(log.readAll()).split(u'\n'),
              (QStringList{"# Batch import 20240131_154502 files=5 source=Kano", "[ADD] a_01.sgf -> 1",
                           "[SKIP_POS_DUP] b.sgf", "[ADD] c.sgf -> 2", "[ADD] d.sgf -> 3", "[SKIP_SGF_DUP] e.sgf"}));
    EXPECT_EQ(batch_summary(n), "Добавлено: 3\nОбновлено поз. дубликатов: 0\nПропущено (ошибки/skip): 0\n"
                                "Дубликаты SGF: 1\nДубликаты позиции (пропущены): 1\nВсего файлов: 5\n"
                                "Лог: batch_import_20240131_154502.log");

    // Updating position duplicates: the first problem takes the new text and question in place;
    // the SGF duplicate is still skipped.
    BatchOptions update;
    update.update_position_duplicates = true;
    update.question_from_file_name = true;
    update.level = "5 kyu";
    // The order matters: e.sgf has to meet the first text while problem 1 still holds it. Once
    // b.sgf has replaced that text, e.sgf would no longer match the stored hash.
    const BatchCounters u = run({files[4], files[1]}, update);
    EXPECT_EQ(u.updated, 1);
    EXPECT_EQ(u.sgf_duplicates, 1);
    const auto first = db->get_problem(1);
    EXPECT_EQ(first->value("Question").toString(), "b");
    EXPECT_EQ(first->value("Level").toString(), "5 kyu");
    EXPECT_EQ(first->value("CodSource").toString(), "K1"); // not given: kept
    EXPECT_EQ(first->value("Page").toString(), "01");
    EXPECT_TRUE(first->value("SGF").toString().contains("B[cs]"));
    // The hash must change along with the text, or later imports would be compared with the text
    // that was replaced.
    EXPECT_EQ(first->value("SGF_Hash").toString(), sgf_text_hash(first->value("SGF").toString()).value());
}

TEST_F(BatchImport, TheAskModeSavesSkipsAndStops) {
    // The stones lie 0, 1, 2 and 3 points from the corner, so no symmetry maps one setup onto
    // another and none counts as a position duplicate.
    const QStringList files{file("one.sgf", "(;AB[aa];B[ba])"), file("two.sgf", "(;AB[ab];B[bb])"),
                            file("three.sgf", "(;AB[ac];B[bc])"), file("four.sgf", "(;AB[ad];B[bd])")};
    BatchOptions o;
    o.ask_questions = true;
    o.question = "Black to live";
    QStringList asked;
    // Answers are used in call order. " Live " is stored trimmed, and a saved blank becomes "?".
    const QList<QuestionAnswer> answers{{QuestionAnswer::Save, " Live "},
                                        {QuestionAnswer::Skip, {}},
                                        {QuestionAnswer::Save, "  "},
                                        {QuestionAnswer::Stop, {}}};
    const BatchCounters n = run(files, o, [&](const QuestionRequest &r) {
        asked << r.file_name + ":" + r.proposed;
        return answers.value(asked.size() - 1);
    });
    EXPECT_EQ(asked, (QStringList{"one.sgf:Black to live", "two.sgf:Black to live", "three.sgf:Black to live",
                                  "four.sgf:Black to live"}));
    EXPECT_EQ(n.added, 2);
    EXPECT_EQ(n.skipped, 1);
    EXPECT_TRUE(n.stopped);
    // two.sgf was skipped and takes no number, so problem 2 is three.sgf.
    EXPECT_EQ(stored(), (QStringList{"1|Live||", "2|?||"}));
    EXPECT_TRUE(batch_summary(n).endsWith("\nВсего файлов: 4\nОстановлено пользователем"));

    // Updating, the stored question is proposed.
    o.update_position_duplicates = true;
    asked.clear();
    // Has the setup of one.sgf but another move, so it is a position duplicate. The stored "Live"
    // is proposed even though the options still carry "Black to live".
    const BatchCounters again = run({file("one_again.sgf", "(;AB[aa];B[ca])")}, o, [&](const QuestionRequest &r) {
        asked << r.proposed + (r.updates_existing ? " (update)" : "");
        return QuestionAnswer{QuestionAnswer::Skip, {}};
    });
    EXPECT_EQ(asked, QStringList{"Live (update)"});
    EXPECT_EQ(again.skipped, 1);
}

TEST_F(BatchImport, FilesAreDecodedByTheirDeclaredCharset) {
    const QByteArray cp1251 = QStringEncoder("windows-1251")
                                  .encode(QStringLiteral("(;CA[windows-1251]AB[aa]C[Живая группа];B[ba])"));
    // The bytes FF and FE never occur in valid UTF-8. The space after \xfe is needed, because the
    // letters of "bad" are hex digits and would otherwise extend the escape.
    const QByteArray broken = "(;CA[UTF-8]AB[ab]C[\xff\xfe bad];B[bb])"; // not what it declares
    BatchOptions o;
    const BatchCounters n = run({file("ru.sgf", cp1251), file("bad.sgf", broken)}, o);
    EXPECT_EQ(n.added, 2);
    EXPECT_TRUE(db->get_problem(1)->value("SGF").toString().contains("Живая группа"));
    // Undecodable bytes become replacement characters and the problem is still added, rather than
    // the whole file being refused.
    EXPECT_TRUE(db->get_problem(2)->value("SGF").toString().contains(QStringLiteral("\uFFFD")));
    EXPECT_EQ(count_corner_problems(*db), 2);
}
