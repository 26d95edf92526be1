/*
 * Checks how batches of diagram crops are opened in the recognition lab and in the single
 * recognition window, and how a finished recognition is written to an SGF file and a SQLite book.
 * LabBench feeds the launches: a temporary profile folder plus host callbacks that record or
 * answer what the opening code asks. The same QPointer is passed from launch to launch, and
 * whether it is null decides between building a lab and refilling the open one. OneSlotShelf gives
 * the save test a real database, read back over a separate connection. The tests show real
 * widgets, so a QApplication must exist before they run.
 */
#include "eklo_book/editor/recognition/recognition_lab_open.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/connection.h"
#include "eklo_book/editor/recognition/recognition_profiles.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_recognition/testing/page_generator.h"
#include "eklo_recognition/windows/recognition_app.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::recognition::RecognitionApp;
using eklo::recognition::RecognitionLab;
using eklo::recognition::StaticPosition;

namespace {

// Settings altered for a single launch are expected to be active under this profile name, not
// under the name of the profile they were based on.
const QString CUSTOM = RecognitionLab::CUSTOM_PROFILE;

// Draws a synthetic diagram and wraps it as an item of book 7. Tests rebuild the expected name
// with recognition_item_name(7, page, index), so the 7 here and there must agree. dia_position
// starts equal to index; a test that has to tell the two apart must overwrite one of them.
RecognitionItem crop_item(uint32_t seed, int page, int index, int columns = 9, int rows = 9) {
    const auto spec = eklo::recognition::test_pages::random_diagram(seed, 19, 1, 1, columns, rows, 0.3, false, false);
    RecognitionItem item;
    item.image = eklo::recognition::test_pages::render_diagram(spec, 30).image;
    item.page = page;
    item.index = index;
    item.dia_position = index;
    item.name = recognition_item_name(7, page, index);
    return item;
}

// A package data folder with the profile "book", and a host over it that records what it is asked.
struct LabBench {
    QTemporaryDir data;
    // Gets one entry per deskew call, holding the number of items passed. {2} therefore means one
    // call with two items, and an empty list means no call at all.
    QList<int> deskewed_sizes;
    // Pairs of page and position, filled only when a test installs a linked_task_position callback
    // that appends to it.
    QList<QPair<int, int>> linked_asked;
    QVariantMap stored_settings;
    // The callbacks stored here capture the address of the bench, so the bench must outlive every
    // lab opened with this host.
    RecognitionLabHost host;

