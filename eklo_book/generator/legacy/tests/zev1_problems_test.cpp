/*
 * Checks the path from a folder of DGR files to annotated SGF copies: grouping files into problems
 * and answers by name, converting and numbering them, reading SGF folders back, pairing problems
 * with captions and answers, and writing these into the SGF text. A fixture supplies a temporary
 * folder of generated boards for the conversion tests, while the planning and text cases build
 * their input in memory. The task number, given in natural file order, is the key that joins a
 * record to its range, its answers and its plan entry.
 */
#include "eklo_book/generator/legacy/zev1_problems.h"

#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

using problems::dgr::testing::DgrBuilder;
using problems::dgr::testing::write_bytes;

// A suffixed stem belongs to a base only if that base is in the set: 12a and 12-1 lead to 12, but
// 14a finds no 14 and x-1 no x. The upper-case 12A counts as a problem of its own.
TEST(Zev1Problems, BaseStems) {
    const QSet<QString> stems{"12", "12a", "12b", "12-1", "12_2", "12A", "13", "1", "a", "x-y", "x-1"};
    const struct {
        const char *stem;
        std::optional<QString> base;
    } cases[] = {{"12a", "12"},         {"12b", "12"},        {"12-1", "12"},      {"12_2", "12"},
                 {"12A", std::nullopt}, {"12", std::nullopt}, {"a", std::nullopt}, {"13", std::nullopt},
                 {"x-1", std::nullopt}, {"14a", std::nullopt}};
    for (const auto &c : cases) EXPECT_EQ(detect_base_stem(c.stem, stems), c.base) << c.stem;
}

// Gives each test a fresh folder with an existing, empty DGR directory. The SGF path lies inside
// it and is not created here, so the conversion tests start without it.
class Zev1Folder : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString dgr = dir.filePath("dgr");
    QString sgf = dir.filePath("dgr/SGF");
    void SetUp() override { QDir().mkpath(dgr); }
    // Writes a 9x9 board with one black stone. A nonzero moves adds a single white stone as a
    // played move, whatever the value, and this is what later makes the SGF have a variation.
    void put(const QString &name, int moves = 0) {
        DgrBuilder b(9, 9);
        b.stone("cc", 'B');
        if (moves) b.stone("dd", 'W', 1);
        write_bytes(dgr, name, b.bytes());
    }
    // Reduces records to number and base name, so one comparison checks numbering, order and
    // grouping together.
    static std::vector<std::pair<int, QString>> numbered(const QList<Zev1Record> &records) {
        std::vector<std::pair<int, QString>> out;
        for (const auto &r : records) out.emplace_back(r.task_num, r.base_name);
        return out;
    }
};

TEST_F(Zev1Folder, BaseFilesWithTheirAnswersInNaturalOrder) {
    // Plain string order would put 12 before 2; the expected numbers need digits compared by
    // value.
    for (const char *name : {"12.dgr", "12a.dgr", "12b.dgr", "12-1.dgr", "13.dgr", "2.dgr", "12A.dgr"}) put(name, 1);
    const Zev1Conversion c = convert_zev1_dgr_to_sgf(dgr, sgf);
    EXPECT_TRUE(c.errors.isEmpty()) << c.errors.join("|").toStdString();
    EXPECT_EQ(numbered(c.records), (std::vector<std::pair<int, QString>>{{1, "2"}, {2, "12"}, {3, "12A"}, {4, "13"}}));
    // Record 1 is problem 12. Its answers leave out 12A, which received number 3 of its own.
    QStringList answers;
    for (const QString &p : c.records[1].variants) answers << QFileInfo(p).fileName();
    EXPECT_EQ(answers, QStringList({"12-1.dgr", "12a.dgr", "12b.dgr"}));
    EXPECT_TRUE(c.records[3].variants.isEmpty());
    EXPECT_EQ(c.records[1].output_path, QDir(sgf).filePath("12.sgf"));
    // The file on disk and the text kept in the record must agree, as later steps may use either
    // one.
    EXPECT_EQ(QString::fromUtf8(core::read_file_bytes(c.records[1].output_path)), c.records[1].sgf_content);
    EXPECT_TRUE(zev1_sgf_has_variation(c.records[1].sgf_content));
}

// The broken 2.dgr still uses up number 2, so 10.dgr becomes 3. Closing the gap would shift later
// problems against the answers, which are matched by number.
TEST_F(Zev1Folder, AFailingFileKeepsItsNumber) {
    put("1.dgr");
    write_bytes(dgr, "2.dgr", "broken");
    put("10.dgr");
    const Zev1Conversion c = convert_zev1_dgr_to_sgf(dgr, sgf);
    EXPECT_EQ(numbered(c.records), (std::vector<std::pair<int, QString>>{{1, "1"}, {3, "10"}}));
    ASSERT_EQ(c.errors.size(), 1);
    EXPECT_TRUE(c.errors[0].startsWith("Ошибка конвертации 2.dgr: ")) << c.errors[0].toStdString();
    EXPECT_FALSE(zev1_sgf_has_variation(c.records[0].sgf_content)) << "a position without a line";
}

