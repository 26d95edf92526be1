/*
 * Checks how SGF files are named and written, and how stored links between diagrams are validated,
 * looked up and applied to a selection before recognition. Links name placements by link id, while
 * callers ask by page and position, so the placement list joins the two. The link tests share a
 * fixture whose viewer reads live settings and placements; changing either between calls changes
 * the next result.
 */
#include "eklo_book/editor/recognition/recognition_links.h"
#include "eklo_book/editor/slots/recognition_export.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/error_message.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
namespace rl = eklo::book::recognition_links;

namespace {

// The text "no error" stands for a call that throws nothing, so one string comparison covers both
// outcomes.
QString error_of(const std::function<void()> &f) { return eklo::testing::error_message(f, "no error"); }

QJsonObject link(qint64 source, qint64 target, const QString &kind = "task") {
    return {{"source", source}, {"target", target}, {"kind", kind}};
}

Placement placement(qint64 link_id, int page, int position, const QString &sgf = {}) {
    Placement p;
    p.link_id = link_id;
    p.page = page;
    p.position = position;
    p.sgf = sgf;
    return p;
}

RecognitionItem item(int page, int index) {
    RecognitionItem i;
    i.page = page;
    i.index = index;
    return i;
}

// Members are initialised in the order they are declared, so `dir` has to come before `settings`,
// whose path it supplies. The viewer points at `settings` and its lambda captures `this`; both
// refer to this very object, so it has to stay in place while the viewer is in use.
struct Shelf {
    QTemporaryDir dir;
    BookEditorSettings settings{dir.filePath("book_editor_config.json")};
    // Task 10 on page 1 with SGF, its answer 11 on page 2; base 20 on page 3 without SGF, variant 21.
    QList<Placement> placements{placement(10, 1, 1, "(;GM[1]AB[aa]AW[bb])"), placement(11, 2, 1), placement(20, 3, 1),
                                placement(21, 3, 2)};
    // Counts placement loads, so a test can tell that a lookup finished without asking for them.
    int loads = 0;
    rl::Viewer viewer;
    Shelf() {
        viewer.book_id = 7;
        viewer.settings_manager = &settings;
        viewer.load_placements = [this] {
            ++loads;
            return placements;
        };
    }
    void store(const QJsonArray &links) { settings.set(rl::key(7), links); }
};

} // namespace

TEST(RecognitionExport, NamesAndWrites) {
    // The page is padded to three digits and the index to two; an index given as the string "3"
    // works like a number.
    EXPECT_EQ(sgf_filename("12", QVariantMap{{"page", 7}, {"index", "3"}}), "12-007-03.sgf");
    // Padding sets a minimum width, so 1234 and 105 stay whole. The slash and the colon become
    // underscores, which keeps the name a single path component.
    EXPECT_EQ(sgf_filename("a/b:c", QVariantMap{{"page", 1234}, {"index", 105}}), "a_b_c-1234-105.sgf");
    // Covers a zero page, a missing index, text that is no number, and 1.5, which is refused
    // rather than rounded.
    for (const QVariantMap &bad : {QVariantMap{{"page", 0}, {"index", 1}}, QVariantMap{{"page", 1}},
                                   QVariantMap{{"page", "x"}, {"index", 1}}, QVariantMap{{"page", 1.5}, {"index", 1}}})
        EXPECT_EQ(error_of([&] { sgf_filename("1", bad); }),
                  "SGF export requires a PDF page and a diagram number starting at 1");

    QTemporaryDir dir;
    // Neither "out" nor "deep" exists yet, so the write has to create both folders.
    const QString path = dir.filePath("out/deep/12-007-03.sgf");
    EXPECT_EQ(write_sgf(path, "(;C[Задача])"), path);
    // The second text is one letter shorter, so a leftover tail of the first would show up in the
    // comparison below.
    EXPECT_EQ(write_sgf(path, "(;C[новая])"), path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "(;C[новая])");
    EXPECT_FALSE(QFile::exists(path + ".tmp"));

    // A target that cannot be replaced keeps what was there and leaves no temporary file.
    const QString blocked = dir.filePath("blocked.sgf");
    // A folder with something in it cannot be replaced by a file, which makes the write fail at a
    // target that already exists.
    ASSERT_TRUE(QDir().mkpath(blocked + "/inner"));
    EXPECT_NE(error_of([&] { write_sgf(blocked, "(;)"); }), "no error");
    EXPECT_TRUE(QFileInfo(blocked).isDir());
    EXPECT_FALSE(QFile::exists(blocked + ".tmp"));
}

