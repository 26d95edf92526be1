// The recognition context on a SQLite book: look-ups, static-position policies, the hand-on of a
// recognised set-up, and the slots found for the items.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/recognition/recognition_context.h"
#include "eklo_book/editor/recognition/tests/recognition_context_checks.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"

#include <gtest/gtest.h>

using namespace eklo::book;
namespace fx = eklo::book::testing;
using eklo::recognition::StaticPosition;

namespace {

// Checks how a recognition item gets its static stones and its slot in the book. The look-up tests
// hand a SQLite shelf to the shared checks; the policy tests fill a book, build a host from the
// shelf and resolve items through it by mode. Results come back in two ways: as the returned
// position and as entries in the item's `extra` map, so most tests compare both. Sharing a set-up
// writes `_session_static_position` into other items, which the policy then reads and the
// preparation of a new context removes. The slot test needs no database, because its host gets
// placements from a lambda.
struct SqliteShelf : fx::SqliteTestShelf {
    RecognitionContextHost host(qint64 book) {
        RecognitionContextHost h;
        h.book_id = book;
        // The lambda keeps a pointer to this shelf, so a host must not outlive the SqliteShelf
        // that made it.
        h.open_connection = [this] { return BooksConnection{shelf.connect(), nullptr, shelf.config}; };
        h.links.book_id = book;
        return h;
    }
};

RecognitionItem item_at(int page, int index, const QString &name = {}) {
    RecognitionItem item;
    item.page = page;
    item.index = index;
    // Page and index are zero-padded to three and two digits: page 1, index 1 gives
    // book_1_p001_01. An empty name also ends up here, so a test that needs a nameless item has to
    // clear the name afterwards.
    item.name = name.isEmpty() ? QString("book_1_p%1_%2").arg(page, 3, 10, QChar('0')).arg(index, 2, 10, QChar('0'))
                               : name;
    return item;
}

// Goes through StaticPosition::to_map, so the tests feed the policy the same map layout that the
// type itself writes.
QVariantMap setup_map(const QStringList &black, const QStringList &white, int page, int position) {
    StaticPosition p;
    p.black = black;
    p.white = white;
    p.page = page;
    p.position = position;
    return p.to_map();
}

// Flattens a position to one comparable string: black aa and no white gives "Baa W". A missing
// position gives "none", which keeps it apart from a position without stones ("B W").
QString stones_of(const std::optional<StaticPosition> &p) {
    return p ? "B" + p->black.join(",") + " W" + p->white.join(",") : "none";
}

} // namespace

TEST(RecognitionContextLookups, Variant0) {
    SqliteShelf s;
    fx::check_variant0_lookups(s.shelf);
}

TEST(RecognitionContextLookups, LinkedTask) {
    SqliteShelf s;
    fx::check_linked_task_lookups(s.shelf);
}

TEST(RecognitionContextLookups, SlotTextAndFailures) {
    SqliteShelf s;
    fx::check_slot_text_and_failures(s.shelf);
}

TEST(RecognitionContextLookups, PreviousPageTaskIsAPerBookSettingOffByDefault) {
    fx::TemporaryDataHome home;
    BookEditorSettings settings(home.path("editor.json"));
    EXPECT_FALSE(previous_page_task_enabled(&settings, 18));
    settings.set(previous_page_task_key(18), true);
    EXPECT_TRUE(previous_page_task_enabled(&settings, 18));
    EXPECT_FALSE(previous_page_task_enabled(&settings, 7));
    settings.set(previous_page_task_key(7), "yes"); // no boolean: off
    EXPECT_FALSE(previous_page_task_enabled(&settings, 7));
    // Without settings or without a book there is no key to read, and the answer is off rather
    // than an error.
    EXPECT_FALSE(previous_page_task_enabled(nullptr, 18));
    EXPECT_FALSE(previous_page_task_enabled(&settings, std::nullopt));
}

