// The workflow mapping window offscreen over DGR files the tests write: construction refusals, the
// list of own sources and empty frames, the page with its frames, selection and clicks, assigning
// with the replace question and its refusals, unassigning, row reordering, quick assignment, saving
// and the three answers of closing. Another workflow's assignments stay in the model and the file
// but occupy no frame of the window.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_book/editor/dgr/workflow/dgr_quick_assign.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace eklo::book::editor {
namespace {

using dgr_workflows::Slot;
using dgr_workflows::WorkflowSource;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The link id is built from the place, 21 for frame 2/1, and stays distinct as long as positions
// are below 10. A box coordinate may be missing, which makes a frame that is listed but cannot be
// drawn.
BookTarget frame(int page, int position, std::array<std::optional<double>, 4> box, QString title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    t.link_id = page * 10 + position;
    t.box = box;
    t.title = std::move(title);
    return t;
}

// The form in which a mapping file stores an assignment, used both as input and as the expected
// content of saved files.
QJsonObject at(int page, int position) { return {{"page", page}, {"position", position}}; }

// Tests change args or viewer first and then call open, because the window takes what it needs
// from them when it is built. The lists rendered and saved record the calls that come back from
// it.
class WorkflowMapping : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        QDir().mkpath(dir.filePath("picked"));
        namespace t = problems::dgr::testing;
        const std::pair<const char *, const char *> files[] = {
            {"a.dgr", "cc"}, {"b.dgr", "dd"}, {"c.dgr", "ee"}, {"ref.dgr", "ff"}};
        // Each board has a single stone on a different point, so the files differ in content as
        // well as in name.
        for (const auto &[name, point] : files)
            t::write_bytes(folder, name, t::DgrBuilder(9, 9).stone(point, 'B').bytes());
        t::write_bytes(folder, "bad.dgr", "not a diagram file");
        // This file lies outside the workflow folder and is not among the sources; the quick
        // assignment test brings it in.
        t::write_bytes(dir.filePath("picked"), "5.dgr", t::DgrBuilder(9, 9).stone("gg", 'W').bytes());
        // The sources share group 1 and differ in number and kind. The kind decides whether a
        // source counts as a reference diagram.
        const auto source = [&](const QString &name, int number, const QString &kind = {}) {
            WorkflowSource s;
            s.path = QDir(folder).filePath(name);
            s.group = 1;
            s.number = number;
            s.kind = kind;
            return s;
        };
        args.sources = {source("a.dgr", 0), source("b.dgr", 1), source("c.dgr", 2), source("ref.dgr", 3, "reference"),
                        source("bad.dgr", 4)};
        // page 2 is a large page that is shrunk, page 3 a small one that is not enlarged; frame 3 / 2
        // lacks a coordinate
        args.targets = {frame(2, 1, {40, 40, 200, 200}, "Task 1"),
                        frame(2, 2, {220, 40, 380, 200}, "Reference diagram 3"), frame(3, 1, {20, 20, 80, 80}),
                        frame(3, 2, {20, std::nullopt, 80, 80})};
        args.all_targets = args.targets;
        // Frames 1/1 and 5/1 belong to the book but not to the range of the window. An assignment
        // there is valid, unlike one on 9/9, which no list contains.
        args.all_targets << frame(1, 1, {10, 10, 50, 50}) << frame(5, 1, {10, 10, 50, 50});
        args.mode = "independent";
        args.workflow_folder = folder;
        args.on_saved = [this](const QString &path) { saved << path; };
        viewer.book_id = 12;
        viewer.render_page = [this](int page) {
            // Recording the request before drawing lets tests count renders and notice a page that
            // is rendered a second time.
            rendered << page;
            QImage image = page == 2 ? QImage(600, 900, QImage::Format_RGB888)
                                     : QImage(150, 225, QImage::Format_RGB888);
            image.fill(Qt::white);
            return image;
        };
    }

    std::unique_ptr<WorkflowMappingDialog> open() {
        auto window = std::make_unique<WorkflowMappingDialog>(viewer, args);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        // Runs the work that is due at once on the virtual clock, so the first page is shown
        // without a real wait.
        clock.advance(0);
        return window;
    }

    // "id|value|value|value" per row.
    static QStringList rows(WorkflowMappingDialog &w) {
        // The values after the id are the file, the role and the place, so values(id).value(2) is
        // the place column that other tests read.
        QStringList out;
        for (const QString &iid : w.list().children()) out << (QStringList{iid} + w.list().values(iid)).join(u'|');
        return out;
    }
    static void select(WorkflowMappingDialog &w, const QString &row) { w.list().selection_set({row}); }
    // Only frames of the page on show have a hit box. For any other slot the rectangle is null and
    // a click would land on the point (0, 0), so tests choose the page before they click.
    static QRectF box_of(WorkflowMappingDialog &w, Slot slot) {
        for (const auto &[rect, s] : w.hit_boxes)
            if (s == slot) return rect;
        return {};
    }
    static void click(WorkflowMappingDialog &w, Slot slot) { w.click_frame(box_of(w, slot).center()); }
    // Samples the middle of the left edge, where the outline is drawn. The colours tell the state
    // of a frame: blue for selected, green for assigned to a source of the window, red for empty.
    static QColor edge_colour(WorkflowMappingDialog &w, Slot slot) {
        const QRectF r = box_of(w, slot);
        return w.page_picture().pixelColor(QPointF(r.left(), r.center().y()).toPoint());
    }
    // Reads the file from disk and not from the model, so the tests see what another run would
    // load.
    QJsonObject saved_file(const QString &path) const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Declared first and therefore destroyed last among the fields.
    toolkit::VirtualScheduler clock;
    QTemporaryDir dir;
    QString folder;
    MappingViewer viewer;
    WorkflowMappingArgs args;
    QList<int> rendered;
    QStringList saved;
};

