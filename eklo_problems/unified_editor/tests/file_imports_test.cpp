/*
 * Checks turning a rank choice into a rating and finding files by extension in a temporary folder.
 */
#include "eklo_problems/unified_editor/file_imports.h"

#include "eklo_core/testing/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems;

namespace {

TEST(FileImportChoices, RankChoicesGiveRatings) {
    // A rank is worth 100 points and 30k starts at 50, so 10k is 50 + 20 × 100 = 2050 and 1d is 50
    // + 30 × 100 = 3050.
    const std::pair<QString, int> cases[] = {{"0 — Undefined", 0}, {"10k", 2050}, {"30k", 50}, {"1d", 3050}};
    for (const auto &[choice, rating] : cases)
        EXPECT_EQ(rating_for_rank_choice(choice), rating) << choice.toStdString();
}

TEST(FileImportChoices, FilesAreFoundInAnyLetterCaseSortedAndOnlyBelowWhenRecursive) {
    QTemporaryDir dir;
    for (const char *name : {"b.SGF", "a.sgf", "sub/c.Sgf", "x.sgf.txt", "sub/d.dgr"}) {
        // QFile does not create parent folders, so "sub" must exist before the open.
        QDir().mkpath(QFileInfo(dir.filePath(name)).absolutePath());
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder whose name matches must not be listed as a file.
    QDir().mkpath(dir.filePath("folder.sgf"));
    const auto names = [&](bool recursive) {
        QStringList out;
        for (const QString &p : find_files_with_extension(dir.path(), ".sgf", recursive))
            out << QDir(dir.path()).relativeFilePath(p);
        return out;
    };
    EXPECT_EQ(names(false), (QStringList{"a.sgf", "b.SGF"}));
    EXPECT_EQ(names(true), (QStringList{"a.sgf", "b.SGF", "sub/c.Sgf"}));
}

} // namespace
