// Saved scores that still hold, the scores sidecar, poor assignments, sorting and check ranges.
#include "eklo_book/editor/dgr/workflow/workflow_visual_checks.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

struct Folder {
    QTemporaryDir dir;
    // The file is closed when f goes out of scope at the return, so the content is on disk before
    // the caller takes a digest of the path. Writing an existing name replaces its content.
    QString write(const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }
    // Moves the file's time by `seconds`, its content untouched.
    void touch(const QString &name, int seconds) {
        const QString path = dir.filePath(name);
        struct stat st {};
        // ASSERT_EQ leaves the function at once, which GoogleTest allows just in functions
        // returning void; write returns a path and therefore uses EXPECT_TRUE.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        struct utimbuf times {
            // The access time is passed back as it was, and a negative number of seconds moves the
            // file into the past.
            st.st_atime, st.st_mtime + seconds
        };
        ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
    }
};

SourceMapping mapping(std::initializer_list<std::tuple<const char *, int, int>> rows) {
    SourceMapping m;
    for (const auto &[name, page, position] : rows) m.insert(name, QVariantMap{{"page", page}, {"position", position}});
    // A key that is no file name goes into each mapping, so the code under test has to cope with
    // it beside the real entries.
    m.insert("_excluded", QVariantList{});
    return m;
}

TEST(SavedVisualScores, RestoredOnlyForTheSameContentAndAssignment) {
    Folder f;
    const QString a = f.write("a.dgr", "AAAA"), b = f.write("b.dgr", "BBBB"), c = f.write("c.dgr", "CCCC");
    f.write("d.dgr", "DDDD");
    const SourceMapping m = mapping({{"a.dgr", 3, 1}, {"b.dgr", 3, 2}, {"c.dgr", 4, 1}, {"d.dgr", 4, 2}});
    SavedScores saved;
    // Each record holds page, position and score. Just a.dgr agrees with the mapping, the digest
    // and the folder at once; the others each break one condition.
    saved.records = {{"a.dgr", {3, 1, 91.5}}, {"b.dgr", {3, 9, 70}},    {"c.dgr", {4, 1, 60}},
                     {"d.dgr", {4, 2, 88}},   {"../a.dgr", {3, 1, 99}}, {"gone.dgr", {5, 1, 95}}};
    saved.hashes = {{"a.dgr", dgr::digest(a)},
                    {"b.dgr", dgr::digest(b)},
                    {"c.dgr", "0000"},
                    {"../a.dgr", dgr::digest(a)},
                    {"gone.dgr", "ffff"}};
    // b: another entry; c: other content; d: no digest; ../a.dgr: no bare name; gone.dgr: no file.
    const QHash<QString, dgr::VisualResult> restored = saved_visual_results(f.dir.path(), m, saved);
    ASSERT_EQ(restored.keys(), QStringList{"a.dgr"});
    EXPECT_EQ(restored["a.dgr"].score, 91.5);
    EXPECT_TRUE(dgr::current_result(restored, a, *mapping_entry(m, "a.dgr")));

    // Touching the file makes the score stale at once; the next restore gives it back.
    f.touch("a.dgr", -100);
    // The restored results are unchanged here; the comparison with the file as it is now is what
    // fails.
    EXPECT_FALSE(dgr::current_result(restored, a, *mapping_entry(m, "a.dgr")));
    const auto again = saved_visual_results(f.dir.path(), m, saved);
    EXPECT_TRUE(dgr::current_result(again, a, *mapping_entry(m, "a.dgr")));

    // A path map reaches sources outside the folder.
    QTemporaryDir elsewhere;
    // The other folder is empty, so a.dgr can be reached just through the path map. The same call
    // without the map finds no file and restores nothing.
    EXPECT_TRUE(
        saved_visual_results(elsewhere.path(), m, saved, QMap<QString, QString>{{"a.dgr", a}}).contains("a.dgr"));
    EXPECT_TRUE(saved_visual_results(elsewhere.path(), m, saved).isEmpty());
    (void)c;
}

QList<WorkflowSource> sources_of(const Folder &f, const QStringList &names) {
    QList<WorkflowSource> out;
    int n = 0;
    for (const QString &name : names) {
        WorkflowSource s;
        s.path = f.dir.filePath(name);
        // Numbers fall from 10 while groups alternate between 1 and 2, so list order, number order
        // and group order all differ. Five names get the numbers 10, 9, 8, 7, 6 and the groups 1,
        // 2, 1, 2, 1.
        s.number = 10 - n;
        s.group = 1 + n % 2;
        ++n;
        out.append(s);
    }
    return out;
}