TEST_F(WorkflowMapping, ConstructionRefusesDamagedMappingsAndEmptyRanges) {
    struct Case {
        const char *mapping;
        bool without_sources, without_frames;
        QString error;
    };
    // The first three mappings are malformed in different ways: a reserved key of the wrong type,
    // a page below 1 and an entry that is not an object. The last two are sound but leave nothing
    // to map.
    const Case cases[] = {
        {R"({"_excluded": 5})", false, false, "Excluded DGR names must be a list of strings"},
        {R"({"a.dgr": {"page": 0, "position": 1}})", false, false, "Page and position must start at 1"},
        {R"({"a.dgr": 3})", false, false, "Invalid mapping entry"},
        {"{}", true, false, "Select a range containing DGR files and PDF frames."},
        {"{}", false, true, "Select a range containing DGR files and PDF frames."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mapping);
        // Works on a copy, so lists cleared for one case are full again in the next.
        WorkflowMappingArgs given = args;
        given.mapping = QJsonDocument::fromJson(c.mapping).object();
        if (c.without_sources) given.sources.clear();
        if (c.without_frames) given.targets.clear();
        try {
            WorkflowMappingDialog window(viewer, given);
            ADD_FAILURE() << "the window was made";
        } catch (const core::Error &e) {
            EXPECT_EQ(e.message(), c.error);
        }
    }
    // The refusals come before any page is requested from the viewer.
    EXPECT_TRUE(rendered.isEmpty());
}

TEST_F(WorkflowMapping, TitleAndRoleTextsFollowTheWorkflow) {
    for (const auto &[mode, title] : {std::pair{"tasks", "Visual mapping — Tasks and answers"},
                                      std::pair{"structure", "Visual mapping — DGR diagrams"}}) {
        args.mode = mode;
        WorkflowMappingDialog window(viewer, args);
        EXPECT_EQ(window.windowTitle(), QString::fromUtf8(title));
        EXPECT_EQ(window.size(), QSize(1220, 820));
        EXPECT_EQ(window.minimumSize(), QSize(980, 650));
        EXPECT_EQ(window.status().get(),
                  "Select a DGR, click its PDF rectangle, then Assign. Save mapping before import.");
    }
    struct Case {
        QString kind, role, mode;
        int group, number;
        QString text;
    };
    // A reference kind wins over a role, and a role wins over the mode. Without either, tasks mode
    // calls number 0 the task and number 2 answer 2, while other modes show just the diagram
    // number.
    const Case cases[] = {
        {"reference", "", "tasks", 2, 3, "Reference 3"},   {"reference", "Base", "independent", 2, 3, "Reference 3"},
        {"", "Variation", "tasks", 4, 1, "Variation / 4"}, {"", "", "tasks", 4, 0, "Task 4 / task"},
        {"", "", "tasks", 4, 2, "Task 4 / answer 2"},      {"", "", "games", 4, 2, "Diagram 2"},
    };
    for (const Case &c : cases) {
        WorkflowSource s;
        s.kind = c.kind;
        s.role = c.role;
        s.group = c.group;
        s.number = c.number;
        EXPECT_EQ(workflow_role_text(s, c.mode), c.text) << c.text.toStdString();
    }
}

