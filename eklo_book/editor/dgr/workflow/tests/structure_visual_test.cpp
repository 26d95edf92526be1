// The visual search of a section-rule workflow without its window: which frames and files take
// part, the proposals of its rows, and their assignment (checked before anything changes).
#include "eklo_book/editor/dgr/workflow/dgr_structure_visual.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QDir>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_workflows {
namespace {

// Sets just page, position and, for a linked frame, the diagram id; the other fields keep their
// defaults, so a test that depends on more has to fill it in itself.
BookTarget frame(int page, int position, bool linked = false) {
    BookTarget t;
    t.page = page;
    t.position = position;
    if (linked) t.diagram_id = 5; // a diagram whose SGF is not read here counts as linked
    return t;
}

// Builds an assignment in the shape the mapping stores, so the same call serves as input and as
// the expected value of a whole-map comparison.
QVariantMap at(int page, int position) { return {{"page", page}, {"position", position}}; }

// Returns the message of a core::Error, or a null string when f does not throw, so a refusal that
// fails to come shows up as an empty text against the expected message. Exceptions of other types
// pass through and fail the test.
QString error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const core::Error &e) {
        return e.message();
    }
    return QString();
}

// Section sources a.dgr, b.dgr (a.dgr on (1, 1)), an SGF source, and a search folder with c.dgr.
struct Sections {
    QTemporaryDir dir;
    // Both paths are built from dir, which must stay declared above them because members are
    // initialised in declaration order.
    QString sections = dir.filePath("sections"), search = dir.filePath("search");
    SectionSearchInput input;
    Sections() {
        QDir().mkpath(sections);
        QDir().mkpath(search);
        // Each file holds its own name as content, so the files differ in content. The upper-case
        // suffix of b.DGR checks that it still counts as a diagram file, while g.sgf is expected
        // in no candidate list.
        for (const char *name : {"a.dgr", "b.DGR", "g.sgf"}) {
            core::write_file_atomic(QDir(sections).filePath(name), QByteArray(name));
            WorkflowSource s;
            s.path = QDir(sections).filePath(name);
            input.sources.append(s);
        }
        core::write_file_atomic(QDir(search).filePath("c.dgr"), "c");
        core::write_file_atomic(QDir(search).filePath("notes.txt"), "not a diagram");
        // One frame of each kind: (1, 1) is taken by a.dgr in the mapping below, (1, 2) is free
        // and (2, 1) is linked. With restart and recheck off, just (1, 2) is left to search.
        input.frames = {frame(1, 1), frame(1, 2), frame(2, 1, true)};
        input.mapping = {{"a.dgr", at(1, 1)}};
        input.search_folder = search;
    }
    // Keeps the iteration order of the candidates, so the expected lists check the order as well
    // as the names.
    QStringList names(const SectionSearch &s) const {
        QStringList out;
        for (const auto &[name, path] : s.candidates) out << name;
        return out;
    }
};

TEST(SectionVisualSearch, FramesAndCandidatesFollowRestartRecheckAndAssignments) {
    const struct {
        const char *what;
        bool restart, recheck;
        std::vector<Frame> frames;
        QStringList candidates;
    } cases[] = {
        {"free and unlinked only", false, false, {{1, 2}}, {"b.DGR", "c.dgr"}},
        {"recheck linked", false, true, {{1, 2}, {2, 1}}, {"b.DGR", "c.dgr"}},
        // with restart a.dgr, assigned inside the scope, is a candidate again
        {"restart", true, false, {{1, 1}, {1, 2}, {2, 1}}, {"a.dgr", "b.DGR", "c.dgr"}},
    };
    for (const auto &c : cases) {
        // A new fixture for each case keeps the files and settings of one case out of the next.
        Sections f;
        f.input.restart = c.restart;
        f.input.settings.insert("recheck_linked", c.recheck);
        const SectionSearch s = prepare_section_search(f.input);
        std::vector<Frame> frames;
        for (const BookTarget &t : s.frames) frames.emplace_back(t.page, t.position);
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_EQ(f.names(s), c.candidates) << c.what;
        EXPECT_EQ(s.digests.size(), c.candidates.size()) << c.what;
    }
}

TEST(SectionVisualSearch, RefusesBeforeComparingAnything) {
    const struct {
        const char *what;
        std::function<void(Sections &)> set;
        const char *message;
    } cases[] = {
        {"every frame assigned or linked",
         [](Sections &f) {
             // Drops the free (1, 2). What remains is held by a.dgr or linked, and neither restart
             // nor recheck is set to bring it back.
             f.input.frames = {frame(1, 1), frame(2, 1, true)};
         },
         "No unassigned frames in this scope."},
        {"a source's name at another path",
         [](Sections &f) { core::write_file_atomic(QDir(f.search).filePath("b.DGR"), "another b"); },
         "Duplicate filename in different folders: b.DGR"},
        {"every file assigned elsewhere or excluded",
         [](Sections &f) {
             // Without the search folder c.dgr is gone, a.dgr is already assigned and b.DGR
             // becomes excluded. Frame (1, 2) stays free, so the search gets past the check for
             // frames and fails on the candidates.
             f.input.search_folder.clear();
             f.input.mapping.insert("_excluded", QVariantList{"b.DGR"});
         },
         "No available DGR candidates."},
    };
    for (const auto &c : cases) {
        Sections f;
        c.set(f);
        EXPECT_EQ(error_of([&] { prepare_section_search(f.input); }), c.message) << c.what;
    }
}

