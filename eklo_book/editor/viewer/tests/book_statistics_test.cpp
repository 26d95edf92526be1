// The Book Statistics window: page runs, the page table, the copy text and the audit tab, over a
// small SQLite shelf and over the sample bookshelf's book in a window.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/viewer/book_statistics_table.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/tests/book_statistics_checks.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace eklo::book;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;
namespace st = eklo::book::book_statistics_table;
namespace fx = eklo::book::testing;

namespace {

// Flattens runs to label:count pairs, such as "1:0 2-3:2", so that a whole result fits in one
// table cell and one comparison.
QString runs_text(const QList<st::PageRun> &runs) {
    QStringList out;
    for (const st::PageRun &r : runs) out << QStringLiteral("%1:%2").arg(r.label).arg(r.count);
    return out.join(' ');
}

// Searches all descendants, hidden ones included, for an exact text match, and returns null when
// there is none.
QPushButton *button_named(QWidget *root, const QString &text) {
    for (QPushButton *b : root->findChildren<QPushButton *>())
        if (b->text() == text) return b;
    return nullptr;
}

// Makes the listed members callable from the tests and inherits the constructors unchanged.
class StatisticsViewer : public BookViewer {
public:
    using BookViewer::_show_book_statistics;
    using BookViewer::_statistics_window;
    using BookViewer::BookViewer;
};

} // namespace

// Neighbouring pages with equal counts join into one run, and a page without an entry counts as 0.
// The pages go up to the larger of the PDF length and the highest page in the map: with 10 PDF
// pages and an entry for page 12, pages 3 to 11 form one empty run before 12.
TEST(BookStatistics, PageRunsByCase) {
    const struct {
        const char *name;
        QMap<int, int> counts;
        int pdf_pages;
        const char *runs;
    } cases[] = {
        {"links on pages 2 and 3 of a 10-page PDF", {{2, 2}, {3, 2}}, 10, "1:0 2-3:2 4-10:0"},
        {"a database page beyond the PDF", {{2, 1}, {12, 1}}, 10, "1:0 2:1 3-11:0 12:1"},
        {"counts change every page", {{1, 1}, {2, 2}, {3, 1}}, 0, "1:1 2:2 3:1"},
        {"no pages at all", {}, 0, ""},
        {"a PDF without any page rows", {}, 3, "1-3:0"},
    };
    for (const auto &c : cases) EXPECT_EQ(runs_text(st::page_runs(c.counts, c.pdf_pages)), QString(c.runs)) << c.name;
    // Turns a run label back into its page numbers, both ends included.
    EXPECT_EQ(st::pages("8-12"), QList<int>({8, 9, 10, 11, 12}));
    EXPECT_EQ(st::pages("7"), QList<int>({7}));
}

TEST(BookStatistics, CountsAndFrameDetailsOnSqlite) {
    fx::SqliteTestShelf shelf;
    fx::check_statistics_queries(shelf.shelf, QString());
}

TEST(BookStatistics, CopyTextOfEveryPage) {
    // The run "2-3" must come out as one line per page, each with the run's count of 3 frames.
    // Page 1 has no details and gets zero linked and a dash.
    const QList<st::PageRun> runs = {{"1", 0}, {"2-3", 3}};
    const st::Details details = {{2, {{1, 2}, {3}}}, {3, {{1, 2, 3}, {}}}};
    EXPECT_EQ(st::copy_details(runs, details), QString("Page | Frames | Linked | Empty frame numbers\n"
                                                       "1 | 0 | 0 | -\n"
                                                       "2 | 3 | 2 | 3\n"
                                                       "3 | 3 | 3 | -"));
}