TEST_F(WorkflowMapping, TheListHoldsOwnSourcesAndEmptyFramesAndLeavesOtherWorkflowsAlone) {
    // c.dgr sits on a frame outside the range; other.dgr belongs to another workflow of the book
    args.mapping = {{"b.dgr", at(2, 2)}, {"c.dgr", at(5, 1)}, {"other.dgr", at(2, 1)}};
    auto w = open();
    // Rows with a place come first, in book order, with empty frames between the sources; unmapped
    // sources follow by name, bad.dgr (4) before ref.dgr (3). Frame 2/1 counts as empty although
    // other.dgr holds it, because other.dgr is not a source of this window.
    EXPECT_EQ(rows(*w), (QStringList{
                            QString::fromUtf8("frame:2:1|—|No DGR file|2 / 1"),
                            "b.dgr|b.dgr|Diagram 1|2 / 2",
                            QString::fromUtf8("frame:3:1|—|No DGR file|3 / 1"),
                            QString::fromUtf8("frame:3:2|—|No DGR file|3 / 2"),
                            "c.dgr|c.dgr|Diagram 2|5 / 1",
                            "a.dgr|a.dgr|Diagram 0|Unmapped",
                            "bad.dgr|bad.dgr|Diagram 4|Unmapped",
                            "ref.dgr|ref.dgr|Reference 3|Unmapped",
                        }));
    // the first empty frame is preselected and its page shown
    EXPECT_EQ(w->selected_slot(), Slot(2, 1));
    EXPECT_EQ(w->list().selection(), QStringList{"frame:2:1"});
    EXPECT_EQ(w->chosen_page(), 2);
    // The choice holds the pages of the range, so page 5 is absent even though c.dgr is placed
    // there.
    EXPECT_EQ(w->page_choices(), (QList<int>{2, 3}));
    EXPECT_EQ(rendered, QList<int>{2});
    EXPECT_EQ(edge_colour(*w, {2, 1}), QColor("#00bfff"));
    EXPECT_EQ(edge_colour(*w, {2, 2}), QColor("#20be40"));
    click(*w, {2, 2});
    EXPECT_EQ(edge_colour(*w, {2, 1}), QColor("#ff5050")); // held by the other workflow only
    EXPECT_EQ(w->status().get(), "PDF page 2, frame 2. Assigned: b.dgr. Selected DGR: none.");

    w->unmapped_only.set(true);
    // Of the eight rows, the two with a place, b.dgr and c.dgr, disappear; three empty frames and
    // three unmapped sources remain.
    EXPECT_EQ(rows(*w).size(), 6);
    EXPECT_FALSE(w->list().exists("b.dgr"));
    EXPECT_TRUE(w->list().exists("frame:2:1"));

    // the other workflow's assignment is saved with the window's own
    w->path = dir.filePath("out/mapping.json");
    select(*w, "a.dgr");
    // Changing the page keeps the selected source, so a.dgr is still the one assigned after the
    // click.
    w->choose_page(3);
    click(*w, {3, 1});
    w->assign();
    ASSERT_TRUE(w->save());
    const QJsonObject file = saved_file(w->path);
    EXPECT_EQ(file.value("other.dgr").toObject(), at(2, 1));
    EXPECT_EQ(file.value("a.dgr").toObject(), at(3, 1));
    EXPECT_EQ(file.value("c.dgr").toObject(), at(5, 1));
}

TEST_F(WorkflowMapping, AFullRangeHasNoEmptyFrameToOffer) {
    // The reference source fills 3/2, the frame without a full box, which counts as a frame like
    // the others here.
    args.mapping = {{"a.dgr", at(2, 1)}, {"b.dgr", at(2, 2)}, {"c.dgr", at(3, 1)}, {"ref.dgr", at(3, 2)}};
    auto w = open();
    for (const QString &row : rows(*w)) EXPECT_FALSE(row.startsWith("frame:")) << row.toStdString();
    // With nothing empty to preselect, no frame is selected, and the page falls back to the start
    // of the range.
    EXPECT_EQ(w->selected_slot(), std::nullopt);
    EXPECT_EQ(w->chosen_page(), 2); // the first page of the range
    EXPECT_EQ(rendered, QList<int>{2});
    // The caption is Russian for "Next empty frame"; the expected status says that all frames have
    // DGR files assigned.
    w->button(QString::fromUtf8("Следующая пустая рамка"))->click();
    EXPECT_EQ(w->status().get(), QString::fromUtf8("Все рамки имеют назначенные DGR."));
}

TEST_F(WorkflowMapping, NextEmptyFrameWalksOnInBookOrderAndWrapsAround) {
    args.mapping = {{"b.dgr", at(2, 2)}};
    auto w = open();
    QPushButton *next = w->button(QString::fromUtf8("Следующая пустая рамка"));
    // The walk starts from the preselected 2/1, passes over the occupied 2/2, and returns to 2/1
    // after the last frame of the range. Page and list selection follow each step.
    for (const Slot &expected : {Slot{3, 1}, Slot{3, 2}, Slot{2, 1}}) {
        next->click();
        EXPECT_EQ(w->selected_slot(), expected);
        EXPECT_EQ(w->chosen_page(), expected.first);
        EXPECT_EQ(w->list().selection(), QStringList{empty_frame_row(expected)});
    }
    // from a source's frame the next empty frame after it
    select(*w, "b.dgr");
    EXPECT_EQ(w->selected_slot(), Slot(2, 2));
    // The search starts from the selected frame even when that frame is occupied, so it goes on
    // from 2/2 and not from the last empty frame visited.
    next->click();
    EXPECT_EQ(w->selected_slot(), Slot(3, 1));
    // each page was rendered once
    EXPECT_EQ(rendered, (QList<int>{2, 3}));
}

