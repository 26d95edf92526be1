/*
 * Checks how task texts are put into SGF trees and how tasks find their diagrams. Single texts
 * come first: the question goes to the root, success and failure to the ends of the first two
 * variations, and a second merge must change nothing. Then whole folders are merged, where files
 * in natural order are paired with tasks by position, and converter output is merged and compared
 * with golden files. The last tests cover the natural order itself, the search for a diagram by
 * task number, and the file write that replaces its target in one go.
 */
#include "eklo_book/generator/pipeline/diagram_merger.h"

#include "eklo_book/generator/pipeline/dgr_converter.h"
#include "eklo_book/generator/pipeline/natural_order.h"
#include "eklo_book/generator/pipeline/unique_file_write.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

using problems::dgr::testing::DgrBuilder;
using problems::dgr::testing::write_bytes;

// Fills only the five texts; the other fields of the task keep their defaults.
MergedTask task(const QString &question, const QString &success_title, const QString &success_comment,
                const QString &failure_title, const QString &failure_comment) {
    MergedTask t;
    t.question = question;
    t.success_title = success_title;
    t.success_comment = success_comment;
    t.failure_title = failure_title;
    t.failure_comment = failure_comment;
    return t;
}

// The texts carry marker lines such as "@C1", which must not reach the SGF. With number 3,
// "хорошо" becomes "3. Успех: хорошо", while "3. Неудача" already has its number and word and gets
// neither twice.
const MergedTask MARKED = task("@Q\nБелые начинают", "@C1\nхорошо", "@TV1\nВерно.", "@C2\n3. Неудача", "@TV2\nПлохо.");

TEST(CommentStep, TextCases) {
    const struct {
        const char *what;
        QString sgf;
        MergedTask task;
        QString out;
    } cases[] = {
        {"root only, the comment inside the closing parenthesis", "(;FF[4]CA[UTF-8]SZ[9]AB[aa]AW[bb])\n", MARKED,
         "(;FF[4]CA[UTF-8]SZ[9]AB[aa]AW[bb]C[Белые начинают])\n"},
        {"two variations: success on the first's last node, failure on the second's",
         "(;CA[UTF-8]SZ[9](;B[aa];W[bb])(;B[cc]))", MARKED,
         "(;CA[UTF-8]SZ[9]C[Белые начинают](;B[aa];W[bb]C[3. Успех: хорошо\nВерно.])(;B[cc]C[3. Неудача\nПлохо.]))"},
        {"three variations: the third gets nothing; nested ends are the last node of the last branch",
         "(;CA[UTF-8]SZ[9](;B[aa](;W[bb])(;W[dd]))(;B[cc])(;B[ee]))", task("", "", "", "3. Вариант 2: x", ""),
         "(;CA[UTF-8]SZ[9](;B[aa](;W[bb])(;W[dd]C[3. Успех]))(;B[cc]C[3. Вариант])(;B[ee]))"},
        {"a question with SGF characters is escaped and moves no other comment", "(;CA[UTF-8]SZ[9](;B[aa])(;B[cc]))",
         task("а]б(в;г\\", "", "к", "", ""),
         "(;CA[UTF-8]SZ[9]C[а\\]б(в;г\\\\](;B[aa]C[3. Успех\nк])(;B[cc]C[3. Неудача]))"},
        {"an old different root comment keeps one C value", "(;CA[UTF-8]SZ[9]C[Старый])", MARKED,
         "(;CA[UTF-8]SZ[9]C[Старый\n\nБелые начинают])"},
        {"an empty old comment holds no text that could match", "(;CA[UTF-8]SZ[9]C[])", MARKED,
         "(;CA[UTF-8]SZ[9]C[Белые начинают])"},
        {"a comment already holding the question is left alone", "(;CA[UTF-8]SZ[9]C[x Белые начинают y])", MARKED,
         "(;CA[UTF-8]SZ[9]C[x Белые начинают y])"},
        {"no game tree", "GN[x];B[aa]", MARKED, "GN[x];B[aa]"},
        {"damaged text", "(;", MARKED, "(;"},
        {"a cut-off file", "(;CA[UTF-8]SZ[9](;B[aa]", MARKED, "(;CA[UTF-8]SZ[9](;B[aa]"},
    };
    // The cases also fix the titles: an empty success title gives "3. Успех", an empty failure
    // title "3. Неудача", and "3. Вариант 2: x" is cut to "3. Вариант". An empty question adds no
    // C to the root.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(add_comments_to_sgf(c.sgf, c.task, 3), c.out);
        // The output is fed in again, because a folder may be merged more than once and the
        // comments must not pile up.
        EXPECT_EQ(add_comments_to_sgf(c.out, c.task, 3), c.out) << "a second merge changes nothing";
    }
}

