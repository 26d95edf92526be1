// The DGR mapping window offscreen over a folder of DGR files and a book of a few marked frames:
// opening, the two lists, drawing and clicking frames, selection, and the mapping file.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_sources.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_book/editor/dgr/mapping/tests/mapping_window_fixture.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"
#include "eklo_recognition/pdf_document.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

using namespace mapping_window_testing;

// Assigned and initial sources of a frame count together: one assignment gives Mapped, one initial
// item gives Initial (0), and two of either kind or one of each give Conflict.
TEST(MappingStatus, FramesAndSources) {
    struct Case {
        QStringList assigned, initial;
        QString status;
    };
    for (const Case &c : {Case{{}, {}, "Unmapped"}, Case{{"a"}, {}, "Mapped"}, Case{{}, {"a"}, "Initial (0)"},
                          Case{{"a"}, {"b"}, "Conflict"}, Case{{"a", "b"}, {}, "Conflict"}})
        EXPECT_EQ(frame_status(c.assigned, c.initial), c.status) << c.assigned.join(",").toStdString();

    // A source waiting in either pending container, the ordinary one or the one for initial
    // positions, is reported as outside the frame range. A name the model does not hold at all is
    // simply unmapped.
    dgr::MappingState model({frame(1, 1, {}), frame(1, 2, {})});
    model.excluded.insert("x.dgr");
    model.pending_positions["p.dgr"] = 4;
    model.pending_initial_positions.push_back({"q.dgr", 5});
    EXPECT_EQ(source_status(model, "x.dgr"), "Excluded");
    EXPECT_EQ(source_status(model, "p.dgr"), "Outside frame range");
    EXPECT_EQ(source_status(model, "q.dgr"), "Outside frame range");
    EXPECT_EQ(source_status(model, "n.dgr"), "Unmapped");
}