TEST_F(WorkflowMapping, FramesAreDrawnAtTheirBoxesOnAShrunkOrUnscaledPage) {
    auto w = open();
    for (const int page : {2, 3}) {
        SCOPED_TRACE(page);
        w->choose_page(page);
        const QSize canvas = w->page_picture().size();
        const QSize image = page == 2 ? QSize(600, 900) : QSize(150, 225);
        // The same rule the window has to follow: fit the image into the canvas but do not enlarge
        // it. The cap of 1 is what applies to the 150 x 225 image of page 3.
        const double ratio = std::min(
            {1.0, double(canvas.width()) / image.width(), double(canvas.height()) / image.height()});
        if (page == 2) EXPECT_LT(ratio, 1.0);
        else EXPECT_EQ(ratio, 1.0);
        // The scaled image is centred, so both margins are half of what the canvas has left over.
        const QPointF offset((canvas.width() - image.width() * ratio) / 2,
                             (canvas.height() - image.height() * ratio) / 2);
        std::vector<Slot> drawn;
        for (const auto &[rect, slot] : w->hit_boxes) drawn.push_back(slot);
        // 3 / 2 lacks a coordinate: not drawn, not clickable, but listed
        EXPECT_EQ(drawn, page == 2 ? (std::vector<Slot>{{2, 1}, {2, 2}}) : (std::vector<Slot>{{3, 1}}));
        const BookTarget &first = w->targets.at(drawn.front());
        // Box coordinates are multiplied by 1.5 to get image pixels and then by the ratio for the
        // canvas. On page 3, at ratio 1, the box from 20 to 80 runs from 30 to 120 inside the
        // image, plus the offset.
        const double k = 1.5 * ratio;
        const QRectF expected(offset + QPointF(*first.box[0] * k, *first.box[1] * k),
                              offset + QPointF(*first.box[2] * k, *first.box[3] * k));
        const QRectF got = box_of(*w, drawn.front());
        EXPECT_NEAR(got.left(), expected.left(), 1e-6);
        EXPECT_NEAR(got.top(), expected.top(), 1e-6);
        EXPECT_NEAR(got.width(), expected.width(), 1e-6);
        EXPECT_NEAR(got.height(), expected.height(), 1e-6);
    }
    EXPECT_TRUE(w->list().exists("frame:3:2"));
    // back and forth: no page is rendered twice
    w->choose_page(2);
    w->choose_page(3);
    EXPECT_EQ(rendered, (QList<int>{2, 3}));
}

TEST_F(WorkflowMapping, APageThatCannotBeRenderedIsReportedAndTriedAgainLater) {
    bool broken = true;
    // Captures the flag by reference, so the test can repair the renderer later, even inside a
    // copy of the function.
    viewer.render_page = [&](int page) -> QImage {
        rendered << page;
        if (broken) throw core::RuntimeError("damaged page");
        QImage image(150, 225, QImage::Format_RGB888);
        image.fill(Qt::white);
        return image;
    };
    auto w = open();
    EXPECT_EQ(w->status().get(), "Cannot display PDF: damaged page");
    EXPECT_TRUE(w->hit_boxes.empty());
    // The window works with its own copy of the viewer, so emptying the fixture's renderer does
    // not affect it. The successful second attempt below shows this.
    viewer.render_page = {};
    broken = false;
    w->show_page();
    // Page 2 was requested again, so a failed render is not kept as the image of the page.
    EXPECT_EQ(rendered, (QList<int>{2, 2}));
    EXPECT_EQ(w->hit_boxes.size(), 2u);
    // a missing renderer and an empty page are failures too
    for (auto render : {std::function<QImage(int)>{}, std::function<QImage(int)>([](int) { return QImage(); })}) {
        MappingViewer other = viewer;
        other.render_page = render;
        WorkflowMappingDialog window(other, args);
        window.show_page();
        EXPECT_TRUE(window.status().get().startsWith("Cannot display PDF: ")) << window.status().get().toStdString();
        EXPECT_TRUE(window.page_image.isNull());
    }
}

