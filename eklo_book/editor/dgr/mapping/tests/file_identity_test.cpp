/*
 * Checks how a DGR file is pinned down before work relies on it: by its place in the folder, by
 * its content and by its state on disk. child() turns a name into a path and refuses names that
 * leave the folder, while digest() hashes the bytes. assignment_key() joins a file's size and
 * modification time to a frame, and current_result() returns a stored result just while that key
 * still fits. The tests use real files in temporary folders, since links and file times are part
 * of the rules.
 */
#include "eklo_book/editor/dgr/mapping/dgr_sequence_repair.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_visual.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include "test_support.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {} // namespace

TEST(Child, AcceptsOnlyDirectNonLinkFilesOfTheFolder) {
    QTemporaryDir root;
    const QString folder = root.filePath("dgr");
    QDir().mkpath(folder + "/sub");
    write(folder + "/a.dgr", "a");
    write(root.filePath("outside.dgr"), "o");
    QFile::link(root.filePath("outside.dgr"), folder + "/out.dgr");
    // This link's target lies inside the folder, so its refusal shows that being a link is reason
    // enough.
    QFile::link(folder + "/a.dgr", folder + "/inside_link.dgr");
    const struct {
        const char *name;
        bool accepted;
    } cases[] = {
        {"a.dgr", true}, {"missing.dgr", true}, {"sub/a.dgr", false}, {"../outside.dgr", false},  {"..", false},
        {".", false},    {"", false},           {"out.dgr", false},   {"inside_link.dgr", false}, {"sub\\a.dgr", false},
    };
    for (const auto &c : cases) {
        try {
            // A refusal throws and skips the next check, so each name is tested on exactly one of
            // the two paths. "missing.dgr" passes because the file need not exist.
            EXPECT_EQ(child(folder, c.name), folder + "/" + c.name);
            EXPECT_TRUE(c.accepted) << c.name;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_FALSE(c.accepted) << c.name;
            EXPECT_EQ(e.message(), "Repair only supports direct files in the selected DGR folder.");
        }
    }
    EXPECT_THROW(child(folder, root.filePath("outside.dgr")), eklo::core::ValueError);
}

TEST(Digest, IsTheContentSha256) {
    QTemporaryDir root;
    write(root.filePath("a"), "abc");
    // This is the published SHA-256 test value for "abc", so it does not depend on the code under
    // test.
    EXPECT_EQ(digest(root.filePath("a")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_THROW(digest(root.filePath("missing")), eklo::core::OSError);
}

TEST(CurrentResult, HoldsOnlyForTheSameFileStateAndFrame) {
    QTemporaryDir root;
    const QString path = root.filePath("a.dgr");
    write(path, "abc");
    const FrameEntry f1{1, 1}, f2{2, 1};
    QHash<QString, VisualResult> results;
    // Results are filed under the bare file name, while the key inside holds the file state and
    // frame they were made for. A changed frame therefore hides a result without deleting it.
    results["a.dgr"] = {*assignment_key(path, f1), 91.0, {}, {}, {}};
    ASSERT_TRUE(current_result(results, path, f1));
    EXPECT_FALSE(current_result(results, path, f2));
    EXPECT_TRUE(current_result(results, path, f1)) << "moving back makes it current again";
    EXPECT_FALSE(current_result(results, path, FrameEntry{1, std::nullopt}));
    EXPECT_FALSE(assignment_key(path, FrameEntry{std::nullopt, 1}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Moving the time 30 seconds back makes it differ even where the file system keeps coarse
    // times.
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-30), QFileDevice::FileModificationTime));
    file.close();
    EXPECT_FALSE(current_result(results, path, f1)) << "touched: same digest, new time";

    // A missing file still gets a key, with size and time left empty; a frame without a page gets
    // none.
    const auto missing = assignment_key(root.filePath("gone.dgr"), f1);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->size);
    EXPECT_FALSE(missing->mtime_ns);
    // A score of exactly 85 must not fall under the review threshold.
    EXPECT_FALSE(85.0 < REVIEW_THRESHOLD);
}