// With neither mapping data nor a mapping file the window starts from its own suggestions and
// takes them over as assignments. They exist only in memory, which is why the window is dirty from
// the start.
TEST_F(MappingWindow, WithoutMappingEverySuggestionBecomesAnUnsavedAssignment) {
    ScriptedDialogs boxes;
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "DGR Mapping / Book 7");
    // Chapter 1 fills the frames in reading order, 2:1, 2:2 and 3:1, and chapter 2 starts at 5:1.
    // Frame 5:2 is left without a source.
    const std::map<QString, Slot> expected{
        {"bk-1-1.DGR", {2, 1}}, {"bk-1-2.DGR", {2, 2}}, {"bk-1-3.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 1}}};
    EXPECT_EQ(entries(*w), expected);
    EXPECT_TRUE(w->dirty);
    // the base position is never placed and waits in the unassigned list
    EXPECT_EQ(w->unassigned_list().children(), QStringList{"file:bk-1-0.DGR"});
    // The button is looked up by the label it was built with; only its visible text carries the
    // current count.
    EXPECT_EQ(w->button("Unassigned DGR (0)")->text(), "Unassigned DGR (1)");
    EXPECT_EQ(w->book_list().children(), (QStringList{"2:1", "2:2", "3:1", "5:1", "5:2"}));
    EXPECT_EQ(w->book_list().values("2:1"), (QStringList{"2 / 1", "Diagram 1", "bk-1-1.DGR", "Mapped"}));
    EXPECT_EQ(w->book_list().values("5:2"), (QStringList{"5 / 2", "", "—", "Unmapped"}));
    EXPECT_EQ(w->status().get(), "PDF frames: 5. Assigned DGR: 4. Unassigned files: 1. Conflicts: 0. "
                                 "Mapping changed; save to keep corrections.");
    // the first chapter's start page is shown, rendered once
    EXPECT_EQ(rendered, QList<int>{2});
}

// A given mapping is taken instead of the suggestions, except that a link of a base position is
// removed. That removal is a change to the user's data, so it marks the window dirty.
TEST_F(MappingWindow, AGivenMappingStandsLessItsBaseSources) {
    ScriptedDialogs boxes;
    args.mapping_data = QJsonObject{{"bk-1-0.DGR", slot_json(2, 1)}, {"bk-1-3.DGR", slot_json(2, 2)}};
    auto w = open();
    EXPECT_EQ(entries(*w), (std::map<QString, Slot>{{"bk-1-3.DGR", {2, 2}}}));
    EXPECT_TRUE(w->dirty);

    // Without a base link there is nothing to remove and the window opens clean. The suggestions
    // are still computed, as the value for bk-1-1.DGR shows, but are not applied.
    args.mapping_data = QJsonObject{{"bk-1-3.DGR", slot_json(2, 2)}};
    auto clean = open();
    EXPECT_FALSE(clean->dirty);
    EXPECT_EQ(clean->suggestions.value("bk-1-1.DGR"), (Slot{2, 1}));
}

// Two layers are tested: the constructor throws, and open_mapping_window turns a failure into an
// error box and a null result.
TEST_F(MappingWindow, ConstructionErrorsReachTheOpener) {
    ScriptedDialogs boxes;
    QFile damaged(dir.filePath("bad.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"bk-1-1.DGR\": [");
    damaged.close();
    args.mapping_path = damaged.fileName();
    EXPECT_THROW(Peer(viewer, args), std::exception);
    // The damaged path has to go first, or the second half could fail because of the file and not
    // because of the empty folder.
    args.mapping_path.clear();
    args.folder = dir.filePath("empty");
    QDir().mkpath(args.folder);
    boxes.expect(DialogCall::Error, "DGR mapping");
    EXPECT_EQ(open_mapping_window(viewer, args), nullptr);
    EXPECT_EQ(boxes.remaining(), 0);
}

TEST_F(MappingWindow, FramesAreDrawnAndTheSmallestNestedFrameTakesTheClick) {
    ScriptedDialogs boxes;
    auto w = open();
    w->resize(1280, 850);
    // Lets the resize and layout events run, so the page is drawn at its final size before the hit
    // boxes are read.
    QApplication::processEvents();
    w->set_page(5);
    w->show_page();
    // the frame without a complete box is listed but not drawn
    ASSERT_EQ(w->hit_boxes.size(), 1u);
    EXPECT_EQ(w->hit_boxes[0].second, (Slot{5, 1}));

    w->set_page(2);
    w->show_page();
    ASSERT_EQ(w->hit_boxes.size(), 2u);
    QRectF inner, outer;
    // The order of the hit boxes is not assumed: the rectangle of slot 2:2 is the inner one, the
    // other the outer one.
    for (const auto &[rect, slot] : w->hit_boxes) (slot == Slot{2, 2} ? inner : outer) = rect;
    // The centre of the inner frame lies inside both rectangles, so this click is decided by size.
    // It must select frame, source and list row together.
    w->click_frame(inner.center());
    EXPECT_EQ(w->selected_slot(), (Slot{2, 2}));
    EXPECT_EQ(w->selected_name, "bk-1-2.DGR");
    EXPECT_EQ(w->book_list().selection(), QStringList{"2:2"});
    EXPECT_EQ(w->status().get(), "Assigned diagram: bk-1-2.DGR. PDF frame 2 / 2.");
    EXPECT_EQ(w->preview_caption(), "Preview: source DGR");
    EXPECT_FALSE(w->crop_picture().isNull());
    // the selected frame is drawn in the selection colour
    const QPointF edge = inner.topLeft() + QPointF(inner.width() / 2, 0);
    EXPECT_EQ(w->page_picture().pixelColor(edge.toPoint()), QColor("#00bfff"));

    // Five pixels in from the outer corner is outside the nested frame, so only the outer frame
    // can take this click.
    w->click_frame(outer.topLeft() + QPointF(5, 5));
    EXPECT_EQ(w->selected_slot(), (Slot{2, 1}));
    EXPECT_EQ(w->selected_name, "bk-1-1.DGR");
}

// The preview is cut to the board part saved with the placement of the same page and position.
// Without such a placement, or when reading it fails, the whole grid is drawn.
TEST_F(MappingWindow, TheSourcePreviewFollowsTheStoredBoardRangeOfTheFrame) {
    ScriptedDialogs boxes;
    // Captured by reference below, so switching it later makes the same callback fail without
    // opening another window.
    bool fail = false;
    viewer.placements = [&fail](int page) {
        if (fail) throw std::runtime_error("database locked");
        Placement p;
        p.page = page;
        p.position = 2;
        p.sgf = "(;SZ[9])";
        // Five columns by rows 2 to 7, six rows, at 40 pixels a cell: 200 by 240. Only position 2
        // gets a placement, so frame 1 falls back to 9 x 40 = 360 pixels a side.
        p.stored = BoardView(1, 5, 2, 7);
        return QList<Placement>{p};
    };
    auto w = open();
    w->set_page(2);
    w->show_page();
    // Finds where a frame is drawn now; the empty point is returned if the frame has no hit box.
    const auto hit = [&](Slot slot) {
        for (const auto &[rect, at] : w->hit_boxes)
            if (at == slot) return rect.center();
        return QPointF();
    };
    // 40-pixel cells: the stored range of frame 2, the whole 9 x 9 grid for frame 1 (no stored range)
    w->click_frame(hit({2, 2}));
    EXPECT_EQ(w->dgr_cache.at({"bk-1-2.DGR", "2:2"}).size(), QSize(200, 240));
    w->click_frame(hit({2, 1}));
    EXPECT_EQ(w->dgr_cache.at({"bk-1-1.DGR", "2:1"}).size(), QSize(360, 360));
    // a placement that cannot be read leaves the whole grid
    fail = true;
    // Previews are cached by source name and frame. Without clearing, the image cut to the stored
    // range would be served again and the failing callback might not be reached.
    w->dgr_cache.clear();
    w->click_frame(hit({2, 2}));
    EXPECT_EQ(w->dgr_cache.at({"bk-1-2.DGR", "2:2"}).size(), QSize(360, 360));
}

// A Variant 0 item marks a frame as the starting position of a source's tree. It is stored apart
// from the ordinary entries, so one source can hold an assignment and an initial frame at the same
// time.
TEST_F(MappingWindow, AVariantZeroFrameShowsTheTreesFirstFileWithItsInitialPosition) {
    ScriptedDialogs boxes;
    args.mapping_data = QJsonObject{
        {"bk-1-1.DGR", slot_json(2, 2)},
        {"_initial_positions", QJsonArray{QJsonObject{{"source_file", "bk-1-1.DGR"}, {"page", 2}, {"position", 2}}}}};
    auto w = open();
    // an assignment and a Variant 0 item on one frame: a conflict naming the assignment first
    EXPECT_EQ(w->book_list().values("2:2"), (QStringList{"2 / 2", "", "bk-1-1.DGR, bk-1-1.DGR", "Conflict"}));
    // The model is changed directly, so the lists must be rebuilt by hand before their rows can be
    // read.
    w->model().entries.erase("bk-1-1.DGR");
    w->refresh_lists();
    EXPECT_EQ(row_value(*w, "2:2", "status"), "Initial (0)");
    // Selecting the source leads to its initial frame, and the selected name becomes bk-1-0.DGR,
    // because the preview is made from the file that opens the tree.
    w->select_source_row("bk-1-1.DGR");
    // the base file opens the tree: it is Variant 1
    EXPECT_EQ(w->initial_focus, (Slot{2, 2}));
    EXPECT_EQ(w->selected_name, "bk-1-0.DGR");
    EXPECT_EQ(w->preview_caption(), "Preview: Initial (0), before move 1");
    // Kept as a copy to show that switching the initial preview off draws another picture, not
    // just another caption.
    const QImage initial = w->source_picture();
    w->set_initial_preview(false);
    EXPECT_EQ(w->preview_caption(), "Preview: Diagram (1)");
    EXPECT_NE(w->source_picture(), initial);
}

// The scope limits which free frames are listed, not which assignments are visible. Frame 5:1 is
// listed although it lies outside pages 2 to 3, while the free frame 5:2 is not.
TEST_F(MappingWindow, APageScopeListsItsFreeFramesAndWidensToARowSelectedOutsideIt) {
    ScriptedDialogs boxes;
    args.scope = "pages";
    args.first = 2;
    args.last = 3;
    auto w = open();
    EXPECT_EQ(w->page(), 2);
    EXPECT_EQ(w->page_bounds, (std::pair{2, 3}));
    // assigned frames are listed wherever they lie, free ones only inside the range
    EXPECT_EQ(w->book_list().children(), (QStringList{"2:1", "2:2", "3:1", "5:1"}));
    // Drops the page rendered on opening, so the check below counts only what the selection
    // causes.
    rendered.clear();
    w->book_list().selection_set({"5:1"}); // as the user selects it
    // The upper bound grows from 3 to 5 to take in the selected row, and the lower one stays. The
    // page is then rendered once and the viewer is asked to jump there once.
    EXPECT_EQ(w->page_bounds, (std::pair{2, 5}));
    EXPECT_EQ(w->page(), 5);
    EXPECT_EQ(w->selected_name, "bk-2-1.DGR");
    EXPECT_EQ(rendered, QList<int>{5});
    EXPECT_EQ(jumps, QList<int>{5});
    EXPECT_EQ(w->book_list().selection(), QStringList{"5:1"});
    // an unassigned source picked, then a free frame: the frame waits for it
    w->model().entries.erase("bk-1-3.DGR");
    // Erasing the entry frees both sides: bk-1-3.DGR moves to the unassigned list and 3:1 becomes
    // a free frame.
    w->refresh_lists();
    w->unassigned_list().selection_set({"file:bk-1-3.DGR"});
    EXPECT_EQ(w->status().get(), "Selected DGR: bk-1-3.DGR. Select a PDF frame and click Связать.");
    w->book_list().selection_set({"3:1"});
    // Selecting a free frame must not clear the source picked before, or no pair would be left to
    // assign.
    EXPECT_EQ(w->selected_name, "bk-1-3.DGR");
    EXPECT_EQ(w->status().get(), "Unmapped PDF frame: page 3, frame 1. Selected DGR: bk-1-3.DGR. Click Assign.");
}

// Frame 5:2 is the only unmapped one, so the second call arrives at the row that is already
// selected. It must still set the status and jump again, although the list selection does not
// change.
TEST_F(MappingWindow, NextUnmappedTakesTheOnlyUnmappedRowAnew) {
    ScriptedDialogs boxes;
    auto w = open();
    w->next_missing();
    EXPECT_EQ(w->book_list().selection(), QStringList{"5:2"});
    EXPECT_EQ(w->selected_slot(), (Slot{5, 2}));
    EXPECT_EQ(w->status().get(), "Unmapped PDF frame: page 5, frame 2. Choose a file in the Unlinked DGR list and "
                                 "click Связать.");
    // Emptied so that the text checked afterwards can only come from the second call.
    w->status().set(QString());
    jumps.clear();
    w->next_missing();
    EXPECT_EQ(w->selected_slot(), (Slot{5, 2}));
    EXPECT_TRUE(w->status().get().startsWith("Unmapped PDF frame: page 5, frame 2."));
    EXPECT_EQ(jumps, QList<int>{5});
}

// A save writes the mapping and a .sources.json file beside it, clears the dirty flag and reports
// the path to the opener. With a conflict it stops before the mapping file is touched.
TEST_F(MappingWindow, SavingWritesTheFileAndItsSidecarOnlyWithoutConflicts) {
    ScriptedDialogs boxes;
    auto w = open();
    const QString target = dir.filePath("out.json");
    // No path is known yet, so the first save asks for one; the proposed name contains the book
    // number.
    boxes.expect(DialogCall::SaveFile, "Save mapping").answer_with(target);
    ASSERT_TRUE(w->save());
    EXPECT_EQ(boxes.calls().back().file.initial_file, "book_7_dgr_mapping.json");
    EXPECT_FALSE(w->dirty);
    EXPECT_EQ(saved, QStringList{target});
    EXPECT_EQ(w->status().get(), "Mapping saved: " + target + ". Book database unchanged.");
    EXPECT_TRUE(QFile::exists(target + ".sources.json"));
    EXPECT_EQ(dgr::read_mapping_file(target).toObject().value("bk-2-1.DGR").toObject(), slot_json(5, 1));

    // a conflict refuses the save and leaves the file as it was
    const QByteArray before = [&] {
        QFile f(target);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Written straight into the model, past the checks of assign(): frame 5:1 now belongs to both
    // bk-2-1.DGR and bk-1-0.DGR.
    w->model().entries["bk-1-0.DGR"] = {5, 1};
    boxes.expect(DialogCall::Error, "Mapping");
    EXPECT_FALSE(w->save());
    EXPECT_EQ(boxes.calls().back().message, "Resolve conflicting or missing frames before saving");
    QFile after(target);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

// Opening either replaces the whole state or changes nothing. Entries, dirty flag and path are
// checked after the failure, because a partly loaded file could show in any of them.
TEST_F(MappingWindow, OpeningAMappingReplacesTheModelOrLeavesItOnError) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    QFile damaged(dir.filePath("damaged.json"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The first entry is complete and the text breaks off in the second, so a loader that applied
    // entries as it read would leave page 9 in the model.
    damaged.write("{\"bk-1-1.DGR\": {\"page\": 9, \"position\": 1}, \"bk-1-2.DGR\":");
    damaged.close();
    boxes.expect(DialogCall::YesNo, "Open mapping").answer_with(true);
    boxes.expect(DialogCall::OpenFile).answer_with(damaged.fileName());
    boxes.expect(DialogCall::Error, "Mapping");
    w->load();
    EXPECT_EQ(entries(*w), before);
    EXPECT_TRUE(w->dirty);
    EXPECT_TRUE(w->path.isEmpty());

    // a good file with a base source: taken, the base link dropped, still unsaved
    const QString good = dir.filePath("good.json");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The three bytes are the UTF-8 byte order mark, which the reader must accept in front of the
    // JSON text.
    file.write("\xEF\xBB\xBF" +
               QJsonDocument(QJsonObject{{"bk-1-0.DGR", slot_json(3, 1)}, {"bk-1-2.DGR", slot_json(2, 1)}}).toJson());
    file.close();
    boxes.expect(DialogCall::YesNo, "Open mapping").answer_with(true);
    boxes.expect(DialogCall::OpenFile).answer_with(good);
    w->load();
    EXPECT_EQ(entries(*w), (std::map<QString, Slot>{{"bk-1-2.DGR", {2, 1}}}));
    // The file itself loaded well, but dropping the link of bk-1-0.DGR makes the model differ from
    // it, so there is something to save.
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->path, good);
    // The opener hears of a mapping that was opened through the same list as one that was saved.
    EXPECT_EQ(saved, QStringList{good});
    EXPECT_EQ(w->book_list().value("2:1", "dgr"), "bk-1-2.DGR");
}

TEST_F(MappingWindow, ClosingWithUnsavedChangesAsksFirst) {
    ScriptedDialogs boxes;
    auto w = open();
    // An expected dialog without an answer counts as cancelled, so this first attempt leaves the
    // window open.
    boxes.expect(DialogCall::YesNoCancel, "Mapping"); // Cancel
    w->close_window();
    EXPECT_FALSE(w->is_destroyed());
    // Yes means save first. As the file dialog that follows is cancelled, nothing was saved and
    // closing must stop, or the changes would be lost.
    boxes.expect(DialogCall::YesNoCancel, "Mapping").answer_with(true);
    boxes.expect(DialogCall::SaveFile, "Save mapping"); // cancelled: the window stays
    w->close_window();
    EXPECT_FALSE(w->is_destroyed());
    boxes.expect(DialogCall::YesNoCancel, "Mapping").answer_with(false);
    w->close_window();
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_TRUE(saved.isEmpty());
    // The closed window deletes itself, so the smart pointer has to give it up or it would be
    // destroyed twice.
    w.release(); // deleted by the event loop
    QApplication::processEvents();
    // Plain processEvents does not carry out deferred deletions in Qt, so they are sent explicitly
    // here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
} // namespace eklo::book::editor

namespace eklo::book::editor {
namespace {

// Replaces the content of an existing file. The ASSERT leaves only this helper, so after a failed
// open the calling test still runs on.
void write_file(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened reads as empty, which the callers notice because they compare with
// text that is not empty.
QByteArray file_bytes(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each case is valid JSON with one fault in its content. The loader must find the fault before it
// replaces anything, so model, suggestions, path and the file on disk are compared after every
// round.
TEST_F(MappingWindow, DamagedOrStaleMappingFilesLeaveTheWindowAsItWas) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    const auto suggested = w->suggestions;
    // The message holds just the beginning of the expected text. The path case leaves it empty, so
    // any error text is accepted there, but an error box is still required.
    const struct {
        const char *what;
        QByteArray text;
        QString message; // the start of the error box's text
    } cases[] = {
        {"not an object", "[1, 2]", "Mapping file must hold a JSON object"},
        {"an entry of another shape", R"({"bk-1-1.DGR": "2:1"})", "Invalid mapping entry"},
        {"a page below 1", R"({"bk-1-1.DGR": {"page": 0, "position": 1}})", "Page and position must start at 1"},
        {"excluded names not a list", R"({"_excluded": "bk-1-1.DGR"})", "Excluded DGR names must be a list of strings"},
        {"a source gone without a sidecar", R"({"bk-1-9.DGR": {"page": 2, "position": 1}})",
         "bk-1-9.DGR: source is missing"},
        {"a path instead of a name", R"({"../bk-1-1.DGR": {"page": 2, "position": 1}})", ""},
    };
    // All rounds share one window, so damage left by an earlier case would also show in the later
    // ones.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString file = dir.filePath("case.json");
        write_file(file, c.text);
        boxes.expect(DialogCall::YesNo, "Open mapping").answer_with(true);
        boxes.expect(DialogCall::OpenFile).answer_with(file);
        boxes.expect(DialogCall::Error, "Mapping");
        w->load();
        EXPECT_TRUE(boxes.calls().back().message.startsWith(c.message)) << boxes.calls().back().message.toStdString();
        EXPECT_EQ(entries(*w), before);
        EXPECT_EQ(w->suggestions, suggested);
        EXPECT_TRUE(w->dirty);
        EXPECT_TRUE(w->path.isEmpty());
        EXPECT_TRUE(saved.isEmpty());
        EXPECT_EQ(file_bytes(file), c.text); // never rewritten
    }
    EXPECT_EQ(boxes.remaining(), 0);
    // Given at opening, a damaged member stops the window as well, instead of being dropped.
    const QString damaged = dir.filePath("damaged_members.json");
    // The entry for bk-1-1.DGR is valid and only the pending list has a wrong element. Skipping
    // that list would lose data at the next save, so construction has to fail.
    write_file(damaged, R"({"bk-1-1.DGR": {"page": 2, "position": 1}, "_pending_positions": [3]})");
    args.mapping_path = damaged;
    EXPECT_THROW(Peer(viewer, args), eklo::core::ValueError);
}

// The sidecar written by the first save holds content hashes, which let a later opening recognise
// a source under a new name. The frame lost by the book keeps its entry, but blocks saving.
TEST_F(MappingWindow, AMappingFindsItsRenamedSourcesByContentAndKeepsFramesTheBookLost) {
    ScriptedDialogs boxes;
    const QString mapping = dir.filePath("book_7_dgr_mapping.json");
    {
        // This window lives only inside the block, so it is gone before the folder and the book
        // change.
        auto w = open();
        boxes.expect(DialogCall::SaveFile, "Save mapping").answer_with(mapping);
        ASSERT_TRUE(w->save());
    }
    ASSERT_TRUE(QFile::exists(mapping + ".sources.json"));
    // Since then a file was renamed in the folder, and the book lost the frame of chapter 2.
    ASSERT_TRUE(QFile::rename(QDir(folder).filePath("bk-1-3.DGR"), QDir(folder).filePath("bk-1-4.DGR")));
    // Takes frame 5:1 out of the book, while the saved mapping still sends bk-2-1.DGR there.
    targets.removeIf([](const BookTarget &t) { return t.page == 5 && t.position == 1; });
    const QByteArray stored = file_bytes(mapping);
    args.mapping_path = mapping;
    auto w = open();
    // bk-1-4.DGR inherits frame 3:1 from bk-1-3.DGR because the content is the same. bk-2-1.DGR
    // still names 5:1 and is not dropped silently.
    EXPECT_EQ(entries(*w),
              (std::map<QString, Slot>{
                  {"bk-1-1.DGR", {2, 1}}, {"bk-1-2.DGR", {2, 2}}, {"bk-1-4.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 1}}}));
    // Following a renamed source is not treated as an edit, so the window stays clean.
    EXPECT_FALSE(w->dirty);
    // The entry that points to a missing frame is counted as a conflict.
    EXPECT_TRUE(w->status().get().contains("Conflicts: 1")) << w->status().get().toStdString();
    // The lost frame is no frame to save to: the file stays as it was.
    boxes.expect(DialogCall::Error, "Mapping");
    EXPECT_FALSE(w->save());
    EXPECT_EQ(boxes.calls().back().message, "Resolve conflicting or missing frames before saving");
    EXPECT_EQ(file_bytes(mapping), stored);
    EXPECT_EQ(saved, QStringList{mapping}); // the first save only
}

// Opening a file recomputes the suggestions from its chapter starts and exclusions, and discards
// state that belonged to the previous mapping: the undo steps and the cached previews.
TEST_F(MappingWindow, OpeningRebuildsTheSuggestionsFromTheFilesChapterStartsAndExclusions) {
    ScriptedDialogs boxes;
    auto w = open();
    EXPECT_EQ(w->suggestions.value("bk-2-1.DGR"), (Slot{5, 1}));
    // An empty undo step and a 4 by 4 image are planted as markers; both must have disappeared
    // after the load.
    w->sequence_undo.push_back({});
    w->dgr_cache[{"bk-1-1.DGR", "2:1"}] = QImage(4, 4, QImage::Format_RGB32);
    const QString file = dir.filePath("opened.json");
    // Chapter 2 is told to start at 5:2, so the suggestion for bk-2-1.DGR moves there from 5:1.
    // bk-1-2.DGR is excluded and gets none.
    write_file(file, R"({"bk-1-1.DGR": {"page": 2, "position": 1},
                         "_chapter_starts": {"2": {"page": 5, "position": 2}},
                         "_excluded": ["bk-1-2.DGR"]})");
    boxes.expect(DialogCall::YesNo, "Open mapping").answer_with(true);
    boxes.expect(DialogCall::OpenFile).answer_with(file);
    w->load();
    EXPECT_EQ(boxes.remaining(), 0);
    // Suggestions are only offered after a file was opened. The sole assignment is the one the
    // file contains.
    EXPECT_EQ(entries(*w), (std::map<QString, Slot>{{"bk-1-1.DGR", {2, 1}}}));
    EXPECT_FALSE(w->dirty);
    EXPECT_FALSE(w->suggestions.contains("bk-1-2.DGR"));         // excluded: no proposal
    EXPECT_EQ(w->suggestions.value("bk-2-1.DGR"), (Slot{5, 2})); // chapter 2 starts where the file says
    EXPECT_EQ(w->suggestions.value("bk-1-1.DGR"), (Slot{2, 1}));
    EXPECT_TRUE(w->sequence_undo.empty());
    // Loading may draw the preview again under the same key, so a found entry is accepted as long
    // as it is not the planted image.
    const auto cached = w->dgr_cache.find({"bk-1-1.DGR", "2:1"}); // the old preview is gone
    EXPECT_TRUE(cached == w->dgr_cache.end() || cached->second.size() != QSize(4, 4));
    EXPECT_EQ(source_status(w->model(), "bk-1-2.DGR"), "Excluded");
}

// Once a path is known, saving does not ask again. A failed write must keep the dirty flag and
// must not be reported as a save.
TEST_F(MappingWindow, SavingAgainUsesTheKnownFileAndAFailedWriteKeepsTheChanges) {
    ScriptedDialogs boxes;
    auto w = open();
    const QString target = dir.filePath("out.json");
    boxes.expect(DialogCall::SaveFile, "Save mapping").answer_with(target);
    ASSERT_TRUE(w->save());
    // Erasing from the model alone does not set the dirty flag, so mark_changed() follows, as
    // after an edit in the window.
    w->model().entries.erase("bk-2-1.DGR");
    w->mark_changed();
    // A damaged sources sidecar is kept aside and written anew.
    write_file(target + ".sources.json", "{\"hashes\": ");
    ASSERT_TRUE(w->save()); // no dialog this time
    EXPECT_EQ(boxes.remaining(), 0);
    EXPECT_EQ(file_bytes(target + ".sources.json.damaged"), "{\"hashes\": ");
    // The new sidecar must be valid JSON with its hashes, not the cut text written above.
    EXPECT_TRUE(QJsonDocument::fromJson(file_bytes(target + ".sources.json")).object().contains("hashes"));
    EXPECT_FALSE(dgr::read_mapping_file(target).toObject().contains("bk-2-1.DGR"));
    EXPECT_EQ(saved, (QStringList{target, target}));

    // A file that cannot be written: the error is shown, the window keeps its changes.
    write_file(dir.filePath("plain.txt"), "x");
    // plain.txt is a file, so nothing can be created beneath it and the write fails regardless of
    // the user's rights.
    w->path = dir.filePath("plain.txt/out.json");
    w->model().entries.erase("bk-1-3.DGR");
    w->mark_changed();
    boxes.expect(DialogCall::Error, "Mapping");
    EXPECT_FALSE(w->save());
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(saved.size(), 2);
    // The earlier target still holds bk-1-3.DGR: the failed save went to the other path and did
    // not reach it.
    EXPECT_TRUE(dgr::read_mapping_file(target).toObject().contains("bk-1-3.DGR"));

    // Closing: Yes saves to the known file (here it fails: the window stays), then No discards.
    boxes.expect(DialogCall::YesNoCancel, "Mapping").answer_with(true);
    boxes.expect(DialogCall::Error, "Mapping");
    w->close_window();
    EXPECT_FALSE(w->is_destroyed());
    // With the writable path restored, the same answer saves without a file dialog and then closes
    // the window.
    w->path = target;
    boxes.expect(DialogCall::YesNoCancel, "Mapping").answer_with(true);
    w->close_window();
    EXPECT_TRUE(w->is_destroyed());
    EXPECT_FALSE(dgr::read_mapping_file(target).toObject().contains("bk-1-3.DGR"));
    EXPECT_EQ(saved.size(), 3);
    w.release(); // deleted by the event loop
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// With captions in use, the number printed under a frame decides which source belongs there, ahead
// of reading order and stored title. A frame without a caption gets no suggestion.
TEST_F(MappingWindow, PrintedCaptionsUnderTheFramesPlaceTheSourcesByTheirNumbers) {
    ScriptedDialogs boxes;
    // frame 2/2 has no caption; the stored title "Diagram 1" of frame 2/1 is replaced by the printed one
    const auto document = recognition::PdfDocument::open_bytes(captioned_pdf());
    viewer.page_count = 5;
    viewer.document = [&document] { return &document; };
    args.use_captions = true;
    auto w = open();
    // The frames carry the printed numbers 2 and 3, so bk-1-2.DGR goes to 2:1. By reading order
    // that frame would have gone to bk-1-1.DGR.
    const std::map<QString, Slot> by_caption{{"bk-1-2.DGR", {2, 1}}, {"bk-1-3.DGR", {3, 1}}};
    EXPECT_EQ(entries(*w), by_caption);
    EXPECT_EQ(w->book_list().values("2:1"), (QStringList{"2 / 1", "Diagram 2", "bk-1-2.DGR", "Mapped"}));
    EXPECT_EQ(row_value(*w, "3:1", "diagram"), "Diagram 3");
    EXPECT_EQ(row_value(*w, "2:2", "status"), "Unmapped");

    // Opening a file rebuilds the suggestions over the same printed numbers.
    const QString file = dir.filePath("opened.json");
    write_file(file, R"({"bk-1-3.DGR": {"page": 3, "position": 1}})");
    boxes.expect(DialogCall::YesNo, "Open mapping").answer_with(true);
    boxes.expect(DialogCall::OpenFile).answer_with(file);
    w->load();
    // Only the two captioned frames yield suggestions. The opened file assigns one source, but
    // both proposals are rebuilt.
    EXPECT_EQ(w->suggestions.size(), 2);
    EXPECT_EQ(w->suggestions.value("bk-1-2.DGR"), (Slot{2, 1}));
    EXPECT_EQ(w->suggestions.value("bk-1-3.DGR"), (Slot{3, 1}));

    // Without a MuPDF document only the stored titles count: "Diagram 1" could be either chapter's.
    viewer.document = [] { return static_cast<const recognition::PdfDocument *>(nullptr); };
    // Both bk-1-1.DGR and bk-2-1.DGR are a diagram 1, so the stored title alone does not settle
    // the choice and nothing is assigned.
    auto plain = open();
    EXPECT_TRUE(entries(*plain).empty());
    EXPECT_EQ(row_value(*plain, "2:1", "diagram"), "Diagram 1");
}

// Draws pages with visible grids so that the picture resembles a real book. The checks run in any
// case; the image is written only if EKLO_SCREENSHOT_DIR is set.
TEST_F(MappingWindow, Screenshot) {
    ScriptedDialogs boxes;
    viewer.render_page = [this](int page) {
        rendered << page;
        QImage image(900, 1200, QImage::Format_RGB888);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 2));
        for (const BookTarget &t : targets) {
            // A frame that lacks a coordinate has no rectangle to draw and is skipped before its
            // optional values are read.
            if (t.page != page || !t.box[0] || !t.box[1] || !t.box[2] || !t.box[3]) continue;
            // Frame coordinates are multiplied by 1.5 to get pixels, so this image of 900 by 1200
            // covers 600 by 800 units.
            const QRectF box(QPointF(*t.box[0], *t.box[1]) * 1.5, QPointF(*t.box[2], *t.box[3]) * 1.5);
            // Nine lines leave eight gaps between margins of 10 pixels: i = 0 lies on the near
            // margin and i = 8 on the far one.
            for (int i = 0; i < 9; ++i) {
                painter.drawLine(QPointF(box.left() + 10, box.top() + 10 + i * (box.height() - 20) / 8),
                                 QPointF(box.right() - 10, box.top() + 10 + i * (box.height() - 20) / 8));
                painter.drawLine(QPointF(box.left() + 10 + i * (box.width() - 20) / 8, box.top() + 10),
                                 QPointF(box.left() + 10 + i * (box.width() - 20) / 8, box.bottom() - 10));
            }
        }
        return image;
    };
    auto w = open();
    w->resize(1280, 850);
    w->set_page(3);
    w->show_page();
    QApplication::processEvents();
    ASSERT_EQ(w->hit_boxes.size(), 1u);
    w->click_frame(w->hit_boxes[0].first.center());
    QApplication::processEvents();
    EXPECT_EQ(w->selected_name, "bk-1-3.DGR");
    const QImage shot = w->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    const QString out = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    if (!out.isEmpty()) shot.save(QDir(out).filePath("dgr_mapping_window.png"));
}

} // namespace
} // namespace eklo::book::editor

namespace eklo::book::editor {
namespace {

// Selects a source and a frame on the frame's page, as the lists and the page do.
void select(Peer &w, const QString &name, Slot slot) {
    // The page is set before the slot because assigning requires the selected frame to lie on the
    // page being shown.
    w.set_page(slot.first);
    w.selected_name = name;
    w.set_selected_slot(slot);
}

// The refusals come first and need no dialog. After them a frame held by another source is taken
// over only on a Yes, while a source's own frame is written again without a question.
TEST_F(MappingWindow, AssigningRefusesWhatCannotTakeAFrameAndAsksBeforeReplacing) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    // Prepares two of the refusals: an excluded source, and frame 5:2 holding the Variant 0 item
    // of another source.
    w->model().excluded.insert("bk-1-2.DGR");
    w->model().initial_positions.push_back({"bk-1-1.DGR", 5, 2});
    const struct {
        QString name;
        Slot slot;
        int shown_page;
        QString status;
    } refusals[] = {
        {"bk-1-3.DGR", {2, 1}, 3, "Select a DGR and a frame on the current page."},
        {"", {2, 1}, 2, "Select a DGR and a frame on the current page."},
        {"bk-1-0.DGR",
         {5, 2},
         5,
         "Diagram 0 is a base position without a frame. Change this in the profile options if needed."},
        {"bk-1-2.DGR", {5, 2}, 5, "Restore this DGR before assigning a frame."},
        {"bk-2-1.DGR", {5, 2}, 5, "Remove the Variant 0 assignment using the PDF context menu first."},
    };
    for (const auto &c : refusals) {
        select(*w, c.name, c.slot);
        // Changes the shown page after the selection, which makes the first case a frame on page 2
        // seen from page 3. The slot is set again so that each case starts from exactly this pair.
        w->set_page(c.shown_page);
        w->set_selected_slot(c.slot);
        w->assign();
        EXPECT_EQ(w->status().get(), c.status) << c.name.toStdString();
    }
    // Takes the two preparations back; the entries must then equal the starting state, since no
    // refusal may have moved anything.
    w->model().excluded.clear();
    w->model().initial_positions.clear();
    EXPECT_EQ(entries(*w), before);
    EXPECT_EQ(boxes.calls().size(), 0u);

    // another source's frame: No keeps both, Yes leaves the other source unassigned
    w->sequence_undo.push_back({});
    // Without an answer the question counts as No, and both sources keep their frames.
    boxes.expect(DialogCall::YesNo, "Replace mapping?");
    select(*w, "bk-1-3.DGR", {2, 1});
    w->assign();
    EXPECT_EQ(entries(*w), before);
    EXPECT_EQ(boxes.calls().back().message,
              "Frame already assigned: bk-1-1.DGR\nAssign this frame to the selected DGR?");
    boxes.expect(DialogCall::YesNo, "Replace mapping?").answer_with(true);
    // bk-1-3.DGR leaves 3:1 for 2:1, and bk-1-1.DGR is left without a frame rather than swapped.
    // The undo step planted above is gone, because assigning forgets the sequence history.
    w->assign();
    EXPECT_EQ(entries(*w),
              (std::map<QString, Slot>{{"bk-1-2.DGR", {2, 2}}, {"bk-1-3.DGR", {2, 1}}, {"bk-2-1.DGR", {5, 1}}}));
    EXPECT_TRUE(w->sequence_undo.empty());
    EXPECT_EQ(row_value(*w, "2:1", "dgr"), "bk-1-3.DGR");

    // the source's own frame is rewritten without a question
    w->dirty = false;
    // The frame already belongs to this source, so the entries do not change, yet the window is
    // marked dirty.
    w->assign();
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(boxes.remaining(), 0);
}

// Applying all suggestions skips occupied frames and frames outside the page bounds, and it asks
// nothing. Accepting a single one goes through the normal assignment and may replace an occupant.
TEST_F(MappingWindow, SuggestionsFillOnlyFreeFramesInsideThePageRange) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto suggested = w->suggestions;
    // bk-1-3 takes bk-1-1's suggested frame; bk-1-1 and bk-2-1 wait for their suggestions
    w->model().entries = {{"bk-1-2.DGR", {2, 2}}, {"bk-1-3.DGR", {2, 1}}};
    // Both chapters are in scope with the filter on All, so only the page bounds and the occupied
    // frames limit the result.
    w->scope_chapters = {1, 2};
    w->chapter = "All";
    w->page_bounds = {1, 4};
    w->sequence_undo.push_back({});
    w->accept_all_suggestions();
    EXPECT_EQ(w->status().get(), "Applied 0 suggestions. Existing assignments were preserved. Save the mapping.");
    // Nothing was applied, so the planted undo step survives. It disappears below, when one
    // suggestion really changes the mapping.
    EXPECT_EQ(w->sequence_undo.size(), 1u);

    // Page 5 is now inside the bounds and bk-2-1.DGR gets 5:1. The suggestion of bk-1-1.DGR is not
    // counted, because bk-1-3.DGR holds 2:1.
    w->page_bounds = {1, 10};
    w->accept_all_suggestions();
    EXPECT_EQ(w->status().get(), "Applied 1 suggestions. Existing assignments were preserved. Save the mapping.");
    EXPECT_EQ(entries(*w),
              (std::map<QString, Slot>{{"bk-1-2.DGR", {2, 2}}, {"bk-1-3.DGR", {2, 1}}, {"bk-2-1.DGR", {5, 1}}}));
    EXPECT_TRUE(w->sequence_undo.empty());
    EXPECT_EQ(w->suggestions, suggested);

    // one source's suggestion goes through the assignment and its question
    boxes.expect(DialogCall::YesNo, "Replace mapping?").answer_with(true);
    // Frame 2:1 is occupied, so the question appears. On Yes bk-1-3.DGR loses its entry and the
    // window goes to page 2.
    w->selected_name = "bk-1-1.DGR";
    w->accept_suggestion();
    EXPECT_EQ(w->model().entries.at("bk-1-1.DGR"), (Slot{2, 1}));
    EXPECT_FALSE(w->model().entries.count("bk-1-3.DGR"));
    EXPECT_EQ(w->page(), 2);
}

// The chapter filter and the problem filter both narrow visible_names(), which reads the model
// when called, so no list refresh is needed here.
TEST_F(MappingWindow, TheProblemFilterShowsOnlySourcesThatNeedAttention) {
    ScriptedDialogs boxes;
    auto w = open();
    w->scope_chapters = {1, 2};
    w->chapter = "All";
    EXPECT_EQ(w->visible_names(), (QStringList{"bk-1-0.DGR", "bk-1-1.DGR", "bk-1-2.DGR", "bk-1-3.DGR", "bk-2-1.DGR"}));
    w->chapter = "2";
    EXPECT_EQ(w->visible_names(), QStringList{"bk-2-1.DGR"});
    w->chapter = "All";
    w->problems_only = true;
    // An excluded source stays in the problem list so that it can be found and restored.
    w->model().excluded.insert("bk-1-2.DGR");
    w->model().entries.erase("bk-1-2.DGR");
    w->model().entries.erase("bk-1-3.DGR");
    // the unplaced base position is no problem; excluded and unassigned sources are
    EXPECT_EQ(w->visible_names(), (QStringList{"bk-1-2.DGR", "bk-1-3.DGR"}));
}

// Moving a row shifts the sources between the frames while the frames stay where they are. Each
// successful move stores one undo step with both the entries and the suggestions.
TEST_F(MappingWindow, RowMovesRotateTheFramesAndUndoRestoresMappingAndSuggestions) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    const auto suggested = w->suggestions;
    w->dirty = false;

    // Frame 5:2 has no source to move, so only a status appears: no undo step and no dirty flag.
    w->reorder_dgr("5:2", "2:1");
    EXPECT_FALSE(w->status().get().isEmpty());
    EXPECT_EQ(entries(*w), before);
    EXPECT_TRUE(w->sequence_undo.empty());
    EXPECT_FALSE(w->dirty);

    // The source of 3:1 goes to 2:1 and those in between move one frame on: bk-1-1.DGR to 2:2 and
    // bk-1-2.DGR to 3:1. Frame 5:1 lies outside the move.
    w->reorder_dgr("3:1", "2:1");
    EXPECT_EQ(entries(*w),
              (std::map<QString, Slot>{
                  {"bk-1-1.DGR", {2, 2}}, {"bk-1-2.DGR", {3, 1}}, {"bk-1-3.DGR", {2, 1}}, {"bk-2-1.DGR", {5, 1}}}));
    EXPECT_EQ(w->status().get(),
              "DGR position changed. Save mapping to keep the new order. Undo sequence change is available.");
    EXPECT_EQ(w->selected_slot(), (Slot{2, 1}));
    EXPECT_EQ(w->book_list().selection(), QStringList{"2:1"});
    EXPECT_TRUE(w->dirty);

    // a saved state can be undone into an unsaved one
    const QString file = dir.filePath("mapping.json");
    w->path = file;
    ASSERT_TRUE(w->save());
    EXPECT_FALSE(w->dirty);
    // Emptied so that the suggestions can only come back from the stored undo step.
    w->suggestions.clear();
    w->undo_sequence();
    EXPECT_EQ(entries(*w), before);
    EXPECT_EQ(w->suggestions, suggested);
    // Saving keeps the undo steps, so the restored state may differ from the file on disk and must
    // count as unsaved.
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->status().get(), "Sequence change undone. Save mapping to keep this state.");
    EXPECT_EQ(row_value(*w, "3:1", "dgr"), "bk-1-3.DGR");
    // The only step has been used; another call reports that and leaves the mapping alone.
    w->undo_sequence();
    EXPECT_EQ(w->status().get(), "No sequence change to undo.");
}

// The dialogs ask for the first page, then the last, then for confirmation. Only a Yes changes
// anything or stores an undo step.
TEST_F(MappingWindow, UnassigningARangeAsksTwiceAndIsUndone) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    const auto suggested = w->suggestions;
    w->page_bounds = {2, 5};

    boxes.expect(DialogCall::Integer, "Unassign range").answer_with(2);
    boxes.expect(DialogCall::Integer, "Unassign range").answer_with(3);
    // No answer means No here, after both page numbers were already given.
    boxes.expect(DialogCall::YesNo, "Unassign range");
    w->unassign_range();
    EXPECT_EQ(entries(*w), before);
    EXPECT_TRUE(w->sequence_undo.empty());
    EXPECT_EQ(boxes.calls().back().message,
              "Remove all mapping assignments on pages 2–3?\nBook database diagrams and DGR files are kept.");

    boxes.expect(DialogCall::Integer, "Unassign range").answer_with(2);
    boxes.expect(DialogCall::Integer, "Unassign range").answer_with(3);
    boxes.expect(DialogCall::YesNo, "Unassign range").answer_with(true);
    w->unassign_range();
    EXPECT_EQ(entries(*w), (std::map<QString, Slot>{{"bk-2-1.DGR", {5, 1}}}));
    // The suggestions of the unassigned sources go as well. Otherwise applying all suggestions
    // would put them straight back on the freed frames.
    EXPECT_EQ(w->suggestions.keys(), QStringList{"bk-2-1.DGR"});
    EXPECT_EQ(row_value(*w, "2:1", "status"), "Unmapped");

    w->undo_sequence();
    EXPECT_EQ(entries(*w), before);
    EXPECT_EQ(w->suggestions, suggested);
    EXPECT_EQ(boxes.remaining(), 0);
}

// Unassigning through this command clears the undo steps, unlike removing an assignment from the
// frame menu, which can be undone.
TEST_F(MappingWindow, UnassignDropsTheSourcesFrameAndSuggestionAndForgetsUndo) {
    ScriptedDialogs boxes;
    auto w = open();
    w->sequence_undo.push_back({});
    w->selected_name = "bk-1-2.DGR";
    w->unassign();
    EXPECT_FALSE(w->model().entries.count("bk-1-2.DGR"));
    EXPECT_FALSE(w->suggestions.contains("bk-1-2.DGR"));
    EXPECT_TRUE(w->sequence_undo.empty());
    // a source without a frame: nothing happens
    const auto after = entries(*w);
    w->unassign();
    EXPECT_EQ(entries(*w), after);
}

// Exclusion removes a source's assignment, its Variant 0 item and its suggestion in one undoable
// step, and does not touch the file on disk. Restoring lifts the exclusion only.
TEST_F(MappingWindow, ExcludingAndRestoringKeepTheFileAndAreUndone) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    const QByteArray bytes = file_bytes(QDir(folder).filePath("bk-1-2.DGR"));
    // The unknown name is refused before an undo step is stored, so the history stays empty.
    EXPECT_THROW(w->exclude_tree_source("nothing.DGR"), core::ValueError);
    EXPECT_TRUE(w->sequence_undo.empty());

    // Gives the source a second link, so the exclusion has to clean up both kinds.
    w->model().initial_positions.push_back({"bk-1-2.DGR", 5, 2});
    w->exclude_tree_source("bk-1-2.DGR");
    EXPECT_EQ(w->status().get(),
              "bk-1-2.DGR excluded from tree generation. File kept. Save mapping before import; Undo is available.");
    EXPECT_TRUE(w->model().excluded.count("bk-1-2.DGR"));
    EXPECT_FALSE(w->model().entries.count("bk-1-2.DGR"));
    EXPECT_TRUE(w->model().initial_positions.empty());
    EXPECT_FALSE(w->suggestions.contains("bk-1-2.DGR"));
    EXPECT_EQ(file_bytes(QDir(folder).filePath("bk-1-2.DGR")), bytes);

    // This source is not excluded, so restoring it only explains what to select and stores no undo
    // step.
    w->selected_name = "bk-1-3.DGR";
    w->restore_dgr();
    EXPECT_EQ(w->status().get(), "Select an excluded DGR to restore.");
    w->selected_name = "bk-1-2.DGR";
    w->restore_dgr();
    EXPECT_EQ(w->status().get(), "DGR restored without a frame. Use Assign or Shift following right to place it.");
    EXPECT_FALSE(w->model().excluded.count("bk-1-2.DGR"));
    // One step each for the exclusion and the restoring. The first undo excludes the source again;
    // the second brings back its frame and its Variant 0 item.
    EXPECT_EQ(w->sequence_undo.size(), 2u);

    w->undo_sequence();
    EXPECT_TRUE(w->model().excluded.count("bk-1-2.DGR"));
    w->undo_sequence();
    EXPECT_EQ(entries(*w), before);
    EXPECT_EQ(w->model().initial_positions.size(), 1u);
    EXPECT_TRUE(w->model().excluded.empty());
}

// The menu starts with a disabled line that names the owner. Removing takes away just the link
// shown for this frame, not the other links of the same source.
TEST_F(MappingWindow, TheFrameMenuNamesTheOwnerAndRemovesOneAssignmentUndoably) {
    ScriptedDialogs boxes;
    auto w = open();
    const auto before = entries(*w);
    w->model().initial_positions.push_back({"bk-1-3.DGR", 5, 2});
    // Disabled items get a suffix, so one list comparison covers both text and state.
    const auto texts = [](QMenu &menu) {
        QStringList out;
        for (QAction *a : menu.actions()) out << a->text() + (a->isEnabled() ? "" : " (disabled)");
        return out;
    };
    const struct {
        Slot slot;
        QStringList items;
    } cases[] = {
        {{2, 1},
         {"bk-1-1.DGR (disabled)", "Show assigned diagram", "Remove assignment",
          "Assign next task initial position (0)…", "Assign tree variant…"}},
        {{5, 2},
         {"bk-1-3.DGR — Variant 0 (initial) (disabled)", "Show assigned diagram", "Remove assignment",
          "Assign next task initial position (0)…", "Assign tree variant…"}},
        {{3, 1}, {}},
    };
    // Frees 3:1, whose empty item list in the table stands for the shorter menu of an unassigned
    // frame. The erasure bypasses the undo history.
    w->model().entries.erase("bk-1-3.DGR");
    for (const auto &c : cases) {
        auto menu = w->build_frame_menu(c.slot);
        const QStringList expected = c.items.isEmpty()
                                         ? QStringList{"Unassigned frame (disabled)",
                                                       "Assign next task initial position (0)…", "Assign tree variant…"}
                                         : c.items;
        EXPECT_EQ(texts(*menu), expected);
    }

    // the Variant 0 item goes alone, then the ordinary assignment; undo brings both back
    w->build_frame_menu({5, 2})->actions().at(2)->trigger();
    EXPECT_TRUE(w->model().initial_positions.empty());
    w->dirty = false;
    // Item 2 is "Remove assignment". The menu is a temporary that lives until the end of the
    // statement, long enough for the action to run.
    w->build_frame_menu({2, 1})->actions().at(2)->trigger();
    EXPECT_FALSE(w->model().entries.count("bk-1-1.DGR"));
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->sequence_undo.size(), 2u);
    w->undo_sequence();
    w->undo_sequence();
    // Two undo steps restore both removals, but not bk-1-3.DGR, which was erased directly from the
    // model.
    auto expected = before;
    expected.erase("bk-1-3.DGR");
    EXPECT_EQ(entries(*w), expected);
    EXPECT_EQ(w->model().initial_positions.size(), 1u);
}

// Styles and import types do not belong to the mapping. The dialog only passes the chosen frames
// and the changed fields to the opener, so entries and dirty flag stay as they were.
TEST_F(MappingWindow, FrameOptionsGoToTheOpenerForTheSelectedFramesOnly) {
    ScriptedDialogs boxes;
    std::vector<std::pair<QList<Slot>, QVariantMap>> calls;
    // Only 3:1 has options of its own; the other lines of the dialog show the defaults D3 and
    // Dynamic.
    args.frame_options = {{"3:1", QVariantMap{{"style", "D1"}, {"import_type", "Static"}}}};
    args.on_frame_options = [&](const QList<Slot> &frames, const QVariantMap &changes) {
        calls.emplace_back(frames, changes);
    };
    auto w = open();
    const auto before = entries(*w);
    w->dirty = false;
    // Selects 3:1 first, because the dialog preselects the line of the selected frame. Hidden
    // dialogs are ignored, as one that was closed may still be a child of the window.
    const auto open_options = [&] {
        w->set_selected_slot(Slot{3, 1});
        w->frame_options_dialog();
        QApplication::processEvents();
        QDialog *dialog = nullptr;
        for (QDialog *d : w->findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == "Frame styles and import types") dialog = d;
        return dialog;
    };
    QDialog *dialog = open_options();
    ASSERT_TRUE(dialog);
    auto *list = dialog->findChild<QListWidget *>();
    QStringList lines, chosen;
    for (int i = 0; i < list->count(); ++i) {
        lines << list->item(i)->text();
        if (list->item(i)->isSelected()) chosen << list->item(i)->text();
    }
    EXPECT_EQ(lines, (QStringList{"p2 / #1 — D3 — Dynamic", "p2 / #2 — D3 — Dynamic", "p3 / #1 — D1 — Static",
                                  "p5 / #1 — D3 — Dynamic", "p5 / #2 — D3 — Dynamic"}));
    EXPECT_EQ(chosen, QStringList{"p3 / #1 — D1 — Static"});

    const auto combos = dialog->findChildren<QComboBox *>();
    ASSERT_EQ(combos.size(), 2);
    const struct {
        QString style, type;
        QVariantMap changes;
    } cases[] = {
        {"D0", "Keep", {{"style", "D0"}, {"style_source", "manual"}}},
        {"Keep", "Static", {{"import_type", "Static"}}},
        {"Keep", "Keep", {}},
    };
    // A field left at Keep is missing from the changes. A chosen style also records that it was
    // set by hand, and with both at Keep the call still comes, with an empty map.
    for (const auto &c : cases) {
        // The first round uses the dialog that is already open. Applying closes it, so the pointer
        // is reset at the end of each round and the next one opens a new dialog.
        dialog = dialog ? dialog : open_options();
        ASSERT_TRUE(dialog);
        list = dialog->findChild<QListWidget *>();
        // Adds 2:1 to the preselected 3:1; both frames must arrive in one call.
        list->item(0)->setSelected(true);
        const auto pickers = dialog->findChildren<QComboBox *>();
        pickers[0]->setCurrentText(c.style);
        pickers[1]->setCurrentText(c.type);
        calls.clear();
        dialog->findChild<QPushButton *>()->click();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].first, (QList<Slot>{{2, 1}, {3, 1}}));
        EXPECT_EQ(calls[0].second, c.changes);
        QApplication::processEvents();
        dialog = nullptr;
    }
    // no line selected: nothing is handed over and the window stays
    dialog = open_options();
    ASSERT_TRUE(dialog);
    dialog->findChild<QListWidget *>()->clearSelection();
    calls.clear();
    dialog->findChild<QPushButton *>()->click();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(entries(*w), before);
    EXPECT_FALSE(w->dirty);
    dialog->close();
}