TEST(CommentStep, PartsAndTags) {
    // Tags are removed wherever they stand in the text, and the rest is trimmed.
    EXPECT_EQ(clean_tags("  @Q\nвопрос @C1 @TV1@C2@TV2 "), "вопрос");
    EXPECT_TRUE(_has_variants("(;CA[UTF-8]SZ[9](;B[aa]))"));
    // The parentheses here are inside a C value, so a plain search for "(;" would wrongly find a
    // variation.
    EXPECT_FALSE(_has_variants("(;CA[UTF-8]SZ[9]C[(;B[aa])])"));
    // A line without parentheses shares its sequence with the root, and the comment must still
    // land before ;B[aa].
    EXPECT_EQ(add_root_comment("(;CA[UTF-8]SZ[9];B[aa])", "q"), "(;CA[UTF-8]SZ[9]C[q];B[aa])");
    // The title brings the word "Успех:" but no number, so only "12. " is put in front; the
    // missing failure title is filled with the plain word.
    EXPECT_EQ(add_variant_comments_to_last_moves("(;CA[UTF-8]SZ[9](;B[aa])(;B[bb]))", "Успех: t", "c", "", "", 12),
              "(;CA[UTF-8]SZ[9](;B[aa]C[12. Успех: t\nc])(;B[bb]C[12. Неудача]))");
}

class FolderMerge : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The folder tests rely on files being complete once this returns, since the merge reads them
    // straight away.
    void put(const QString &name, const QString &sgf) { core::write_file_atomic(dir.filePath(name), sgf.toUtf8()); }
    QString read(const QString &name) { return QString::fromUtf8(core::read_file_bytes(dir.filePath(name))); }
    // Each task has only a question, so a merged file differs from its input by one root comment,
    // such as "Вопрос 9".
    static ParsedTasks tasks(std::initializer_list<int> numbers) {
        ParsedTasks out;
        for (const int n : numbers) out[n] = ParsedTask{QStringLiteral("@Q\nВопрос %1").arg(n), "", "", "", "", {}};
        return out;
    }
};

TEST_F(FolderMerge, PairsInNaturalOrderAndRewritesInPlace) {
    // The names are created out of order and with mixed case in the extension, to show that the
    // merge sorts them and takes "2.SGF" too.
    for (const char *name : {"1.sgf", "2.SGF", "10.sgf", "11.sgf", "3.sgf"}) put(name, "(;CA[UTF-8]SZ[9])");
    put("notes.txt", "(;CA[UTF-8]SZ[9])");
    // A folder whose name ends in .sgf must not be taken for a file, as it would shift the
    // pairing.
    QDir(dir.path()).mkdir("sub.sgf");
    // Five files meet four tasks. Pairing goes by position, not by the number in the name: 1.sgf
    // gets task 7, and 10.sgf gets task 10 only because it is the fourth file.
    const FolderMergeResult r = merge_sgf_folder(dir.path(), tasks({7, 8, 9, 10}));
    std::vector<std::pair<int, QString>> pairs;
    for (const auto &[n, m] : r.merged) pairs.emplace_back(n, m.sgf_file);
    EXPECT_EQ(pairs, (std::vector<std::pair<int, QString>>{{7, "1.sgf"}, {8, "2.SGF"}, {9, "3.sgf"}, {10, "10.sgf"}}));
    EXPECT_EQ(r.merged.at(9).original_task_number, 9);
    EXPECT_EQ(read("3.sgf"), "(;CA[UTF-8]SZ[9]C[Вопрос 9])");
    EXPECT_EQ(r.merged.at(9).sgf_content, "(;CA[UTF-8]SZ[9]C[Вопрос 9])");
    // The fifth file has no task and stays as it was.
    EXPECT_EQ(read("11.sgf"), "(;CA[UTF-8]SZ[9])");
    EXPECT_EQ(r.lines.mid(0, 7),
              QStringList({"Порядок файлов после сортировки:", "1.sgf", "2.SGF", "3.sgf", "10.sgf", "11.sgf", ""}));
    // Four pairs with a rest of one: the log shows three and counts the others.
    EXPECT_TRUE(r.lines.contains("  ... и еще 1 пар"));
    EXPECT_TRUE(r.lines.contains("✅ Обновлено SGF файлов: 4 из 4"));
    EXPECT_EQ(r.lines.last(), "... и еще 1 задач");
    const QStringList again = merge_sgf_folder(dir.path(), tasks({7, 8, 9, 10})).lines;
    EXPECT_EQ(read("3.sgf"), "(;CA[UTF-8]SZ[9]C[Вопрос 9])");
    // The second run reports the same lines, including 4 of 4 files updated, although the texts
    // were already there.
    EXPECT_EQ(again, r.lines);
}

