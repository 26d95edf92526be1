/*
 * These tests cover the window around the text: defaults, menus, stored options, closing, and the
 * commands that call back into the host. A window is built either on an empty host or on a
 * recording one backed by a temporary settings file, and its handlers are run directly through the
 * test peer. Results are read from the window's variables, the settings, the recorded host calls
 * and the scripted dialogs. The recording host must outlive its windows, since they keep pointers
 * and functions that refer to it. Where a handler asks a question, the answer is scripted before
 * the handler runs.
 */
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/ui.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QMenuBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A host offering every operation the tests watch, and recording the calls.
struct FakeHost {
    QTemporaryDir dir;
    // Held by pointer because it can be created only after the file has been written.
    std::unique_ptr<BookEditorSettings> settings;
    QStringList calls;
    bool closing = false;
    // Left empty, it stands for a host that does not offer this operation.
    std::function<bool(int)> redraw;

    explicit FakeHost(const QJsonObject &stored = {}) {
        const QString path = dir.filePath("book_editor_config.json");
        // With nothing stored, no file is written and the settings start from a path that does not
        // exist.
        if (!stored.isEmpty()) {
            // The inner block matters: leaving it closes the file and flushes its contents before
            // the settings read it.
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(QJsonDocument(stored).toJson());
        }
        settings = std::make_unique<BookEditorSettings>(path);
    }

    // May be called more than once; the windows built from the results share one settings object
    // and one call list. The functions capture this object, so it has to stay in place while they
    // are in use.
    BookTextHost host() {
        BookTextHost h;
        h.settings_manager = settings.get();
        h.book_id = [] { return std::optional<qint64>(3); };
        h.closing_book_viewer = [this] { return closing; };
        h.detach_text_window = [this](BookTextWindow *) { calls << "detach"; };
        h._open_answer_board_area = [this](qint64 id, int var) {
            calls << QStringLiteral("answer %1 %2").arg(id).arg(var);
        };
        h._insert_answer_diagram_after_current = [this](qint64 id, int var) {
            calls << QStringLiteral("insert %1 %2").arg(id).arg(var);
        };
        // Assigned only when given, so the window can tell a missing operation from one that
        // fails.
        if (redraw) h.redraw_problem_book_page_from_database = redraw;
        return h;
    }
};

// Fills the record list and the selector in the same order, so selector index i stands for record
// i.
void show_diagrams(BookTextWindow &w, const QList<PageDiagram> &diagrams, int page = 4) {
    w.current_page = page;
    BookTextWindowTestPeer(w).diagram_items() = diagrams;
    w.diagram_combo->clear();
    for (const PageDiagram &d : diagrams) w.diagram_combo->addItem(d.display_label());
    // A combo box selects the first item added to it when empty, so the choice is cleared to start
    // with no diagram selected.
    w.diagram_combo->setCurrentIndex(-1);
}

// Reads the labels of one top-level menu by its position in the menu bar. Separators come back as
// empty strings, which is why the expected lists contain "".
QStringList menu_labels(BookTextWindow &w, int index) {
    return eklo::toolkit::MenuBuilder(w.menuBar()->actions().at(index)->menu()).labels();
}

} // namespace

TEST(BookTextWindow, OpensWithDefaultsWithoutSettings) {
    BookTextHost host;
    BookTextWindow w(host);
    EXPECT_EQ(w.windowTitle(), "Book Text");
    EXPECT_EQ(w.size(), QSize(600, 1000));
    EXPECT_EQ(w.minimumSize(), QSize(420, 520));
    EXPECT_EQ(w.font_family, "Segoe UI");
    EXPECT_EQ(w.font_size, 11);
    EXPECT_EQ(w.diagram_display_mode.get(), "links");
    EXPECT_TRUE(w.diagram_coordinates.get());
    EXPECT_FALSE(w.auto_open_first.get());
    EXPECT_EQ(w.status_var.get(), "Ready");
    // The empty host has no function to supply a book id.
    EXPECT_EQ(w.book_id, std::nullopt);
    // Fatal, because the loop below reads six tabs.
    ASSERT_EQ(w.text_notebook->count(), 6);
    QStringList tabs;
    for (int i = 0; i < 6; ++i) tabs << w.text_notebook->tab_label(i);
    EXPECT_EQ(tabs, (QStringList{"EN", "RU", "UK", "中", "日", "한"}));
    // The single-widget member points at the English entry of the map; it is not a widget of its
    // own.
    EXPECT_EQ(w.text_widget, w.text_widgets.value("en"));
    EXPECT_TRUE(w.text_widget->isReadOnly());
    w.change_font_size(1); // nothing stored and nothing raised
    EXPECT_EQ(w.font_size, 12);
}

