/*
 * Drives the mapping model, move_assignment and without_slots directly, with no window. A test
 * builds a MappingState from a frame list and a JSON object, runs an operation on it and then
 * compares its public members or the JSON that data() gives back. For refusals, error_of yields
 * the text of the raised error, and a copy of data() taken beforehand shows that the failed call
 * left no half-made change. Page and position count from 1 in the mapping, while pending positions
 * are zero-based indexes into the frame list. With five frames, an index of 5 is therefore the
 * first one past the end.
 */
#include "eklo_book/editor/dgr/mapping/dgr_drag_order.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_dialog.h"
#include "eklo_book/editor/dgr/mapping/dgr_unassign.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include "test_support.h"
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::book::dgr;
using namespace eklo::book::dgr::testing;
using eklo::core::ValueError;

namespace {

// Frames F1..Fn: page k, position 1 (or two per page when `per_page` is 2).
std::vector<MappingTarget> frames(int n, int per_page = 1) {
    // Division gives the page and the remainder gives the position, both raised by one because the
    // model counts from 1. With per_page 2, i = 3 becomes page 2, position 2. With the default of
    // 1, index i is page i + 1, which is how the indexes in the shift tests can be read as pages.
    std::vector<MappingTarget> out;
    for (int i = 0; i < n; ++i) {
        MappingTarget t;
        t.page = i / per_page + 1;
        t.position = i % per_page + 1;
        out.push_back(t);
    }
    return out;
}

// A literal with a syntax error yields a null document and so an empty object, without any failure
// here. A typing slip in a test mapping therefore shows up as missing entries further on.
QJsonObject json(const char *text) { return QJsonDocument::fromJson(text).object(); }

// Position is fixed at 1, so this helper fits frame lists with one frame per page. Expectations
// that need another position must spell out the Slot.
std::map<QString, Slot> at(std::initializer_list<std::pair<const char *, int>> list) {
    std::map<QString, Slot> out;
    for (const auto &[name, page] : list) out[QString::fromUtf8(name)] = {page, 1};
    return out;
}

} // namespace

// b.dgr is placed, pending and excluded at once, and exclusion wins: it is left out of entries, of
// pending_positions and of data(). c.dgr keeps pending index 7 although the book has three frames,
// since a pending position need not name a real frame.
TEST(MappingState, ReadsTheFileAndRefusesMalformedMappings) {
    const MappingState m(frames(3), json(R"({"a.dgr": {"page": 1, "position": 1}, "b.dgr": {"page": 2, "position": 1},
        "_excluded": ["b.dgr"], "_pending_positions": {"b.dgr": 4, "c.dgr": 7},
        "_chapter_starts": {"2": {"page": 3, "position": 1}},
        "_initial_positions": [{"source_file": "c.dgr", "page": 3, "position": 1}],
        "_pending_initial_positions": [{"source_file": "c.dgr", "index": -1}]})"));
    EXPECT_EQ(m.entries, at({{"a.dgr", 1}}));
    EXPECT_EQ(m.excluded, std::set<QString>{"b.dgr"});
    EXPECT_EQ(m.pending_positions, (std::map<QString, qint64>{{"c.dgr", 7}}));
    EXPECT_EQ(m.anchors.at(2), (Slot{3, 1}));
    EXPECT_EQ(m.pending_initial_positions.front().index, -1);
    EXPECT_FALSE(m.data().contains("b.dgr"));
    // Chapter numbers are integers in anchors but strings as JSON keys, so the key has to come
    // back as "2" when the model is written out.
    EXPECT_EQ(m.data().value("_chapter_starts").toObject().keys(), QStringList{"2"});

    // A null message marks an input that must be refused while the wording is left open. The other
    // rows pin the exact text.
    const struct {
        const char *mapping;
        const char *message;
    } bad[] = {
        {R"({"_excluded": "a.dgr"})", "Excluded DGR names must be a list of strings"},
        {R"({"_excluded": [1]})", "Excluded DGR names must be a list of strings"},
        {R"({"a.dgr": 3})", "Invalid mapping entry"},
        {R"({"a.dgr": {"page": 0, "position": 1}})", "Page and position must start at 1"},
        {R"({"a.dgr": {"page": 2}})", nullptr},
        {R"({"a.dgr": {"page": "x", "position": 1}})", nullptr},
        {R"({"_initial_positions": [{"page": 1, "position": 1}]})", nullptr},
    };
    for (const auto &c : bad) {
        // Validation happens in the constructor, so building the temporary is the whole test. No
        // state object comes into being from a malformed mapping.
        const QString message = error_of([&] { MappingState(frames(3), json(c.mapping)); });
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.mapping;
        } else {
            EXPECT_FALSE(message.isEmpty()) << c.mapping;
        }
    }
    // The top-level value may be of any JSON type when it arrives, so an array has to be turned
    // down before its keys are looked at.
    EXPECT_EQ(error_of([] { MappingState(frames(1), QJsonArray{1}); }),
              "Mapping must be a JSON object: DGR filename to page and position");
    // An empty state writes no reserved keys at all, not even empty lists, which is what makes the
    // saved file below come out as a bare {}.
    EXPECT_TRUE(MappingState(frames(1)).data().isEmpty());
}