TEST(BookStatistics, CardsColoursTextsAndPages) {
    QWidget parent;
    const QList<st::PageRun> runs = {{"1", 0}, {"2-3", 2}, {"4", 1}, {"5-6", 0}};
    // In each pair the first list holds linked frame numbers and the second empty ones. Run 2-3
    // adds up to 1 + 2 = 3 linked and 1 + 0 = 1 empty, the totals its card shows for 2 pages of 2
    // frames.
    const st::Details details = {{2, {{1}, {2}}}, {3, {{1, 2}, {}}}, {4, {{1}, {}}}};
    QList<int> visited;
    st::StatisticsTable table(&parent, runs, details, [&](int page) { visited << page; });
    ASSERT_EQ(table.cards.keys(), QStringList({"1", "2-3", "4", "5-6"}));
    const auto [range, body] = table.cards.value("2-3");
    EXPECT_EQ(range->text(), QString::fromUtf8("▶ Pages 2-3 — 2 frames/page\n3 linked; 1 empty (range total)"));
    EXPECT_TRUE(range->styleSheet().contains(st::EMPTY_COLOUR)) << "one empty frame makes the run red";
    EXPECT_TRUE(range->styleSheet().contains("#a40000"));
    EXPECT_EQ(table.cards.value("1").first->text(),
              QString::fromUtf8("▶ Page 1 — 0 frames\n0 linked; 0 empty — No diagrams"));
    EXPECT_TRUE(table.cards.value("1").first->styleSheet().contains(st::NO_DIAGRAMS_COLOUR));
    EXPECT_TRUE(table.cards.value("4").first->styleSheet().contains(st::LINKED_COLOUR));
    EXPECT_TRUE(table.cards.value("4").first->styleSheet().contains("#222222"));

    // A card starts closed. A click on its heading shows the body, turns the arrow and adds the
    // label to the expanded set; a second click undoes this.
    EXPECT_TRUE(body->isHidden());
    range->click();
    EXPECT_FALSE(body->isHidden());
    EXPECT_EQ(table.expanded, QSet<QString>({"2-3"}));
    EXPECT_TRUE(range->text().startsWith(QString::fromUtf8("▼ Pages 2-3")));
    QPushButton *page2 = button_named(body, QString::fromUtf8("Page 2: 2 frames; 1 linked\nEmpty frames: 2"));
    ASSERT_NE(page2, nullptr);
    EXPECT_TRUE(page2->styleSheet().contains(st::EMPTY_COLOUR));
    ASSERT_NE(button_named(body, "Page 3: 2 frames; 2 linked"), nullptr);
    // This card was never opened, so its page buttons must exist while the body is still hidden.
    EXPECT_NE(
        button_named(table.cards.value("5-6").second, QString::fromUtf8("Page 6: 0 frames; 0 linked — No diagrams")),
        nullptr);
    // The callback receives the page number as printed, counted from 1, not an index.
    page2->click();
    EXPECT_EQ(visited, QList<int>({2}));
    range->click();
    EXPECT_TRUE(body->isHidden());
    EXPECT_TRUE(table.expanded.isEmpty());
}

// Gives each test its own writable copy of the sample bookshelf and an active profile that points
// to it.
class StatisticsWindowTest : public ::testing::Test {
protected:
    fx::TemporaryDataHome home_;
    QTemporaryDir dir_;
    // Uses dir_, so it has to stay declared after it: members are initialised in declaration
    // order.
    QString shelf_ = dir_.filePath("shelf.db");
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(QStringLiteral(EKLO_SAMPLE_BOOKSHELF), shelf_));
        // QFile::copy carries over the permissions of the source, which may be read-only, while
        // the tests need a database they can write.
        QFile::setPermissions(shelf_, QFile::ReadOwner | QFile::WriteOwner);
        // Comes before open(), so that the viewer finds the copied shelf as its database.
        fx::activate_profile(home_, DatabaseConfig::create_sqlite(shelf_));
    }
    // The PDF is taken from beside the sample shelf, while the editor's settings file goes to the
    // temporary folder.
    std::unique_ptr<StatisticsViewer> open(std::optional<qint64> book) {
        const QString pdf = QFileInfo(QStringLiteral(EKLO_SAMPLE_BOOKSHELF)).dir().filePath("first_steps_in_go.pdf");
        return std::make_unique<StatisticsViewer>(nullptr, pdf, std::nullopt, book,
                                                  dir_.filePath("book_editor_config.json"));
    }
};

TEST_F(StatisticsWindowTest, WithoutABookOnlyAWarning) {
    auto viewer = open(std::nullopt);
    ScriptedDialogs boxes;
    boxes.expect(DialogCall::Warning, "No Book");
    EXPECT_EQ(viewer->_show_book_statistics(), nullptr);
    EXPECT_EQ(boxes.calls()[0].message, "Open a book first.");
}