// The source for a free frame is the first task that starts after it in the book. The dialog then
// adds a Variant 0 item for that source, which keeps its ordinary frame.
TEST_F(MappingWindow, VariantZeroGoesToTheNextTaskBeforeAnEmptyFrame) {
    ScriptedDialogs boxes;
    auto w = open();
    // frame 2:2 freed: the tree of bk-1-1 (with its base bk-1-0) precedes it, bk-1-3 follows
    w->model().entries.erase("bk-1-2.DGR");
    w->refresh_lists();
    EXPECT_EQ(w->initial_source_for_slot({2, 2}), std::optional<QString>("bk-1-3.DGR"));
    // Before all assigned frames the next task is bk-1-1.DGR, the first file with a frame, and not
    // its base bk-1-0.DGR. After 5:1 no task follows, so 5:2 gets none.
    EXPECT_EQ(w->initial_source_for_slot({1, 1}), std::optional<QString>("bk-1-1.DGR"));
    EXPECT_EQ(w->initial_source_for_slot({5, 2}), std::nullopt);

    // The frame is free but lies on page 2 while page 3 is shown, so the command refuses it before
    // looking for a task.
    w->set_page(3);
    w->set_selected_slot(Slot{2, 2});
    w->assign_initial();
    EXPECT_EQ(w->status().get(), "Select an unassigned PDF frame before the required task.");
    w->set_page(5);
    w->set_selected_slot(Slot{5, 2});
    w->assign_initial();
    EXPECT_EQ(w->status().get(), "No following task found. Use Assign tree variant to choose a source explicitly.");

    // Opens the dialog for 2:2 and returns it, or null if none appeared. It is used twice, the
    // second time with the frame already taken.
    const auto open_dialog = [&] {
        w->set_page(2);
        w->set_selected_slot(Slot{2, 2});
        w->assign_initial();
        QApplication::processEvents();
        for (QDialog *d : w->findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == "Assign initial position — Variant 0") return d;
        return static_cast<QDialog *>(nullptr);
    };
    QDialog *dialog = open_dialog();
    ASSERT_TRUE(dialog);
    QStringList lines;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->text().isEmpty()) lines << label->text();
    EXPECT_EQ(lines, (QStringList{"bk-1-3.DGR", "Page 2, frame 2 — Variant 0",
                                  "Initial position of the entire tree (before numbered moves)."}));
    dialog->findChild<QPushButton *>()->click();
    QApplication::processEvents();
    ASSERT_EQ(w->model().initial_positions.size(), 1u);
    EXPECT_EQ(w->model().initial_positions[0], (dgr::InitialPosition{"bk-1-3.DGR", 2, 2}));
    EXPECT_EQ(w->initial_focus, (Slot{2, 2}));
    EXPECT_EQ(w->sequence_undo.size(), 1u);
    EXPECT_EQ(row_value(*w, "2:2", "status"), "Initial (0)");

    // the frame is taken now: the refusal is shown and the dialog stays
    dialog = open_dialog();
    // The dialog opens even for a taken frame; the check happens when its button is pressed.
    ASSERT_TRUE(dialog);
    boxes.expect(DialogCall::Error, "Assign initial position");
    dialog->findChild<QPushButton *>()->click();
    EXPECT_EQ(boxes.calls().back().message, "Frame missing or already assigned. Unassign it first.");
    EXPECT_TRUE(dialog->isVisible());
    // The refused attempt stored no second undo step, so a single undo below removes the item that
    // was really added.
    EXPECT_EQ(w->sequence_undo.size(), 1u);
    dialog->close();
    w->undo_sequence();
    EXPECT_TRUE(w->model().initial_positions.empty());
}