// Loading accepts overlapping or missing frames, and conflicts() reports them afterwards. Both
// sides of a shared frame are named, with the suffix telling a Variant 0 item from the ordinary
// assignment of the same file. An excluded source that still has a Variant 0 item counts as a
// conflict even on a free, existing frame. In the last case b waits at index 0, the frame that a
// holds, and this is no conflict because pending items occupy nothing.
TEST(MappingState, ConflictsNameEverySideOfASharedOrMissingFrame) {
    const struct {
        const char *mapping;
        std::set<QString> expected;
    } cases[] = {
        {R"({"a": {"page": 1, "position": 1}, "b": {"page": 1, "position": 1}, "c": {"page": 1, "position": 1}})",
         {"a", "b", "c"}},
        {R"({"a": {"page": 9, "position": 1}})", {"a"}},
        {R"({"a": {"page": 1, "position": 1}, "_initial_positions": [{"source_file": "v", "page": 1, "position": 1}]})",
         {"a", "v (Variant 0)"}},
        {R"({"_excluded": ["v"], "_initial_positions": [{"source_file": "v", "page": 2, "position": 1}]})",
         {"v (Variant 0)"}},
        {R"({"_initial_positions": [{"source_file": "v", "page": 8, "position": 1}]})", {"v (Variant 0)"}},
        {R"({"a": {"page": 1, "position": 1}, "_pending_positions": {"b": 0},
             "_pending_initial_positions": [{"source_file": "v", "index": 0}]})",
         {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MappingState(frames(3), json(c.mapping)).conflicts(), c.expected) << c.mapping;
}

TEST(MappingState, SaveWritesOrderedMembersAndRefusesConflicts) {
    QTemporaryDir dir;
    // The folder sub does not exist yet, so save has to create it before it can write the file.
    const QString path = dir.filePath("sub/book_1_dgr_mapping.json");
    MappingState m(frames(3), json(R"({"_excluded": ["z"], "Ä.dgr": {"page": 2, "position": 1},
        "_chapter_starts": {"1": {"page": 1, "position": 1}}})"));
    m.save(path);
    const QByteArray text = eklo::core::read_file_bytes(path);
    // Diagram entries come before the reserved keys whatever their names. Plain key order would
    // put the underscore ahead of Ä, so this name shows that the writer sets the order itself. It
    // also shows that the letter is written as it is and not as an escape.
    EXPECT_TRUE(text.startsWith("{\n  \"Ä.dgr\": {\n    \"page\": 2,")) << text.constData();
    EXPECT_LT(text.indexOf("_chapter_starts"), text.indexOf("_excluded"));
    EXPECT_EQ(MappingState(frames(3), read_mapping_file(path)).data(), m.data());

    // The same text with a UTF-8 byte order mark in front must read back to the same mapping.
    QByteArray bom = "\xEF\xBB\xBF" + text;
    eklo::core::write_file_atomic(dir.filePath("bom.json"), bom);
    EXPECT_EQ(MappingState(frames(3), read_mapping_file(dir.filePath("bom.json"))).data(), m.data());

    // Frame 2 / 1 already belongs to Ä.dgr, so this direct edit creates a conflict that assign
    // would have refused. The check in save must come before any writing, which is why the earlier
    // file has to be byte for byte the same afterwards.
    m.entries["b.dgr"] = {2, 1};
    EXPECT_EQ(error_of([&] { m.save(path); }), "Resolve conflicting or missing frames before saving");
    EXPECT_EQ(eklo::core::read_file_bytes(path), text);
    MappingState(frames(1)).save(dir.filePath("empty.json"));
    EXPECT_EQ(eklo::core::read_file_bytes(dir.filePath("empty.json")).trimmed(), "{}");
}

