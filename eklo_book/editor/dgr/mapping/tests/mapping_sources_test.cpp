/*
 * Checks how a page mapping keyed by file name finds its DGR files again after they were
 * renumbered or moved. The tests save content digests in a sidecar beside the mapping, change the
 * files, and then look them up by content, in the same folder or in the working copy of a run.
 * Saving has to come before the change, because the digests are what ties an old name to its
 * diagram. Short texts stand for the diagrams, since the lookup compares digests and does not
 * parse the files.
 */
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include "test_support.h"
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {

// The position is fixed at 1, so the page alone shows which diagram an entry belongs to after its
// key has changed.
QJsonObject at(int page) { return QJsonObject{{"page", page}, {"position", 1}}; }

} // namespace

TEST(MappingSources, ReattachesRenumberedFilesByContent) {
    QTemporaryDir root;
    const QString d = root.filePath("dgr");
    write(d + "/Seq-1.DGR", "alpha");
    write(d + "/Seq-2.DGR", "beta");
    write(d + "/Seq-3.DGR", "gamma");
    const QString mapping_path = root.filePath("maps/m.json");
    // File names occur in three places: as plain keys, as keys of _pending_positions and as
    // source_file values in _initial_positions. A rename has to reach all of them, or the parts of
    // the mapping would disagree.
    const QJsonObject mapping{
        {"Seq-1.DGR", at(1)},
        {"Seq-2.DGR", at(2)},
        {"_pending_positions", QJsonObject{{"Seq-2.DGR", 9}, {"other", 4}}},
        {"_initial_positions", QJsonArray{QJsonObject{{"source_file", "Seq-3.DGR"}, {"page", 3}, {"position", 1}}}}};
    save_sources(mapping_path, d, mapping);
    const QJsonObject sidecar = QJsonDocument::fromJson(eklo::core::read_file_bytes(mapping_path + ".sources.json"))
                                    .object();
    // Seq-3.DGR is named in _initial_positions alone and still gets a digest. The pending key
    // "other" has no file and gets none.
    EXPECT_EQ(sidecar.value("hashes").toObject().keys(), (QStringList{"Seq-1.DGR", "Seq-2.DGR", "Seq-3.DGR"}));
    EXPECT_EQ(sidecar.value("source_folder").toString(), QFileInfo(d).canonicalFilePath());
    EXPECT_EQ(resolve_mapping(mapping, d, mapping_path), mapping);

    // Renumbered: each name now holds another diagram; a second copy of "beta" sorts after the first.
    write(d + "/Seq-1.DGR", "gamma");
    // The contents move round: alpha goes from 1 to 2, beta from 2 to 3 and gamma from 3 to 1.
    // Every old name still exists, so a lookup by name would succeed and give the wrong diagram.
    write(d + "/Seq-2.DGR", "alpha");
    write(d + "/Seq-3.DGR", "beta");
    write(d + "/Seq-4.DGR", "beta");
    write(d + "/notes.txt", "alpha");
    const QJsonObject out = resolve_mapping(mapping, d, mapping_path);
    // Page 1 was saved for alpha, now in Seq-2.DGR, and page 2 for beta, now in Seq-3.DGR. "other"
    // keeps its key, and notes.txt is not chosen for alpha although its content is equal.
    EXPECT_EQ(out,
              (QJsonObject{{"Seq-2.DGR", at(1)},
                           {"Seq-3.DGR", at(2)},
                           {"_pending_positions", QJsonObject{{"Seq-3.DGR", 9}, {"other", 4}}},
                           {"_initial_positions",
                            QJsonArray{QJsonObject{{"source_file", "Seq-1.DGR"}, {"page", 3}, {"position", 1}}}}}));

    // This removes the one file with gamma. The error names Seq-3.DGR, the name in the mapping,
    // and not the file just deleted.
    QFile::remove(d + "/Seq-1.DGR");
    EXPECT_EQ(error_of([&] { resolve_mapping(mapping, d, mapping_path); }),
              QString("Seq-3.DGR: no DGR with the saved content was found in %1.").arg(d));
    EXPECT_EQ(error_of([&] {
                  resolve_mapping({{"gone.dgr", at(1)}}, d, mapping_path);
              }),
              "gone.dgr: source is missing. Open the original DGR folder or the mapping with its .sources.json / "
              ".scores.json file.");
    EXPECT_EQ(error_of([&] {
                  resolve_mapping({{"../x.dgr", at(1)}}, d, QString());
              }),
              "Repair only supports direct files in the selected DGR folder.");
    // Seq-2.DGR holds alpha by now, while the digest saved for that name is beta's; with the
    // sidecar this entry would move to Seq-3.DGR.
    EXPECT_EQ(resolve_mapping({{"Seq-2.DGR", at(1)}}, d, QString()), (QJsonObject{{"Seq-2.DGR", at(1)}}))
        << "without sidecars a file that exists under its own name keeps it";
    EXPECT_FALSE(error_of([&] { save_sources(mapping_path, d, {{"gone.dgr", at(1)}}); }).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(mapping_path + ".sources.json")) << "the earlier sidecar stays";
    // An unreadable sidecar does not stop a save: its bytes are kept under the .damaged name and a
    // new sidecar takes its place.
    write(mapping_path + ".sources.json", "{damaged");
    save_sources(mapping_path, d, {{"Seq-2.DGR", at(1)}});
    EXPECT_EQ(eklo::core::read_file_bytes(mapping_path + ".sources.json.damaged"), "{damaged");
}