TEST_F(FolderMerge, EmptyFolderAndNoTasks) {
    // The heading and the blank line are written before the missing files are noticed, so they are
    // part of the result.
    EXPECT_EQ(merge_sgf_folder(dir.path(), tasks({1})).lines,
              QStringList({"Порядок файлов после сортировки:", "", "❌ SGF файлы не найдены в указанной папке"}));
    put("1.sgf", "(;CA[UTF-8]SZ[9])");
    const QStringList lines = merge_sgf_folder(dir.path(), {}).lines;
    EXPECT_TRUE(lines.contains("❌ Не удалось создать пары SGF-текст"));
    EXPECT_EQ(lines.last(), "❌ Не удалось найти соответствующие пары SGF-текст");
}

// Every property of every node, C and GN aside, as the reader gives it.
QStringList values_without_texts(const QString &sgf) {
    QStringList out;
    // The stack below holds bare pointers into these trees, so they must stay alive until the walk
    // ends.
    auto trees = shared::read_sgf_trees(sgf);
    std::vector<const shared::SGFNode *> stack;
    for (const auto &t : trees) stack.push_back(t.get());
    while (!stack.empty()) {
        const shared::SGFNode *n = stack.back();
        stack.pop_back();
        for (const auto &p : n->properties)
            if (p.name != "C" && p.name != "GN") out << p.name + "=" + p.values.join("|");
        // Children are pushed last to first, so the first child is popped next and the values come
        // out in file order. A lost, changed or moved property therefore shows as a difference
        // between two lists.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    return out;
}

TEST(ConverterOutputMerge, GoldenAtTwoBoardSizes) {
    const struct {
        const char *golden;
        int width, height;
    } cases[] = {{"merged_19x19.sgf", 19, 19}, {"merged_48x75.sgf", 48, 75}};
    // The small board has one letter for each coordinate; the large one adds stones past column or
    // row 25, such as Ax, whose column 26 is written "aa".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.golden);
        QTemporaryDir dir;
        DgrBuilder base(c.width, c.height);
        base.stone("cc", 'B').stone("dd", 'W').character("ee", u'A');
        // Past the 26th line the converter writes points in bijective base 26.
        if (c.width > 26) base.stone("Ax", 'B').stone("vW", 'W');
        write_bytes(dir.path(), "7.dgr", base.bytes());
        // The label is a closing bracket, so it has to survive escaping by the converter, reading,
        // and escaping again by the merge.
        write_bytes(
            dir.path(), "7a.dgr",
            DgrBuilder(c.width, c.height).stone("pd", 'B', 1).stone("qf", 'W', 2).character("rr", u']').bytes());
        write_bytes(dir.path(), "7b.dgr", DgrBuilder(c.width, c.height).stone("dp", 'B', 1).bytes());
        const QString sgf = DGRBatchConverter().convert_dgr_tree_to_sgf(dir.filePath("7.dgr"));
        const QString merged = add_comments_to_sgf(sgf, MARKED, 7);
        // This check does not depend on the golden file: it still catches a damaged property if
        // that file is replaced by a new output.
        EXPECT_EQ(values_without_texts(merged), values_without_texts(sgf));
        // The folder is a macro joined to "/" as adjacent string literals, so the build must
        // define it as a quoted string.
        const QString golden = QStringLiteral(EKLO_PIPELINE_GOLDEN_DIR "/") + c.golden;
        EXPECT_EQ(merged, QString::fromUtf8(core::read_file_bytes(golden)));
    }
}