TEST_F(WorkflowMapping, SelectingASourceShowsItsFrameAndItsPreview) {
    args.mapping = {{"b.dgr", at(3, 1)}, {"c.dgr", at(5, 1)}};
    auto w = open();
    // Only an empty frame is selected so far, so the preview still has its neutral caption.
    EXPECT_EQ(w->preview_caption(), "Source DGR");
    select(*w, "b.dgr");
    EXPECT_EQ(w->selected_name, "b.dgr");
    EXPECT_EQ(w->selected_slot(), Slot(3, 1));
    EXPECT_EQ(w->chosen_page(), 3);
    EXPECT_EQ(w->status().get(), QString::fromUtf8("b.dgr — click a PDF frame, then Assign."));
    EXPECT_EQ(w->preview_caption(), "b.dgr");
    EXPECT_EQ(w->preview_picture().size(), QSize(420, 420));

    // a frame outside the range selects no frame and keeps the page
    select(*w, "c.dgr");
    EXPECT_EQ(w->selected_slot(), std::nullopt);
    // The page stays at 3 because page 5 is not part of the range and cannot be shown.
    EXPECT_EQ(w->chosen_page(), 3);

    // an empty-frame row selects its frame and names the selected source
    select(*w, "frame:2:1");
    EXPECT_EQ(w->selected_slot(), Slot(2, 1));
    // Choosing an empty-frame row does not clear the source. This lets the user pick a file first
    // and a frame row second, and then assign.
    EXPECT_EQ(w->selected_name, "c.dgr");
    EXPECT_EQ(w->status().get(), "PDF page 2, frame 1: No DGR file. Selected DGR: c.dgr.");

    // a file that cannot be previewed says why
    select(*w, "bad.dgr");
    EXPECT_TRUE(w->preview_picture().isNull());
    // The usual hint would hide the reason, so the status must differ from it; the exact wording
    // is not fixed here.
    EXPECT_NE(w->status().get(), QString::fromUtf8("bad.dgr — click a PDF frame, then Assign."));
    EXPECT_FALSE(w->status().get().isEmpty());
}

TEST_F(WorkflowMapping, AssignPlacesTheSelectedSourceOnTheClickedFrame) {
    auto w = open();
    select(*w, "a.dgr");
    w->choose_page(2);
    click(*w, {2, 2});
    // The click selects a frame and keeps the source; nothing changes in the model until Assign.
    EXPECT_EQ(w->status().get(), "PDF page 2, frame 2. Assigned: none. Selected DGR: a.dgr.");
    w->button("Assign to selected frame")->click();
    EXPECT_EQ(w->model().entries.at("a.dgr"), Slot(2, 2));
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->list().values("a.dgr").value(2), "2 / 2");
    // The empty-frame row is gone because the row of a.dgr now stands for that place.
    EXPECT_FALSE(w->list().exists("frame:2:2"));
    EXPECT_EQ(w->status().get(), "Assigned. Save mapping to use this placement during import.");
    // Selection takes precedence over the assigned colour: the frame turns green only after
    // another one is clicked.
    EXPECT_EQ(edge_colour(*w, {2, 2}), QColor("#00bfff"));
    click(*w, {2, 1});
    EXPECT_EQ(edge_colour(*w, {2, 2}), QColor("#20be40"));
}

TEST_F(WorkflowMapping, AssigningOverAnotherSourceAsksBeforeReplacingIt) {
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes);
        // Frame 2/1 is held by a source of the window and by a file of another workflow. The
        // question names both, since the whole book is looked at before a replacement.
        args.mapping = {{"b.dgr", at(2, 1)}, {"other.dgr", at(2, 1)}};
        auto w = open();
        select(*w, "a.dgr");
        click(*w, {2, 1});
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Replace mapping").answer_with(yes);
        w->assign();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, "This frame is assigned to b.dgr, other.dgr.\nReplace with a.dgr?\nThe "
                                            "previous DGR will become Unmapped.");
        // Answering no must leave the model and the changed flag as they were. Answering yes
        // removes b.dgr without turning its old place into a pending position.
        EXPECT_EQ(w->dirty, yes);
        EXPECT_EQ(w->model().entries.count("a.dgr"), yes ? 1u : 0u);
        EXPECT_EQ(w->model().entries.count("b.dgr"), yes ? 0u : 1u);
        EXPECT_EQ(w->model().pending_positions.count("b.dgr"), 0u);
        if (yes) {
            EXPECT_EQ(w->list().values("b.dgr").value(2), "Unmapped");
        }
    }
}