TEST(BookTextWindow, MenusInOrder) {
    FakeHost fake;
    BookTextWindow w(fake.host());
    EXPECT_EQ(menu_labels(w, 0), (QStringList{"Settings", "", "Close"}));
    EXPECT_EQ(menu_labels(w, 1),
              (QStringList{"Auto open first diagram", "Show dia on Full Board", "Update PDF when closing text window",
                           "", "Increase Font Size", "Decrease Font Size", "Font Family"}));
    EXPECT_EQ(TEXT_WINDOW_FONT_FAMILIES(),
              (QStringList{"Segoe UI", "Arial", "Times New Roman", "Georgia", "Consolas"}));
}

TEST(BookTextWindow, StoredSettingsReadAtConstruction) {
    const struct {
        QJsonObject stored;
        int font_size;
        QString family;
        bool rebuild;
        // Empty means the size is not compared for that case.
        QString geometry_size;
    } cases[] = {
        {{{"text_window_font_size", "abc"}, {"problem_book_pdf_rebuild_on_text_close", " Yes"}},
         11,
         "Segoe UI",
         true,
         "600x1000"},
        {{{"text_window_font_size", 0}, {"problem_book_pdf_rebuild_on_text_close", "no"}}, 11, "Segoe UI", false, ""},
        {{{"text_window_font_size", 14},
          {"text_window_font_family", "Georgia"},
          {"problem_book_pdf_rebuild_on_text_close", true},
          {"text_window_geometry", "700x900+10+20"}},
         14,
         "Georgia",
         true,
         "700x900"},
        {{{"text_window_font_size", "13"}, {"problem_book_pdf_rebuild_on_text_close", 1}}, 13, "Segoe UI", true, ""},
    };
    // Unusable font sizes, the text "abc" and the number 0, both fall back to 11, while the text
    // "13" is read as 13. The rebuild flag accepts true, 1 and " Yes" despite its space and
    // capital. From "700x900+10+20" just the size is checked.
    for (const auto &c : cases) {
        // Names the failing case by its stored JSON.
        SCOPED_TRACE(QJsonDocument(c.stored).toJson(QJsonDocument::Compact).toStdString());
        FakeHost fake(c.stored);
        BookTextWindow w(fake.host());
        EXPECT_EQ(w.font_size, c.font_size);
        EXPECT_EQ(w.font_family, c.family);
        EXPECT_EQ(w.font_family_var.get(), c.family);
        EXPECT_EQ(w.rebuild_pdf_on_close_var.get(), c.rebuild);
        if (!c.geometry_size.isEmpty()) {
            EXPECT_EQ(QStringLiteral("%1x%2").arg(w.width()).arg(w.height()), c.geometry_size);
        }
        // Supplied by the host's function, not by the settings.
        EXPECT_EQ(w.book_id, 3);
    }
}

