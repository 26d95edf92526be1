/*
 * SetUp prepares the inputs and open() hands them to a Peer, so a test that needs another folder,
 * page count or mapping must change viewer or args before it calls open(). The window reaches the
 * book through callbacks that capture the fixture, and what it renders, jumps to and saves is
 * noted in lists for the test to read. The window must therefore not outlive the fixture. Markup
 * is read from targets at the moment of the call, so editing that list later imitates a book whose
 * frames have changed under an open window.
 */
#pragma once
// The mapping window's test fixture: a folder of DGR files (chapter 1: a base position and three
// diagrams that continue it; chapter 2: one diagram) over a book of five marked frames, the window
// opened offscreen, and a peer that reaches its own operations.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/ingest/dgr/tests/dgr_bytes.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QJsonObject>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

namespace eklo::book::editor::mapping_window_testing {

using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;
using Slot = dgr_workflows::Slot;

// Reaches the window's own operations.
class Peer : public DgrMappingDialog {
public:
    using DgrMappingDialog::accept_all_suggestions;
    using DgrMappingDialog::accept_suggestion;
    using DgrMappingDialog::add_repair_reserve;
    using DgrMappingDialog::assign;
    using DgrMappingDialog::assign_initial;
    using DgrMappingDialog::assign_variant_dialog;
    using DgrMappingDialog::auto_remap_dialog;
    using DgrMappingDialog::build_frame_menu;
    using DgrMappingDialog::click_frame;
    using DgrMappingDialog::close_window;
    using DgrMappingDialog::DgrMappingDialog;
    using DgrMappingDialog::exclude_tree_source;
    using DgrMappingDialog::frame_options_dialog;
    using DgrMappingDialog::initial_focus;
    using DgrMappingDialog::initial_source_for_slot;
    using DgrMappingDialog::load;
    using DgrMappingDialog::next_missing;
    using DgrMappingDialog::refresh_lists;
    using DgrMappingDialog::remap_candidate;
    using DgrMappingDialog::reorder_dgr;
    using DgrMappingDialog::restore_dgr;
    using DgrMappingDialog::save;
    using DgrMappingDialog::select_source_row;
    using DgrMappingDialog::set_chapter_start;
    using DgrMappingDialog::set_initial_preview;
    using DgrMappingDialog::shift_sequence;
    using DgrMappingDialog::ShiftScope;
    using DgrMappingDialog::show_ignored;
    using DgrMappingDialog::show_outside_file;
    using DgrMappingDialog::show_page;
    using DgrMappingDialog::show_tree;
    using DgrMappingDialog::unassign;
    using DgrMappingDialog::unassign_range;
    using DgrMappingDialog::undo_sequence;
    using DgrMappingDialog::visible_names;