dgr::VisualResult scored(const QString &path, const SourceMapping &m, std::optional<double> score,
                         std::optional<QString> error = std::nullopt) {
    dgr::VisualResult r;
    // The key is taken from the file and its entry at this moment. Both optionals are dereferenced
    // unchecked, so the file must have been written and its name must be in the mapping before the
    // call.
    r.key = *dgr::assignment_key(path, *mapping_entry(m, QFileInfo(path).fileName()));
    r.score = score;
    r.error = error;
    return r;
}

TEST(SavedVisualScores, SidecarRoundTripWithItsOwnTemporaryFile) {
    Folder f;
    const QString a = f.write("Задача 1.dgr", "AAAA"), b = f.write("b.dgr", "BBBB");
    f.write("c.dgr", "CCCC");
    const SourceMapping m = mapping({{"Задача 1.dgr", 3, 1}, {"b.dgr", 3, 2}, {"c.dgr", 4, 1}});
    const QList<WorkflowSource> sources = sources_of(f, {"Задача 1.dgr", "b.dgr", "c.dgr"});
    // b.dgr has an error in place of a score and c.dgr has no result at all; neither appears in
    // the written file.
    QHash<QString, dgr::VisualResult> results{{"Задача 1.dgr", scored(a, m, 85.0)},
                                              {"b.dgr", scored(b, m, std::nullopt, QString("Empty diagram crop"))}};
    const QString file = f.dir.filePath("book.mapping.json");
    write_scores_sidecar(file, sources, m, results);
    QFile written(scores_sidecar_path(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray text = written.readAll();
    // The text is compared byte for byte: letters outside ASCII are escaped, records come before
    // hashes, the whole score keeps its decimal as 85.0, and no newline follows the last brace.
    EXPECT_EQ(text, "{\n  \"records\": {\n    \"\\u0417\\u0430\\u0434\\u0430\\u0447\\u0430 1.dgr\": {\n"
                    "      \"entry\": {\n        \"page\": 3,\n        \"position\": 1\n      },\n"
                    "      \"score\": 85.0\n    }\n  },\n  \"hashes\": {\n"
                    "    \"\\u0417\\u0430\\u0434\\u0430\\u0447\\u0430 1.dgr\": \"" +
                        dgr::digest(a).toLatin1() + "\"\n  }\n}");
    EXPECT_TRUE(QDir(f.dir.path()).entryList({"*.tmp"}, QDir::Files).isEmpty());
    const SavedScores back = read_scores_sidecar(file);
    EXPECT_EQ(back.records.keys(), QStringList{"Задача 1.dgr"});
    EXPECT_EQ(back.records["Задача 1.dgr"].score, 85.0);
    EXPECT_TRUE(saved_visual_results(f.dir.path(), m, back).contains("Задача 1.dgr"));
    // This is valid JSON, but its top level is an array and not an object, which the reader
    // refuses with an error instead of returning empty scores.
    f.write("broken.mapping.json.scores.json", "[1]");
    EXPECT_THROW(read_scores_sidecar(f.dir.filePath("broken.mapping.json")), core::Error);
}

TEST(VisualReview, PoorAssignmentsAndTheSortOfTheSources) {
    Folder f;
    // The names tell number order from text order: by source, d9.dgr comes before d10.dgr, which a
    // plain text comparison would reverse. x.dgr gets no assignment and no result.
    const QStringList names{"d10.dgr", "d9.dgr", "d2.dgr", "d1.dgr", "x.dgr"};
    for (const QString &n : names) f.write(n, n.toUtf8());
    const SourceMapping m = mapping({{"d10.dgr", 2, 1}, {"d9.dgr", 1, 2}, {"d2.dgr", 1, 1}, {"d1.dgr", 3, 1}});
    const QList<WorkflowSource> sources = sources_of(f, names);
    const QHash<QString, dgr::VisualResult> results{
        {"d10.dgr", scored(sources[0].path, m, 84.99)},
        {"d9.dgr", scored(sources[1].path, m, 85.0)},
        {"d2.dgr", scored(sources[2].path, m, std::nullopt, QString("Empty diagram crop"))},
        {"d1.dgr", scored(sources[3].path, m, 40)}};
    // The limit is exclusive: 84.99 is poor and 85.0 is not. d2.dgr has an error but no score and
    // is left out as well. The paths come in source order, not by score.
    EXPECT_EQ(review_candidates(sources, m, results), (QStringList{sources[0].path, sources[3].path}));

    struct Case {
        const char *column;
        bool descending;
        QList<int> expected;
    };
    // By target and similarity, rows without a value stay at the end in both directions: x.dgr (4)
    // is last each time, and the unscored d2.dgr (2) comes just before it by similarity.
    // Descending by source is a full reversal. The group order 4, 3, 2, 1, 0 follows the rising
    // numbers 6 to 10, not the alternating group values.
    const std::vector<Case> cases = {
        {"source", false, {3, 2, 1, 0, 4}},     {"source", true, {4, 0, 1, 2, 3}},
        {"target", false, {2, 1, 0, 3, 4}},     {"target", true, {3, 0, 1, 2, 4}},
        {"similarity", false, {3, 0, 1, 2, 4}}, {"similarity", true, {1, 0, 3, 2, 4}},
        {"group", false, {4, 3, 2, 1, 0}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sorted_source_indices(sources, m, results, c.column, c.descending), c.expected)
            << c.column << (c.descending ? " descending" : "");
}

TEST(VisualReview, CheckRanges) {
    QList<VisualJob> jobs;
    // The jobs share one target, so the ranges can depend just on the paths and their order.
    for (const char *n : {"a.dgr", "b.dgr", "c.dgr", "d.dgr", "e.dgr"}) jobs.append({QString("/f/") + n, {1, 1}});
    const auto names = [](const QList<VisualJob> &js) {
        QStringList out;
        for (const VisualJob &j : js) out << QFileInfo(j.path).fileName();
        return out;
    };
    EXPECT_EQ(names(check_range(jobs, "all")).size(), 5);
    // The selected row belongs to the range, here and with a count: two from b.dgr gives b.dgr and
    // c.dgr.
    EXPECT_EQ(names(check_range(jobs, "rest", QString("c.dgr"))), (QStringList{"c.dgr", "d.dgr", "e.dgr"}));
    EXPECT_EQ(names(check_range(jobs, "count", QString("b.dgr"), 2)), (QStringList{"b.dgr", "c.dgr"}));
    struct Refusal {
        const char *mode;
        std::optional<QString> selected;
        std::optional<int> count;
        const char *message;
    };
    // A selection that is not among the jobs is treated like no selection, and a missing count
    // like zero. From c.dgr there are c, d and e, so asking for 5 reports 3.
    for (const Refusal &r :
         {Refusal{"rest", std::nullopt, std::nullopt, "Select an assigned DGR row first."},
          Refusal{"count", QString("z.dgr"), 1, "Select an assigned DGR row first."},
          Refusal{"count", QString("c.dgr"), 0, "Enter a positive number of assigned rows."},
          Refusal{"count", QString("c.dgr"), std::nullopt, "Enter a positive number of assigned rows."},
          Refusal{"count", QString("c.dgr"), 5, "Only 3 assigned rows remain from the selection."}}) {
        try {
            check_range(jobs, r.mode, r.selected, r.count);
            // Reached just when check_range returns normally, so a missing refusal fails the test
            // instead of passing silently.
            ADD_FAILURE() << r.message;
        } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), r.message);
        }
    }
}