TEST(BookTextWindow, FontSizeHeldWithinBoundsAndStored) {
    FakeHost fake({{"text_window_font_size", 24}});
    BookTextWindow w(fake.host());
    // Sizes are held between 8 and 24. From 24, adding 1 stays at 24; taking 10 gives 14; another
    // 10 would give 4 and is raised to 8. The last step gives 8 + 3 = 11, so the overshoot is not
    // carried along.
    const struct { int delta, size; } steps[] = {{1, 24}, {-10, 14}, {-10, 8}, {-1, 8}, {3, 11}};
    for (const auto &s : steps) {
        w.change_font_size(s.delta);
        EXPECT_EQ(w.font_size, s.size);
        EXPECT_EQ(fake.settings->get("text_window_font_size").toInt(), s.size);
        // Read from a tab other than the English one, to show that the change reaches further than
        // the current widget.
        EXPECT_EQ(w.text_widgets.value("ru")->font().pointSizeF(), s.size);
    }
    // An empty family falls back to the default, and the default is what gets stored.
    w.set_font_family(QString());
    EXPECT_EQ(fake.settings->get("text_window_font_family").toString(), "Segoe UI");
    w.set_font_family("Consolas");
    EXPECT_EQ(w.font_family_var.get(), "Consolas") << "the radio entry follows";
    EXPECT_EQ(fake.settings->get("text_window_font_family").toString(), "Consolas");
    EXPECT_EQ(w.text_widgets.value("ko")->font().family(), "Consolas");
}