TEST(MappingState, AssignRefusesBeforeChangingAnything) {
    MappingState m(frames(4), json(R"({"a": {"page": 1, "position": 1}, "b": {"page": 1, "position": 1},
        "_excluded": ["x"], "_pending_positions": {"c": 9},
        "_initial_positions": [{"source_file": "v", "page": 3, "position": 1}]})"));
    // One snapshot serves the four refusals that follow: an excluded source, a missing frame, a
    // frame with a Variant 0 item and an occupied frame. If one of them altered the model before
    // raising its error, the comparison after them would fail.
    const QJsonObject before = m.data();
    EXPECT_EQ(error_of([&] { m.assign("x", {2, 1}); }), "Restore this DGR before assigning a frame");
    EXPECT_EQ(error_of([&] { m.assign("c", {7, 1}); }), "The selected frame does not exist on this page");
    EXPECT_EQ(error_of([&] {
                  m.assign("c", {3, 1});
              }),
              "This frame has Variant 0 assigned. Remove that assignment using its PDF context menu first.");
    EXPECT_EQ(error_of([&] { m.assign("c", {1, 1}); }), "Frame already assigned: a, b");
    EXPECT_EQ(m.data(), before);
    // The third argument allows replacement. Both a and b, which shared the frame, leave the
    // mapping without becoming pending, and the old pending index 9 of c is dropped because c now
    // has a frame.
    m.assign("c", {1, 1}, true);
    EXPECT_EQ(m.entries, at({{"c", 1}}));
    EXPECT_TRUE(m.pending_positions.empty());

    // A Variant 0 item has its own checks and messages. Frame 1 / 1 is held by c from the step
    // above, and assign_initial turns it down just as it would a missing frame.
    EXPECT_EQ(error_of([&] { m.assign_initial("x", {2, 1}); }), "Restore this DGR first");
    EXPECT_EQ(error_of([&] {
                  m.assign_initial("c", {1, 1});
              }),
              "Frame missing or already assigned. Unassign it first.");
    // Index 5 lies beyond the four frames, so w is waiting outside the book. Giving it a frame
    // must also take away the waiting entry, or the item would exist twice.
    m.pending_initial_positions.push_back({"w", 5});
    m.assign_initial("w", {4, 1});
    EXPECT_TRUE(m.pending_initial_positions.empty());
}

TEST(MappingState, RemapReportsUnmatchedAndClashingProposals) {
    MappingState m(frames(4), json(R"({"a": {"page": 1, "position": 1}, "b": {"page": 2, "position": 1},
        "k": {"page": 4, "position": 1}})"));
    // a and b both propose frame 3, so neither gets it, though the frame exists and is empty. d
    // asks for frame 4, which k keeps because k is not among the remapped names. The named sources
    // lose their former frames even when the proposal fails, so k is the one entry left. Issues
    // come back in name order although b is passed first.
    const QStringList issues = m.remap({"b", "a", "c", "d"},
                                       {{"a", Slot{3, 1}}, {"b", Slot{3, 1}}, {"c", std::nullopt}, {"d", Slot{4, 1}}});
    EXPECT_EQ(issues,
              (QStringList{"a: frame 3 / 1 is missing or reserved by another assignment",
                           "b: frame 3 / 1 is missing or reserved by another assignment", "c: no unambiguous match",
                           "d: frame 4 / 1 is missing or reserved by another assignment"}));
    EXPECT_EQ(m.entries, at({{"k", 4}}));
}