TEST_F(WorkflowMapping, AssignRefusesWhatTheFrameCannotTake) {
    struct Case {
        const char *name;
        QString mode;
        const char *mapping;
        QString source;
        Slot frame;
        int switch_to_page; // 0: keep the frame's page
        QString status;     // the refusal in the status line, or empty
        QString error;      // the refusal in a "Mapping" box, or empty
    };
    // In the second case the source and the frame were both chosen, but a frame on a page no
    // longer shown does not count. Frame 2/2 is titled "Reference diagram 3" and refuses an
    // ordinary source in tasks mode; in independent mode another test assigns a.dgr to it.
    const Case cases[] = {
        {"no source", "independent", "{}", "", {2, 1}, 0, "Choose a DGR and click its PDF rectangle first.", ""},
        {"page switched",
         "independent",
         "{}",
         "a.dgr",
         {2, 1},
         3,
         "Choose a DGR and click its PDF rectangle first.",
         ""},
        {"reference frame",
         "tasks",
         "{}",
         "a.dgr",
         {2, 2},
         0,
         "This is a reference frame. Select a reference DGR.",
         ""},
        {"variant 0",
         "independent",
         R"({"_initial_positions": [{"source_file": "x.dgr", "page": 2, "position": 1}]})",
         "a.dgr",
         {2, 1},
         0,
         "",
         "This frame has Variant 0 assigned. Remove that assignment using its PDF context menu first."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        args.mode = c.mode;
        args.mapping = QJsonDocument::fromJson(c.mapping).object();
        auto w = open();
        if (!c.source.isEmpty()) select(*w, c.source);
        w->choose_page(c.frame.first);
        click(*w, c.frame);
        // Must come after the click, because the case is about a selection made on one page and
        // used on another.
        if (c.switch_to_page) w->choose_page(c.switch_to_page);
        ScriptedDialogs boxes;
        // Expected just for the Variant 0 case; the other refusals go to the status line and open
        // no box.
        if (!c.error.isEmpty()) boxes.expect(DialogCall::Error, "Mapping");
        w->assign();
        if (!c.status.isEmpty()) {
            EXPECT_EQ(w->status().get(), c.status);
        }
        if (!c.error.isEmpty()) {
            EXPECT_EQ(boxes.calls().at(0).message, c.error);
        }
        EXPECT_FALSE(w->dirty);
        // The initial position of x.dgr is not an ordinary entry, so the count is 0 in that case
        // too.
        EXPECT_EQ(w->model().entries.size(), 0u);
    }
    // the reference frame takes the reference diagram
    args.mode = "tasks";
    args.mapping = {};
    auto w = open();
    select(*w, "ref.dgr");
    click(*w, {2, 2});
    w->assign();
    EXPECT_EQ(w->model().entries.at("ref.dgr"), Slot(2, 2));
}

TEST_F(WorkflowMapping, UnassignRemovesOnlyTheOrdinaryAssignment) {
    // File a.dgr has an ordinary place and an initial one, while b.dgr has a pending position and
    // no frame. Unassigning both may remove just the ordinary entry of a.dgr.
    args.mapping = QJsonDocument::fromJson(R"({"a.dgr": {"page": 2, "position": 1}, "_initial_positions":
        [{"source_file": "a.dgr", "page": 3, "position": 1}], "_pending_positions": {"b.dgr": 9}})")
                       .object();
    auto w = open();
    w->unassign(); // nothing selected
    EXPECT_FALSE(w->dirty);
    for (const char *name : {"a.dgr", "b.dgr"}) {
        select(*w, name);
        w->button("Unassign DGR")->click();
    }
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->model().entries.size(), 0u);
    EXPECT_EQ(w->model().initial_positions.size(), 1u);
    // Unassigning b.dgr found no ordinary entry, and its pending position 9 is left alone.
    EXPECT_EQ(w->model().pending_positions.at("b.dgr"), 9);
    EXPECT_EQ(w->list().values("a.dgr").value(2), "Unmapped");
    EXPECT_TRUE(w->list().exists("frame:2:1"));
}

