/*
 * Checks the records that tell which DGR files belong to a workflow and where they are now. Files
 * picked from elsewhere are copied into the folder and listed in a registry, which is then merged
 * into the source groups. Reserve copies are offered only while their digests match the run's
 * manifest. Used originals move to a Done folder, and a journal in the run folder lets them be
 * restored. Digests tie these steps together: a changed, missing or doubled file stops the
 * operation with an error that names it.
 */
#include "eklo_book/editor/dgr/mapping/dgr_external_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_used_files.h"
#include "eklo_book/editor/dgr/mapping/dgr_working_sources.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include "test_support.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;
using eklo::problems::dgr::testing::DgrBuilder;

namespace {

// One stone on an otherwise empty board: a different point gives different bytes, and so a
// different digest.
QByteArray dgr(const char *point) { return DgrBuilder(19, 19).stone(point, 'B').bytes(); }

QStringList names_of(const std::vector<SelectedFile> &files) {
    QStringList out;
    for (const SelectedFile &f : files) out << f.name;
    return out;
}

} // namespace

TEST(SelectedFiles, RegistersInPlaceOrCopiesUnderAFreeSelectedName) {
    QTemporaryDir root;
    const QString folder = root.filePath("D"), other = root.filePath("other"), third = root.filePath("third");
    QDir().mkpath(folder);
    QDir().mkpath(other);
    QDir().mkpath(third);
    // Three files share one name but differ in content, so a copy cannot simply keep its name.
    write(folder + "/1-1.dgr", dgr("aa"));
    write(other + "/1-1.dgr", dgr("bb"));
    write(third + "/1-1.dgr", dgr("cc"));

    EXPECT_EQ(add_file(folder, folder + "/1-1.dgr", 1, 1), folder + "/1-1.dgr");
    // The file is already in the folder, but the last argument rules its name out, so a copy is
    // made beside it. Numbering starts at 2, and the next two calls find 2 and then 3 taken and
    // use 3 and 4.
    EXPECT_EQ(add_file(folder, folder + "/1-1.dgr", 1, 2, {"1-1.dgr"}), folder + "/1-1__selected_2.dgr");
    EXPECT_EQ(add_file(folder, other + "/1-1.dgr", 2, 5), folder + "/1-1__selected_3.dgr");
    EXPECT_EQ(add_file(folder, third + "/1-1.dgr", 2, 6), folder + "/1-1__selected_4.dgr");
    EXPECT_EQ(digest(folder + "/1-1__selected_3.dgr"), digest(other + "/1-1.dgr"));
    const auto files = records(folder);
    EXPECT_EQ(names_of(files),
              (QStringList{"1-1.dgr", "1-1__selected_2.dgr", "1-1__selected_3.dgr", "1-1__selected_4.dgr"}));
    // The registry remembers where a copy came from, as a canonical path, and not just its new
    // name in the folder.
    EXPECT_EQ(files[2].original, QFileInfo(other + "/1-1.dgr").canonicalFilePath());
    EXPECT_EQ(files[2].group, 2);

    QFile::remove(folder + "/1-1__selected_4.dgr");
    EXPECT_EQ(records(folder).size(), 3u);
    // The registry overrides these groups. 1-1__selected_3.dgr leaves group 7 for its registered
    // place 5 in group 2, and group 7, now empty, disappears. In group 1 the unregistered x.dgr
    // stays, and the registered files follow it at places 1 and 2.
    SourceGroups groups{{1, {{1, folder + "/1-1.dgr"}, {3, folder + "/x.dgr"}}},
                        {7, {{1, folder + "/1-1__selected_3.dgr"}}}};
    const SourceGroups merged = include_selected(folder, groups);
    EXPECT_EQ(merged.keys(), (QList<qint64>{1, 2}));
    EXPECT_EQ(merged[1], (QList<std::pair<qint64, QString>>{
                             {3, folder + "/x.dgr"}, {1, folder + "/1-1.dgr"}, {2, folder + "/1-1__selected_2.dgr"}}));
    EXPECT_EQ(merged[2], (QList<std::pair<qint64, QString>>{{5, folder + "/1-1__selected_3.dgr"}}));

    // A member whose file is gone is ignored but not dropped from the file by the next write.
    add_file(folder, folder + "/1-1__selected_3.dgr", 2, 5);
    EXPECT_TRUE(QJsonDocument::fromJson(eklo::core::read_file_bytes(folder + "/" + REGISTRY))
                    .object()
                    .contains("1-1__selected_4.dgr"));
    write(root.filePath("bad.dgr"), "short");
    EXPECT_EQ(error_of([&] { add_file(folder, root.filePath("bad.dgr")); }), "DGR file is too short: bad.dgr");
    EXPECT_EQ(error_of([&] { add_file(root.filePath("gone"), other + "/1-1.dgr"); }),
              "The workflow DGR folder no longer exists.");
    // A damaged registry is neither overwritten nor a reason to copy.
    write(folder + "/" + REGISTRY, "{damaged");
    EXPECT_FALSE(error_of([&] { add_file(folder, third + "/1-1.dgr"); }).isEmpty());
    EXPECT_EQ(eklo::core::read_file_bytes(folder + "/" + REGISTRY), "{damaged");
    // This name became free when its file was removed above, so a copy would have taken it.
    // Reading is more lenient than adding: a damaged registry gives no records instead of an
    // error.
    EXPECT_FALSE(QFileInfo::exists(folder + "/1-1__selected_4.dgr"));
    EXPECT_TRUE(records(folder).empty());
}