TEST(NaturalOrder, DigitsByValueCaseIgnored) {
    EXPECT_EQ(natsorted_paths({"a2.sgf", "A10.sgf", "a1.sgf"}), QStringList({"a1.sgf", "a2.sgf", "A10.sgf"}));
    // 9 comes before 10 by value. The two names that differ only in case count as equal for the
    // order and come out as they were given.
    EXPECT_EQ(natsorted_paths({"Problem3.sgf", "problem3.sgf", "p/10.sgf", "p/9.sgf"}),
              QStringList({"p/9.sgf", "p/10.sgf", "Problem3.sgf", "problem3.sgf"}));
}

class PipelineMerger : public ::testing::Test {
protected:
    QTemporaryDir dir;
    void dgr(const QString &name) { write_bytes(dir.path(), name, DgrBuilder(9, 9).stone("cc", 'B').bytes()); }
};

TEST_F(PipelineMerger, FindsEachTasksFileByNumber) {
    // Two files fit task 7; the last check of this test shows that problem_007.dgr is preferred to
    // 7.dgr. Leading zeros do not matter.
    dgr("problem_007.dgr");
    dgr("7.dgr");
    dgr("prob_8.dgr");
    dgr("tesuji_012.dgr");
    dgr("12a.dgr");
    ParsedTasks tasks;
    // Task 13 has no file and is dropped from the result without an error.
    for (const int n : {7, 8, 12, 13}) tasks[n] = ParsedTask{"q", "s", "sc", "f", "fc", {}};
    const auto merged = DiagramCommentMerger().merge_diagrams_with_comments(dir.path(), tasks);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged.at(7).question, "@Q\nq");
    // The failure variant holds the fixed word and not the title "f", while the success variant
    // below keeps its title "s".
    EXPECT_EQ(merged.at(7).failure_variant, "@C2\nНеудача");
    EXPECT_EQ(merged.at(8).success_variant, "@C1\ns");
    EXPECT_EQ(merged.at(12).failure_comment, "@TV2\nfc");
    EXPECT_EQ(merged.at(7).sgf_content, DGRBatchConverter().convert_dgr_tree_to_sgf(dir.filePath("problem_007.dgr")));
}

} // namespace
} // namespace eklo::book

namespace eklo::book {
namespace {

TEST(UniqueFileWrite, ReplacesTheFileAndLeavesNoTemporaryFile) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the first write has to create it.
    const QString path = dir.filePath("sub/1.sgf");
    write_file_through_unique_temp(path, "(;A)");
    write_file_through_unique_temp(path, "(;B)");
    EXPECT_EQ(core::read_file_bytes(path), "(;B)");
    // Hidden files are listed too, so a leftover temporary file with a leading dot would be seen.
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList({"1.sgf"}));
    // Temporary files are commonly created for their owner alone; the finished file must be
    // readable by others.
    EXPECT_TRUE(QFileInfo(path).permissions().testFlag(QFileDevice::ReadOther));
    // A folder where the file should be: the write fails and leaves the folder as it was.
    QDir(dir.path()).mkpath("sub/2.sgf");
    EXPECT_THROW(write_file_through_unique_temp(dir.filePath("sub/2.sgf"), "(;C)"), core::OSError);
    // Only files are listed, so the folder 2.sgf does not appear, and a temporary file left by the
    // failed write would.
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList({"1.sgf"}));
}

} // namespace
} // namespace eklo::book
