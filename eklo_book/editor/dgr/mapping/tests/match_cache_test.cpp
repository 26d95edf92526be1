/*
 * Checks that scores and prepared frames are stored in one SQLite file and reused only while the
 * content behind them is unchanged. A random diagram is rendered as a page crop and also written
 * as a DGR file, so the right candidate is known in advance. The frame key covers the crop,
 * placement, calibration, grid steps and version; together with a candidate's content hash it
 * finds a score row. The fast index keeps prepared frames in the same file and ranks candidates by
 * distance. Several tests write rows by hand or damage them, and commit before the code under test
 * opens the file again.
 */
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/dgr/mapping/dgr_fast_index.h"
#include "eklo_book/editor/dgr/mapping/dgr_match_cache.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_batch.h"
#include "eklo_book/editor/dgr/mapping/tests/drawn_dgr.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_recognition/testing/page_generator.h"

#include <opencv2/imgcodecs.hpp>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtEndian>
#include <cmath>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::dgr;
using namespace eklo::recognition::test_pages;
using eklo::book::dgr::testing::write_dgr;

namespace {

// Keeps the diagram beside its rendered crop, so a test can write a DGR file that is known to
// match the picture.
struct Frame {
    DrawnDiagram spec;
    cv::Mat crop;
    Placement item;
};

// Columns 1..9 and the top 8 rows of the board, saved as the placement's view.
Frame frame(uint32_t seed) {
    Frame f;
    f.spec = random_diagram(seed, 19, 1, 1, 9, 8, 0.35, true, false);
    f.crop = render_diagram(f.spec, 30).image;
    f.item.page = 3;
    f.item.position = 1;
    f.item.box = {10, 20, 110, 120};
    // Rows of the view count from the bottom edge: the top 8 of 19 rows are 19 - 8 + 1 = 12 up to
    // 19. The columns are 1 to 9.
    f.item.stored = BoardView(1, 9, 12, 19);
    return f;
}

struct Cache {
    QTemporaryDir dir;
    // Built from dir, so it must be declared after it: members are initialised in declaration
    // order.
    QString db = dir.filePath("dgr/_sequence_review/match_cache.sqlite");
    QString file(const char *name) const { return dir.filePath(name); }
};

// Gives -1 for a candidate listed without a score and -2 for one not listed at all, so a failed
// check shows which of the two happened.
double score_of(const CachedComparison &c, const char *name) {
    for (const auto &[n, r] : c.results) {
        if (n == name) return r.score.value_or(-1);
    }
    return -2;
}

} // namespace

TEST(FrameKey, ChangesWithEverythingThatShapesThePreparation) {
    const Frame f = frame(1);
    const QString base = frame_key(f.crop, f.item, {27.0});
    EXPECT_EQ(base.size(), 64);
    // A clone has equal pixels in another buffer, so the key must come from the pixel content and
    // not from the matrix object.
    EXPECT_EQ(frame_key(f.crop.clone(), f.item, {27.0}), base);
    Placement other = f.item;
    other.sgf = "(;SZ[19]AB[aa])";
    // Copying a cv::Mat shares its pixels. Without the clone, the flipped bit would also change
    // f.crop and with it the later keys.
    cv::Mat touched = f.crop.clone();
    touched.at<cv::Vec3b>(0, 0)[0] ^= 1;
    Placement moved = f.item;
    moved.box[2] = 111;
    Placement view = f.item;
    view.stored = BoardView(1, 9, 12, 19, true);
    // Each variant differs from the base call in one input. The last one passes version 6, so the
    // default version has to be a different one.
    for (const QString &changed :
         {frame_key(f.crop, other, {27.0}), frame_key(touched, f.item, {27.0}), frame_key(f.crop, moved, {27.0}),
          frame_key(f.crop, view, {27.0}), frame_key(f.crop, f.item, {28.0}),
          frame_key(f.crop, f.item, {27.0}, {{30.0, 30.0}}), frame_key(f.crop, f.item, {27.0}, {}, 6)})
        EXPECT_NE(changed, base);
}

