// The staged search over a fake comparison: where each staging stops, what it compares, and the
// decisions it hands to the working copy.
#include "eklo_book/editor/dgr/mapping/dgr_sequence_search.h"

#include "small_run.h"
#include "test_support.h"
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;

namespace {

// Candidates "k0", "k1", ... all pending, every one scoring `base` unless given.
struct Fake {
    // Position in the list stands for nearness: k0 is the nearest candidate, and the stages take
    // their subsets from the front.
    CandidatePaths paths;
    QStringList pending;
    QMap<QString, double> scores;
    std::vector<int> calls; // sizes of the subsets compared
    // Filled by compare() across the stages of a search, so a test can ask which candidates were
    // reached and not just how many.
    std::set<QString> compared;
    // Builds n candidates in list order with one score for all; a test then overrides single
    // scores, and the base of 40 stays far below a match.
    explicit Fake(int n, double base = 40.0) {
        for (int i = 0; i < n; ++i) {
            const QString key = QStringLiteral("k%1").arg(i);
            paths.emplace_back(key, "/dgr/" + key + ".dgr");
            pending << key;
            scores[key] = base;
        }
    }
    // The returned function holds a pointer to this Fake, so the Fake must stay in place until the
    // search is over. One call is one stage, which is why the sizes in calls read as the course of
    // the search.
    CompareCandidates compare() {
        return [this](const CandidatePaths &subset) {
            calls.push_back(int(subset.size()));
            Comparison c;
            for (const auto &[key, path] : subset) {
                // insert() reports false for a key that an earlier stage already handed over, so
                // repeated work fails the test at the key concerned.
                EXPECT_TRUE(compared.insert(key).second) << "compared twice: " << key.toStdString();
                c.results.insert(key, {scores.value(key), {}});
            }
            // A fixed one per call, so the search's total shows how many stages it added up.
            c.cache_hits = 1;
            return c;
        };
    }
};

TEST(NameStages, AnchoredSearchesStopEarlyOnlyOnAClearNearestWinner) {
    {
        // The first stage takes up to eight, so six candidates are compared whole and the label is
        // "global", although k0 would also have won clearly among neighbors.
        Fake f(6);
        f.scores["k0"] = 97;
        const SearchResult r = compare_in_stages(f.paths, f.pending, f.compare(), true);
        EXPECT_EQ(f.calls, std::vector<int>{6}) << "six candidates are one stage";
        EXPECT_EQ(r.label, "global");
        EXPECT_EQ(r.decision.action, "match");
    }
    {
        Fake f(100);
        f.scores["k0"] = 96;
        // The runner-up sits inside the first eight and trails k0 by 6, which still counts as a
        // clear win; the other 92 candidates are left alone.
        f.scores["k5"] = 90;
        const SearchResult r = compare_in_stages(f.paths, f.pending, f.compare(), true);
        EXPECT_EQ(f.calls, std::vector<int>{8});
        EXPECT_EQ(r.label, "neighbors");
        EXPECT_EQ(r.decision.action, "match");
        EXPECT_EQ(r.decision.name, "k0");
        EXPECT_EQ(r.decision.extra.value("compared").toInt(), 8);
        // "available" counts the whole list, so a reader of the decision can tell that 8 of 100
        // were looked at.
        EXPECT_EQ(r.decision.extra.value("available").toInt(), 100);
        EXPECT_EQ(r.cache_hits, 1);
    }
    {
        // a file with the winner's content far from it is compared, and the frame goes to review
        Fake f(100);
        f.scores["k0"] = 96;
        QMap<QString, QString> digests;
        // Distinct digests first, so that k70 becomes the single twin of k0 on the next line.
        for (const auto &[key, path] : f.paths) digests[key] = key;
        digests["k70"] = "k0";
        const SearchResult r = compare_in_stages(f.paths, f.pending, f.compare(), true, digests);
        // The second call holds k70 alone: the stop at eight stands, and the twin is added to it.
        EXPECT_EQ(f.calls, (std::vector<int>{8, 1}));
        // k70 scores just 40 here, so equal content is enough for a review whatever the comparison
        // says.
        EXPECT_EQ(r.decision.action, "review");
        EXPECT_EQ(r.decision.reason, "Identical DGR candidates outside the neighborhood");
        EXPECT_EQ(r.label, "neighbors");
    }
    {
        // the winner is not the nearest name: no stop at 8; at 32 it needs 98 and a lead of 8
        Fake f(100, 30);
        // k2 is in the first stage and k20 in the second, which covers k8 to k31. The lead is 99 -
        // 90 = 9, enough for the stop at 32.
        f.scores["k2"] = 99;
        f.scores["k20"] = 90;
        const SearchResult r = compare_in_stages(f.paths, f.pending, f.compare(), true);
        EXPECT_EQ(f.calls, (std::vector<int>{8, 24}));
        EXPECT_EQ(r.label, "neighbors");
        // k0 and k1 stand before k2 in the queue; passing over two files gives "insert", where
        // passing over one would give "exclude".
        EXPECT_EQ(r.decision.action, "insert");
        // Assigning a new Fake also empties calls and compared; without that the second search
        // would be reported as comparing candidates twice.
        f = Fake(100, 30);
        f.scores["k2"] = 99;
        f.scores["k20"] = 92; // a lead of 7
        EXPECT_EQ(compare_in_stages(f.paths, f.pending, f.compare(), true).label, "global");
        // 8 + 24 + 68 = 100, so the last stage takes whatever the first two left.
        EXPECT_EQ(f.calls, (std::vector<int>{8, 24, 68}));
    }
}

TEST(NameStages, ReserveGapsAndUnanchoredSearchesCompareEverything) {
    Fake f(40);
    // Dropped from pending but kept in paths: that difference is what makes a candidate a reserved
    // one.
    f.pending.removeAll("k0"); // k0 is a reserved file
    f.scores["k0"] = 99;
    SearchResult r = compare_in_stages(f.paths, f.pending, f.compare(), true);
    // Although k0 is nearest and scores 99, neither early stop is taken, and the third stage holds
    // the 40 - 32 = 8 left over.
    EXPECT_EQ(f.calls, (std::vector<int>{8, 24, 8}));
    EXPECT_EQ(r.label, "global");
    EXPECT_EQ(r.decision.action, "restore");

    Fake g(40);
    // Without an anchor the order of names proves nothing about the next frame, so there is one
    // stage over all 40.
    r = compare_in_stages(g.paths, g.pending, g.compare(), false);
    EXPECT_EQ(g.calls, std::vector<int>{40});
    EXPECT_EQ(r.decision.action, "gap");

    Fake h(40);
    int asked = 0;
    // The callback answers no the first time and yes the second, so one stage runs before the
    // search gives up.
    r = compare_in_stages(h.paths, h.pending, h.compare(), true, std::nullopt, [&] { return ++asked > 1; });
    EXPECT_EQ(r.label, "cancelled");
    EXPECT_EQ(r.decision.reason, "Search cancelled");
    // The results of the finished stage are kept in a cancelled search.
    EXPECT_EQ(r.results.size(), 8);
}

TEST(FastStages, StopOnlyWhenCoarseAndExactEvidenceAgree) {
    // Gives k0 the distance near_value and adds 0.01 per place, so with 0.1 the candidate k1 lies
    // at 0.11 and k99 at 1.09.
    const auto coarse_of = [](const Fake &f, double near_value) {
        QMap<QString, double> coarse;
        for (int i = 0; i < int(f.paths.size()); ++i) coarse[f.paths[i].first] = near_value + 0.01 * i;
        return coarse;
    };
    {
        Fake f(100);
        f.scores["k1"] = 97;
        QMap<QString, double> coarse = coarse_of(f, 0.1);
        // Its distance would otherwise be 0.1 + 0.50 = 0.60, far outside the first stage. At 0.16
        // it is 0.05 behind k1, though twenty candidates are still nearer or equal enough to fill
        // that stage first.
        coarse["k50"] = 0.16; // within 0.06 of k1's 0.11: a near rival compared before stopping
        const SearchResult r = compare_fast_stages(f.paths, f.pending, f.compare(), coarse, {});
        EXPECT_EQ(f.calls, (std::vector<int>{20, 1}));
        EXPECT_TRUE(f.compared.count("k50"));
        EXPECT_EQ(r.label, "fast index");
        // k1 is the second pending name, so taking it leaves k0 out; its place in the queue
        // decides the action, not the way it was found.
        EXPECT_EQ(r.decision.action, "exclude");
    }
    {
        Fake f(100);
        // An exact score of 97 alone is not enough: k1's coarse distance is 0.30 + 0.01 = 0.31.
        f.scores["k1"] = 97;
        const SearchResult r = compare_fast_stages(f.paths, f.pending, f.compare(), coarse_of(f, 0.30), {});
        EXPECT_EQ(r.label, "global") << "a coarse distance of 0.31 never stops early";
    }
    {
        Fake f(100);
        f.scores["k0"] = 97;
        // Both are in the first stage and close in coarse distance, so the small lead is what
        // keeps the search going to the end.
        f.scores["k3"] = 93; // a lead of 4
        const SearchResult r = compare_fast_stages(f.paths, f.pending, f.compare(), coarse_of(f, 0.0), {});
        EXPECT_EQ(r.label, "global");
        EXPECT_EQ(r.decision.action, "match") << "the decision rule's own choice at the last stage";
    }
    {
        // the coarse index sees the winner's twin far down the list: compared before stopping
        Fake f(100);
        f.scores["k0"] = 97;
        // k90 lies at 0.90, too far to count as a near rival, so its equal print is the sole
        // reason it is compared.
        QMap<QString, QString> prints{{"k0", "same"}, {"k90", "same"}};
        const SearchResult r = compare_fast_stages(f.paths, f.pending, f.compare(), coarse_of(f, 0.0), prints, {}, 85.0,
                                                   true);
        // With the last argument true the first stage holds 8 candidates, against 20 in the first
        // case above.
        EXPECT_EQ(f.calls, (std::vector<int>{8, 1}));
        EXPECT_TRUE(f.compared.count("k90"));
        EXPECT_EQ(r.label, "fast index");
    }
    {
        // a reserved best may end the fast staging early
        Fake f(100);
        f.pending.removeAll("k0");
        f.scores["k0"] = 99;
        const SearchResult r = compare_fast_stages(f.paths, f.pending, f.compare(), coarse_of(f, 0.0), {});
        // In the staging by name a reserved best has to wait for the whole list; here the coarse
        // distance backs the exact score.
        EXPECT_EQ(r.label, "fast index");
        EXPECT_EQ(r.decision.action, "restore");
    }
}

TEST(FastStages, CandidatesThatCannotReachTheThresholdAreLeftOutWithoutChangingTheDecision) {
    // Each case searched twice: with every score's own value as its ceiling, and without ceilings.
    struct Case {
        const char *what;
        std::map<QString, double> scores;
        bool reserved_k0 = false;
    };
    // The threshold is 85.0 and candidates count down to 80, five below it, because a rival that
    // close can still turn the decision. So 81.5 has to be compared, and 79.5 may be dropped.
    const std::vector<Case> cases{
        {"no file comes near: a gap", {}},
        {"a clear nearest match", {{"k0", 97}}},
        {"a second within the margin", {{"k0", 97}, {"k3", 93}}},
        {"a far second within the margin", {{"k1", 97}, {"k70", 93}}},
        {"a weak best, its rival just in reach", {{"k5", 86}, {"k40", 81.5}}},
        {"a weak best, its rival just out of reach", {{"k5", 86}, {"k40", 79.5}}},
        {"a reserved best", {{"k0", 99}}, true},
        {"the best below the threshold", {{"k9", 84}, {"k10", 80}}},
    };
    for (const Case &c : cases) {
        // Builds a fresh Fake for each search, since compared would reject the second search's
        // keys, and returns it with the result so that the checks can read what was reached.
        const auto search = [&](bool with_ceilings) {
            auto f = std::make_unique<Fake>(100, 40);
            for (const auto &[key, score] : c.scores) f->scores[key] = score;
            if (c.reserved_k0) f->pending.removeAll("k0");
            QMap<QString, double> coarse, ceilings;
            for (int i = 0; i < 100; ++i) coarse[f->paths[std::size_t(i)].first] = 0.01 * i;
            // The tightest ceilings possible, each equal to the true score, so as many candidates
            // as the rule allows drop out.
            if (with_ceilings) ceilings = f->scores;
            const SearchResult r = compare_fast_stages(f->paths, f->pending, f->compare(), coarse, {}, {}, 85.0, true,
                                                       ceilings);
            return std::pair{r, std::move(f)};
        };
        const auto [full, all] = search(false);
        const auto [cut, some] = search(true);
        EXPECT_EQ(cut.decision.action, full.decision.action) << c.what;
        EXPECT_EQ(cut.decision.name, full.decision.name) << c.what;
        EXPECT_EQ(cut.decision.reason, full.decision.reason) << c.what;
        EXPECT_EQ(cut.label, full.label) << c.what;
        // This run had ceilings, so a compared candidate below 80 would mean one was looked at
        // that could not matter.
        for (const QString &key : some->compared) EXPECT_GE(some->scores.value(key), 80.0) << c.what;
        EXPECT_LE(some->compared.size(), all->compared.size()) << c.what;
    }
    // A gap costs no comparison at all when nothing can reach the threshold.
    Fake f(100, 40);
    QMap<QString, double> coarse, ceilings;
    // All coarse distances are equal, so only the ceiling of 76.0 decides who is compared.
    for (const auto &[key, path] : f.paths) coarse[key] = 1.0, ceilings[key] = 76.0;
    ceilings.remove("k99"); // a candidate without a ceiling is always compared
    const SearchResult r = compare_fast_stages(f.paths, f.pending, f.compare(), coarse, {}, {}, 85.0, false, ceilings);
    EXPECT_EQ(r.decision.action, "gap");
    EXPECT_EQ(f.compared, (std::set<QString>{"k99"}));
}

TEST(SequenceAnchor, OnlyAStrongMatchOnTheFrameJustBefore) {
    // Four files and four frames, one for each step taken below.
    LinkRun run(4);
    WorkingSequence &s = *run.sequence;
    EXPECT_FALSE(has_sequence_anchor(s)) << "no history";
    s.step(act("match", "d-1.dgr", 96));
    EXPECT_TRUE(has_sequence_anchor(s));
    // 96 anchors and 94 does not, and the stronger match one frame earlier no longer helps.
    s.step(act("match", "d-2.dgr", 94));
    EXPECT_FALSE(has_sequence_anchor(s)) << "a weaker match";
    s.step(act("gap", "", 0));
    EXPECT_FALSE(has_sequence_anchor(s)) << "after a gap";
    s.step(act("match", "d-3.dgr", 99));
    EXPECT_TRUE(has_sequence_anchor(s));
    // The last step still matched at 99, so the flag alone takes the anchor away.
    s.gap_review = true;
    EXPECT_FALSE(has_sequence_anchor(s)) << "in gap review";
}

TEST(MatchThreshold, NumbersAndTextsFromZeroToHundred) {
    // Surrounding blanks are dropped and a decimal comma is read as a point.
    EXPECT_DOUBLE_EQ(match_threshold(QString(" 85,5 ")), 85.5);
    EXPECT_DOUBLE_EQ(match_threshold(90), 90.0);
    EXPECT_DOUBLE_EQ(match_threshold(QString("0")), 0.0);
    EXPECT_DOUBLE_EQ(match_threshold(100.0), 100.0);
    // Both range ends are covered from outside, along with values that are not finite or not
    // numbers. A QVariant holding true would convert to 1 if asked for a double, so it has to be
    // turned away by type.
    for (const QVariant &bad :
         {QVariant(QString("101")), QVariant(QString("-1")), QVariant(QString("abc")),
          QVariant(std::numeric_limits<double>::infinity()), QVariant(QString("")), QVariant(true), QVariant()})
        EXPECT_EQ(error_of([&] { match_threshold(bad); }), "Match percentage must be a number from 0 to 100.")
            << bad.toString().toStdString();
    Fake f(3);
    // The last argument is the threshold; 120 is refused by the search itself, not only by
    // match_threshold.
    EXPECT_FALSE(error_of([&] { compare_in_stages(f.paths, f.pending, f.compare(), false, {}, {}, 120); }).isEmpty());
    EXPECT_TRUE(f.calls.empty()) << "refused before any comparison";
}

TEST(SequenceDecision, ActionsFollowTheQueue) {
    const QStringList pending{"a", "b", "c"}, reserve{"r"};
    struct Case {
        QString action, name, expected;
    };
    // With "a" at the head of the queue, "b" skips one file and "c" two, whatever action came in.
    // A reserved name becomes a restore, a name in neither list keeps its action, and review and
    // gap pass through unchanged.
    for (const Case &c : {Case{"match", "b", "exclude"}, Case{"match", "a", "match"}, Case{"exclude", "c", "insert"},
                          Case{"match", "r", "restore"}, Case{"match", "Used/x", "match"},
                          Case{"review", "a", "review"}, Case{"gap", "", "gap"}}) {
        Decision d;
        d.action = c.action;
        d.name = c.name;
        d.score = 99;
        EXPECT_EQ(sequence_decision(pending, reserve, d).action, c.expected) << c.name.toStdString();
    }
}

} // namespace
