// Tree families of frames: roles, stored relations, manual parents and D levels per section, and
// plain DGR diagrams that start from one position.
#include "eklo_book/editor/dgr/planning/dgr_tree_families.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book::editor::dgr_tree_families {
namespace {

// Frames on consecutive positions of page 1, link ids 1, 2, ...; each spec is "role/style" with
// optional ">parent" and "!" for a manual parent, "@section".
QList<BookTarget> rows(const QStringList &specs) {
    // The suffixes come off from the right: "@section" first, then "!", then ">parent", and what
    // is left is "role/style". "variant>1@2" gives section 2, parent 1 and role variant. With the
    // section still on, a "!" before it would not be at the end and would be missed.
    QList<BookTarget> out;
    for (qsizetype i = 0; i < specs.size(); ++i) {
        BookTarget t;
        t.page = 1;
        t.position = static_cast<int>(i) + 1;
        t.link_id = i + 1;
        QString spec = specs[i];
        if (const qsizetype at = spec.indexOf(u'@'); at >= 0) {
            t.extra["section"] = spec.mid(at + 1).toInt();
            spec = spec.left(at);
        }
        if (spec.endsWith(u'!')) {
            t.extra["parent_manual"] = true;
            spec.chop(1);
        }
        if (const qsizetype gt = spec.indexOf(u'>'); gt >= 0) {
            t.extra["parent"] = spec.mid(gt + 1).toLongLong();
            spec = spec.left(gt);
        }
        // value() gives an empty string for a part that is not there, so "variant" has a role but
        // no style, and "" makes a frame with no extra keys at all.
        const QStringList parts = spec.split(u'/');
        if (!parts.value(0).isEmpty()) t.extra["role"] = parts.value(0);
        if (!parts.value(1).isEmpty()) t.extra["style"] = parts.value(1);
        out << t;
    }
    return out;
}

// Root of each link id from 1 to n. An id missing from the map shows as -1, which no expected list
// contains.
QList<qint64> roots(const FamilyMap &map, qsizetype n) {
    QList<qint64> out;
    for (qint64 id = 1; id <= n; ++id) out << map.value(id, -1);
    return out;
}

// A D level joins only a family that already has the level above it: in D1, D3, D2 the D3 stands
// alone as 2, while the D2 after it still joins 1. D0 ends the family, so the D2 behind it is its
// own root 4. A parent in another section is ignored, as in "variant>1@2", which stays 3.
TEST(PositionFamilies, RolesLevelsAndParents) {
    const struct {
        QStringList specs;
        QList<qint64> roots;
    } cases[] = {
        {{"/D1", "/D2", "/D3", "/D2"}, {1, 1, 1, 1}},
        {{"/D1", "/D3", "/D2"}, {1, 2, 1}},
        {{"/D1", "/D2", "/D0", "/D2"}, {1, 1, 3, 4}},
        {{"position", "variant", "answer"}, {1, 1, 1}},
        {{"position", "reference", "variant"}, {1, 2, 3}},
        {{"task/D3", "answer/D3", "/D2"}, {1, 1, 1}},
        {{"/D1", "/D1", "variant>1"}, {1, 2, 1}},
        {{"/D1", "", "variant"}, {1, 2, 3}},
        {{"/D2", "/>1"}, {1, 1}},
        {{"/D1@1", "/D2@2", "variant>1@2"}, {1, 2, 3}},
        {{"base@1", "variant@2"}, {1, 2}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(roots(position_families(rows(c.specs)), c.specs.size()), c.roots) << c.specs.join(' ').toStdString();
}

TEST(PositionFamilies, StoredRelationsUnlessTheParentWasChosenByHand) {
    QList<BookTarget> r = rows({"task", "/D1", "/D2>2!", "/D2"});
    // Indexes 2 and 3 are links 3 and 4. Both get a stored relation to task 1, but link 3 also has
    // the manual parent 2 and keeps it. Link 4 follows the store to 1, although its D2 level alone
    // would put it under the D1 frame 2.
    for (qsizetype i : {2, 3}) {
        r[i].extra["structured_relation"] = true;
        r[i].extra["task_link_id"] = 1;
    }
    EXPECT_EQ(roots(position_families(r), 4), (QList<qint64>{1, 2, 2, 1}));
    // Walked in book order, whatever the list order.
    std::swap(r[0], r[1]);
    // After the swap r[1] is link 1, the task. Page 0 puts it first in the book although it is
    // second in the list.
    r[1].page = 0;
    EXPECT_EQ(position_families(r).value(3), 2);
}

// Gives each test five plain frames, links 1 to 5 at positions 1 to 5 of page 1, and three files
// to attach to them.
class SourceFamilies : public ::testing::Test {
protected:
    void SetUp() override {
        // a and b get the same bytes, so they show one position, while c has only one of the
        // stones. The upper-case extension of b must not keep it from being read.
        problems::dgr::testing::DgrBuilder same(9, 9), other(9, 9);
        same.stone("cc", 'B').stone("dd", 'W').stone("ee", 'B', 1);
        other.stone("cc", 'B');
        a = problems::dgr::testing::write_bytes(dir.path(), "a.dgr", same.bytes());
        b = problems::dgr::testing::write_bytes(dir.path(), "b.DGR", same.bytes());
        c = problems::dgr::testing::write_bytes(dir.path(), "c.dgr", other.bytes());
        for (const BookTarget &t : rows({"", "", "", "", ""})) by_slot.insert({t.page, t.position}, t);
    }
    QTemporaryDir dir;
    QString a, b, c;
    QMap<Slot, BookTarget> by_slot;
};

TEST_F(SourceFamilies, PlainDiagramsOfOnePositionJoin) {
    // a and b show one setup; the empty frame 2 between them does not break the chain.
    const QList<FamilySource> sources{{a, "", Slot{1, 1}}, {b, "", Slot{1, 3}}, {c, "", Slot{1, 4}}, {b, "", {}}};
    // Frame 3 joins 1 through b, and c at frame 4 shows another position. Frame 5 has no source,
    // and the last source names none of the five slots, so neither joins anything.
    EXPECT_EQ(roots(source_position_families(sources, by_slot), 5), (QList<qint64>{1, 2, 1, 4, 5}));
    // A source of a task frame between them breaks it, and so do different owners.
    const QList<FamilySource> broken{{a, "", Slot{1, 1}}, {a, "task", Slot{1, 2}}, {b, "", Slot{1, 3}}};
    EXPECT_EQ(roots(source_position_families(broken, by_slot), 3), (QList<qint64>{1, 2, 3}));
    // Owners are keyed by link id. Frames 1 and 3 still show one position, but their chapters
    // differ, so 3 becomes its own root.
    const QHash<qint64, QStringList> owners{{1, {"Chapter 1"}}, {3, {"Chapter 2"}}};
    EXPECT_EQ(source_position_families(sources, by_slot, owners).value(3), 3);
}

TEST_F(SourceFamilies, DLevelsDrawBoundariesOnlyWhenAsked) {
    // The edits stay in this test, since GoogleTest builds a new fixture for each one.
    by_slot[{1, 1}].extra["style"] = "D1";
    by_slot[{1, 2}].extra["style"] = "D2";
    const QList<FamilySource> none;
    // With no sources at all, only the D levels can join frame 2 to frame 1, and they do so only
    // when the last argument is true.
    EXPECT_EQ(source_position_families(none, by_slot, std::nullopt, true).value(2), 1);
    EXPECT_EQ(source_position_families(none, by_slot).value(2), 2);
}

} // namespace
} // namespace eklo::book::editor::dgr_tree_families