TEST_F(StatisticsWindowTest, TabsAuditFilterCopyTextAndRefresh) {
    auto viewer = open(1);
    // One finding for each branch of the title and the filter: an error, two warnings of which one
    // is a tenuki, and an initial tenuki that is only Info.
    const QList<AuditFinding> findings = {
        {"Error", "MISSING_SGF", 3, 1, 0, std::nullopt, "no SGF"},
        {"Warning", "TENUKI", 4, 2, 1, 17, "tenuki at move 5"},
        {"Info", "INITIAL_TENUKI", 5, 1, 0, 18, "first move elsewhere"},
        {"Warning", "SIZE", 6, 1, 2, 19, "board part"},
    };
    QWidget *window = viewer->_show_book_statistics(findings);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Book Statistics");
    EXPECT_EQ(window->size(), QSize(1080, 700));
    auto *notebook = window->findChild<eklo::toolkit::Notebook *>();
    ASSERT_NE(notebook, nullptr);
    EXPECT_EQ(notebook->tab_label(0), QString::fromUtf8("Статистика и проверки"));
    EXPECT_EQ(notebook->tab_label(1), QString::fromUtf8("Карта связей диаграмм"));
    EXPECT_EQ(notebook->tab_label(2), "Book Structure");

    auto *rows = window->findChild<QTreeWidget *>("audit_rows");
    auto *frame = window->findChild<QGroupBox *>("audit_frame");
    auto *tenuki = window->findChild<QCheckBox *>("tenuki_only");
    ASSERT_TRUE(rows && frame && tenuki);
    EXPECT_EQ(rows->topLevelItemCount(), 4);
    // The Info finding adds to neither number. The initial tenuki is also left out of the tenuki
    // count, which stays at 1 although the filter below shows two rows.
    const QString title = QString::fromUtf8("Diagrams Audit: 1 error(s), 2 warning(s); тэнуки: 1 диаграмм");
    EXPECT_EQ(frame->title(), title);
    EXPECT_EQ(rows->topLevelItem(0)->foreground(0).color(), QColor("#a40000"));
    // Each row carries the index of its finding in the full list, which stays valid when the
    // filter hides the rows between.
    EXPECT_EQ(rows->topLevelItem(3)->data(0, Qt::UserRole).toInt(), 3);
    // Keeps TENUKI and INITIAL_TENUKI, findings 1 and 2; the filter stays on for the steps that
    // follow.
    tenuki->setChecked(true);
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    EXPECT_EQ(rows->topLevelItem(0)->text(1), "TENUKI");
    EXPECT_EQ(rows->topLevelItem(1)->data(0, Qt::UserRole).toInt(), 2) << "rows keep their finding's index";
    EXPECT_EQ(frame->title(), title) << "the title counts every finding";

    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Info, "Diagrams Audit");
        // Clears the current row so that the button meets the case without a selection.
        rows->setCurrentItem(nullptr);
        button_named(window, "Go to Page")->click();
        EXPECT_EQ(boxes.calls()[0].message, "Select an audit row first.");
    }
    rows->setCurrentItem(rows->topLevelItem(0));
    button_named(window, "Go to Page")->click();
    EXPECT_EQ(viewer->current_page_index, 3) << "the first row shown is on page 4, index 3";

    // Emptied first, so that the text read below can only come from the button.
    QApplication::clipboard()->clear();
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::AutoClose, "Copied");
        button_named(window, "Copy to Clipboard")->click();
    }
    const QString opened = QApplication::clipboard()->text();
    EXPECT_TRUE(opened.startsWith("Page | Frames | Linked | Empty frame numbers\n1 | ")) << opened.toStdString();
    // All four findings are expected although the table still shows just two: copying ignores the
    // tenuki filter.
    EXPECT_TRUE(opened.endsWith("\n\nDiagrams Audit:\nError MISSING_SGF: page 3, diagram 1, Var 0: no SGF\n"
                                "Warning TENUKI: page 4, diagram 2, Var 1: tenuki at move 5\n"
                                "Info INITIAL_TENUKI: page 5, diagram 1, Var 0: first move elsewhere\n"
                                "Warning SIZE: page 6, diagram 1, Var 2: board part"))
        << opened.toStdString();

    // Refresh keeps an expanded run open and writes the audit lines without the variant.
    auto *table = window->findChild<st::StatisticsTable *>();
    ASSERT_NE(table, nullptr);
    const QString label = table->cards.firstKey();
    // Opens the first run in the old table, so that the refresh has an expanded state to carry
    // over.
    table->toggle(label);
    button_named(window, "Refresh")->click();
    QApplication::processEvents();
    st::StatisticsTable *renewed = nullptr;
    // Refresh puts a new table in place of the old one, which may still be a child of the window.
    // The search therefore passes over the old pointer and anything not visible.
    for (st::StatisticsTable *t : window->findChildren<st::StatisticsTable *>())
        if (t != table && t->isVisibleTo(window)) renewed = t;
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(renewed->expanded, QSet<QString>({label}));
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::AutoClose, "Copied");
        button_named(window, "Copy to Clipboard")->click();
    }
    const QString refreshed = QApplication::clipboard()->text();
    EXPECT_FALSE(refreshed.contains(", Var ")) << refreshed.toStdString();
    EXPECT_TRUE(refreshed.contains("\n\nDiagrams Audit:\n")) << refreshed.toStdString();

    // Saves a picture for a person to look at; nothing is compared with it.
    window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/book_statistics_window.png"));
    // Events are processed before the panel is searched, so that work queued by the change of tab
    // is done.
    notebook->select(2);
    QApplication::processEvents();
    EXPECT_NE(notebook->currentWidget()->findChild<QTreeWidget *>(), nullptr) << "the Book Structure panel";
    window->grab().save(QStringLiteral(EKLO_TEST_OUTPUT_DIR "/book_structure_panel.png"));
    // Ends the statistics window while the viewer that opened it still exists.
    viewer->_statistics_window->destroy_window();
}