// Both cases come back as one message in the errors list rather than as an exception. SetUp has
// already created the DGR folder, so the second call finds it present but empty.
TEST_F(Zev1Folder, MissingAndEmptyFolders) {
    EXPECT_EQ(convert_zev1_dgr_to_sgf(dir.filePath("none"), sgf).errors,
              QStringList({"Папка с DGR не найдена: " + dir.filePath("none")}));
    EXPECT_EQ(convert_zev1_dgr_to_sgf(dgr, sgf).errors, QStringList({"В папке " + dgr + " нет DGR файлов"}));
}

// The upper-case extension is accepted and notes.txt is ignored. A GN inside a comment value is
// not a name, so 2.SGF falls back to its base name, and the escaped bracket in 1.sgf is read back
// as a plain one.
TEST_F(Zev1Folder, FoldersOfSgfFilesReadBack) {
    QDir().mkpath(sgf);
    core::write_file_atomic(sgf + "/10.sgf", "(;GN[Урок 3. Задача №03.]SZ[9])");
    core::write_file_atomic(sgf + "/2.SGF", "(;SZ[9]C[GN[not this]])");
    core::write_file_atomic(sgf + "/1.sgf", "(;GN[a\\]b])");
    core::write_file_atomic(sgf + "/notes.txt", "x");
    EXPECT_EQ(numbered(load_zev1_sgf_records_from_folder(sgf)),
              (std::vector<std::pair<int, QString>>{{1, "1"}, {2, "2"}, {3, "10"}}));
    QStringList names;
    for (const Zev1Task &t : load_annotated_sgfs_from_folder(sgf))
        names << QString("%1:%2").arg(t.task_num).arg(t.dia_name);
    EXPECT_EQ(names, QStringList({"1:a]b", "2:2", "3:Урок 3. Задача №03."}));
    EXPECT_TRUE(load_annotated_sgfs_from_folder(dir.filePath("none")).isEmpty());
}

// Trailing dots of the title shrink to one, and the number is padded to two digits without cutting
// longer ones: 7 gives 07, 112 stays 112.
TEST(Zev1Problems, GameNames) {
    const struct {
        const char *title;
        int n;
        const char *gn;
    } cases[] = {{"Урок 3.", 7, "Урок 3. Задача №07."},
                 {"Урок 3.", 112, "Урок 3. Задача №112."},
                 {"", 1, "Урок 1. Задача №01."},
                 {"Урок 5...", 10, "Урок 5. Задача №10."}};
    for (const auto &c : cases) EXPECT_EQ(zev1_game_name(c.title, c.n), c.gn) << c.title;
}

TEST(Zev1Problems, CommentPlan) {
    Zev1CommentFile f;
    f.lesson_title = "Урок 2";
    f.description = "Общее";
    // Problem 1 lies in the first two ranges, but the first has no text, so the second supplies
    // its caption. Problem 3 lies in the last two and takes the earlier one.
    f.ranges = {{1, 2, ""}, {1, 3, "Чёрные"}, {3, 3, "Белые"}};
    f.answers_list = {{1, {" a) Ко. ", "b) Сэки"}}, {3, {"Живут"}}};
    f.answers = {{1, " a) Ко. \nb) Сэки"}, {3, "Живут"}};
    QList<Zev1Record> records;
    for (const int n : {1, 3, 4}) records << Zev1Record{n, {}, {}, {}, {}, {}};
    const Zev1Plan plan = build_zev1_comment_plan(records, f);
    // The joined answer keeps its blanks as given, while the entries of the list are trimmed.
    EXPECT_EQ(plan.entries.at(1),
              (Zev1PlanEntry{"Чёрные", " a) Ко. \nb) Сэки", {"a) Ко.", "b) Сэки"}, "Урок 2. Задача №01."}));
    EXPECT_EQ(plan.entries.at(3), (Zev1PlanEntry{"Чёрные", "Живут", {"Живут"}, "Урок 2. Задача №03."}));
    // Problem 4 is outside all ranges and has no answer, so it takes the general description and
    // the placeholder "Ответ 4", and is listed in without_answer.
    EXPECT_EQ(plan.entries.at(4), (Zev1PlanEntry{"Общее", "Ответ 4", {"Ответ 4"}, "Урок 2. Задача №04."}));
    EXPECT_EQ(plan.several_answers, QList<int>{1});
    EXPECT_EQ(plan.without_answer, QList<int>{4});
}