TEST_F(WorkflowMapping, DraggingARowRotatesThePlacementsOfTheRange) {
    args.mapping = {{"a.dgr", at(2, 1)}, {"b.dgr", at(2, 2)}, {"c.dgr", at(3, 1)}};
    auto w = open();
    w->reorder_dgr("frame:3:2", "a.dgr"); // an empty frame is not dragged
    w->reorder_dgr("ref.dgr", "bad.dgr"); // onto a source without a frame
    EXPECT_FALSE(w->dirty);
    // The dragged source takes the place it is dropped on and the ones in between move one place
    // on: c.dgr goes to 2/1, a.dgr to 2/2 and b.dgr to 3/1. The set of occupied frames stays the
    // same.
    w->reorder_dgr("c.dgr", "a.dgr");
    EXPECT_EQ(w->model().entries, (std::map<QString, Slot>{{"a.dgr", {2, 2}}, {"b.dgr", {3, 1}}, {"c.dgr", {2, 1}}}));
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->selected_name, "c.dgr");
    EXPECT_EQ(w->selected_slot(), Slot(2, 1));
    EXPECT_EQ(w->list().selection(), QStringList{"c.dgr"});
    EXPECT_EQ(w->status().get(), "DGR position changed. Save mapping to keep the new order.");
    // onto an empty frame, then back with "Move Up" onto the empty frame row above it
    w->reorder_dgr("b.dgr", "frame:3:2");
    EXPECT_EQ(w->model().entries.at("b.dgr"), Slot(3, 2));
    select(*w, "b.dgr");
    QPushButton *up = nullptr;
    for (QPushButton *b : w->findChildren<QPushButton *>())
        if (b->text() == "Move Up") up = b;
    // Stops the test here if no button has that caption, before the pointer is used.
    ASSERT_NE(up, nullptr);
    up->click();
    EXPECT_EQ(w->model().entries.at("b.dgr"), Slot(3, 1));

    // a refusal of the model goes to the status line
    args.mapping = {{"a.dgr", at(2, 1)}, {"b.dgr", at(2, 1)}, {"c.dgr", at(3, 1)}};
    auto conflicted = open();
    conflicted->reorder_dgr("c.dgr", "a.dgr");
    EXPECT_EQ(conflicted->status().get(), "Resolve conflicting assignments in this range before reordering.");
    EXPECT_FALSE(conflicted->dirty);
}

TEST_F(WorkflowMapping, QuickAssignmentCopiesAPickedFileOntoTheSelectedFrame) {
    // Must exist before the quick viewer is opened, so its settings go to a temporary place.
    const book::testing::TemporaryDataHome home; // the viewer keeps its settings there
    auto w = open();
    ASSERT_EQ(w->selected_slot(), Slot(2, 1));
    ScriptedDialogs boxes;
    w->button(QString::fromUtf8("DGR Quick Viewer…"))->click();
    // The quick viewer is a child of the mapping window, so it is found there and deleted with it.
    auto *quick = w->findChild<dgr_workflows::DgrViewer *>();
    ASSERT_NE(quick, nullptr);
    quick->show_folder(dir.filePath("picked"));
    // Row ids are not known in advance, so the file is looked up by its name column.
    for (const QString &iid : quick->files()->children())
        if (quick->files()->value(iid, "name") == "5.dgr") quick->files()->selection_set({iid});
    QTest::mouseClick(quick->assign_button(), Qt::LeftButton);
    // The file is copied into the workflow folder under its own name and joins the sources,
    // although the window was built without it.
    EXPECT_TRUE(QFile::exists(QDir(folder).filePath("5.dgr")));
    EXPECT_EQ(w->model().entries.at("5.dgr"), Slot(2, 1));
    EXPECT_TRUE(w->sources().contains("5.dgr"));
    EXPECT_TRUE(w->dirty);
    EXPECT_EQ(w->list().values("5.dgr").value(2), "2 / 1");
    EXPECT_EQ(w->status().get(), "5.dgr assigned to page 2, frame 1. Save mapping to keep this assignment.");
}

TEST_F(WorkflowMapping, SaveAsksForAFileOnceAndKeepsTheWindowChangedWhenItFails) {
    args.mapping = {{"b.dgr", at(2, 2)}};
    auto w = open();
    select(*w, "a.dgr");
    click(*w, {2, 1});
    w->assign();
    ScriptedDialogs boxes;
    // No answer is scripted, which stands for closing the file dialog. Save then returns false and
    // the changes remain pending.
    boxes.expect(DialogCall::SaveFile, "Save mapping"); // cancelled
    EXPECT_FALSE(w->save());
    // The suggested name is made of the book id and the mode.
    EXPECT_EQ(boxes.calls().at(0).file.initial_file, "book_12_independent_mapping.json");
    EXPECT_TRUE(w->dirty);
    // The name has no suffix and the folder maps does not exist, so saving must add .json and
    // create the folder.
    const QString target = dir.filePath("maps/chosen");
    boxes.expect(DialogCall::SaveFile, "Save mapping").answer_with(target);
    w->button("Save mapping")->click();
    EXPECT_FALSE(w->dirty);
    EXPECT_EQ(w->path, target + ".json");
    EXPECT_EQ(saved, QStringList{target + ".json"});
    EXPECT_EQ(w->status().get(), QStringLiteral("Mapping saved: %1.json. Book database unchanged.").arg(target));
    EXPECT_EQ(saved_file(w->path), (QJsonObject{{"a.dgr", at(2, 1)}, {"b.dgr", at(2, 2)}}));
    // the known path is used again without asking
    w->reorder_dgr("a.dgr", "b.dgr");
    EXPECT_TRUE(w->save());
    EXPECT_EQ(saved_file(w->path), (QJsonObject{{"a.dgr", at(2, 2)}, {"b.dgr", at(2, 1)}}));

    // a conflict anywhere in the book blocks the save: two other files on one frame, or one of the
    // window's files on a frame the book no longer has (listed, but selecting no frame)
    args.mapping_path = dir.filePath("conflict.json");
    // Files x.dgr and y.dgr are not sources of this window and still block its save, because the
    // whole mapping goes into one file. Frame 9/9 is missing from the book, unlike 5/1, which
    // another test saves without trouble.
    for (const QJsonObject &mapping :
         {QJsonObject{{"x.dgr", at(1, 1)}, {"y.dgr", at(1, 1)}}, QJsonObject{{"c.dgr", at(9, 9)}}}) {
        args.mapping = mapping;
        auto conflicted = open();
        if (mapping.contains("c.dgr")) {
            EXPECT_EQ(conflicted->list().values("c.dgr").value(2), "9 / 9");
            select(*conflicted, "c.dgr");
            EXPECT_EQ(conflicted->selected_slot(), std::nullopt);
        }
        select(*conflicted, "a.dgr");
        click(*conflicted, {2, 1});
        // A valid assignment makes the window changed, so the test can see that the failed save
        // does not clear the flag.
        conflicted->assign();
        boxes.expect(DialogCall::Error, "Mapping");
        EXPECT_FALSE(conflicted->save());
        EXPECT_EQ(boxes.calls().back().message, "Resolve conflicting or missing frames before saving");
        EXPECT_TRUE(conflicted->dirty);
        EXPECT_FALSE(QFile::exists(args.mapping_path));
    }
    // The same path appears twice, once for each successful save; the failed ones were not
    // reported through on_saved.
    EXPECT_EQ(saved, (QStringList{target + ".json", target + ".json"}));
}