// A table of mode, item extras and profile settings against the stones found and the decision
// recorded. "recognize" means that the stones are to be read from the image; "unavailable" is what
// variant0 mode records when neither variant 0 nor a linked task has any.
TEST(StaticPositionPolicy, ModesDecideWhereTheSetupComesFrom) {
    SqliteShelf s;
    const qint64 book = fx::fill_context_book(s.shelf);
    const QVariantMap reuse{{"reuse_linked_static_position", true}};
    const QVariantMap session = setup_map({"aa"}, {}, 1, 1);
    const QVariantMap explicit_setup = setup_map({"bb"}, {"cc"}, 1, 2);
    struct Case {
        const char *label;
        RecognitionItem item;
        QString mode;
        QVariantMap settings;
        QString stones, decision;
    };
    // Takes the item by value and returns the changed copy; an extra under an existing key
    // replaces the old one.
    const auto with = [](RecognitionItem item, const QVariantMap &extra) {
        for (auto it = extra.begin(); it != extra.end(); ++it) item.extra.insert(it.key(), it.value());
        return item;
    };
    const QList<Case> cases = {
        {"profile without reuse", item_at(1, 1), "", {}, "none", "recognize"},
        {"profile with reuse: own variant 0", item_at(1, 1), "Profile", reuse, "Bdd,pd Wdp", "variant0"},
        {"recognize ignores a shared set-up",
         with(item_at(1, 1), {{"_session_static_position", session}}),
         "recognize",
         {},
         "none",
         "recognize"},
        {"shared set-up first",
         with(item_at(1, 1), {{"_session_static_position", session}}),
         "variant0",
         {},
         "Baa W",
         "variant0"},
        {"sequence without a shared set-up", item_at(1, 1), "sequence", {}, "none", "recognize"},
        {"explicit parent: linked, explicit set-up",
         with(item_at(2, 2),
              {{"_recognition_parent_slot", QVariantList{1, 2}}, {"_explicit_static_position", explicit_setup}}),
         "profile",
         {},
         "Bbb Wcc",
         "variant0"},
        {"linked: the task wins over variant 0", item_at(2, 1), "linked", {}, "Bdd,pd Wdp", "variant0"},
        {"variant0: nothing anywhere", item_at(2, 2), "variant0", {}, "none", "unavailable"},
        {"variant0 falls back to the task", item_at(2, 3), "variant0", {}, "Bdd,pd Wdp", "variant0"},
        {"index missing: dia_position",
         [] {
             // Index 0 stands for a missing index, so the look-up has to use dia_position 2 and
             // find the stones of diagram 1-2 (Bcc).
             RecognitionItem i = item_at(1, 0);
             i.dia_position = 2;
             return i;
         }(),
         "variant0",
         {},
         "Bcc W",
         "variant0"},
    };
    // Each case is copied because the resolver writes its decision into the item.
    for (Case c : cases) {
        RecognitionContextHost h = s.host(book);
        // A stale position is planted before each call. Where nothing is found the resolver must
        // remove it, or the recogniser would be handed the stone zz from an earlier run; the last
        // check of the loop catches that.
        c.item.extra.insert("_variant0_static_position", QVariantMap{{"black", QStringList{"zz"}}});
        const auto found = _resolve_recognition_static_position_for_item(h, c.item, c.mode, c.settings);
        EXPECT_EQ(stones_of(found), c.stones) << c.label;
        EXPECT_EQ(c.item.extra.value("_variant0_static_decision").toString(), c.decision) << c.label;
        EXPECT_EQ(c.item.extra.contains("_variant0_static_position"), found.has_value()) << c.label;
    }
}

TEST(StaticPositionPolicy, ASourceNotYetRecognisedFailsTheItem) {
    // The host gets no connection, so the refusal has to come from the item's own flag and parent
    // slot. Either flag is enough, and the message names the parent (3-1), not the item itself
    // (4-2).
    RecognitionContextHost h;
    h.book_id = 1;
    for (const char *flag : {"_requires_recognized_source", "_explicit_source_missing"}) {
        RecognitionItem item = item_at(4, 2);
        item.extra.insert("_recognition_parent_slot", QVariantList{3, 1});
        item.extra.insert(flag, true);
        try {
            _resolve_recognition_static_position_for_item(h, item, "profile");
            // Reached only if nothing was thrown; an exception of another type passes the handler
            // and fails the test as well.
            ADD_FAILURE() << flag;
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), "Сначала распознайте исходную диаграмму 3-1. Её новая позиция ещё недоступна.");
        }
    }
}

