// The folder listing: which files count, their natural order, and the file system's refusals.
#include "eklo_core/errors.h"
#include "eklo_problems/dgr_viewer/dgr_file_list.h"
#include "viewer_fixture.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::problems::dgr_viewer {
namespace {

// Strips the folder and keeps the order, so expected lists can be written as plain file names.
QStringList names(const QStringList &paths) {
    QStringList out;
    for (const QString &path : paths) out << QFileInfo(path).fileName();
    return out;
}

TEST(ListDgrFiles, OnlyDgrFilesDirectlyInTheFolderInNaturalOrder) {
    struct Case {
        QStringList files, listed;
    };
    // In the first case 9 precedes 10 although "1" sorts before "9" as text, and ".DGR" counts
    // like ".dgr". In the second, B1 follows a10 because letter case does not decide the order.
    const Case cases[] = {
        {{"10.dgr", "9.DGR", "a.dgr", "notes.txt"}, {"9.DGR", "10.dgr", "a.dgr"}},
        {{"B1.dgr", "a10.dgr", "a2.dgr"}, {"a2.dgr", "a10.dgr", "B1.dgr"}},
        // A number sorts before a text at the same place; digit runs compare by value.
        {{"x.dgr", "007.dgr", "3-10.dgr", "3-9.dgr", "3.dgr"}, {"3-9.dgr", "3-10.dgr", "3.dgr", "007.dgr", "x.dgr"}},
        // ".dgr" alone is a hidden file without an extension; other hidden files count.
        {{".dgr", ".7.dgr", "a.dgr.bak", "adgr", "b.Dgr"}, {".7.dgr", "b.Dgr"}},
        {{"Задача10.dgr", "задача2.dgr"}, {"задача2.dgr", "Задача10.dgr"}},
        {{}, {}},
    };
    for (const Case &c : cases) {
        // Each case gets a new folder, so files of an earlier case cannot show up in its list.
        QTemporaryDir dir;
        for (const QString &file : c.files) testing::write_file(dir.path(), file, "x");
        EXPECT_EQ(names(list_dgr_files(dir.path())), c.listed) << c.files.join(' ').toStdString();
    }
}

TEST(ListDgrFiles, SubfoldersAndTheirFilesAreLeftOutAndPathsLieInTheFolder) {
    QTemporaryDir dir;
    // The folder's own name ends in ".dgr", so a check of names alone would list it.
    ASSERT_TRUE(QDir(dir.path()).mkpath("inner.dgr"));
    testing::write_file(dir.filePath("inner.dgr"), "deep.dgr", "x");
    testing::write_file(dir.path(), "top.dgr", "x");
    // A link to a file is listed under its own path, not its target's; the next link has no target
    // and is left out.
    ASSERT_TRUE(QFile::link(dir.filePath("top.dgr"), dir.filePath("link.dgr")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling.dgr")));
    EXPECT_EQ(list_dgr_files(dir.path()), (QStringList{dir.filePath("link.dgr"), dir.filePath("top.dgr")}));
}

TEST(ListDgrFiles, NamesDifferingInLetterCaseKeepOneOrder) {
    QTemporaryDir dir;
    // The files are made in mixed order, so the expected order cannot come from creation order.
    // The four names are separate files only where the file system tells letter case apart.
    for (const char *file : {"b.dgr", "A.dgr", "a.dgr", "B.dgr"}) testing::write_file(dir.path(), file, "x");
    EXPECT_EQ(names(list_dgr_files(dir.path())), (QStringList{"A.dgr", "a.dgr", "B.dgr", "b.dgr"}));
}

TEST(ListDgrFiles, AFolderThatIsNotThereOrNotAFolderIsRefused) {
    QTemporaryDir dir;
    // This path exists, so its refusal must come from being a file and not from being absent.
    const QString file = testing::write_file(dir.path(), "plain.dgr", "x");
    const QString missing = dir.filePath("missing");
    // The error is caught by hand because its message is checked as well as its type; reaching
    // ADD_FAILURE means nothing was thrown.
    try {
        list_dgr_files(missing);
        ADD_FAILURE() << "a missing folder is listed";
    } catch (const core::FileNotFoundError &error) {
        EXPECT_EQ(error.message(), "No such folder: " + missing);
    }
    try {
        list_dgr_files(file);
        ADD_FAILURE() << "a file is listed";
    } catch (const core::OSError &error) {
        EXPECT_EQ(error.message(), "Not a folder: " + file);
    }
}

} // namespace
} // namespace eklo::problems::dgr_viewer