TEST_F(WorkflowMapping, ClosingAsksAboutChangesAndAFailedSaveKeepsTheWindow) {
    struct Case {
        const char *name;
        QVariant answer; // invalid: Cancel
        bool writable;
        bool closes, written;
    };
    const Case cases[] = {
        {"cancel", QVariant(), true, false, false},
        {"no", false, true, true, false},
        {"yes", true, true, true, true},
        {"yes, save fails", true, false, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir place;
        // a folder in the way of the file makes the save fail
        args.mapping_path = place.filePath("m.json");
        // The folder takes the name with .tmp added and not the target's own name, so the check
        // for an existing target further down still gives false when the save fails.
        if (!c.writable) QDir().mkpath(args.mapping_path + ".tmp");
        // A closed window deletes itself, so it is not held by a unique_ptr; the QPointer becomes
        // null once it is gone.
        auto *w = new WorkflowMappingDialog(viewer, args);
        QPointer<WorkflowMappingDialog> watch(w);
        bool closed = false;
        QObject::connect(w, &toolkit::TopWindow::closed, [&closed] { closed = true; });
        w->show();
        clock.advance(0);
        select(*w, "a.dgr");
        click(*w, {2, 1});
        w->assign();
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNoCancel, "Mapping").answer_with(c.answer);
        // After a yes whose save fails, an error box follows the question, so two dialogs are
        // scripted in this case.
        if (!c.writable) boxes.expect(DialogCall::Error, "Mapping");
        w->button("Close")->click();
        EXPECT_EQ(boxes.calls().at(0).message, "Save mapping changes?");
        // Both scripted boxes were really shown; an expected dialog that did not appear would
        // remain here.
        EXPECT_EQ(boxes.remaining(), 0);
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(QFile::exists(args.mapping_path), c.written);
        if (!closed) {
            EXPECT_TRUE(w->dirty);
            // The window refused to close and has no deletion pending, so the test has to delete
            // it.
            delete w;
        }
        // Runs the deferred deletion of the windows that did close; without it the pointer would
        // not be null yet.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull());
    }
    // an unchanged window closes without a question
    QPointer<WorkflowMappingDialog> watch(new WorkflowMappingDialog(viewer, args));
    watch->show();
    // No dialog is scripted, since closing without changes must not ask anything.
    ScriptedDialogs none;
    watch->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
}

TEST_F(WorkflowMapping, ScreenshotOfTheWindow) {
    const QString keep = qEnvironmentVariable("EKLO_SCREENSHOT_DIR");
    // The picture is meant to be looked at by a person: without a target folder the test is
    // skipped, and with one it checks merely that the image was written.
    if (keep.isEmpty()) GTEST_SKIP() << "EKLO_SCREENSHOT_DIR is not set";
    args.mapping = {{"b.dgr", at(2, 2)}};
    auto w = open();
    // Shows one assigned frame, one empty frame and the preview of the selected source in a single
    // picture.
    select(*w, "a.dgr");
    w->choose_page(2);
    ASSERT_TRUE(w->grab().save(QDir(keep).filePath("workflow_mapping_dialog.png")));
}

} // namespace
} // namespace eklo::book::editor