TEST(MappingSources, LocatesTheNewestRunThatHoldsEverySavedDigest) {
    QTemporaryDir root;
    const QString d = root.filePath("Book/DGR");
    write(d + "/1.dgr", "one");
    write(d + "/2.dgr", "two");
    const QString mapping_path = d + "/maps/m.json";
    const QJsonObject mapping{{"1.dgr", at(1)}, {"2.dgr", at(2)}};
    save_sources(mapping_path, d, mapping);
    const QString h1 = digest(d + "/1.dgr"), h2 = digest(d + "/2.dgr");

    // Writes the manifest of a run, with digests under the original file names, and returns its
    // working folder, which the caller fills with renumbered files.
    const auto run = [&](const QString &name, const QJsonObject &hashes) {
        const QString r = d + "/_sequence_review/" + name;
        write(r + "/manifest.json", QJsonDocument(QJsonObject{{"hashes", hashes}}).toJson());
        return r + "/working";
    };
    const QString older = run("a_older", {{"1.dgr", h1}, {"2.dgr", h2}});
    write(older + "/Seq-000001.DGR", "one");
    write(older + "/Seq-000002.DGR", "two");
    // The pauses give the runs different file times, in the same order as their names.
    QThread::msleep(20);
    // This run knows 1.dgr but not 2.dgr, so it cannot serve the whole mapping.
    const QString partial = run("b_partial", {{"1.dgr", h1}});
    write(partial + "/Seq-000001.DGR", "one");
    QThread::msleep(20);
    const QString newer = run("c_newer", {{"1.dgr", h1}, {"2.dgr", h2}});
    // The numbers run against the original order, so a match by order would swap the pages; by
    // content, "one" is found in Seq-000008.DGR and keeps page 1.
    write(newer + "/Seq-000007.DGR", "two");
    write(newer + "/Seq-000008.DGR", "one");

    // The sources move away from the original folder.
    QFile::remove(d + "/1.dgr");
    QFile::remove(d + "/2.dgr");
    const auto [found, folder] = locate_mapping_sources(mapping, d, mapping_path);
    EXPECT_EQ(folder, newer);
    EXPECT_EQ(found, (QJsonObject{{"Seq-000008.DGR", at(1)}, {"Seq-000007.DGR", at(2)}}));

    // With both full runs gone, the partial one remains. It is refused as a whole; no mapping with
    // half of its entries is returned.
    QDir(newer).removeRecursively();
    QDir(older).removeRecursively();
    const QString message = error_of([&] { locate_mapping_sources(mapping, d, mapping_path); });
    EXPECT_TRUE(message.endsWith(QString("\nNo complete matching working copy was found near %1.").arg(mapping_path)))
        << message.toStdString();
}
