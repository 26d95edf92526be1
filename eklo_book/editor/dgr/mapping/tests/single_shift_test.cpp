// Repairing a sequence put off by one frame: the first poor match, the confirming pairs, the
// decision, the proposal, and the run's backup, apply and undo over DGR files in a temporary folder.
#include "eklo_book/editor/dgr/mapping/dgr_single_shift.h"
#include "eklo_core/errors.h"

#include "test_support.h"
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;
using eklo::book::editor::BookTarget;

namespace {

BookTarget frame(int page, int position) {
    BookTarget t;
    t.page = page;
    t.position = position;
    return t;
}

// A frame in the form the mapping stores it, for comparing with mapping values directly.
QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

// Lists plain files only, so the review folder created inside the DGR folder does not count as a
// change when two of these maps are compared.
std::map<QString, QString> digests(const QString &folder) {
    std::map<QString, QString> out;
    for (const QString &name : QDir(folder).entryList(QDir::Files)) out[name] = digest(QDir(folder).filePath(name));
    return out;
}

// A file that cannot be opened reads as empty, which then fails the text checks made on it.
QByteArray bytes_of(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Five files A..E on the five frames of three pages, in that order.
class SingleShift : public ::testing::Test {
public:
    // Also called by hand between the cases of one test, so it clears the lists it appends to and
    // rewrites the files. It leaves results alone.
    void SetUp() override {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        sources.clear();
        mapping.clear();
        const QStringList names{"A.DGR", "B.DGR", "C.DGR", "D.DGR", "E.DGR"};
        const std::vector<BookTarget> all{frame(1, 1), frame(1, 2), frame(2, 1), frame(2, 2), frame(3, 1)};
        for (int i = 0; i < names.size(); ++i) {
            const QString path = QDir(folder).filePath(names[i]);
            write(path, names[i].toUtf8() + " diagram");
            sources << path;
            mapping.insert(names[i], at(all[size_t(i)].page, all[size_t(i)].position));
        }
        // This key sits among the file names but holds a list, so code that walks the mapping must
        // not take it for an assigned file.
        mapping.insert("_excluded", QVariantList{});
        // listed out of order: the context sorts them
        targets = {all[4], all[0], all[3], all[1], all[2]};
    }

    // Records a result for the file's present content and assigned frame. Call it after the
    // mapping is set up: a file rewritten afterwards no longer fits the key, and its score stops
    // counting.
    void score(const QString &name, std::optional<double> value, std::optional<QString> error = std::nullopt) {
        const QString path = QDir(folder).filePath(name);
        const QVariantMap entry = mapping.value(name).toMap();
        VisualResult r;
        r.key = *assignment_key(path, FrameEntry{entry.value("page").toInt(), entry.value("position").toInt()});
        r.score = value;
        r.error = error;
        results.insert(name, r);
    }

    // Reads the fixture's fields at the moment of the call, so a test can change them and ask
    // again.
    RepairContext context() { return repair_context(sources, targets, mapping, results); }

    QTemporaryDir dir;
    QString folder;
    QStringList sources;
    std::vector<BookTarget> targets;
    WorkflowMapping mapping;
    QHash<QString, VisualResult> results;
};

TEST_F(SingleShift, TheFirstScoreBelowTheThresholdStartsTheTail) {
    score("A.DGR", 92);
    score("B.DGR", 85); // exactly the threshold is good
    // D and E have no scores at all and that is accepted, since only the assignments before the
    // first poor one must be known.
    score("C.DGR", 84.9);
    const RepairContext c = context();
    EXPECT_EQ(c.first, "C.DGR");
    // The tail runs from the poor file to the end of the sequence, with its frames in page order
    // although targets were listed out of order.
    EXPECT_EQ(c.tail, (QStringList{sources[2], sources[3], sources[4]}));
    ASSERT_EQ(c.frames.size(), 3u);
    EXPECT_EQ(slot(c.frames[0]), (Slot{2, 1}));
    EXPECT_EQ(c.mapping, mapping);
}

TEST_F(SingleShift, AContextIsRefusedForEachReason) {
    const struct {
        const char *what;
        std::function<void(SingleShift &)> setup;
        QString message;
    } cases[] = {
        {"an unscored assignment before the poor one",
         [](SingleShift &t) {
             // B has no result, so C's 40 cannot be called the first poor match: the shift might
             // have begun at B.
             t.score("A.DGR", 92);
             t.score("C.DGR", 40);
         },
         "Check all preceding assignments first; unknown geometry is not a sequence error."},
        {"an error result",
         [](SingleShift &t) {
             // An error leaves the score empty, and that counts as unchecked rather than as a poor
             // match.
             t.score("A.DGR", 92);
             t.score("B.DGR", std::nullopt, QString("no board"));
             t.score("C.DGR", 40);
         },
         "Check all preceding assignments first; unknown geometry is not a sequence error."},
        {"a result made for another file state",
         [](SingleShift &t) {
             // A is scored at 40 and then rewritten with another length, so the stored key
             // describes a file that no longer exists in that state.
             t.score("A.DGR", 40);
             write(QDir(t.folder).filePath("A.DGR"), "A changed after scoring, longer");
         },
         "Check all preceding assignments first; unknown geometry is not a sequence error."},
        {"two files on one frame",
         [](SingleShift &t) {
             // E joins D on (2, 2), and a shift by one frame has no meaning when two files share a
             // place.
             t.mapping.insert("E.DGR", at(2, 2));
             t.score("A.DGR", 40);
         },
         "Several DGR files share a PDF frame. Resolve these assignments first."},
        {"the poor match outside the range",
         [](SingleShift &t) {
             t.score("A.DGR", 40);
             // The selection now starts at (1, 2), so A's own frame (1, 1) is missing from it.
             t.targets = {frame(1, 2), frame(2, 1), frame(2, 2), frame(3, 1)};
         },
         "Assigned frame is outside the selected range."},
        {"a gap in the tail",
         [](SingleShift &t) {
             // Page 4 is not among the targets, and (3, 1) is left without a file.
             t.mapping.insert("E.DGR", at(4, 1));
             t.score("A.DGR", 40);
         },
         "This segment already contains gaps. Correct it in Visual mapping first."},
        {"an unassigned source",
         [](SingleShift &t) {
             // E is still among the sources but has neither a frame nor an entry under
             // "_excluded".
             t.mapping.remove("E.DGR");
             t.score("A.DGR", 40);
         },
         "Assign or exclude unmapped DGR files before automatic sequence repair."},
        {"nothing poor",
         [](SingleShift &t) {
             for (const char *n : {"A.DGR", "B.DGR", "C.DGR", "D.DGR", "E.DGR"}) t.score(n, 90);
         },
         "No current score below 85% in the selected range."},
    };
    for (const auto &c : cases) {
        // Brings back what earlier cases altered, such as A's content or the shortened targets;
        // results needs its own clear() because SetUp does not touch it.
        SetUp();
        results.clear();
        c.setup(*this);
        // error_of gives an empty text when nothing is raised, so a context that was wrongly
        // accepted fails here as well.
        EXPECT_EQ(error_of([&] { context(); }), c.message) << c.what;
    }
}

TEST_F(SingleShift, ThreePairsOfEachKindNeedFourFilesAndFourFrames) {
    score("A.DGR", 92);
    score("B.DGR", 50);
    const RepairContext c = context();
    // The tail is B, C, D, E on (1, 2), (2, 1), (2, 2), (3, 1). For "extra" each file after the
    // first is tried one frame earlier: C, D, E on the first three. For "missing" each file is
    // tried one frame later: B, C, D on the last three.
    const ConfirmationPairs pairs = confirmation_pairs(c);
    ASSERT_EQ(pairs.extra.size(), 3u);
    ASSERT_EQ(pairs.missing.size(), 3u);
    EXPECT_EQ(pairs.extra[0].first, sources[2]);
    EXPECT_EQ(slot(pairs.extra[0].second), (Slot{1, 2}));
    EXPECT_EQ(pairs.missing[2].first, sources[3]);
    EXPECT_EQ(slot(pairs.missing[2].second), (Slot{3, 1}));

    RepairContext short_tail = c;
    // Three files against four frames would give only two pairs of the first kind.
    short_tail.tail.removeLast();
    EXPECT_EQ(error_of([&] { confirmation_pairs(short_tail); }),
              "At least four DGR files and four PDF frames are needed for three confirming comparisons.");
}

TEST(SingleShiftDecision, OnlyOneFullyConfirmedKindIsChosen) {
    using S = std::vector<std::optional<double>>;
    // A kind is confirmed when it has exactly three scores, all present and all at least 85. Both
    // kinds confirmed is as undecided as neither, while a single good score on the other side,
    // like the 85 between 60 and 40, does not stand in the way.
    const struct {
        S extra, missing;
        std::optional<QString> chosen;
    } cases[] = {
        {{90, 88.5, 86}, {60, 85, 40}, QString("extra")},     {{60, 85, 40}, {85, 85, 85}, QString("missing")},
        {{90, 88, 86}, {85, 85, 85}, std::nullopt},           {{10, 20, 30}, {40, 50, 60}, std::nullopt},
        {{90, std::nullopt, 86}, {60, 85, 40}, std::nullopt}, {{90, 88}, {60, 85, 40}, std::nullopt},
        {{90, 88, 86, 99}, {60, 85, 40}, std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(choose_repair({c.extra, c.missing}), c.chosen);
}

TEST_F(SingleShift, ProposalsShiftTheTailOneFrameEitherWay) {
    // Built by hand rather than through context(), to get a tail whose last file sits on the last
    // frame of the list.
    RepairContext c;
    c.tail = {sources[0], sources[1], sources[2], sources[3]};
    c.frames = {frame(1, 1), frame(1, 2), frame(2, 1), frame(2, 2)};
    c.mapping = mapping;
    // E is not in this tail, so it leaves the mapping too.
    c.mapping.remove("E.DGR");
    c.first = "A.DGR";

    // A is taken out and the others move back by one: B to (1, 1), C to (1, 2), D to (2, 1). The
    // frame (2, 2) is left free.
    const RepairChange extra = proposal(c, "extra");
    EXPECT_EQ(extra.excluded, "A.DGR");
    EXPECT_FALSE(extra.mapping.contains("A.DGR"));
    EXPECT_EQ(extra.mapping.value("B.DGR"), QVariant(at(1, 1)));
    EXPECT_EQ(extra.mapping.value("D.DGR"), QVariant(at(2, 1)));
    // The entry that is not a file has to survive the shift.
    EXPECT_TRUE(extra.mapping.contains("_excluded"));
    QStringList actions;
    for (const RepairRow &row : extra.rows) actions << row.action;
    EXPECT_EQ(actions, (QStringList{"Exclude extra DGR", "Shift left", "Shift left", "Shift left"}));
    EXPECT_EQ(extra.rows[0].before, QVariant(at(1, 1)));
    // An invalid QVariant stands for "no frame after the repair".
    EXPECT_FALSE(extra.rows[0].after.isValid());

    // The files move forward by one instead, and D has nowhere to go: it loses its frame and is
    // reported as needing one, but it is not excluded.
    const RepairChange missing = proposal(c, "missing");
    EXPECT_TRUE(missing.excluded.isEmpty());
    EXPECT_EQ(missing.mapping.value("A.DGR"), QVariant(at(1, 2)));
    EXPECT_EQ(missing.mapping.value("C.DGR"), QVariant(at(2, 2)));
    EXPECT_FALSE(missing.mapping.contains("D.DGR"));
    EXPECT_EQ(missing.rows[3].action, "Needs frame");
    EXPECT_EQ(missing.rows[0].action, "Shift right");

    // With a fifth frame at the end, the same repair places all four files.
    c.frames.push_back(frame(3, 1));
    EXPECT_EQ(proposal(c, "missing").mapping.value("D.DGR"), QVariant(at(3, 1)));
    EXPECT_EQ(error_of([&] { proposal(c, "both"); }), "Unknown sequence repair.");
}

TEST_F(SingleShift, AnExtraFileIsMovedOutReversiblyAndTheFolderComesBackExactly) {
    score("A.DGR", 92);
    score("B.DGR", 50);
    const RepairContext c = context();
    const auto before = digests(folder);
    // Copies the tail and writes the manifest into a new run folder; the DGR files themselves stay
    // where they are until apply_files.
    const QString run = snapshot(folder, c, QJsonObject{{"template", "bk-{chapter}-{number}"}});
    EXPECT_EQ(digests(folder), before);
    EXPECT_EQ(QFileInfo(run).absolutePath(), QDir(folder).filePath("_sequence_review"));
    // Eight digits, six digits and eight lowercase hex digits, joined by underscores.
    EXPECT_TRUE(QRegularExpression("^\\d{8}_\\d{6}_[0-9a-f]{8}$").match(QFileInfo(run).fileName()).hasMatch());
    // B to E only: A comes before the first poor match and is not part of the repair.
    EXPECT_EQ(digests(QDir(run).filePath("sources")).size(), 4u);

    // fields in their fixed order, the hashes in tail order
    const QByteArray prepared = bytes_of(QDir(run).filePath("manifest.json"));
    const QList<QByteArray> order{"\"state\"", "\"hashes\"", "\"B.DGR\"",  "\"C.DGR\"",
                                  "\"D.DGR\"", "\"E.DGR\"",  "\"before\"", "\"profile\""};
    qsizetype last = -1;
    for (const QByteArray &key : order) {
        // Searching on from the last hit makes the order count. If the hashes were out of order, a
        // name would first turn up again under "before", and the search for "before" itself would
        // then find nothing and return -1.
        const qsizetype here = prepared.indexOf(key, last + 1);
        EXPECT_GT(here, last) << key.constData();
        last = here;
    }

    const RepairChange change = proposal(c, "extra");
    // an edited mapping or file refuses and moves nothing
    WorkflowMapping edited = mapping;
    // The mapping passed in must equal the one that was analysed, so moving a single file to
    // another frame is enough for a refusal.
    edited.insert("B.DGR", at(3, 1));
    EXPECT_EQ(error_of([&] { apply_files(folder, run, change, edited); }),
              "Mapping changed after analysis. Start a new repair.");
    // Kept so that the exact content can be put back; the successful apply further down depends on
    // it.
    const QByteArray d_bytes = bytes_of(QDir(folder).filePath("D.DGR"));
    write(QDir(folder).filePath("D.DGR"), "edited");
    EXPECT_EQ(error_of([&] { apply_files(folder, run, change, mapping); }), "DGR files changed after analysis.");
    write(QDir(folder).filePath("D.DGR"), d_bytes);
    // Neither refusal has moved or changed a file.
    EXPECT_EQ(digests(folder), before);

    const QJsonObject applied = apply_files(folder, run, change, mapping);
    EXPECT_EQ(applied.value("state").toString(), "applied");
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("B.DGR")));
    // The extra file is moved into the run folder, not deleted, and undo takes it from there.
    EXPECT_TRUE(QFileInfo::exists(QDir(run).filePath("excluded/B.DGR")));
    // The very arguments that just succeeded are refused now: a run can be applied once.
    EXPECT_EQ(error_of([&] { apply_files(folder, run, change, mapping); }),
              "Mapping changed after analysis. Start a new repair.");

    // undo checks everything first
    EXPECT_EQ(error_of([&] { undo_files(folder, run, mapping); }),
              "Mapping changed since repair. Restore manually from the backup or undo later changes first.");
    write(QDir(folder).filePath("B.DGR"), "a new file of that name");
    EXPECT_EQ(error_of([&] { undo_files(folder, run, change.mapping); }),
              "Cannot restore DGR: a file with that name already exists.");
    // Each obstacle is cleared before the next is set up, so that the next message has a single
    // cause.
    QFile::remove(QDir(folder).filePath("B.DGR"));
    write(QDir(folder).filePath("E.DGR"), "edited");
    EXPECT_EQ(error_of([&] { undo_files(folder, run, change.mapping); }),
              "DGR files changed since repair; automatic undo stopped.");
    // After three refusals the moved file is still in the run folder, so undo remains possible.
    EXPECT_TRUE(QFileInfo::exists(QDir(run).filePath("excluded/B.DGR")));
    // Exactly the content SetUp wrote; anything else would keep the digests from matching.
    write(QDir(folder).filePath("E.DGR"), "E.DGR diagram");

    const QJsonObject undone = undo_files(folder, run, change.mapping);
    EXPECT_EQ(undone.value("state").toString(), "undone");
    // Undo hands back the old mapping for the caller to put in place; it takes the current one
    // only to compare.
    EXPECT_EQ(QJsonValue(undone.value("before")).toObject(), QJsonObject::fromVariantMap(mapping));
    EXPECT_EQ(digests(folder), before);
    // A run can be undone once, even with the mapping that has just been accepted.
    EXPECT_EQ(error_of([&] { undo_files(folder, run, change.mapping); }),
              "Mapping changed since repair. Restore manually from the backup or undo later changes first.");
    // the hash order survives the rewrites
    const QByteArray final_text = bytes_of(QDir(run).filePath("manifest.json"));
    // The manifest has been rewritten by apply and undo by now. Names sorted anew or sections
    // moved would show up in these positions.
    EXPECT_LT(final_text.indexOf("\"E.DGR\""), final_text.indexOf("\"before\""));
    EXPECT_LT(final_text.indexOf("\"B.DGR\""), final_text.indexOf("\"C.DGR\""));
}

TEST_F(SingleShift, RunsOutsideTheReviewFolderAndLinkedReviewFoldersAreRefused) {
    score("A.DGR", 92);
    score("B.DGR", 50);
    const RepairContext c = context();
    const RepairChange change = proposal(c, "missing");
    // An existing folder, so it is its place that is refused and not its absence.
    const QString stray = dir.filePath("stray");
    QDir().mkpath(stray);
    EXPECT_EQ(error_of([&] { apply_files(folder, stray, change, mapping); }), "Backup is outside the selected folder.");
    EXPECT_EQ(error_of([&] { undo_files(folder, stray, mapping); }), "Backup is outside the selected folder.");

    const QString elsewhere = dir.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    // Works because no snapshot was taken in this test; an existing review folder would make the
    // link fail.
    ASSERT_TRUE(QFile::link(elsewhere, QDir(folder).filePath("_sequence_review")));
    EXPECT_EQ(error_of([&] { snapshot(folder, c, {}); }), "Review folder must not be a symbolic link.");
    // The refusal comes before anything is written through the link.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());

    RepairContext foreign = c;
    // Same name and same content, but one level above the DGR folder: where the file lies decides.
    // The link is still there, so the message also shows that the sources are checked before the
    // review folder.
    foreign.tail[1] = dir.filePath("C.DGR");
    write(foreign.tail[1], "C.DGR diagram");
    EXPECT_EQ(error_of([&] { snapshot(folder, foreign, {}); }), "Source folder changed.");
}

} // namespace