namespace {

// A run folder R below D/_sequence_review with a working and a reserve folder.
struct RunFixture {
    // Each path below is built from the member before it, so the declaration order must be kept.
    QTemporaryDir root;
    QString d = root.filePath("D");
    QString run = d + "/_sequence_review/20260101_000000_abcdef12";
    QString work = run + "/working";
    QString reserve = run + "/reserve";
    RunFixture() {
        QDir().mkpath(work);
        QDir().mkpath(reserve);
    }
    // Each excluded entry links a file name in the reserve folder to a key in hashes, where the
    // expected digest is found.
    void manifest(const QJsonObject &hashes, const QJsonArray &excluded) {
        write(run + "/manifest.json",
              QJsonDocument(QJsonObject{{"version", 2}, {"hashes", hashes}, {"excluded", excluded}}).toJson());
    }
};

} // namespace

TEST(ReserveSources, OffersVerifiedReserveCopiesOnly) {
    RunFixture f;
    write(f.reserve + "/r.dgr", "reserved");
    // w.dgr lies in both folders. The working file takes precedence, so its reserve twin is not
    // offered although its digest is correct.
    write(f.reserve + "/w.dgr", "twin");
    write(f.work + "/w.dgr", "working twin");
    write(f.work + "/a.dgr", "a");
    f.manifest({{"r-key", digest(f.reserve + "/r.dgr")}, {"w-key", digest(f.reserve + "/w.dgr")}},
               {QJsonObject{{"original", "r-key"}, {"filename", "r.dgr"}},
                QJsonObject{{"original", "w-key"}, {"filename", "w.dgr"}}});
    EXPECT_EQ(reserve_sources(f.work), QStringList{f.reserve + "/r.dgr"});
    EXPECT_EQ(source_path(f.work, "a.dgr"), f.work + "/a.dgr");
    EXPECT_EQ(source_path(f.work, "r.dgr"), f.reserve + "/r.dgr");
    // A name found in neither folder yields the path it would have in the working folder, so the
    // caller must still check that the file exists.
    EXPECT_EQ(source_path(f.work, "none.dgr"), f.work + "/none.dgr");
    EXPECT_TRUE(reserve_sources(f.d).isEmpty());
    EXPECT_EQ(error_of([&] { source_path(f.work, "../x.dgr"); }),
              "Repair only supports direct files in the selected DGR folder.");

    write(f.reserve + "/r.dgr", "edited");
    // The name asked for is not the edited one. Since it is not in the working folder the reserve
    // is consulted, and one changed reserve file is enough to refuse.
    EXPECT_EQ(error_of([&] { source_path(f.work, "none.dgr"); }), "Reserve DGR changed: r.dgr");
    QFile::remove(f.reserve + "/r.dgr");
    EXPECT_EQ(error_of([&] { reserve_sources(f.work); }), "Reserve DGR is missing: r.dgr");
    QDir(f.reserve).removeRecursively();
    // Puts a link to an existing folder where the reserve folder was, so the refusal is about the
    // link itself and not about a missing folder.
    QFile::link(f.root.filePath("D"), f.reserve);
    EXPECT_EQ(error_of([&] { reserve_sources(f.work); }), "Reserve folder must not be a symbolic link.");
}