    LabBench() {
        eklo::core::write_json_file(QDir(data.path()).filePath("profiles/book.json"),
                                    QJsonObject{{"content_type", "numbered"}, {"board_type", "corner"}});
        host.recognition_data_dir = data.path();
        host.profile_settings = [this](const QString &profile, const std::optional<QString> &content,
                                       const std::optional<QSize> &size) {
            return _get_recognition_profile_settings(profile, content, size, data.path());
        };
        // Leaves the pixels alone and only sets the flag, which is enough to see who was sent here
        // and whether the flag reaches the lab's records.
        host.deskew = [this](QList<RecognitionItem> &items, const QVariantMap &) {
            deskewed_sizes << int(items.size());
            for (RecognitionItem &item : items) item.deskew_processed = true;
        };
        // A key that was not stored gives back the caller's fallback, so a bench with empty
        // stored_settings shows the defaults of the opening code.
        host.editor_setting = [this](const QString &key, const QVariant &fallback) {
            return stored_settings.value(key, fallback);
        };
    }
};

// Deletes the lab left at the end of a test, also when an ASSERT returns early. Declare it after
// the bench and the pointer: locals are destroyed in reverse order, so the lab goes while the host
// callbacks are still valid.
struct LabCleanup {
    // A reference to the test's pointer, not a copy, so the lab deleted is the one held at the
    // end, even if an earlier one was closed and replaced.
    QPointer<RecognitionLab> &lab;
    ~LabCleanup() {
        if (lab) delete lab.data();
    }
};

// The batch is not empty: it has two items with page and index but no picture, so the missing
// images alone cause the error. The pointer must still be null afterwards, so a refused launch
// leaves no half-opened lab behind.
TEST(RecognitionLabOpen, ABatchWithoutImagesIsRefused) {
    LabBench bench;
    QPointer<RecognitionLab> lab;
    RecognitionItem empty;
    empty.page = 3;
    empty.index = 1;
    try {
        open_diagrams_in_recognition_lab(lab, bench.host, {empty, empty});
        FAIL() << "no error";
    } catch (const eklo::core::RuntimeError &e) {
        EXPECT_STREQ(e.what(), "No valid diagram images were supplied to Rudizuvodid Ada");
    }
    EXPECT_TRUE(lab.isNull());
}

TEST(RecognitionLabOpen, ASecondLaunchReusesTheLabWithTheNewBatchAndContext) {
    LabBench bench;
    // Has to exist before the first launch, so that the delayed raising of the window is driven by
    // advance() and the test need not wait in real time.
    eklo::toolkit::VirtualScheduler clock;
    QPointer<RecognitionLab> lab;
    LabCleanup cleanup{lab};
    // The context puts sources first: here it simply turns the order round.
    bench.host.prepare_context = [](QList<RecognitionItem> &items) { std::reverse(items.begin(), items.end()); };
    // The callback turns {12/1, 12/2} into {12/2, 12/1} before the lab is filled, so the current
    // diagram and the book context below both belong to index 2.
    RecognitionLab *first = open_diagrams_in_recognition_lab(lab, bench.host,
                                                             {crop_item(1, 12, 1), crop_item(2, 12, 2)});
    ASSERT_EQ(lab.data(), first);
    EXPECT_EQ(first->diagrams.size(), 2);
    EXPECT_EQ(first->current_diagram()->name, recognition_item_name(7, 12, 2));
    ASSERT_TRUE(first->book_diagram_context.has_value());
    EXPECT_EQ(first->book_diagram_context->diagram.value("index").toInt(), 2);
    clock.advance(300); // brought forward again after 100 and 300 ms
    EXPECT_TRUE(first->isVisible());

    // The pointer still holds a lab, so the same window is filled again. The new batch replaces
    // the old one: one diagram is expected, not three.
    RecognitionLab *second = open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(3, 14, 5)});
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->diagrams.size(), 1);
    EXPECT_EQ(second->book_diagram_context->diagram.value("name").toString(), recognition_item_name(7, 14, 5));
    EXPECT_EQ(second->book_diagram_context->diagram.value("page").toInt(), 14);
    // The window must really be on screen before it is grabbed, and this call runs the event loop
    // until it is exposed or the wait times out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    const QImage shot = second->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    // The picture is written only when the environment variable names a folder; otherwise the test
    // just checks that grabbing gave an image.
    if (const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR"); !out.isEmpty())
        shot.save(QDir(out).filePath("recognition_lab_reused.png"));

    // The pointer must be null straight after close(), before any pending deletion is delivered,
    // so that a launch right after closing cannot pick up a dying window. Neither first nor second
    // may be used from here on.
    first->close();
    EXPECT_TRUE(lab.isNull());
    // Deferred deletions are not delivered by ordinary event processing outside an event loop, so
    // they are sent by name.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Compared with the pointer and not with first, because a new window may be given the address
    // of the deleted one.
    RecognitionLab *third = open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(4, 15, 1)});
    EXPECT_EQ(lab.data(), third);
    EXPECT_EQ(third->diagrams.size(), 1);
}