TEST(MappingState, ShiftMovesARunAndMakesFramesPastTheRangePending) {
    const char
        *abc = R"({"A": {"page": 2, "position": 1}, "B": {"page": 3, "position": 1}, "C": {"page": 5, "position": 1}})";
    MappingState right(frames(5), json(abc));
    // Without further arguments the run moves one frame to the right. A goes from index 1 to 2 and
    // B from 2 to 3, while C goes from 4 to 5, past the last index 4, and becomes pending there. C
    // still counts as moved, so the result is 3 moved and 1 outside.
    const ShiftResult r = right.shift_following({"A", "B", "C"}, "A");
    EXPECT_EQ(right.entries, at({{"A", 3}, {"B", 4}}));
    EXPECT_EQ(right.pending_positions, (std::map<QString, qint64>{{"C", 5}}));
    EXPECT_EQ(std::make_pair(r.moved, r.outside), std::make_pair(3, 1));

    MappingState out(frames(5), json(abc));
    // With the third argument true, A is excluded and the sources after it move left. Each moves
    // by one frame and gaps are kept: B goes from page 3 to 2 and C from page 5 to 4. The count of
    // 3 includes the excluded A.
    const ShiftResult e = out.shift_following({"A", "B", "C"}, "A", true);
    EXPECT_EQ(out.entries, at({{"B", 2}, {"C", 4}}));
    EXPECT_EQ(out.excluded, std::set<QString>{"A"});
    EXPECT_EQ(std::make_pair(e.moved, e.outside), std::make_pair(3, 0));

    // The upper bound of a chapter: the source on it becomes pending at upper + 1.
    MappingState bounded(frames(5), json(abc));
    // The bounds are zero-based and inclusive. A moves from index 1 to 2 and still fits, B would
    // reach 3 and so waits at 3. C is not in the list of names and stays where it is, even though
    // it stands further on in the book.
    bounded.shift_following({"A", "B"}, "A", false, std::make_pair(qint64(0), qint64(2)));
    EXPECT_EQ(bounded.entries, (std::map<QString, Slot>{{"A", {3, 1}}, {"C", {5, 1}}}));
    EXPECT_EQ(bounded.pending_positions.at("B"), 3);

    // Pending positions above the book are made distinct and never lowered.
    MappingState high(frames(3),
                      json(R"({"A": {"page": 3, "position": 1}, "_pending_positions": {"B": 3, "C": 3, "X": 4}})"));
    // A leaves the last frame, index 2, and waits at 3. X is outside the run and keeps 4 even
    // though B ends on the same number, so pending values are kept apart within the run but not
    // against other sources.
    high.shift_following({"A", "B", "C"}, "A");
    EXPECT_EQ(high.pending_positions, (std::map<QString, qint64>{{"A", 3}, {"B", 4}, {"C", 6}, {"X", 4}}));
}

TEST(MappingState, AShiftThatWouldOverlapChangesNothing) {
    // The book has twelve frames, so page 11 exists and the overlap with v is the sole reason for
    // the refusal. The two-digit padding makes m10 sort after m09, and the list of names below
    // must build the same strings.
    QJsonObject mapping;
    for (int i = 1; i <= 10; ++i)
        mapping.insert(QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0')),
                       QJsonObject{{"page", i}, {"position", 1}});
    mapping.insert("_initial_positions", QJsonArray{QJsonObject{{"source_file", "v"}, {"page", 11}, {"position", 1}}});
    MappingState m(frames(12), mapping);
    const QJsonObject before = m.data();
    QStringList names;
    for (int i = 1; i <= 10; ++i) names << QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
    // m10 lands on the Variant 0 frame of a source outside the run.
    const QString message = error_of([&] { m.shift_following(names, "m01"); });
    EXPECT_EQ(message, "The shift would overlap another assignment or use a missing frame.\n"
                       "m10: page 11, frame 1\nv (Variant 0)\nNo mappings were changed.");
    // Nine of the ten sources could have moved. The target frames have to be checked for the whole
    // run before the first one is written back.
    EXPECT_EQ(m.data(), before);
    EXPECT_EQ(error_of([&] { m.shift_following(names, "zz"); }), "Select an active book diagram");
    EXPECT_EQ(error_of([&] { m.shift_following(names, "m01", false, std::nullopt, 2); }),
              "Shift direction must be -1 or 1");
    // The Variant 0 item of a is pending here and has no frame, yet it blocks the exclusion just
    // as a placed one does.
    MappingState variant(frames(3), json(R"({"a": {"page": 1, "position": 1},
        "_pending_initial_positions": [{"source_file": "a", "index": 5}]})"));
    EXPECT_EQ(error_of([&] { variant.shift_following({"a"}, "a", true); }),
              "Remove Variant 0 assignments for this source before excluding it.");
}