TEST(StaticPositionPolicy, AskIsAskedOncePerSlot) {
    SqliteShelf s;
    const qint64 book = fx::fill_context_book(s.shelf);
    RecognitionContextHost h = s.host(book);
    QStringList asked;
    // Captured by reference, so changing it later changes what the next question returns.
    bool answer = false;
    h.ask_yes_no = [&](const QString &title, const QString &text) {
        asked << title + "|" + text;
        return answer;
    };
    RecognitionItem item = item_at(1, 1, "book_1_p001_01");
    EXPECT_FALSE(_resolve_recognition_static_position_for_item(h, item, "ask"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], "Static stones from Variant 0|book_1_p001_01\nPage 1, diagram 1\n\nVariant 0 already contains "
                        "2 black and 1 white static stones.\n\nUse these stones and recognize only moves/marks?\n"
                        "Choose No to recognize static stones from the image.");
    EXPECT_EQ(item.extra.value("_variant0_static_decision"), "recognize");
    // The key joins mode, page and index. It marks which slot the stored decision belongs to, so
    // that a later call can reuse the decision.
    EXPECT_EQ(item.extra.value("_variant0_static_decision_key"), "ask:1:1");
    answer = true;
    // The answer is now yes, yet the result stays empty and no second question is counted. The
    // upper-case mode must match the stored lower-case key for this to hold.
    EXPECT_FALSE(_resolve_recognition_static_position_for_item(h, item, "ASK")); // the earlier answer stands
    EXPECT_EQ(asked.size(), 1);
    // item_at fills in a default name for an empty one, so the name is cleared by hand; the
    // question then falls back to "Diagram".
    RecognitionItem other = item_at(1, 2, "");
    other.name.clear();
    EXPECT_EQ(stones_of(_resolve_recognition_static_position_for_item(h, other, "ask")), "Bcc W");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_TRUE(asked[1].contains("|Diagram\nPage 1, diagram 2"));
    // Nothing to offer: no question.
    RecognitionItem empty = item_at(1, 4);
    EXPECT_FALSE(_resolve_recognition_static_position_for_item(h, empty, "ask"));
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(empty.extra.value("_variant0_static_decision"), "unavailable");
}

TEST(SharedSetup, GoesToExplicitDependantsAndLaterItemsByMode) {
    const QString sgf = "(;GM[1]SZ[19]AB[aa][bb]AW[cc];B[dd])";
    // Shares the set-up of the third of six items and returns one character per item in list
    // order, x where the set-up arrived and a dot where it did not, together with the items.
    const auto run = [&](const QString &mode, std::optional<int> source_n_var) {
        QList<RecognitionItem> items;
        RecognitionItem before = item_at(1, 1); // before the source, same diagram
        before.dia_id = 7;
        RecognitionItem dependant_before = item_at(1, 2); // explicit dependant, before the source
        dependant_before.extra.insert("_recognition_parent_slot", QVariantList{2, 1});
        RecognitionItem source = item_at(2, 1);
        source.dia_id = 7;
        source.n_var = source_n_var;
        RecognitionItem same = item_at(3, 1);
        same.dia_id = 7;
        RecognitionItem other = item_at(3, 2);
        other.dia_id = 8;
        // Has the source's diagram id but names 1-1 as its parent, so it must not receive the
        // set-up of 2-1 in any mode tried here.
        RecognitionItem foreign_dependant = item_at(3, 3);
        foreign_dependant.dia_id = 7;
        foreign_dependant.extra.insert("_recognition_parent_slot", QVariantList{1, 1});
        items << before << dependant_before << source << same << other << foreign_dependant;
        _share_recognized_setup(items, items[2], sgf, mode);
        QString got;
        for (const RecognitionItem &i : items) got += i.extra.contains("_session_static_position") ? "x" : ".";
        return std::pair{got, items};
    };
    // The explicit dependant gets the set-up although it stands before the source. Otherwise only
    // a later item with the same diagram id does, which leaves out the first item (earlier) and
    // the fifth (diagram 8).
    EXPECT_EQ(run("profile", 0).first, ".x.x..");
    // A source without a variant number counts like variant 0.
    EXPECT_EQ(run("profile", std::nullopt).first, ".x.x..");
    // From variant 2 the set-up no longer passes to the same diagram in this mode; only the
    // explicit dependant still gets it.
    EXPECT_EQ(run("variant0", 2).first, ".x....");
    // In sequence mode later items get it whatever their diagram id, and the source's variant does
    // not hold it back.
    EXPECT_EQ(run("sequence", 2).first, ".x.xx.");
    const auto [_, items] = run("profile", 0);
    const QVariantMap shared = items[1].extra.value("_session_static_position").toMap();
    // Only the set-up stones of the SGF are shared: the move B[dd] is not among them. Page and
    // position are those of the source, 2-1.
    EXPECT_EQ(shared.value("black").toStringList(), QStringList({"aa", "bb"}));
    EXPECT_EQ(shared.value("page").toInt(), 2);
    EXPECT_EQ(shared.value("position").toInt(), 1);
    QList<RecognitionItem> list{item_at(1, 1)};
    // An unreadable SGF raises an error instead of quietly sharing nothing.
    EXPECT_THROW(_share_recognized_setup(list, list[0], "not sgf", "sequence"), eklo::core::Error);
}