// Each case launches the profile "book" with a different mix of overrides and compares the active
// profile name, the merged settings and the description.
TEST(RecognitionLabOpen, ContentOrSizeOverridesRunAsCustomPreferencesBasedOnTheProfile) {
    struct Case {
        const char *what;
        std::optional<QString> content;
        std::optional<QSize> size;
        QString applied;
        QString content_type;
        QString description;
    };
    // Asking for a content type makes the launch custom even when it equals the profile's own, as
    // in the second case. There both a content type and a size are given, yet the description
    // names only the content type; the size is described, width first, only when it stands alone.
    const Case cases[] = {
        {"the profile as it is", std::nullopt, std::nullopt, "book", "numbered", ""},
        {"the profile's own content type and a size", QString("numbered"), QSize(5, 4), CUSTOM, "numbered",
         "Temporary launch override: numbered"},
        {"a size alone", std::nullopt, QSize(5, 4), CUSTOM, "numbered", "Temporary launch override: size 5x4"},
        {"a content type alone", QString("marked"), std::nullopt, CUSTOM, "marked",
         "Temporary launch override: marked"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new bench and lab for each case, so that the settings of one launch cannot leak into
        // the next.
        LabBench bench;
        QPointer<RecognitionLab> lab;
        LabCleanup cleanup{lab};
        RecognitionLaunch launch;
        launch.recognition_profile = "book";
        launch.recognition_content_mode = c.content;
        launch.diagram_size = c.size;
        open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(5, 12, 1)}, launch);
        EXPECT_EQ(lab->current_profile, c.applied);
        const QVariantMap &s = lab->current_profile_settings;
        EXPECT_EQ(s.value("content_type").toString(), c.content_type);
        // No case overrides the board type, so this value shows that the rest of the profile
        // survives the merge.
        EXPECT_EQ(s.value("board_type").toString(), "corner");
        EXPECT_EQ(s.value("_description").toString(), c.description);
        if (c.applied == CUSTOM) {
            EXPECT_EQ(s.value("_base_profile_name").toString(), "book");
            EXPECT_EQ(lab->profiles.value(CUSTOM), s);
            // What the batches then take as the Lab's last settings: the base profile's own values.
            const QVariantMap last = _get_last_lab_recognition_settings(bench.data.path());
            // In the last case the lab works with "marked" while "numbered" is read back here, so
            // a temporary override does not become the setting of later batches.
            EXPECT_EQ(last.value("current_profile").toString(), "book");
            EXPECT_EQ(last.value("content_type").toString(), "numbered");
        }
        // One QSize is spread over several settings: QSize(5, 4) turns board_size into
        // "arbitrary", region_width into 5 and board_height into 4.
        if (c.size) {
            EXPECT_EQ(s.value("board_size").toString(), "arbitrary");
            EXPECT_EQ(s.value("region_width").toInt(), 5);
            EXPECT_EQ(s.value("board_height").toInt(), 4);
        }
    }
}

TEST(RecognitionLabOpen, AnUnknownProfileIsNamedAndNoProfileKeepsTheLabsOwn) {
    LabBench bench;
    QPointer<RecognitionLab> lab;
    LabCleanup cleanup{lab};
    RecognitionLaunch launch;
    launch.recognition_profile = "book";
    open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(6, 12, 1)}, launch);
    // No launch argument, so no profile is asked for, and the open lab stays on "book" from the
    // launch before.
    open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(7, 12, 2)});
    EXPECT_EQ(lab->current_profile, "book");
    // Every item is already straightened: the profile is only looked up by the Lab.
    RecognitionItem straight = crop_item(8, 12, 3);
    straight.deskew_processed = true;
    launch.recognition_profile = "nope";
    try {
        open_diagrams_in_recognition_lab(lab, bench.host, {straight}, launch);
        FAIL() << "no error";
    } catch (const eklo::core::ValueError &e) {
        EXPECT_STREQ(e.what(), "Rudizuvodid Ada profile not found: nope");
    }
}

// The first batch holds only a straightened item, and the host must then not be called at all, not
// even with an empty list.
TEST(RecognitionLabOpen, OnlyItemsNotStraightenedBeforeAreStraightened) {
    LabBench bench;
    QPointer<RecognitionLab> lab;
    LabCleanup cleanup{lab};
    RecognitionItem sample = crop_item(9, 12, 1);
    sample.name = "Book 7 geometry sample";
    sample.deskew_processed = true;
    open_diagrams_in_recognition_lab(lab, bench.host, {sample});
    EXPECT_TRUE(bench.deskewed_sizes.isEmpty());
    // Two of the three items still need straightening and go to the host in a single call. The
    // sample between them is left out of that call but must keep its place, so it is expected at
    // position 1 afterwards.
    open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(10, 12, 2), sample, crop_item(11, 12, 3)});
    EXPECT_EQ(bench.deskewed_sizes, QList<int>({2}));
    const RecognitionLab *shown = lab.data();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->diagrams.size(), 3);
    EXPECT_EQ(shown->diagrams[1].name, "Book 7 geometry sample");
    for (const auto &d : shown->diagrams) EXPECT_TRUE(d.record.value("_deskew_processed").toBool());
}