// Files whose names do not fit the source template are kept apart from the mapping. They are
// listed by name, whether readable or not, and read when a preview is requested.
TEST_F(MappingWindow, FilesOutsideTheTemplateAreListedAndPreviewedOrRefused) {
    ScriptedDialogs boxes;
    namespace t = problems::dgr::testing;
    // Both files must be in the folder before open(), since the window collects the names while it
    // is built.
    t::write_bytes(folder, "notes.DGR", t::DgrBuilder(9, 9).stone("ee", 'B').bytes());
    write_file(QDir(folder).filePath("broken.DGR"), "not a diagram");
    auto w = open();
    ASSERT_EQ(w->ignored, (QStringList{"broken.DGR", "notes.DGR"}));
    w->show_ignored();
    QApplication::processEvents();
    QDialog *list_window = nullptr;
    for (QDialog *d : w->findChildren<QDialog *>())
        if (d->windowTitle() == "Files outside template") list_window = d;
    ASSERT_TRUE(list_window);
    auto *list = list_window->findChild<QListWidget *>();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "notes.DGR");

    w->show_outside_file(list_window, "notes.DGR");
    QDialog *preview = nullptr;
    for (QDialog *d : list_window->findChildren<QDialog *>())
        if (d->windowTitle() == "notes.DGR — outside template") preview = d;
    ASSERT_TRUE(preview);
    EXPECT_FALSE(preview->findChild<QLabel *>()->pixmap().isNull());

    // Two requests end in an error box instead of a preview: a file that is no DGR, and a name
    // that leads out of the folder.
    boxes.expect(DialogCall::Error, "DGR");
    w->show_outside_file(list_window, "broken.DGR");
    boxes.expect(DialogCall::Error, "DGR");
    w->show_outside_file(list_window, "../outside.DGR");
    EXPECT_EQ(boxes.remaining(), 0);
    list_window->close();
}