TEST(CompareCached, ScoresOnceAndServesEqualContentFromTheCache) {
    Cache c;
    const Frame f = frame(1), g = frame(7);
    // "own" and "copy" are written from the same diagram and have equal bytes, hence one content
    // hash. On an empty cache "own" and "other" are scored, and "copy" is the single hit.
    const Candidates paths{{"own", write_dgr(c.file("own.dgr"), f.spec)},
                           {"other", write_dgr(c.file("other.dgr"), g.spec)},
                           {"copy", write_dgr(c.file("copy.dgr"), f.spec)}};
    const CachedComparison first = compare_cached(f.crop, f.item, {}, paths, c.db);
    ASSERT_EQ(first.results.size(), 3u);
    EXPECT_GT(score_of(first, "own"), 85.0);
    EXPECT_LT(score_of(first, "other"), score_of(first, "own"));
    EXPECT_EQ(score_of(first, "copy"), score_of(first, "own"));
    EXPECT_EQ(first.hits, 1) << "identical bytes share one row within the call";

    const CachedComparison second = compare_cached(f.crop, f.item, {}, paths, c.db);
    EXPECT_EQ(second.hits, 3);
    EXPECT_EQ(score_of(second, "other"), score_of(first, "other"));
    const auto exact = cached_exact_scores(f.crop, f.item, {}, paths, c.db);
    EXPECT_EQ(exact.size(), 3u);

    // The one hit is again "copy", served from the row this same call has just stored for "own".
    EXPECT_EQ(compare_cached(f.crop, f.item, {26.0}, paths, c.db).hits, 1) << "new calibration: every row misses";

    EXPECT_TRUE(compare_cached(f.crop, f.item, {}, {}, c.db).results.empty());
    int asked = 0;
    // The callback answers false the first time and true the second, so the call stops after one
    // candidate and returns the single result it has.
    const auto later = compare_cached(f.crop, f.item, {31.0}, paths, c.db, [&] { return ++asked > 1; });
    EXPECT_EQ(later.results.size(), 1u);
    EXPECT_EQ(compare_cached(f.crop, f.item, {31.0}, {paths[0]}, c.db).hits, 1)
        << "what a cancelled call gathered is kept";
    // All three rows are cached for this frame, yet nothing comes back: cancelling is checked
    // before cached rows are served.
    EXPECT_TRUE(compare_cached(f.crop, f.item, {}, paths, c.db, [] { return true; }).results.empty());

    // A frame that cannot be prepared: one error for every miss, cached rows still served.
    Placement unsaved = f.item;
    // An empty view on a blank picture leaves nothing to prepare from. The row inserted below
    // under this frame's key and the hash of "own" serves both "own" and "copy", which makes 2
    // hits; only "other" needs the preparation and gets its error.
    unsaved.stored = BoardView();
    const cv::Mat blank(200, 200, CV_8UC3, cv::Scalar(255, 255, 255));
    {
        const ConnectionPtr db = open_cache(c.db);
        db->execute("INSERT INTO scores (frame, dgr, score) VALUES (?, ?, ?)",
                    {frame_key(blank, unsaved, {}), content_hash(paths[0].second), 77.5});
        db->commit();
        db->close();
    }
    const auto failing = compare_cached(blank, unsaved, {}, paths, c.db);
    EXPECT_EQ(failing.results[0].second.score, 77.5);
    EXPECT_TRUE(failing.results[1].second.error);
    EXPECT_TRUE(failing.results[2].second.score) << "the copy shares the cached row";
    EXPECT_EQ(failing.hits, 2);

    // A file that cannot be read gives an error in its own result instead of making the whole call
    // throw.
    const auto missing = compare_cached(f.crop, f.item, {}, {{"gone", c.file("gone.dgr")}}, c.db);
    EXPECT_TRUE(missing.results[0].second.error);
}

TEST(CompareCached, ADamagedCacheFileServesNoScore) {
    Cache c;
    const Frame f = frame(2);
    const Candidates paths{{"own", write_dgr(c.file("own.dgr"), f.spec)}};
    // These 4096 bytes are no SQLite database. The comparison must still compute its score, count
    // no hit and leave the file byte for byte as it was.
    eklo::core::write_file_atomic(c.db, QByteArray(4096, 'x'));
    const CachedComparison out = compare_cached(f.crop, f.item, {}, paths, c.db);
    EXPECT_EQ(out.hits, 0);
    EXPECT_GT(score_of(out, "own"), 85.0);
    EXPECT_EQ(eklo::core::read_file_bytes(c.db), QByteArray(4096, 'x'));
    EXPECT_TRUE(cached_exact_scores(f.crop, f.item, {}, paths, c.db).empty());
}