TEST(RecognitionLinks, Validation) {
    const QList<Placement> places{placement(1, 1, 1), placement(2, 1, 2), placement(3, 2, 1)};
    // An empty `error` marks links that must pass; any other text is the exact message expected.
    struct Case {
        QJsonArray links;
        QString error;
    };
    // Entries of the wrong shape get the same message as links to missing placements. In both
    // cycle cases no diagram has two sources, so the single-source rule lets them through. With 1
    // to 2, 2 to 3 and 3 to 1, going up from 3 leads to 2, then 1, then back to 3.
    const QList<Case> cases{
        {{link(1, 2), link(2, 3, "position")}, ""},
        {{link(1, 9)}, rl::STALE_MESSAGE},
        {{QJsonObject{{"source", "x"}, {"target", 2}, {"kind", "task"}}}, rl::STALE_MESSAGE},
        {{QJsonValue("damaged")}, rl::STALE_MESSAGE},
        {{link(1, 2, "branch")}, "Неизвестный тип связи."},
        {{link(2, 2)}, "Диаграмма не может ссылаться на саму себя."},
        {{link(1, 2), link(3, 2)}, "У диаграммы может быть только одна исходная позиция."},
        {{link(1, 2), link(2, 1)}, "Связи образуют цикл."},
        {{link(1, 2), link(2, 3), link(3, 1)}, "Связи образуют цикл."},
    };
    for (const Case &c : cases) {
        if (c.error.isEmpty()) {
            const auto parent = rl::validate_links(c.links, places);
            // The result maps target to source: the link from 1 to 2 becomes key 2 with value 1.
            EXPECT_EQ(parent, (QMap<qint64, qint64>{{2, 1}, {3, 2}}));
        } else {
            EXPECT_EQ(error_of([&] { rl::validate_links(c.links, places); }), c.error);
        }
    }
}

TEST(RecognitionLinks, SourceOfASlot) {
    Shelf s;
    // With no links stored the answer is known at once, so the placements are not loaded, as the
    // counter confirms.
    EXPECT_EQ(rl::source_for(s.viewer, 2, 1), std::nullopt);
    EXPECT_EQ(s.loads, 0);
    s.store({link(10, 11), link(20, 21, "position")});
    EXPECT_EQ(rl::links_for(s.viewer).size(), 2);
    // Page 2, position 1 is placement 11. Its link leads back to 10, whose SGF supplies the stones
    // and whose page is 1.
    const auto position = rl::source_for(s.viewer, 2, 1);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->black, QStringList{"aa"});
    EXPECT_EQ(position->white, QStringList{"bb"});
    EXPECT_EQ(position->page.toInt(), 1);
    // Placement 10 is a source but nobody's target, so it has no source of its own.
    EXPECT_EQ(rl::source_for(s.viewer, 1, 1), std::nullopt);
    // Slot 3-2 is linked to 20, which has no SGF. That is an error rather than an empty result, so
    // it can't be mistaken for a slot without a link.
    EXPECT_EQ(error_of([&] { rl::source_for(s.viewer, 3, 2); }), rl::NO_SOURCE_SGF_MESSAGE);
    s.placements.removeAt(1); // the answer's slot was deleted
    // The same slot now gives a different message: the link from 10 to 11 has lost its target, and
    // one stale link fails the lookup even for the unrelated pair 20 and 21.
    EXPECT_EQ(error_of([&] { rl::source_for(s.viewer, 3, 2); }), rl::STALE_MESSAGE);

    s.settings.set(rl::key(7), QJsonValue("not a list"));
    EXPECT_TRUE(rl::links_for(s.viewer).isEmpty());
}

TEST(RecognitionLinks, PreparedSelections) {
    Shelf s;
    auto slot_list = [](const QList<RecognitionItem> &items) {
        QList<QPair<int, int>> out;
        for (const auto &i : items) out.append({i.page, i.index});
        return out;
    };
    // Without links the fields of an earlier run go and the order stays.
    QList<RecognitionItem> items{item(2, 1), item(1, 1)};
    // Marks as an earlier run would leave them; preparing the same items again must not carry them
    // over.
    items[0].extra["_explicit_source_missing"] = true;
    items[0].extra["_requires_recognized_source"] = true;
    rl::prepare_dependencies(s.viewer, items);
    EXPECT_EQ(slot_list(items), (QList<QPair<int, int>>{{2, 1}, {1, 1}}));
    EXPECT_TRUE(items[0].extra.isEmpty());

    s.store({link(10, 11), link(20, 21, "position")});
    rl::prepare_dependencies(s.viewer, items);
    // The answer was listed first, but its source is in the selection too and has to be recognised
    // before it, so the two change places.
    EXPECT_EQ(slot_list(items), (QList<QPair<int, int>>{{1, 1}, {2, 1}}));
    EXPECT_EQ(items[1].extra.value("_recognition_parent_slot").toList(), (QVariantList{1, 1}));
    EXPECT_TRUE(items[1].extra.value("_requires_recognized_source").toBool());
    // Placement 10 has stored SGF, yet it is not used here: with the source in the same selection,
    // the fresh result takes precedence.
    EXPECT_FALSE(items[1].extra.contains("_explicit_static_position"));
    EXPECT_TRUE(items[0].extra.isEmpty());

    // Neither source is selected now, so the order stays. The source of 3-2 has no SGF and is
    // marked missing; the source of 2-1 has one, and its stones are attached as a fixed position.
    QList<RecognitionItem> alone{item(3, 2), item(2, 1)};
    rl::prepare_dependencies(s.viewer, alone);
    EXPECT_EQ(slot_list(alone), (QList<QPair<int, int>>{{3, 2}, {2, 1}}));
    EXPECT_TRUE(alone[0].extra.value("_explicit_source_missing").toBool());
    EXPECT_EQ(alone[1].extra.value("_explicit_static_position").toMap().value("black").toStringList(),
              QStringList{"aa"});
    EXPECT_FALSE(alone[1].extra.contains("_requires_recognized_source"));

    // Links are validated during preparation as well, so a stored cycle stops the run before any
    // ordering is attempted.
    s.store({link(10, 11), link(11, 10)});
    EXPECT_EQ(error_of([&] { rl::prepare_dependencies(s.viewer, alone); }), "Связи образуют цикл.");
}