// The tree window shows one row for each source as an endpoint. Selecting it moves the main window
// to that source, and excluding it uses the same undoable step as the main window.
TEST_F(MappingWindow, TheTreeWindowShowsTheEndpointsAndExcludesOneOnConfirmation) {
    ScriptedDialogs boxes;
    auto w = open();
    // Returns null when no tree window becomes visible, which is the expected result for an
    // excluded source at the end of the test.
    const auto open_tree = [&] {
        w->selected_name = "bk-1-1.DGR";
        w->show_tree();
        QApplication::processEvents();
        for (QDialog *d : w->findChildren<QDialog *>())
            if (d->isVisible() && d->windowTitle() == "Tree — validated DGR positions") return d;
        return static_cast<QDialog *>(nullptr);
    };
    QDialog *window = open_tree();
    ASSERT_TRUE(window);
    auto *view = window->findChild<QTreeWidget *>();
    QTreeWidgetItem *endpoint = nullptr;
    for (QTreeWidgetItemIterator it(view); *it; ++it)
        if ((*it)->text(0) == "bk-1-1.DGR") endpoint = *it;
    ASSERT_TRUE(endpoint);
    // The row carries the source name as item data as well as in its text.
    EXPECT_EQ(endpoint->data(0, Qt::UserRole).toString(), "bk-1-1.DGR");

    // Nothing is selected yet, so the button gives a hint instead of asking for confirmation.
    boxes.expect(DialogCall::Info, "Exclude DGR");
    window->findChild<QPushButton *>()->click();
    EXPECT_EQ(boxes.calls().back().message, "Select a DGR endpoint row first.");

    // Both filters now hide bk-1-1.DGR. Selecting its endpoint has to lift the problem filter, or
    // the main window could not show the source.
    w->problems_only = true;
    w->chapter = "2";
    endpoint->setSelected(true);
    EXPECT_FALSE(w->problems_only);
    EXPECT_EQ(w->selected_name, "bk-1-1.DGR");
    EXPECT_EQ(w->book_list().selection(), QStringList{"2:1"});
    // Unanswered, the question counts as No and nothing is excluded. The second press confirms.
    boxes.expect(DialogCall::YesNo, "Exclude DGR from tree?");
    window->findChild<QPushButton *>()->click();
    EXPECT_TRUE(w->model().excluded.empty());
    boxes.expect(DialogCall::YesNo, "Exclude DGR from tree?").answer_with(true);
    window->findChild<QPushButton *>()->click();
    EXPECT_EQ(boxes.calls().back().message, "Exclude bk-1-1.DGR from tree generation and remove its book "
                                            "assignments?\nThe file will be kept. Undo and Restore DGR are available.");
    EXPECT_TRUE(w->model().excluded.count("bk-1-1.DGR"));
    EXPECT_FALSE(w->model().entries.count("bk-1-1.DGR"));
    // Lets the first window finish closing, so open_tree() cannot find it and mistake it for a new
    // one.
    QApplication::processEvents();
    EXPECT_FALSE(open_tree());
    EXPECT_EQ(w->status().get(), "This DGR is excluded from tree generation. Restore it to include it again.");
    EXPECT_EQ(boxes.remaining(), 0);
}