TEST(MappingState, ShiftCarriesVariantZeroItemsOfTheRun) {
    MappingState m(frames(4), json(R"({"a": {"page": 1, "position": 1},
        "_initial_positions": [{"source_file": "a", "page": 2, "position": 1}, {"source_file": "o", "page": 4, "position": 1}],
        "_pending_initial_positions": [{"source_file": "a", "index": -1}]})"));
    // The source moves from page 1 to page 2, the frame its own Variant 0 item leaves for page 3
    // in the same step, so overlaps must be judged on the positions after the shift. The item of o
    // is outside the run and stays. The pending item keeps its index of -1 and is the one counted
    // as outside, next to two moved placements.
    const ShiftResult r = m.shift_following({"a"}, "a");
    EXPECT_EQ(m.entries, at({{"a", 2}}));
    EXPECT_EQ(m.initial_positions, (std::vector<InitialPosition>{{"a", 3, 1}, {"o", 4, 1}}));
    EXPECT_EQ(m.pending_initial_positions, (std::vector<PendingInitialPosition>{{"a", -1}}));
    EXPECT_EQ(std::make_pair(r.moved, r.outside), std::make_pair(2, 1));
}

TEST(MoveAssignment, RotatesTheFramesBetweenSourceAndDestination) {
    const char
        *base = R"({"A": {"page": 1, "position": 1}, "B": {"page": 2, "position": 1}, "C": {"page": 4, "position": 1},
                          "_pending_positions": {"D": 7}})";
    // Either source gives the frame to move from, or it is empty and name picks the file. The
    // first row turns the frames A, B, empty, C into B, empty, C, A, so an empty frame travels
    // along with the rest. D has no frame yet, so it is inserted on page 2 and B moves into the
    // free page 3, while C is not touched.
    const struct {
        std::optional<Slot> source;
        const char *name;
        Slot destination;
        std::map<QString, Slot> expected;
    } cases[] = {
        {Slot{1, 1}, "", {4, 1}, at({{"B", 1}, {"C", 3}, {"A", 4}})},
        {Slot{4, 1}, "", {1, 1}, at({{"C", 1}, {"A", 2}, {"B", 3}})},
        {std::nullopt, "D", {2, 1}, at({{"A", 1}, {"D", 2}, {"B", 3}, {"C", 4}})},
        {std::nullopt, "C", {2, 1}, at({{"A", 1}, {"C", 2}, {"B", 3}})},
    };
    for (const auto &c : cases) {
        MappingState m(frames(4), json(base));
        EXPECT_TRUE(move_assignment(m, c.destination, c.source, c.name));
        EXPECT_EQ(m.entries, c.expected) << c.name;
        // D loses its pending entry once it has a frame. In the other rows it is no part of the
        // rotation and must still be waiting.
        EXPECT_EQ(m.pending_positions.count("D"), QLatin1String(c.name) == QLatin1String("D") ? 0u : 1u);
    }
    MappingState m(frames(4), json(base));
    // Dropping a source on its own frame is no error. The result false tells the caller that
    // nothing changed.
    EXPECT_FALSE(move_assignment(m, {2, 1}, Slot{2, 1}));
    EXPECT_EQ(m.data(), MappingState(frames(4), json(base)).data());
}