TEST(FastIndex, PreparesOnceRanksAndCarriesManualRowsForward) {
    Cache c;
    const Frame f = frame(3), g = frame(11);
    EXPECT_TRUE(cached_exact_scores(f.crop, f.item, {}, {}, c.db).empty());
    EXPECT_FALSE(QFileInfo::exists(c.db)) << "a folder never searched gets no file";

    const FastFrame fresh = prepare_fast(f.crop, f.item, {}, c.db);
    EXPECT_FALSE(fresh.from_cache);
    EXPECT_EQ(fresh.data.value("ranges").toArray(), (QJsonArray{1, 9, 12, 19}));
    const FastFrame again = prepare_fast(f.crop, f.item, {}, c.db);
    EXPECT_TRUE(again.from_cache);
    // The image comes back from its stored PNG, which is lossless, so not a single pixel may
    // differ from the fresh preparation.
    EXPECT_EQ(cv::countNonZero(again.normalized != fresh.normalized), 0);

    const Candidates paths{{"other", write_dgr(c.file("other.dgr"), g.spec)},
                           {"broken", c.file("broken.dgr")},
                           {"own", write_dgr(c.file("own.dgr"), f.spec)},
                           {"twin", write_dgr(c.file("twin.dgr"), f.spec)}};
    // The candidate list holds only paths, so the file can be written after the list is built, as
    // long as it exists before ranking.
    eklo::core::write_file_atomic(c.file("broken.dgr"), "short");
    const Ranking r = rank_candidates(fresh, paths, c.db);
    ASSERT_EQ(r.order.size(), 4u);
    EXPECT_EQ(r.order[0].first, "own");
    EXPECT_EQ(r.order[1].first, "twin") << "equal distances keep the input order";
    EXPECT_EQ(r.order[3].first, "broken");
    // An unreadable candidate stays in the ranking with an infinite distance, which sorts it last.
    // Its error is recorded and it gets no fingerprint.
    EXPECT_TRUE(std::isinf(r.distances.at("broken")));
    EXPECT_TRUE(r.errors.count("broken"));
    EXPECT_FALSE(r.fingerprints.count("broken"));
    EXPECT_EQ(r.fingerprints.at("own"), r.fingerprints.at("twin"));

    // An undecodable image is replaced by a fresh preparation.
    {
        const ConnectionPtr db = open_cache(c.db);
        db->execute("UPDATE fast_frames SET image = ?", {QByteArray("not a png")});
        db->commit();
        db->close();
    }
    EXPECT_FALSE(prepare_fast(f.crop, f.item, {}, c.db).from_cache);

    // A manual row of key version 6 is copied forward; one without `manual` is not.
    Placement manual = f.item;
    // Another page gives this placement a frame key of its own, so no row of the current version
    // exists and the lookup has to turn to older versions.
    manual.page = 4;
    FastFrame confirmed = fresh;
    confirmed.data.insert("manual", true);
    {
        const ConnectionPtr db = open_cache(c.db);
        // Both rows describe the same frame and differ in version and in the manual flag. Reading
        // the flag back as true below shows that the version 6 row was the one taken.
        for (const auto &[version, row] : {std::pair{6, confirmed}, std::pair{5, fresh}}) {
            std::vector<uchar> png;
            cv::imencode(".png", row.normalized, png);
            db->execute("INSERT OR REPLACE INTO fast_frames (key, image, data) VALUES (?, ?, ?)",
                        {fast_frame_key(frame_key(f.crop, manual, {}, {}, version)),
                         QByteArray(reinterpret_cast<const char *>(png.data()), qsizetype(png.size())),
                         QString::fromUtf8(QJsonDocument(row.data).toJson())});
        }
        db->commit();
        db->close();
    }
    const FastFrame carried = prepare_fast(f.crop, manual, {}, c.db);
    EXPECT_TRUE(carried.from_cache);
    EXPECT_TRUE(carried.data.value("manual").toBool());

    // A stored manual grid drops the exact scores of its frame key.
    compare_cached(f.crop, f.item, {}, {paths[2]}, c.db);
    // Confirms that a score is there to be dropped. The manual grid leaves the frame key
    // unchanged, so a score measured on the earlier grid would otherwise still be found.
    EXPECT_EQ(cached_exact_scores(f.crop, f.item, {}, {paths[2]}, c.db).size(), 1u);
    store_prepared(f.crop, f.item, {}, c.db, confirmed, {}, true);
    EXPECT_TRUE(cached_exact_scores(f.crop, f.item, {}, {paths[2]}, c.db).empty());
    EXPECT_TRUE(prepare_fast(f.crop, f.item, {}, c.db).data.value("manual").toBool());
}

TEST(CompareCached, GridStepsGoThroughTheIndex) {
    Cache c;
    const Frame f = frame(4);
    const Candidates paths{{"own", write_dgr(c.file("own.dgr"), f.spec)}};
    ReferenceCache references;
    const auto out = compare_cached(f.crop, f.item, {}, paths, c.db, {}, std::nullopt, &references, {{30.0, 30.0}});
    EXPECT_GT(score_of(out, "own"), 85.0);
    EXPECT_TRUE(references.analysis);
    const ConnectionPtr db = open_cache(c.db);
    // Passing grid steps makes the comparison record its candidate in the index: one file, one
    // row. The same call fills the analysis in the caller's reference cache.
    EXPECT_EQ(db->execute("SELECT COUNT(*) FROM fast_sources").fetchall().front()[0].toInt(), 1);
    db->close();
}