TEST(SectionVisualSearch, OnlyUniqueMatchesOfNinetyOrMoreAreProposed) {
    std::vector<SectionRow> rows{
        {{1, 1}, {{"a.dgr", 96}, {"b.dgr", 10}}, "b.dgr: cannot read", {}}, // a failure rules the frame out
        {{1, 2}, {{"c.dgr", 90.0}, {"d.dgr", 50}}, {}, {}},                 // exactly 90 confirms
        {{2, 1}, {{"e.dgr", 95}, {"d.dgr", 20}}, {}, {}},                   // e.dgr also best on (2, 2)
        {{2, 2}, {{"e.dgr", 92}}, {}, {}},
        {{3, 1}, {{"f.dgr", 89.9}}, {}, {}},
    };
    // The call also writes a status into each row, which is why the rows are not const and are
    // inspected afterwards.
    const auto proposals = resolve_section_rows(rows);
    // Comparing the whole map also proves what is absent: a.dgr with 96 is held back by the
    // failure in its row, and e.dgr gets neither frame, although 95 on (2, 1) beats 92 on (2, 2).
    EXPECT_EQ(proposals, (std::map<QString, Frame>{{"c.dgr", {1, 2}}}));
    EXPECT_EQ(rows[0].status, "b.dgr: cannot read");
    EXPECT_EQ(rows[1].status, "Confirmed (90%+)");
    EXPECT_EQ(rows[2].status, "Review: DGR matches multiple book diagrams");
    EXPECT_EQ(rows[3].status, "Review: DGR matches multiple book diagrams");
    EXPECT_EQ(rows[4].status, "Below 90%");
    // A failure blocks the proposal but leaves the best score of the row readable.
    EXPECT_EQ(best_score(rows[0])->name, "a.dgr");
}

TEST(SectionVisualSearch, ApplyAssignsRemembersOutsideFilesAndRefusesAfterAChange) {
    Sections f;
    // Restart brings (1, 1) back into the search although a.dgr holds it, so the proposal for
    // c.dgr can replace that assignment.
    f.input.restart = true;
    f.input.mapping.insert("_initial_positions",
                           QVariantList{QVariantMap{{"source_file", "x.dgr"}, {"page", 1}, {"position", 2}}});
    f.input.settings = {{"manual_sources", QJsonArray{"z.dgr"}}};
    const SectionSearch s = prepare_section_search(f.input);
    std::vector<SectionRow> rows{{{1, 1}, {{"c.dgr", 97}}, {}, {}}, {{1, 2}, {{"b.DGR", 91}}, {}, {}}};
    const auto proposals = resolve_section_rows(rows);
    ASSERT_EQ(proposals.size(), 2u);

    SourceMapping edited = s.mapping;
    // The changed entry points to (3, 3), which is not among the searched frames; a difference
    // there is still enough to refuse.
    edited.insert("b.DGR", at(3, 3));
    EXPECT_EQ(error_of([&] { apply_section_proposals(s, proposals, rows, edited, f.input.sources, {}); }),
              "Mapping changed. Repeat visual search.");
    core::write_file_atomic(QDir(f.search).filePath("c.dgr"), "edited");
    EXPECT_EQ(error_of([&] { apply_section_proposals(s, proposals, rows, s.mapping, f.input.sources, {}); }),
              "A source file changed. Repeat visual search.");
    // Writing the original content back makes the same search usable again, so the check depends
    // on what the file holds and not on its having been rewritten.
    core::write_file_atomic(QDir(f.search).filePath("c.dgr"), "c");

    const AppliedSearch a = apply_section_proposals(s, proposals, rows, s.mapping, f.input.sources, f.input.settings);
    // a.dgr's old assignment on the proposed (1, 1) and the Variant 0 item on (1, 2) are replaced
    EXPECT_FALSE(a.mapping.contains("a.dgr"));
    EXPECT_EQ(a.mapping.value("_initial_positions").toList(), QVariantList());
    EXPECT_EQ(a.mapping.value("c.dgr").toMap(), at(1, 1));
    EXPECT_EQ(a.mapping.value("b.DGR").toMap(), at(1, 2));
    // Three sources become four: c.dgr comes from the search folder and is added, while b.DGR was
    // in the list already.
    ASSERT_EQ(a.sources.size(), f.input.sources.size() + 1);
    EXPECT_EQ(a.sources.back().path, QDir(f.search).filePath("c.dgr"));
    EXPECT_EQ(a.sources.back().role, "unmatched");
    // Both applied names join the earlier z.dgr, in name order. Just c.dgr is also recorded with
    // its path below, since b.DGR lies in the sections folder.
    EXPECT_EQ(a.settings.value("manual_sources").toArray(), (QJsonArray{"b.DGR", "c.dgr", "z.dgr"}));
    EXPECT_EQ(a.settings.value("external_sources").toObject(),
              (QJsonObject{{"c.dgr", QDir(f.search).filePath("c.dgr")}}));
    EXPECT_EQ(a.results.value("c.dgr").score, 97.0);
    EXPECT_TRUE(QFileInfo::exists(QDir(f.search).filePath("c.dgr"))); // nothing copied or moved
    EXPECT_FALSE(QFileInfo::exists(QDir(f.sections).filePath("c.dgr")));
}

} // namespace
} // namespace eklo::book::editor::dgr_workflows