    // The scope question answered from this list (empty: the real question opens).
    std::deque<std::optional<ShiftScope>> scope_answers;
    // Holds the source and chapter of each question in the order asked, whether a scripted answer
    // or the real window replied.
    std::vector<std::pair<QString, int>> scope_questions;
    // The question is noted first and then answered from the front of the list, one answer per
    // question. An answer of nullopt stands for cancelling. Once the list has run out the real
    // modal window opens and waits for input, so a test must queue as many answers as it expects
    // questions.
    std::optional<ShiftScope> ask_shift_scope(const QString &source, int chapter) override {
        scope_questions.emplace_back(source, chapter);
        if (scope_answers.empty()) return DgrMappingDialog::ask_shift_scope(source, chapter);
        const auto answer = scope_answers.front();
        scope_answers.pop_front();
        return answer;
    }
};

inline BookTarget frame(int page, int position, std::array<std::optional<double>, 4> box, QString title = {}) {
    BookTarget t;
    t.page = page;
    t.position = position;
    // Page 5, position 2 gives 52. The numbers stay distinct as long as a page has fewer than ten
    // frames.
    t.link_id = page * 10 + position;
    t.box = box;
    t.title = std::move(title);
    return t;
}

// Five pages of 600 x 800 points; the captions under frames 2/1 and 3/1 number them 2 and 3.
inline QByteArray captioned_pdf() {
    QByteArray pdf;
    {
        // The inner block ends the painter, the writer and the buffer, in that order, before the
        // bytes are returned. Returning earlier could hand out an unfinished document.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(600, 800), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        // At 72 dots per inch one painter unit is one point, so with zero margins the text
        // positions below can be compared directly with the frame boxes.
        writer.setResolution(72);
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(10);
        painter.setFont(font);
        for (int page = 1; page <= 5; ++page) {
            if (page > 1) writer.newPage();
            // The baseline lies 12 points under the box of frame 2 / 1, which ends at 400. Page 3
            // follows the same pattern with 312 under 300. Frame 2 / 2 gets no caption, so its
            // number cannot be read from the page.
            if (page == 2) painter.drawText(QPointF(60, 412), "Diagram 2");
            if (page == 3) painter.drawText(QPointF(65, 312), "Diagram 3");
        }
        painter.end();
    }
    return pdf;
}

inline QJsonObject slot_json(int page, int position) { return {{"page", page}, {"position", position}}; }

class MappingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder = dir.filePath("DGR");
        QDir().mkpath(folder);
        // chapter 1: a base position and three diagrams that continue it; chapter 2: one diagram
        namespace t = problems::dgr::testing;
        t::write_bytes(folder, "bk-1-0.DGR", t::DgrBuilder(9, 9).stone("cc", 'B').bytes());
        t::write_bytes(folder, "bk-1-1.DGR", t::DgrBuilder(9, 9).stone("cc", 'B').stone("gg", 'W', 1).bytes());
        t::write_bytes(folder, "bk-1-2.DGR", t::DgrBuilder(9, 9).stone("dd", 'B').bytes());
        t::write_bytes(folder, "bk-1-3.DGR", t::DgrBuilder(9, 9).stone("ee", 'W').bytes());
        t::write_bytes(folder, "bk-2-1.DGR", t::DgrBuilder(9, 9).stone("ff", 'B').bytes());
        viewer.book_id = 7;
        viewer.page_count = 10;
        viewer.current_page_index = 3;
        // The list is read when the window asks for it and not when the callback is set, which is
        // why targets may be filled further down and changed during a test.
        viewer.load_targets = [this] { return LoadedTargets{{{1, 2}, {2, 5}}, targets}; };
        viewer.render_page = [this](int page) {
            rendered << page;
            // The image has 1.5 pixels per point for a page of 600 x 800, so positions in the
            // image and on the page differ by that factor.
            QImage image(900, 1200, QImage::Format_RGB888);
            image.fill(Qt::white);
            return image;
        };
        viewer.goto_page = [this](int page) { jumps << page; };
        viewer.placements = [](int) { return QList<Placement>{}; };
        // frame 2 lies inside frame 1; page 5's second frame lacks a coordinate
        targets = {frame(2, 1, {50, 50, 500, 400}, "Diagram 1"), frame(2, 2, {100, 100, 200, 200}),
                   frame(3, 1, {60, 60, 300, 300}), frame(5, 1, {60, 60, 300, 300}),
                   frame(5, 2, {60, std::nullopt, 300, 300})};
        args.folder = folder;
        args.template_text = DEFAULT_TEMPLATE;
        args.on_saved = [this](const QString &path) { saved << path; };
    }

    std::unique_ptr<Peer> open() {
        auto window = std::make_unique<Peer>(viewer, args);
        window->show();
        // ASSERT macros return without a value and cannot be used in a function that returns the
        // window, so a failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::processEvents();
        return window;
    }

    // Returns a copy, so indexing the result is harmless to the model. Tests that want to change a
    // placement go through model().entries instead.
    static std::map<QString, Slot> entries(Peer &w) { return w.model().entries; }
    static QString row_value(Peer &w, const QString &row, const QString &column) {
        return w.book_list().value(row, column);
    }

    // Declared first and so destroyed last among these members. The files vanish with it.
    QTemporaryDir dir;
    QString folder;
    MappingViewer viewer;
    MappingWindowArgs args;
    QList<BookTarget> targets;
    QList<int> rendered, jumps;
    QStringList saved;
};

} // namespace eklo::book::editor::mapping_window_testing