TEST(RecognitionLabOpen, EveryItemCarriesThePolicyAndItsLinkedTaskPosition) {
    LabBench bench;
    QPointer<RecognitionLab> lab;
    LabCleanup cleanup{lab};
    // Gives the three possible outcomes by position: 1 finds a task, 2 fails with an exception,
    // and any other finds nothing.
    bench.host.linked_task_position = [&bench](int page, int position) -> std::optional<StaticPosition> {
        bench.linked_asked << qMakePair(page, position);
        if (position == 1) return StaticPosition{{"aa", "bb"}, {"cc"}, page, 1, {}};
        if (position == 2) throw eklo::core::ValueError("source has no SGF yet");
        return std::nullopt;
    };
    RecognitionItem dependent = crop_item(12, 20, 4);
    // An item that names a parent slot takes no task of its own: the pair (20, 4) is absent from
    // the lookups expected below.
    dependent.extra.insert("_recognition_parent_slot", QVariantList{20, 1});
    RecognitionItem by_position = crop_item(13, 20, 0);
    // Index is 0 here and dia_position is 3, so the lookup of (20, 3) can only have come from
    // dia_position.
    by_position.dia_position = 3;
    // Only the database toggle is stored. The file toggle has no entry and shows the fallback.
    bench.stored_settings.insert("recognition_launch_save_db", false);
    RecognitionLaunch launch;
    launch.static_position_mode = "linked";
    open_diagrams_in_recognition_lab(lab, bench.host,
                                     {crop_item(14, 20, 1), crop_item(15, 20, 2), by_position, dependent}, launch);
    EXPECT_EQ(bench.linked_asked, (QList<QPair<int, int>>{{20, 1}, {20, 2}, {20, 3}}));
    ASSERT_EQ(lab->diagrams.size(), 4);
    for (const auto &d : lab->diagrams) EXPECT_EQ(d.record.value("_static_position_mode").toString(), "linked");
    const QVariantMap linked = lab->diagrams[0].record.value("_linked_static_position").toMap();
    EXPECT_EQ(linked.value("black").toStringList(), QStringList({"aa", "bb"}));
    // The exception for position 2 does not stop the launch; that diagram just goes without a
    // linked position, as the dependent one does.
    EXPECT_FALSE(lab->diagrams[1].record.contains("_linked_static_position"));
    EXPECT_FALSE(lab->diagrams[3].record.contains("_linked_static_position"));
    // The counts come from the answer for position 1, with "aa" and "bb" black and "cc" white,
    // because the first diagram is the current one.
    EXPECT_TRUE(lab->results_text().contains("Linked task position: 2 black, 1 white stones"));
    // The save toggles follow the editor settings, on when not stored.
    EXPECT_TRUE(lab->save_sgf_file_var.get());
    EXPECT_FALSE(lab->save_sgf_db_var.get());

    // The mode belongs to a launch, not to the lab: without one, the reused window goes back to
    // "profile".
    open_diagrams_in_recognition_lab(lab, bench.host, {crop_item(16, 20, 5)});
    EXPECT_EQ(lab->diagrams[0].record.value("_static_position_mode").toString(), "profile");
}