TEST(RecognitionContext, SlotsByPositionOrByTheirStoredBox) {
    RecognitionContextHost h;
    h.book_id = 1;
    const auto placement = [](qint64 link, int page, int position, std::array<std::optional<int>, 4> box,
                              const QString &sgf, qint64 dia) {
        Placement p;
        p.link_id = link;
        p.page = page;
        p.position = position;
        p.box = box;
        p.sgf = sgf;
        p.diagram_id = dia;
        p.stored = BoardView(1, 9, 1, 9);
        return p;
    };
    QList<std::pair<int, int>> asked;
    // Records the page range of each call, to show below that one load from the lowest to the
    // highest page (3 to 5) serves all the items.
    h.load_placements = [&](int first, int last) {
        asked.append({first, last});
        return QList<Placement>{
            placement(1, 3, 1, {10, 10, 100, 100}, "(;SZ[19]AB[aa])", 11),
            placement(5, 3, 1, {10, 10, 100, 100}, "(;SZ[19]AB[bb])", 15), // the slot's last link stands for it
            placement(2, 3, 2, {200, 10, 300, 100}, "(;SZ[19])", 12),
            placement(3, 5, 1, {10, 10, 100, 100}, "(;SZ[19])", 13),
            placement(4, 5, 2, {10, 10, 100, 100}, "(;SZ[19])", 14), // same box as 5#1
            placement(6, 5, 3, {400, 10, std::nullopt, 100}, "(;SZ[19])", 16),
            placement(7, 4, 1, {10, 10, 100, 100}, "", 17), // no SGF: no geometry
        };
    };
    // Carries a shared set-up from an earlier run, which the preparation has to clear.
    RecognitionItem by_position = item_at(3, 1);
    by_position.extra.insert("_session_static_position", QVariantMap{{"black", QStringList{"aa"}}});
    // Page 3 has no slot 9, so the box decides. It differs from the stored box of 3-2 by at most
    // 0.1 points, which still counts as a match, and the item takes over that slot's index,
    // position and diagram id.
    RecognitionItem by_box = item_at(3, 9);
    by_box.source_box_pdf = {200.05, 10, 299.95, 100.1};
    // No slot 5-7 exists and two slots share this box, so neither may be chosen and the index
    // stays 7.
    RecognitionItem ambiguous = item_at(5, 7);
    ambiguous.source_box_pdf = {10, 10, 100, 100};
    // The stored box near this one (5-3) lacks its right edge and therefore cannot match.
    RecognitionItem incomplete = item_at(5, 8);
    incomplete.source_box_pdf = {400, 10, 500, 100};
    RecognitionItem no_sgf = item_at(4, 1);
    QList<RecognitionItem> items{by_position, by_box, ambiguous, incomplete, no_sgf};
    _prepare_book_recognition_context(h, items);
    EXPECT_EQ(asked, (QList<std::pair<int, int>>{{3, 5}}));
    EXPECT_FALSE(items[0].extra.contains("_session_static_position"));
    const QVariantMap geometry = items[0].extra.value("_book_geometry").toMap();
    EXPECT_EQ(geometry.value("sgf"), "(;SZ[19]AB[bb])");
    EXPECT_EQ(geometry.value("col_to"), 9);
    EXPECT_EQ(geometry.value("is_arbitrary"), false);
    EXPECT_EQ(items[0].dia_id, 15);
    EXPECT_EQ(items[1].index, 2);
    EXPECT_EQ(items[1].dia_position, 2);
    EXPECT_EQ(items[1].dia_id, 12);
    EXPECT_EQ(items[2].index, 7);
    EXPECT_FALSE(items[2].extra.contains("_book_geometry"));
    EXPECT_FALSE(items[3].extra.contains("_book_geometry"));
    EXPECT_FALSE(items[4].extra.contains("_book_geometry"));
    for (const RecognitionItem &i : items) EXPECT_FALSE(i.extra.contains("_pdf_hints_error")); // no crop boxes

    // Slots that cannot be read leave the table empty; a crop without a MuPDF page records why.
    h.load_placements = [](int, int) -> QList<Placement> { throw eklo::core::RuntimeError("no database"); };
    RecognitionItem cropped = item_at(3, 1);
    cropped.crop_box = {0, 0, 100, 100};
    QList<RecognitionItem> again{cropped};
    _prepare_book_recognition_context(h, again);
    EXPECT_FALSE(again[0].extra.contains("_book_geometry"));
    EXPECT_TRUE(again[0].extra.value("_pdf_hints_error").toString().contains("MuPDF"));

    // Without a book the preparation leaves items alone: even the crop box that caused a hints
    // error above adds nothing to `extra`.
    h.book_id.reset();
    QList<RecognitionItem> no_book{cropped};
    _prepare_book_recognition_context(h, no_book);
    EXPECT_TRUE(no_book[0].extra.isEmpty());
}