TEST(BookTextWindow, ClosingStoresGeometryAndVisibility) {
    for (const bool viewer_closing : {false, true}) {
        FakeHost fake({{"text_window_visible", true}});
        fake.closing = viewer_closing;
        // Created with new because the flush at the end of the loop body deletes it; a local
        // variable must not be freed that way.
        auto *w = new BookTextWindow(fake.host());
        w->resize(640, 800);
        BookTextWindowTestPeer(*w).on_close();
        EXPECT_EQ(fake.calls, QStringList{"detach"});
        // Keeps what stands before the first plus sign, so the window's position, which may vary,
        // is not compared.
        EXPECT_EQ(fake.settings->get("text_window_geometry").toString().section('+', 0, 0), "640x800");
        EXPECT_EQ(fake.settings->get("text_window_visible").toBool(), viewer_closing)
            << "reopened at next start only when the viewer closed it";
        // Has to be read before the flush below, after which the pointer is no longer valid.
        EXPECT_TRUE(w->is_destroyed());
        // Deferred deletions normally wait for an event loop, and none runs here. Flushing them by
        // hand frees the window while its host still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

TEST(BookTextWindow, AnswerBoardAreaAsksForAnAnswerDiagram) {
    FakeHost fake;
    BookTextWindow w(fake.host());
    ScriptedDialogs boxes;
    // On an empty page the handler reports at once and never gets to ask for a number.
    show_diagrams(w, {});
    boxes.allow_messages();
    BookTextWindowTestPeer(w).open_answer_board_area();
    ASSERT_EQ(boxes.calls().size(), 1u);
    EXPECT_EQ(boxes.calls()[0].message, "There are no diagrams on this page.");

    // Both records share the id 31 and differ in the second field: 0 marks a problem diagram, 2 an
    // answer.
    show_diagrams(w, {{31, 0, QString("Задача")}, {31, 2, std::nullopt}});
    const struct {
        int answer;
        QString message;
        QStringList calls;
    } cases[] = {{1, "Diagram 1 is a problem diagram. Select an answer diagram.", {}}, {2, "", {"answer 31 2"}}};
    // The number typed counts from 1. Typing 1 selects index 0, whose record is a problem diagram
    // and is refused; typing 2 selects index 1 and passes 31 and 2 to the host. The selector moves
    // even when the diagram is refused.
    for (const auto &c : cases) {
        fake.calls.clear();
        // The question itself is recorded as a call, so this index finds it even when a message
        // follows.
        const size_t before = boxes.calls().size();
        boxes.expect(DialogCall::Integer, "Answer / Board Area").answer_with(c.answer);
        BookTextWindowTestPeer(w).open_answer_board_area();
        EXPECT_EQ(boxes.calls()[before].message, "Diagram number on this page (1-2):");
        EXPECT_EQ(w.diagram_combo->currentIndex(), c.answer - 1) << "the selector follows";
        if (!c.message.isEmpty()) {
            EXPECT_EQ(boxes.calls().back().message, c.message);
        }
        EXPECT_EQ(fake.calls, c.calls);
    }
    // Cancelled: nothing.
    fake.calls.clear();
    // No answer is scripted, which stands for the user cancelling the question.
    boxes.expect(DialogCall::Integer, "Answer / Board Area");
    BookTextWindowTestPeer(w).open_answer_board_area();
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST(BookTextWindow, InsertDiaNeedsAChosenAnswerDiagram) {
    FakeHost fake;
    BookTextWindow w(fake.host());
    ScriptedDialogs boxes;
    boxes.allow_messages();
    show_diagrams(w, {{31, 0, std::nullopt}, {32, 1, std::nullopt}});
    // Unlike the board area command, this one asks no number and works from the selector alone.
    // Index -1 means nothing chosen, index 0 holds a problem diagram, and index 1 holds the record
    // 32, 1 that reaches the host.
    const struct {
        int choice;
        QString message;
        QStringList calls;
    } cases[] = {{-1, "Select the current answer diagram first.", {}},
                 {0, "Insert Dia is available on answer pages.", {}},
                 {1, "", {"insert 32 1"}}};
    for (const auto &c : cases) {
        fake.calls.clear();
        const size_t before = boxes.calls().size();
        w.diagram_combo->setCurrentIndex(c.choice);
        BookTextWindowTestPeer(w).insert_diagram();
        if (c.message.isEmpty()) {
            EXPECT_EQ(boxes.calls().size(), before);
        } else {
            // Fatal, since the lines after it read the last recorded box.
            ASSERT_EQ(boxes.calls().size(), before + 1);
            EXPECT_EQ(boxes.calls().back().title, "Insert Dia");
            EXPECT_EQ(boxes.calls().back().message, c.message);
        }
        EXPECT_EQ(fake.calls, c.calls);
    }
}

TEST(BookTextWindow, HostWithoutAnOperationMakesItsEntryDoNothing) {
    BookTextHost host;
    BookTextWindow w(host);
    ScriptedDialogs boxes; // any box fails the test
    // The page has a diagram, so the silence comes from the missing operation. That is settled
    // before any question is asked or any message shown.
    show_diagrams(w, {{31, 0, std::nullopt}});
    BookTextWindowTestPeer(w).open_answer_board_area();
    BookTextWindowTestPeer(w).insert_diagram();
    BookTextWindowTestPeer(w).add_diagram();
    BookTextWindowTestPeer(w).open_contents();
    BookTextWindowTestPeer(w).open_pdf_styles();
    BookTextWindowTestPeer(w).toggle_full_board_preference();
    // Comes last, because the handlers above need a window that is still open.
    BookTextWindowTestPeer(w).on_close();
    EXPECT_EQ(boxes.calls().size(), 0u);
}

TEST(BookTextWindow, StatusLineAfterASave) {
    const struct {
        const char *name;
        std::function<bool(int)> redraw;
        QString status;
    } cases[] = {
        {"no redraw", {}, "Page text saved (3 languages)"},
        {"redrawn", [](int page) { return page == 4; }, "Page text and PDF saved (3 languages)"},
        {"not redrawn", [](int) { return false; }, "Page text saved (3 languages); local PDF update failed"},
        {"redraw fails", [](int) -> bool { throw eklo::core::RuntimeError("no PDF"); },
         "Page text saved (3 languages); local PDF update failed"},
    };
    // The status is read straight after the call, so the redraw has finished or failed by the time
    // it returns. A false result and an exception give the same text, and the exception must not
    // escape the window.
    for (const auto &c : cases) {
        FakeHost fake;
        fake.redraw = c.redraw;
        BookTextWindow w(fake.host());
        w.current_page = 4;
        // The 3 is the number of languages named in the status; the redraw function receives the
        // page, 4.
        BookTextWindowTestPeer(w).queue_pdf_rebuild(3);
        EXPECT_EQ(w.status_var.get(), c.status) << c.name;
    }
}

TEST(BookTextWindow, PaletteValueGoesToTheOpenEditDialogOnly) {
    BookTextHost host;
    BookTextWindow w(host);
    int bells = 0;
    // The handler counts into a local variable, so the previous one is kept and put back at the
    // end.
    const auto previous = eklo::toolkit::set_bell_handler([&] { ++bells; });
    EXPECT_FALSE(BookTextWindowTestPeer(w).insert_book_text_palette_value("●")) << "no dialog open";
    EXPECT_EQ(bells, 1);

    bool dialog_alive = true;
    QStringList inserted, statuses;
    // An open dialog registers three functions: one tells whether it still exists, one takes the
    // text, and one shows a status line.
    BookTextWindowTestPeer(w).active_book_text_edit_dialog() = [&] { return dialog_alive; };
    BookTextWindowTestPeer(w).active_book_text_inserter() = [&](const QString &v) { inserted << v; };
    BookTextWindowTestPeer(w).active_book_text_palette_status() = [&](const QString &s) { statuses << s; };
    EXPECT_TRUE(BookTextWindowTestPeer(w).insert_book_text_palette_value("❶"));
    EXPECT_EQ(inserted, QStringList{"❶"});
    EXPECT_EQ(statuses, QStringList{"Palette text inserted"});

    dialog_alive = false; // the dialog went away without unregistering
    EXPECT_FALSE(BookTextWindowTestPeer(w).insert_book_text_palette_value("x"));
    // A check that throws is treated like a dialog that has gone.
    BookTextWindowTestPeer(w).active_book_text_edit_dialog() = []() -> bool { throw eklo::core::RuntimeError("gone"); };
    EXPECT_FALSE(BookTextWindowTestPeer(w).insert_book_text_palette_value("x"));
    // One bell for each refusal: no dialog, a dialog gone, and a failing check. The successful
    // insertion rang none.
    EXPECT_EQ(bells, 3);
    EXPECT_EQ(inserted.size(), 1);
    eklo::toolkit::set_bell_handler(previous);
}

TEST(BookTextWindow, AutoOpenOptionRemembersTheShownPage) {
    BookTextHost host;
    BookTextWindow w(host);
    BookTextWindowTestPeer(w).remember_auto_open_setting();
    EXPECT_EQ(BookTextWindowTestPeer(w).last_auto_open_key(), std::nullopt) << "no page shown";
    show_diagrams(w, {{31, 2, std::nullopt}, {40, 0, std::nullopt}}, 7);
    w.auto_open_first.set(true);
    BookTextWindowTestPeer(w).remember_auto_open_setting();
    // The key holds the page and the first record's two numbers; the second diagram, 40, plays no
    // part.
    EXPECT_EQ(BookTextWindowTestPeer(w).last_auto_open_key(), (std::tuple<int, qint64, int>{7, 31, 2}));
}

TEST(BookTextWindow, OptionsStoredOnChange) {
    FakeHost fake;
    BookTextWindow w(fake.host());
    // The handlers take no argument and read the variable, so each variable is set before its
    // handler runs.
    w.diagram_display_mode.set("diagrams");
    BookTextWindowTestPeer(w).change_diagram_display();
    w.diagram_coordinates.set(false);
    BookTextWindowTestPeer(w).change_diagram_coordinates();
    w.rebuild_pdf_on_close_var.set(true);
    BookTextWindowTestPeer(w).remember_pdf_update_setting();
    EXPECT_EQ(fake.settings->get("text_diagram_display").toString(), "diagrams");
    // Compared as a JSON value, because a missing entry converted to bool would also read false.
    EXPECT_EQ(fake.settings->get("text_diagram_coordinates"), QJsonValue(false));
    EXPECT_EQ(fake.settings->get("problem_book_pdf_rebuild_on_text_close"), QJsonValue(true));
    // A second window on the same settings shows that the stored options are taken up at
    // construction.
    BookTextWindow again(fake.host());
    EXPECT_EQ(again.diagram_display_mode.get(), "diagrams");
    EXPECT_FALSE(again.diagram_coordinates.get());
}
