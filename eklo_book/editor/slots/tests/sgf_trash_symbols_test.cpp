/*
 * Covers the clean-up that turns stray labels into circles and names variations "Correct". The
 * tests go from the rule for one label, through the rewriting of a single SGF text and its counts,
 * to a run over a folder that writes its results into a subfolder. The same property is checked
 * for texts and folders: a second run over a result changes nothing more.
 */
#include "eklo_book/editor/slots/sgf_trash_symbols.h"
#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;

namespace {

void write_bytes(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read_bytes(const QString &path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from one that is empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

TEST(TrashSymbols, LabelTexts) {
    // One character outside the normal set spoils the whole text, as in "A®". Letters are judged
    // one by one: "ї", "є" and "і" are normal, "ґ" is not. An empty text is not normal, but a tab
    // is.
    const struct {
        const char *text;
        bool normal;
    } cases[] = {
        {"A", true},   {"12", true}, {"а", true},    {"Ёж", true}, {"ї є і Ї Є І", true}, {"a-b.c,d!e?", true},
        {"", false},   {"®", false}, {"#", false},   {"@", false}, {"中", false},         {"ґ", false},
        {"A®", false}, {"(", false}, {"1:2", false}, {"\t", true},
    };
    for (const auto &c : cases) EXPECT_EQ(is_normal_label_text(QString::fromUtf8(c.text)), c.normal) << c.text;
}

TEST(TrashSymbols, Rewrites) {
    // The labels column counts replaced values, not circles: [bb:#][cc:@][bb:©] is 3 labels but 2
    // circles. An LB left without values disappears. The name goes directly before the move, at
    // the start of its node, and a variation whose first node opens with a comment or has a name
    // already is left as it is.
    const struct {
        const char *what, *sgf, *expected;
        int labels, variations;
    } cases[] = {
        {"a stray label becomes a circle in its own node, the normal one stays",
         "(;GM[1]SZ[19];B[aa]LB[bb:®][cc:A];W[dd]LB[ee:])", "(;GM[1]SZ[19];N[Correct]B[aa]LB[cc:A]CR[bb];W[dd]CR[ee])",
         2, 1},
        {"every value of one LB is looked at, a point twice is marked once", "(;GM[1]LB[aa:1][bb:#][cc:@][bb:©])",
         "(;GM[1]LB[aa:1]CR[bb][cc])", 3, 0},
        {"an existing circle is kept", "(;GM[1]CR[aa]LB[bb:#])", "(;GM[1]CR[aa][bb])", 1, 0},
        {"variations that begin with a move are marked", "(;GM[1]AB[aa](;B[bb];W[cc])(;W[dd])(;C[x];B[ee]))",
         "(;GM[1]AB[aa](;N[Correct]B[bb];W[cc])(;N[Correct]W[dd])(;C[x];B[ee]))", 0, 2},
        {"the root's single line is a variation too, a named one is left", "(;GM[1];B[aa](;N[Wrong]W[bb])(;W[cc]))",
         "(;GM[1];N[Correct]B[aa](;N[Wrong]W[bb])(;N[Correct]W[cc]))", 0, 2},
        {"a pass is no move", "(;GM[1](;B[])(;W[tt]))", "(;GM[1](;B[])(;N[Correct]W[tt]))", 0, 1},
        {"a label with an escaped bracket is seen whole", "(;GM[1]LB[aa:a\\]b])", "(;GM[1]CR[aa])", 1, 0},
        {"nothing to do", "(;GM[1]CA[UTF-8]LB[aa:Б])", "(;GM[1]CA[UTF-8]LB[aa:Б])", 0, 0},
    };
    for (const auto &c : cases) {
        TrashRewrite summary;
        const QString out = rewrite_trash_symbols_text(QString::fromUtf8(c.sgf), &summary);
        QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(out.toStdString(), expected.toStdString()) << c.what;
        EXPECT_EQ(summary.labels_replaced, c.labels) << c.what;
        EXPECT_EQ(summary.variations_marked, c.variations) << c.what;
        // The result has no stray label left and its variations are named, so rewriting it must
        // give the same text.
        EXPECT_EQ(rewrite_trash_symbols_text(out).toStdString(), out.toStdString())
            << c.what << ": a second run adds nothing";
    }
    // Text without any game tree is an error and is not passed through unchanged.
    EXPECT_THROW(rewrite_trash_symbols_text("no tree here"), eklo::core::ValueError);
}

TEST(TrashSymbols, FolderRunWritesEveryFileIntoItsSubfolder) {
    QTemporaryDir dir;
    const QDir folder(dir.path());
    // the charset a file declares is the one it is read in
    write_bytes(folder.filePath("cp1251.sgf"),
                QByteArray("(;CA[windows-1251]GM[1]C[") + QByteArray("\xcf\xf0\xe8") + QByteArray("]LB[aa:\xa9])"));
    write_bytes(folder.filePath("clean.sgf"), "(;GM[1]LB[aa:A])");
    // The bytes \xff\xfe are not valid UTF-8, so the file cannot be read in the charset it
    // declares.
    write_bytes(folder.filePath("broken.sgf"), "(;CA[UTF-8]GM[1]C[\xff\xfe])");
    write_bytes(folder.filePath("notes.txt"), "(;GM[1]LB[aa:#])");
    // write_bytes makes no folders, so the subfolder has to exist first.
    QDir(folder.filePath("sub")).mkpath(".");
    write_bytes(folder.filePath("sub/deep.sgf"), "(;GM[1]LB[aa:#])");

    QStringList lines;
    const TrashFolderReport report = replace_trash_symbols_in_folder(folder.path(),
                                                                     [&](const QString &line) { lines << line; });
    const QDir out(folder.filePath(NO_TRASH_FOLDER));
    EXPECT_EQ(report.output_folder, out.path());
    // Only files that were written are counted here. The broken one is counted as an error and
    // does not stop the run.
    EXPECT_EQ(report.processed, 2);
    EXPECT_EQ(report.errors, 1) << lines.join('\n').toStdString();
    // The copy is written in UTF-8, so its CA has to change along with the text. The byte \xa9 is
    // © in windows-1251, a stray label that becomes a circle.
    EXPECT_EQ(QString::fromUtf8(read_bytes(out.filePath("cp1251.sgf"))).toStdString(), "(;CA[UTF-8]GM[1]C[При]CR[aa])");
    EXPECT_EQ(read_bytes(out.filePath("clean.sgf")), "(;GM[1]LB[aa:A])") << "written even without a change";
    EXPECT_FALSE(out.exists("broken.sgf"));
    EXPECT_FALSE(out.exists("notes.txt"));
    // Files in subfolders are not taken. This also keeps the output folder, which lies inside the
    // source folder, out of later runs.
    EXPECT_FALSE(out.exists("deep.sgf"));
    EXPECT_EQ(read_bytes(folder.filePath("clean.sgf")), "(;GM[1]LB[aa:A])") << "sources untouched";
    EXPECT_EQ(read_bytes(folder.filePath("notes.txt")), "(;GM[1]LB[aa:#])");
    // The lines are read by index below, so a wrong count must end the test here. They follow the
    // file names: broken, clean, cp1251.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("[REPLACE_TRASH] Error processing broken.sgf: ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "[REPLACE_TRASH] Processed clean.sgf: no changes needed");
    EXPECT_EQ(lines[2], "[REPLACE_TRASH] Processed cp1251.sgf: changes made");

    // a run again over the same folder replaces the copies and leaves no temporary file
    write_bytes(folder.filePath("clean.sgf"), "(;GM[1]LB[aa:B])");
    // The callback for the log lines may be left out.
    EXPECT_EQ(replace_trash_symbols_in_folder(folder.path()).processed, 2);
    EXPECT_EQ(read_bytes(out.filePath("clean.sgf")), "(;GM[1]LB[aa:B])");
    EXPECT_EQ(out.entryList(QDir::Files), QStringList({"clean.sgf", "cp1251.sgf"}));

    // a second run over the output folder changes nothing more
    const TrashFolderReport again = replace_trash_symbols_in_folder(out.path());
    EXPECT_EQ(again.processed, 2);
    // This run puts its results into a further subfolder inside the first output folder, so both
    // generations can be compared byte by byte.
    EXPECT_EQ(read_bytes(QDir(again.output_folder).filePath("cp1251.sgf")), read_bytes(out.filePath("cp1251.sgf")));

    QTemporaryDir empty;
    try {
        replace_trash_symbols_in_folder(empty.path());
        FAIL();
    } catch (const eklo::core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("В папке %1 не найдено SGF файлов").arg(empty.path()));
    }
    // The check for files has to come before the output folder is created.
    EXPECT_FALSE(QDir(empty.path()).exists(NO_TRASH_FOLDER)) << "nothing made without files";
}