// The cases fix where texts land: name and question at the root, the answer at the first move of
// the first branch. A lone branch loses its parentheses and sibling branches keep theirs; an
// existing comment is extended after a blank line, an old GN is replaced, and brackets and
// backslashes in new text are escaped. Empty texts add nothing, and input without a game tree
// comes back unchanged.
TEST(Zev1Annotation, TextCases) {
    const struct {
        const char *what;
        QString sgf, gn, question, variant, out;
    } cases[] = {
        {"converter output: GN and caption at the root, the answer after the first move",
         "(;FF[4]GM[1]SZ[9]CA[UTF-8]\nAB[cc]\n(;B[dd]LB[ee:1];W[ff]))\n", "Урок 4. Задача №01.", "Чёрные начинают",
         "Живут.",
         "(;FF[4]GM[1]SZ[9]CA[UTF-8]AB[cc]GN[Урок 4. Задача №01.]C[Чёрные начинают];B[dd]C[Живут.]LB[ee:1];W[ff])\n"},
        {"an old root comment and GN", "(;CA[UTF-8]GN[old]C[Старый];B[aa])", "new", "Новый", "",
         "(;CA[UTF-8]GN[new]C[Старый\n\nНовый];B[aa])"},
        {"the first variation without sub-variations", "(;CA[UTF-8]B[aa](;W[bb])(;W[cc]))", "", "", "о",
         "(;CA[UTF-8]B[aa](;W[bb]C[о])(;W[cc]))"},
        {"a question with parentheses and a semicolon, a comment after the move merged",
         "(;CA[UTF-8]SZ[9](;AB[aa];B[bb]C[уже])(;B[cc]))", "", "Белые начинают (ко); ход", "ответ]\\",
         "(;CA[UTF-8]SZ[9]C[Белые начинают (ко); ход](;AB[aa];B[bb]C[уже\n\nответ\\]\\\\])(;B[cc]))"},
        {"no move in the branch: the last main-line node after its first property",
         "(;CA[UTF-8];AB[aa]TR[aa](;TR[bb])(;TR[cc]))", "", "", "и", "(;CA[UTF-8];AB[aa]C[и]TR[aa](;TR[bb])(;TR[cc]))"},
        {"a lone position: the answer joins the root comment", "(;CA[UTF-8]C[Вопрос])", "g", "", "Ответ",
         "(;CA[UTF-8]C[Вопрос\n\nОтвет]GN[g])"},
        {"no game tree", "GN[x]", "g", "q", "v", "GN[x]"},
    };
    for (const auto &c : cases) EXPECT_EQ(annotate_zev1_sgf(c.sgf, c.gn, c.question, c.variant), c.out) << c.what;
}

TEST(Zev1Annotation, CopiesIntoTheOutputFolder) {
    QTemporaryDir dir;
    const QString source = dir.filePath("SGF/5.sgf");
    core::write_file_atomic(source, QByteArray("(;CA[UTF-8]SZ[9](;B[aa]))"));
    // The records differ in where their text comes from: 1 carries it, 2 has to read it from its
    // file, 3 has no path at all, and 4 points to a file that does not exist.
    const QList<Zev1Record> records{{1, "1.dgr", dir.filePath("SGF/1.sgf"), "(;CA[UTF-8]SZ[9](;B[aa]))", "1", {}},
                                    {2, "5.dgr", source, "", "  Пять  задача ", {}},
                                    {3, "", "", "(;SZ[9])", "", {}},
                                    {4, "", dir.filePath("SGF/none.sgf"), "", "", {}}};
    // Problem 1 alone has a plan entry; the others must still be written, under substitute names.
    const std::map<int, Zev1PlanEntry> plan{{1, {"Вопрос ч1", "Ответ бкт", {"a", "b"}, "Урок 1. Задача №01."}}};
    const QString out = dir.filePath("SGF/Commented_SGF");
    const QList<Zev1Task> tasks = annotate_zev1_sgfs(records, plan, out);
    // Record 4 yields no task because there is no text to annotate.
    ASSERT_EQ(tasks.size(), 3);
    EXPECT_EQ(tasks[0].dia_name, "Урок 1. Задача №01.");
    EXPECT_EQ(tasks[0].answers, QStringList({"a", "b"}));
    EXPECT_EQ(tasks[0].sgf_content, "(;CA[UTF-8]SZ[9]GN[Урок 1. Задача №01.]C[Вопрос ❶];B[aa]C[Ответ △])");
    EXPECT_EQ(tasks[0].output_path, out + "/1.sgf");
    EXPECT_EQ(QString::fromUtf8(core::read_file_bytes(out + "/1.sgf")), tasks[0].sgf_content);
    EXPECT_EQ(tasks[1].dia_name, "Пять задача") << "no plan entry: the base name, blanks collapsed";
    EXPECT_EQ(tasks[1].output_path, out + "/5.sgf");
    EXPECT_EQ(tasks[2].dia_name, "ZEV-1 задача 003");
    // Without an output path the file name is built from the task number, padded to three digits.
    EXPECT_EQ(tasks[2].output_path, out + "/task_003.sgf");
    EXPECT_EQ(QString::fromUtf8(core::read_file_bytes(source)), "(;CA[UTF-8]SZ[9](;B[aa]))") << "the source stays";
}

} // namespace
} // namespace eklo::book
