/*
 * Converts small DGR boards, built byte by byte in a temporary folder, and compares the SGF text
 * or the error message with the expected string in full. A base file and its lettered or numbered
 * neighbours form one family, whose members become the variations of a single tree. The first
 * tests fix the text of such trees, the middle ones the messages for damaged input and the choice
 * of family members, and the last one the run over a whole folder.
 */
#include "eklo_book/generator/pipeline/dgr_converter.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using eklo::book::DGRBatchConverter;
using eklo::book::DgrBatchResult;
using eklo::problems::dgr::testing::dgr_header;
using eklo::problems::dgr::testing::DgrBuilder;
using eklo::problems::dgr::testing::write_bytes;

namespace {

// Cell characters that come out as shape marks instead of LB labels: in order, they give MA, CR,
// TR and SQ.
const QChar CROSS(u'\u0456');
const QChar CIRCLE(u'\u0491');
const QChar TRIANGLE(u'\u00B1');
const QChar SQUARE(u'\u00B0');

// Gives the message of a failed conversion. A conversion that succeeds yields "no error", so a
// case that should fail shows up as an ordinary text mismatch; an exception of another type goes
// through to the test.
QString error_of(const QString &path) {
    try {
        DGRBatchConverter().convert_dgr_tree_to_sgf(path);
    } catch (const eklo::core::RuntimeError &e) {
        return e.message();
    }
    return "no error";
}

class DgrConverter : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The result of write_bytes() serves below as the path to convert, so writing and converting
    // fit in one expression.
    QString put(const QString &name, const QByteArray &bytes) { return write_bytes(dir.path(), name, bytes); }
    QString convert(const QString &name, bool variants = true) {
        return DGRBatchConverter().convert_dgr_tree_to_sgf(dir.filePath(name), variants);
    }
};

TEST_F(DgrConverter, FamilyBecomesOneTreeByteForByte) {
    // Stones without a number are the position and go to AB and AW on the root; numbered stones
    // are moves, so 5a and 5b each give a variation.
    put("5.dgr", DgrBuilder(19, 19).stone("cc", 'B').stone("dd", 'B').stone("ee", 'W').bytes());
    put("5a.dgr", DgrBuilder(19, 19).stone("pd", 'B', 1).stone("qf", 'W', 2).character("rr", CROSS).bytes());
    put("5b.dgr", DgrBuilder(19, 19).stone("dp", 'B', 1).bytes());
    // The cross at rr joins the node of the last move, W[qf], and brings a line break with it; 5b
    // has no marks and closes at once.
    EXPECT_EQ(convert("5.dgr"), "(;FF[4]GM[1]SZ[19]CA[UTF-8]\nAB[cc][dd]\nAW[ee]\n"
                                "(;B[pd];W[qf]MA[rr]\n)(;B[dp]))\n");
    // With variants off, 5a and 5b are ignored although they lie in the same folder, and only the
    // position remains.
    EXPECT_EQ(convert("5.dgr", false), "(;FF[4]GM[1]SZ[19]CA[UTF-8]\nAB[cc][dd]\nAW[ee]\n)\n");
}