// The dialog offers the files of one source's tree as numbered variants, with 0 for the initial
// position. An occupied frame changes hands only after a Yes, and the change is a single undo
// step.
TEST_F(MappingWindow, ATreeVariantReplacesTheFramesOccupantAfterAQuestion) {
    ScriptedDialogs boxes;
    auto w = open();
    // Slot 2:2 is not on page 3, so the command behaves as if no frame were selected.
    w->set_page(3);
    w->set_selected_slot(Slot{2, 2});
    w->assign_variant_dialog();
    EXPECT_EQ(w->status().get(), "Select a PDF frame first.");
    w->set_page(2);
    w->set_selected_slot(Slot{2, 2});
    w->assign_variant_dialog();
    QApplication::processEvents();
    QDialog *dialog = nullptr;
    for (QDialog *d : w->findChildren<QDialog *>())
        if (d->isVisible() && d->windowTitle() == "Assign tree variant — page 2, frame 2") dialog = d;
    ASSERT_TRUE(dialog);
    auto *sources = dialog->findChild<QComboBox *>();
    auto *rows = dialog->findChild<QTreeWidget *>();
    // Joins the three columns of each row: variant number, file or description, and the present
    // frame.
    const auto texts = [&] {
        QStringList out;
        for (int i = 0; i < rows->topLevelItemCount(); ++i)
            out << rows->topLevelItem(i)->text(0) + "|" + rows->topLevelItem(i)->text(1) + "|" +
                       rows->topLevelItem(i)->text(2);
        return out;
    };
    // The status label is recognised as the one that wraps its words, since its text changes
    // during the test.
    const auto status_text = [&] {
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->wordWrap()) return l->text();
        return QString();
    };
    // The dialog starts with the occupant of the frame. bk-1-2.DGR is the only file in its tree
    // and therefore Variant 1.
    EXPECT_EQ(sources->currentText(), "bk-1-2.DGR");
    EXPECT_EQ(texts(), (QStringList{"0|Initial position|", "1|bk-1-2.DGR|2 / 2"}));
    EXPECT_EQ(status_text(), "Assign Variant 1 to page 2, frame 2. Existing placement of this DGR will be moved here.");

    sources->setCurrentText("bk-1-1.DGR");
    EXPECT_EQ(texts(), (QStringList{"0|Initial position|", "1|bk-1-0.DGR|Unmapped", "2|bk-1-1.DGR|2 / 1"}));
    // In this tree Variant 1 is the base file bk-1-0.DGR, which cannot take a frame of its own, so
    // the button only changes the status text.
    rows->setCurrentItem(rows->topLevelItem(1));
    dialog->findChild<QPushButton *>()->click();
    EXPECT_EQ(status_text(), "This is a base-only DGR. Choose Variant 0 to assign the initial position.");

    rows->setCurrentItem(rows->topLevelItem(2));
    boxes.expect(DialogCall::YesNo, "Replace frame assignment?");
    dialog->findChild<QPushButton *>()->click();
    EXPECT_EQ(boxes.calls().back().message, "Page 2, frame 2 is already assigned. Replace it with Variant 2?");
    EXPECT_EQ(w->model().entries.at("bk-1-2.DGR"), (Slot{2, 2}));
    boxes.expect(DialogCall::YesNo, "Replace frame assignment?").answer_with(true);
    dialog->findChild<QPushButton *>()->click();
    // bk-1-1.DGR moves from 2:1 to 2:2 and leaves its old frame empty. The displaced bk-1-2.DGR is
    // not given that frame and drops out of the mapping.
    EXPECT_EQ(entries(*w),
              (std::map<QString, Slot>{{"bk-1-1.DGR", {2, 2}}, {"bk-1-3.DGR", {3, 1}}, {"bk-2-1.DGR", {5, 1}}}));
    // There were four suggestions before; the replacement drops one of them.
    EXPECT_EQ(w->suggestions.size(), 3);
    EXPECT_EQ(w->sequence_undo.size(), 1u);
    EXPECT_EQ(boxes.remaining(), 0);
    w->undo_sequence();
    EXPECT_EQ(w->model().entries.at("bk-1-2.DGR"), (Slot{2, 2}));
}

} // namespace
} // namespace eklo::book::editor