// Turns an item into the lab's record form and back, and expects each field set here to return
// unchanged, including keys in extra.
TEST(RecognitionLabOpen, RecordFormKeepsTheItemsFields) {
    RecognitionItem item = crop_item(17, 12, 3);
    item.dia_id = 55;
    item.n_var = 1;
    item.source_box_pdf = {10.5, 20, 110, 130.25};
    item.crop_box = {21, 40, 232, 273};
    item.crop_padding_pdf = {{"right", 6.0}, {"bottom", 6.0}};
    item.deskew_angle = 0.5;
    item.extra.insert("_book_geometry", QVariantMap{{"col_from", 1}});
    const RecognitionItem back = item_from_lab_diagram(lab_diagram_from_item(item));
    EXPECT_EQ(back.name, item.name);
    EXPECT_EQ(back.page, 12);
    EXPECT_EQ(back.index, 3);
    EXPECT_EQ(back.dia_id, item.dia_id);
    EXPECT_EQ(back.n_var, item.n_var);
    EXPECT_EQ(back.source_box_pdf, item.source_box_pdf);
    EXPECT_EQ(back.crop_box, item.crop_box);
    EXPECT_EQ(back.crop_padding_pdf, item.crop_padding_pdf);
    EXPECT_EQ(back.deskew_angle, 0.5);
    EXPECT_EQ(back.extra, item.extra);
    // NORM_INF of two images is their largest absolute pixel difference, so 0 means that no pixel
    // changed.
    EXPECT_EQ(cv::norm(back.image, item.image, cv::NORM_INF), 0.0);
    // A missing dia_id has to come back as missing and not as 0, which would look like a real id.
    RecognitionItem plain = crop_item(18, 2, 1);
    EXPECT_FALSE(item_from_lab_diagram(lab_diagram_from_item(plain)).dia_id.has_value());
}

TEST(SingleRecognitionOpen, ANewLaunchReplacesTheOpenWindowOfTheSameParent) {
    LabBench bench;
    QWidget owner;
    eklo::toolkit::TopWindow main_window(&owner);
    bench.host.main_window = &main_window;
    RecognitionLaunch launch;
    launch.recognition_profile = "book";
    launch.recognition_content_mode = "marked";
    // Held in a QPointer because the next launch may delete this window while the test still looks
    // at it.
    QPointer<RecognitionApp> first = open_diagrams_in_single_recognition(bench.host, {crop_item(20, 3, 1)}, launch);
    ASSERT_TRUE(first);
    // The new window hangs under the parent of the host's main window, not under the main window
    // itself.
    EXPECT_EQ(first->parentWidget(), &owner);
    RecognitionItem no_image;
    // The item without an image in the middle is dropped, so three items give two diagrams. A
    // batch with nothing else in it throws, as the end of the test shows.
    QPointer<RecognitionApp> second = open_diagrams_in_single_recognition(
        bench.host, {crop_item(21, 4, 1), no_image, crop_item(22, 4, 2, 7, 6)}, launch);
    // The old window may be gone already or just marked as destroyed and waiting for deletion;
    // either counts as replaced.
    EXPECT_TRUE(!first || first->is_destroyed());
    ASSERT_TRUE(second);
    // The content type comes from the launch override and the board type from the profile, so both
    // sources are merged here as well.
    EXPECT_EQ(second->settings.value("content_type").toString(), "marked");
    EXPECT_EQ(second->settings.value("board_type").toString(), "corner");
    EXPECT_EQ(second->current_image_path, "<" + recognition_item_name(7, 4, 1) + ">");
    ASSERT_EQ(second->diagrams.size(), 2);
    ASSERT_EQ(second->original_diagrams.size(), 2);
    EXPECT_EQ(second->current_diagram_idx, 0);
    EXPECT_EQ(second->diagrams[1].size(), second->original_diagrams[1].size());
    // Equal sizes but different pixel buffers: the originals are a deep copy, so changing a
    // working diagram in place cannot alter them.
    EXPECT_NE(second->diagrams[1].data, second->original_diagrams[1].data);
    // Opening only loads the pictures. No grid or board exists until a recognition is run.
    EXPECT_FALSE(second->grid_info.has_value());
    EXPECT_TRUE(second->recognized_board.isEmpty());
    EXPECT_THROW(open_diagrams_in_single_recognition(bench.host, {no_image}), eklo::core::RuntimeError);
    delete second.data();
}