TEST(DoneJournal, MovesUsedSourcesAndRestoresThemExactly) {
    RunFixture f;
    write(f.d + "/1.dgr", "one");
    write(f.d + "/2.dgr", "two");
    write(f.d + "/3.dgr", "three");
    // Only 1.dgr and 2.dgr are to move. The place {9, 1} of 3.dgr is not among the used places in
    // the last set, and Repeat-x.DGR is named in the set before it, so it stays out although its
    // place {1, 2} is used.
    UsedRun used{f.run,
                 f.d,
                 {},
                 {{"1.dgr", {1, 1}}, {"2.dgr", {2, 1}}, {"3.dgr", {9, 1}}, {"Repeat-x.DGR", {1, 2}}},
                 {"Repeat-x.DGR"},
                 {{1, 1}, {1, 2}, {2, 1}}};
    for (const char *n : {"1.dgr", "2.dgr", "3.dgr"}) used.hashes.insert(n, digest(f.d + "/" + n));
    EXPECT_EQ(archive_used(used), 2);
    const QString done = f.d + "/Done/" + QFileInfo(f.run).fileName();
    EXPECT_TRUE(QFileInfo::exists(done + "/1.dgr"));
    EXPECT_TRUE(QFileInfo::exists(f.d + "/3.dgr"));
    EXPECT_FALSE(QFileInfo::exists(f.d + "/1.dgr"));
    EXPECT_EQ(QJsonDocument::fromJson(eklo::core::read_file_bytes(f.run + "/done.json")).object().value("state"),
              "moved");
    EXPECT_EQ(archive_used(used), 0) << "names already moved are retained, not moved twice";
    const auto paths = original_paths(f.run, used.hashes);
    ASSERT_TRUE(paths);
    // After the move the lookup follows the file to its Done folder instead of giving its former
    // path.
    EXPECT_EQ(paths->value("2.dgr"), done + "/2.dgr");

    restore_used(f.run);
    EXPECT_EQ(digest(f.d + "/1.dgr"), used.hashes["1.dgr"]);
    EXPECT_FALSE(QFileInfo::exists(done + "/1.dgr"));
    // Restoring a second time is harmless: the files are back already and the journal still says
    // "restored".
    restore_used(f.run);
    EXPECT_EQ(QJsonDocument::fromJson(eklo::core::read_file_bytes(f.run + "/done.json")).object().value("state"),
              "restored");

    // A file in both places refuses the whole restore.
    EXPECT_EQ(archive_used(used), 2);
    write(f.d + "/2.dgr", "two");
    EXPECT_EQ(error_of([&] { restore_used(f.run); }),
              "Cannot restore Done file: missing file or filename conflict: 2.dgr");
    // 1.dgr could have been moved back but stays in Done: all files are checked before the first
    // one moves, so a refusal leaves no half-restored folder.
    EXPECT_TRUE(QFileInfo::exists(done + "/1.dgr"));
    QFile::remove(f.d + "/2.dgr");
    write(done + "/1.dgr", "edited");
    EXPECT_EQ(error_of([&] { restore_used(f.run); }), "Done/original file changed: 1.dgr");
    // The journal is compared with the hashes passed in, and an empty set does not cover the files
    // it lists.
    EXPECT_EQ(error_of([&] { original_paths(f.run, {}); }), "Done journal does not match the source manifest.");
}

TEST(DoneJournal, RefusesChangedOriginalsAndForeignLocations) {
    RunFixture f;
    write(f.d + "/1.dgr", "one");
    UsedRun used{f.run, f.d, {{"1.dgr", digest(f.d + "/1.dgr")}}, {{"1.dgr", {1, 1}}}, {}, {{1, 1}}};
    // The digest in used was taken before this edit. The mismatch is found before anything is
    // written, so no journal is left behind.
    write(f.d + "/1.dgr", "edited");
    EXPECT_EQ(error_of([&] { archive_used(used); }), "Original DGR changed before moving to Done: 1.dgr");
    EXPECT_FALSE(QFileInfo::exists(f.run + "/done.json"));
    // With the digest renewed and the run folder created, its location outside the DGR folder is
    // the only reason left to refuse.
    used.hashes["1.dgr"] = digest(f.d + "/1.dgr");
    used.run = f.root.filePath("elsewhere/run");
    QDir().mkpath(used.run);
    EXPECT_EQ(error_of([&] { archive_used(used); }), "Unexpected Done journal location.");
    EXPECT_TRUE(QFileInfo::exists(f.d + "/1.dgr"));
}