TEST(MoveAssignment, RefusalsLeaveTheModelAsItWas) {
    const char
        *base = R"({"A": {"page": 1, "position": 1}, "B": {"page": 2, "position": 1}, "X": {"page": 2, "position": 1},
        "C": {"page": 3, "position": 1}, "_excluded": ["E"],
        "_initial_positions": [{"source_file": "V", "page": 4, "position": 1}]})";
    // B and X share page 2, which blocks a move from page 1 to 3 because the range between them is
    // in conflict. For N the four frames of the scope are taken, the last by a Variant 0 item, and
    // the free page 5 does not help because it is outside the scope. With no scope given, that
    // limit does not apply.
    const struct {
        std::optional<Slot> source;
        const char *name;
        Slot destination;
        std::optional<std::vector<Slot>> scope;
        const char *message;
    } cases[] = {
        {Slot{1, 1}, "", {4, 1}, std::vector<Slot>{{1, 1}, {2, 1}}, "Drop the DGR on a PDF frame."},
        {std::nullopt, "E", {1, 1}, std::nullopt, "Select an active DGR file to move."},
        {std::nullopt, "", {1, 1}, std::nullopt, "Select an active DGR file to move."},
        {std::nullopt,
         "N",
         {1, 1},
         std::vector<Slot>{{1, 1}, {2, 1}, {3, 1}, {4, 1}},
         "No free frame after this position. Unassign a frame before inserting the DGR."},
        {Slot{1, 1}, "", {3, 1}, std::nullopt, "Resolve conflicting assignments in this range before reordering."},
        {Slot{5, 1}, "", {3, 1}, std::nullopt, "Select a row containing a DGR file."},
    };
    for (const auto &c : cases) {
        // A fresh model for each row keeps a change made by one case from hiding in the next.
        MappingState m(frames(5), json(base));
        const QJsonObject before = m.data();
        EXPECT_EQ(error_of([&] { move_assignment(m, c.destination, c.source, c.name, c.scope); }), c.message);
        EXPECT_EQ(m.data(), before);
    }
    // V has a frame through its Variant 0 item alone. The name does not settle which row is meant,
    // so the move by name is refused and the same move by frame goes through.
    MappingState m(frames(5), json(R"({"_initial_positions": [{"source_file": "V", "page": 1, "position": 1}]})"));
    EXPECT_EQ(error_of([&] {
                  move_assignment(m, {1, 1}, std::nullopt, "V");
              }),
              "Select the assigned row for this DGR.");
    // A Variant 0 item takes part in the rotation like an assignment.
    EXPECT_TRUE(move_assignment(m, {3, 1}, Slot{1, 1}));
    EXPECT_EQ(m.initial_positions, (std::vector<InitialPosition>{{"V", 3, 1}}));
}

TEST(WithoutSlots, DropsPlacementsOnTheSlotsAndKeepsPendingItems) {
    const QJsonObject mapping = json(R"({"a": {"page": 1, "position": 1}, "b": {"page": 2, "position": 1},
        "_chapter_starts": {"1": {"page": 1, "position": 1}, "2": {"page": 2, "position": 1}},
        "_initial_positions": [{"source_file": "v", "page": 1, "position": 1}],
        "_pending_positions": {"p": 1}, "_pending_initial_positions": [{"source_file": "w", "index": 0}],
        "_excluded": ["x"]})");
    // This function works on the JSON object itself, so no frame list is needed. Three things
    // refer to frame 1 / 1 and go: a, the start of chapter 1 and the Variant 0 item of v. The
    // emptied list stays as an empty array, unlike in data(). The pending numbers 1 and 0 are
    // indexes and not frames, so they are kept.
    const QJsonObject out = without_slots(mapping, {{1, 1}});
    EXPECT_EQ(out, json(R"({"b": {"page": 2, "position": 1}, "_chapter_starts": {"2": {"page": 2, "position": 1}},
        "_initial_positions": [], "_pending_positions": {"p": 1},
        "_pending_initial_positions": [{"source_file": "w", "index": 0}], "_excluded": ["x"]})"));
    EXPECT_EQ(without_slots(mapping, {{9, 9}}), mapping);
}