TEST(VisualReview, FrameCropsFromThePageAtThreeTimes) {
    // OpenCV takes rows first, so the page is 200 wide and 300 high.
    const cv::Mat page(300, 200, CV_8UC1, cv::Scalar(255));
    Placement p;
    // The box holds left, top, right and bottom at a third of the page's pixels: (30 - 10) * 3 =
    // 60 in both directions.
    p.box = {10, 20, 30, 40};
    EXPECT_EQ(frame_crop(page, p).size(), cv::Size(60, 60));
    // The right edge 80 * 3 = 240 is cut to 200 and the bottom 120 * 3 = 360 to 300; from the left
    // edge 150 and the top 270 that leaves 50 by 30.
    p.box = {50, 90, 80, 120}; // clipped at the page's right and bottom
    EXPECT_EQ(frame_crop(page, p).size(), cv::Size(50, 30));
    p.box = {10, 20, std::nullopt, 40};
    EXPECT_THROW(
        try { frame_crop(page, p); } catch (const core::ValueError &e) {
            EXPECT_EQ(e.message(), "No saved diagram rectangle");
            throw;
        },
        core::ValueError);
    // The left edge 100 * 3 = 300 lies beyond the page width of 200, so clipping leaves nothing
    // and the crop is refused.
    p.box = {100, 20, 120, 40};
    EXPECT_THROW(frame_crop(page, p), core::ValueError);
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