// One slot (page 12, diagram 1) with a placeholder diagram in a SQLite book.
struct OneSlotShelf {
    QTemporaryDir dir;
    // Uses dir, so dir must stay declared above it; members are initialised in order of
    // declaration.
    QString path = dir.filePath("shelf.sqlite");
    qint64 book = 0, diagram = 0;
    OneSlotShelf() {
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        create_bookshelf_schema(c);
        book = c->execute("INSERT INTO books (book_name, primary_language) VALUES ('Book', 'uk')")
                   .lastrowid()
                   .toLongLong();
        const qint64 page =
            c->execute("INSERT INTO book_pages (book_id, page_number) VALUES (?, 12)", {book}).lastrowid().toLongLong();
        diagram = c->execute("INSERT INTO book_diagrams (book_id, sgf, base_language, dia_name, board_part, w, h, "
                             "diagram_type) VALUES (?, '(;GM[1]FF[4]SZ[19])', 'uk', 'p', 'arbitrary', 19, 19, "
                             "'markup_placeholder')",
                             {book})
                      .lastrowid()
                      .toLongLong();
        // Puts the diagram at position 1 of page 12 with n_var 0, the slot that crop_item(30, 12,
        // 1) is saved into.
        c->execute("INSERT INTO page_diagram_links (page_id, diagram_id, position_on_page, n_var) VALUES (?, ?, 1, 0)",
                   {page, diagram});
        // Without the commit the rows would not be visible to the connections opened later on the
        // same file.
        c->commit();
        c->close();
    }
    // Reads through a fresh connection, so it sees only what a save has committed.
    QString stored_sgf() const {
        ConnectionPtr c = Connection::open_sqlite(path);
        const QString sgf = c->execute("SELECT sgf FROM book_diagrams WHERE diagram_id = ?", {diagram})
                                .fetchone()
                                .value()[0]
                                .toString();
        c->close();
        return sgf;
    }
};

