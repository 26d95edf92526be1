/*
 * Runs the shared series checks on a SQLite file, then tests prefix detection, file listing and
 * file ordering with small inputs that need no database.
 */
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"
#include "eklo_book/editor/dgr/planning/tests/structured_series_checks.h"
#include "eklo_core/natural_order.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;

namespace {

fx::SeriesShelf sqlite(const fx::SqliteTestShelf &file) { return {file.shelf.connect, file.shelf.config, QString()}; }

} // namespace

TEST(StructuredSeries, TargetsAndPlan) {
    fx::SqliteTestShelf file;
    fx::check_series_targets_and_plan(sqlite(file));
}

TEST(StructuredSeries, Import) {
    fx::SqliteTestShelf file;
    fx::check_series_import(sqlite(file));
}

TEST(StructuredSeries, SeriesPrefixIsTheMostCommonAndFilesComeInNaturalOrder) {
    using editor::structured_series::series_prefix;
    // Y wins with two names. X-p0001 has four digits and doesn't count; if it did, X would tie and
    // win as the first met.
    EXPECT_EQ(series_prefix({"a/X-p001.dgr", "a/Y-p002-1.dgr", "a/Y-p003.dgr", "a/X-p0001.dgr", "a/Z-1-2.dgr"}),
              QString("Y"));
    EXPECT_EQ(series_prefix({"B-p001.dgr", "A-p002.dgr"}), QString("B")) << "the first met at equal counts";
    // Two digits and four digits both fail the pNNN form, so there is no prefix at all.
    EXPECT_EQ(series_prefix({"book-p12.dgr", "book-p1234.dgr"}), std::nullopt);
    QTemporaryDir dir;
    for (const char *name : {"s-p10.dgr", "s-p9.DGR", "s-p100.dgr", "readme.txt"}) {
        QFile f(QDir(dir.path()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder with a matching name must not be listed as a file. Among the files, the suffix
    // matches in either case.
    QDir(dir.path()).mkdir("sub.dgr");
    QStringList names;
    for (const QString &path : editor::structured_series::_structured_dgr_files(dir.path()))
        names << QFileInfo(path).fileName();
    EXPECT_EQ(names, (QStringList{"s-p9.DGR", "s-p10.dgr", "s-p100.dgr"}));
    using editor::structured_series::_structured_dgr_natural_key;
    // The key drops the folder, lowers the case and pads each run of digits with zeros to a fixed
    // width, so plain string comparison puts 2 before 10.
    EXPECT_EQ(_structured_dgr_natural_key("dir/S-p009-2.DGR"),
              QString("s-p00000000000000000009-00000000000000000002.dgr"));
    EXPECT_LT(_structured_dgr_natural_key("Fig2.dgr"), _structured_dgr_natural_key("fig10.dgr"));
}

// The series' file order is the suite's one natural order, also where a padded key would differ
// (a number against a punctuation mark at the same place).
TEST(StructuredSeriesFiles, FileOrderIsTheSuitesNaturalOrder) {
    using editor::structured_series::natural_name_less;
    const std::pair<const char *, const char *> pairs[] = {
        {"dir/fig10.dgr", "other/fig.5.dgr"}, {"a/Fig2.dgr", "fig10.dgr"}, {"s-p9.dgr", "S-p10.dgr"}};
    // Both directions are compared, since "not less" in one direction alone could mean either
    // equal or greater.
    for (const auto &[a, b] : pairs) {
        EXPECT_EQ(natural_name_less(a, b), eklo::core::natural_less(QFileInfo(a).fileName(), QFileInfo(b).fileName()))
            << a;
        EXPECT_EQ(natural_name_less(b, a), eklo::core::natural_less(QFileInfo(b).fileName(), QFileInfo(a).fileName()))
            << b;
    }
}