TEST_F(DgrConverter, LinesMarksAndSizes) {
    const struct {
        const char *what;
        QByteArray bytes;
        QString sgf;
    } cases[] = {
        {"a 9x9 board cut from its corners, a line from move 5",
         DgrBuilder(19, 19).corners(9, 9).stone("cc", 'B', 5).stone("dd", 'W', 6).stone("ee", 'B', 7).bytes(),
         "(;FF[4]GM[1]SZ[9:9]CA[UTF-8]\n;MN[5]B[cc];W[dd];B[ee])\n"},
        {"gaps in the numbering are passes",
         DgrBuilder(19, 19).stone("aa", 'B', 1).stone("bb", 'W', 2).stone("cc", 'B', 5).bytes(),
         "(;FF[4]GM[1]SZ[19]CA[UTF-8]\n;B[aa];W[bb];B[];W[];B[cc])\n"},
        {"labels, an escaped bracket, a circle and shapes on the root",
         DgrBuilder(19, 19)
             .character("aa", u']')
             .character("ba", u'\\')
             .character("ca", u'A')
             .character("da", CIRCLE)
             .character("ea", TRIANGLE)
             .character("fa", SQUARE)
             .stone("ga", 'B')
             .character("ga", CROSS)
             .bytes(),
         "(;FF[4]GM[1]SZ[19]CA[UTF-8]\nAB[ga]\nLB[aa:\\]]\nLB[ba:\\\\]\nLB[ca:A]\nCR[da]\nTR[ea]\nSQ[fa]\nMA[ga]\n)\n"},
        {"a numbered stone is only a move", DgrBuilder(19, 19).stone("aa", 'W', 1).character("aa", u'X').bytes(),
         "(;FF[4]GM[1]SZ[19]CA[UTF-8]\n;W[aa])\n"},
        {"a non-square board", DgrBuilder(7, 5).stone("aa", 'B').bytes(), "(;FF[4]GM[1]SZ[7:5]CA[UTF-8]\nAB[aa]\n)\n"},
        {"elements shorter than six bytes give an empty grid", dgr_header(0xABCDEF12u, 3, 2, 3) + QByteArray(18, '\1'),
         "(;FF[4]GM[1]SZ[3:2]CA[UTF-8]\n)\n"},
    };
    // Each case overwrites one.dgr, which has no family, so its moves follow the root without
    // inner parentheses. A line starting at move 5 opens with MN[5]; after moves 1 and 2 a stone
    // numbered 5 is preceded by B[] and W[] for the absent 3 and 4.
    for (const auto &c : cases) {
        put("one.dgr", c.bytes);
        EXPECT_EQ(convert("one.dgr"), c.sgf) << c.what;
    }
}

TEST_F(DgrConverter, OlderFormAndPointsPastZ) {
    DgrBuilder legacy(48, 75);
    // Column 26 is written "aa" and row 0 "a", which makes the point "aaa".
    legacy.stone("Aa", 'B', 1); // column 26
    put("old.dgr", legacy.legacy_bytes());
    EXPECT_EQ(convert("old.dgr"), "(;FF[4]GM[1]SZ[48:75]CA[UTF-8]\n;B[aaa])\n");
    const struct {
        int index;
        const char *letters;
    } coordinates[] = {{0, "a"}, {25, "z"}, {26, "aa"}, {27, "ab"}, {51, "az"}, {52, "ba"}, {74, "bw"}};
    // The first of two letters counts from 1 and the second from 0: "bw" is 2 * 26 + 22 = 74, and
    // "az" is 1 * 26 + 25 = 51.
    for (const auto &c : coordinates) EXPECT_EQ(DGRBatchConverter::sgf_coordinate(c.index), c.letters);
}

TEST_F(DgrConverter, DamagedFilesGetTheirMessages) {
    const QString prefix = "Ошибка преобразования DGR дерева: ";
    const struct {
        QByteArray bytes;
        QString error;
    } cases[] = {
        {QByteArray(15, '\0'), "Файл DGR слишком короткий"},
        {QByteArray(7201, '\0'), "Неверный формат DGR (checkcode)"},
        {QByteArray(7199, '\0'), "Неверный формат DGR (checkcode)"},
        {dgr_header(0xABCDEF12u, 2, 2, 0) + QByteArray(64, '\0'), "Неверный размер элемента в DGR"},
        {dgr_header(0xABCDEF12u, 2, 2, -6) + QByteArray(64, '\0'), "Неверный размер элемента в DGR"},
        {dgr_header(0xABCDEF12u, 0, 2, 6) + QByteArray(64, '\0'), "Некорректные размеры в заголовке DGR"},
        {dgr_header(0xABCDEF12u, 2, -1, 6) + QByteArray(64, '\0'), "Некорректные размеры в заголовке DGR"},
        {dgr_header(0xABCDEF12u, 5, 5, 6) + QByteArray(64, '\0'), "Некорректные размеры в заголовке DGR"},
        // A header whose array size overflows 64 bits is refused, not wrapped.
        {dgr_header(0xABCDEF12u, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF), "Некорректные размеры в заголовке DGR"},
        // 2 x 2 x 6 = 24 bytes fit the 30-byte file only by running into the header.
        {dgr_header(0xABCDEF12u, 2, 2, 6) + QByteArray(14, '\0'), "Не удалось прочитать массив элементов DGR"},
    };
    // The file is written while the argument is evaluated, so every case converts its own bytes
    // under the same name.
    for (const auto &c : cases) EXPECT_EQ(error_of(put("bad.dgr", c.bytes)), prefix + c.error) << c.error.toStdString();
    // For a missing file only the prefix is compared; the rest of the message is left open.
    EXPECT_TRUE(error_of(dir.filePath("missing.dgr")).startsWith(prefix));
    // A damaged variant fails the whole family.
    put("3.dgr", DgrBuilder(9, 9).bytes());
    put("3a.dgr", QByteArray(3, '\0'));
    // The base 3.dgr is whole, yet the error of 3a.dgr comes out and no partial tree is returned.
    EXPECT_EQ(error_of(dir.filePath("3.dgr")), prefix + "Файл DGR слишком короткий");
}