TEST(BookLabSide, WritesTheFileAndTheBookAsAsked) {
    OneSlotShelf shelf;
    QTemporaryDir out;
    LabBookServices services;
    // Pads the page to three digits and the index to two: page 12, index 1 gives 7-012-01.sgf, the
    // name checked below.
    services.sgf_path = [&out](const RecognitionItem &item) {
        return QDir(out.path())
            .filePath(
                QStringLiteral("7-%1-%2.sgf").arg(item.page, 3, 10, QChar('0')).arg(item.index, 2, 10, QChar('0')));
    };
    services.book_target.book_id = shelf.book;
    services.book_target.open_connection = [&shelf] {
        return BooksConnection{Connection::open_sqlite(shelf.path), nullptr, DatabaseConfig::create_sqlite(shelf.path)};
    };
    BookLabSide side(services);
    // Three lines each way at 10, 40 and 70 lie 30 apart, which matches cell_size. The lambda is
    // called at once so that the finished grid can be const.
    const eklo::recognition::GridInfo grid = [] {
        eklo::recognition::GridInfo g;
        g.grid_size = QSize(3, 3);
        g.h_lines = {10, 40, 70};
        g.v_lines = {10, 40, 70};
        g.edges = {true, false, true, false};
        g.cell_size = 30;
        return g;
    }();
    // Points count from 1 and SGF letters from a, so with a top-left corner {1, 1} becomes aa and
    // {2, 2} becomes bb.
    const eklo::recognition::PointTexts stones{{{1, 1}, "Black Stone"}, {{2, 2}, "White Stone"}};
    const QVariantMap settings{{"board_type", "corner"}, {"corner_position", "top-left"}};
    const RecognitionItem item = crop_item(30, 12, 1);
    const auto diagram = lab_diagram_from_item(item);

    // The last two values choose the targets, file first and then book. With true and false the
    // file is written and the stored SGF has to stay the placeholder.
    const auto file_only = side.save_recognition({diagram, grid, stones, {}, settings, true, false});
    EXPECT_TRUE(QFile::exists(QDir(out.path()).filePath("7-012-01.sgf")));
    EXPECT_EQ(eklo::core::read_file_bytes(file_only.sgf_path), file_only.sgf.toUtf8());
    EXPECT_TRUE(file_only.sgf.contains("AB[aa]")) << file_only.sgf.toStdString();
    EXPECT_TRUE(file_only.sgf.contains("AW[bb]"));
    EXPECT_EQ(shelf.stored_sgf(), "(;GM[1]FF[4]SZ[19])");

    // The opposite choice: no file path is returned, one row is updated, and the book holds
    // exactly the returned SGF.
    const auto both = side.save_recognition({diagram, grid, stones, {}, settings, false, true});
    EXPECT_TRUE(both.sgf_path.isEmpty());
    EXPECT_EQ(both.updated, 1);
    EXPECT_EQ(shelf.stored_sgf(), both.sgf);

    // A save into the book redraws the page's boxes, as the batch does; a file alone does not, and a
    // failed redraw does not undo the save.
    int refreshes = 0;
    LabBookServices refreshing = services;
    // Counts the call before throwing, so the test can see both that the redraw was tried and that
    // its failure was swallowed.
    refreshing.refresh_page = [&refreshes] {
        ++refreshes;
        throw eklo::core::RuntimeError("no page shown");
    };
    BookLabSide redrawing(refreshing);
    redrawing.save_recognition({diagram, grid, stones, {}, settings, true, false});
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(redrawing.save_recognition({diagram, grid, stones, {}, settings, false, true}).updated, 1);
    EXPECT_EQ(refreshes, 1);

    // The linked task's stones stand for the printed ones when the policy takes them.
    auto linked = diagram;
    linked.record.insert("_static_position_mode", "linked");
    linked.record.insert("_linked_static_position", StaticPosition{{"cc"}, {}, 11, 1, {}}.to_map());
    // The recognised stones are a single white one at bb, so AB[cc] can only come from the linked
    // position. Both targets are off, and the SGF is still built and returned.
    const auto with_task = side.save_recognition({linked, grid, {{{2, 2}, "White Stone"}}, {}, settings, false, false});
    EXPECT_TRUE(with_task.sgf.contains("AB[cc]")) << with_task.sgf.toStdString();

    // A saved diagram hands its set-up on; a later diagram of a sequence then starts from it.
    services.share_setup = [](QList<RecognitionItem> &items, const RecognitionItem &source, const QString &,
                              const QString &mode) {
        EXPECT_EQ(mode, "sequence");
        // Only items after the source receive the set-up: with index 1 as the source, 2 and 3 get
        // "dd".
        for (RecognitionItem &later : items)
            if (later.index > source.index)
                later.extra.insert("_session_static_position", StaticPosition{{"dd"}, {}, 12, 1, {}}.to_map());
    };
    // Built after share_setup is assigned, so this one is constructed with the callback in place.
    BookLabSide sharing(services);
    QList<eklo::recognition::LabDiagram> batch;
    for (int index : {1, 2, 3}) {
        auto d = lab_diagram_from_item(crop_item(31, 12, index));
        d.record.insert("_static_position_mode", "sequence");
        batch << d;
    }
    // The source already carries a set-up of its own, and the check below expects "ee" to survive
    // the sharing.
    batch[0].record.insert("_session_static_position", QVariantMap{{"black", QStringList{"ee"}}});
    sharing.share_saved_setup(batch, 0, file_only.sgf);
    EXPECT_EQ(batch[0].record.value("_session_static_position").toMap().value("black").toStringList(),
              QStringList{"ee"});
    EXPECT_EQ(batch[2].record.value("_session_static_position").toMap().value("black").toStringList(),
              QStringList{"dd"});
    // The second diagram now carries the shared set-up, and the mode "sequence" makes the save
    // start from it: black at dd is in the SGF although only a white stone was recognised.
    const auto next = sharing.save_recognition({batch[1], grid, {{{2, 2}, "White Stone"}}, {}, settings, false, false});
    EXPECT_TRUE(next.sgf.contains("AB[dd]")) << next.sgf.toStdString();

    // Index 0 names no slot in the book, so the save is refused with a ValueError.
    auto loose = diagram;
    loose.record.insert("index", 0);
    EXPECT_THROW(side.save_recognition({loose, grid, stones, {}, settings, true, true}), eklo::core::ValueError);
}

} // namespace