TEST_F(DgrConverter, FamilyMembers) {
    // There is no 12-2.dgr, and 12-3.dgr is left out, while 12_1 and 12_2 follow each other and
    // both belong. 12c.sgf has the wrong extension.
    for (const char *name : {"12.dgr", "12a.dgr", "12b.dgr", "12-1.dgr", "12-3.dgr", "12_1.dgr", "12_2.dgr", "12c.sgf"})
        put(name, DgrBuilder(9, 9).bytes());
    QStringList names;
    for (const QString &p : DGRBatchConverter::collect_variant_files(dir.filePath("12.dgr")))
        names << QFileInfo(p).fileName();
    // The order matters because it is the order of the variations: the base, then letters, then
    // hyphen numbers, then underscore numbers.
    EXPECT_EQ(names, (QStringList{"12.dgr", "12a.dgr", "12b.dgr", "12-1.dgr", "12_1.dgr", "12_2.dgr"}));
}

TEST_F(DgrConverter, FolderConversion) {
    QTemporaryDir out;
    const QString target = QDir(out.path()).filePath("sgf");
    // An empty folder is reported as an error entry with nothing written, not as an exception.
    EXPECT_EQ(DGRBatchConverter().batch_convert_dgr_trees(dir.path(), target),
              (DgrBatchResult{0, {"В папке не найдено DGR файлов"}}));

    put("7.dgr", DgrBuilder(9, 9).stone("cc", 'B').bytes());
    put("7a.dgr", DgrBuilder(9, 9).stone("dd", 'W', 1).bytes());
    put("note.DGR", DgrBuilder(9, 9).bytes());
    put("10.dgr", QByteArray(4, '\0'));
    put("2.dgr", QByteArray(4, '\0'));
    put("readme.txt", "x");
    const auto result = DGRBatchConverter().batch_convert_dgr_trees(dir.path(), target);
    // Only 7 counts: 7a goes into its tree, note.DGR is not taken in this mode, and the damaged 2
    // and 10 add errors without stopping the run.
    EXPECT_EQ(result.written, 1);
    // Natural order: 2 before 7 before 10.
    EXPECT_EQ(
        result.errors,
        (QStringList{"Ошибка конвертации дерева 2.dgr: Ошибка преобразования DGR дерева: Файл DGR слишком короткий",
                     "Ошибка конвертации дерева 10.dgr: Ошибка преобразования DGR дерева: Файл DGR слишком короткий"}));
    QFile sgf(QDir(target).filePath("7.sgf"));
    ASSERT_TRUE(sgf.open(QIODevice::ReadOnly));
    // The file on disk must equal the direct conversion, variation included.
    EXPECT_EQ(QString::fromUtf8(sgf.readAll()), convert("7.dgr"));
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"7.sgf"});

    // With these two flags every file is converted by itself, so 7a and note now get files of
    // their own, while 2 and 10 still produce none.
    const auto everything = DGRBatchConverter().batch_convert_dgr_trees(dir.path(), target, false, true);
    EXPECT_EQ(everything.written, 3); // 7, 7a and note, each alone
    EXPECT_EQ(QDir(target).entryList(QDir::Files), (QStringList{"7.sgf", "7a.sgf", "note.sgf"}));
}

} // namespace
