/*
 * Fills a one-book shelf and checks the contents window against it, on SQLite or PostgreSQL. The
 * filling commits its rows and closes its connection; the window then opens connections of its own
 * through the hooks of a RecordingViewer, which also notes each jump, diagram, text sync and focus
 * request. A check acts on the window and compares the tree, the status line, the recorded calls
 * and the rows in the database. Some checks change entries and one drops a table, so a check needs
 * a freshly filled shelf. A viewer has to outlive the windows that use its hooks.
 */
#include "eklo_book/editor/contents/tests/contents_window_checks.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace eklo::book::testing {

namespace {

using editor::BookContentsWindow;
using toolkit::testing::DialogCall;
using toolkit::testing::ScriptedDialogs;

// The tree as "title [page] Llevel" lines, children indented by two spaces.
QStringList shape(const toolkit::TreeTable &tree, const QString &parent = {}, int depth = 0) {
    QStringList out;
    // An empty parent lists the top-level rows, so the default argument starts at the root and the
    // recursion then passes each row as the next parent.
    for (const QString &row : tree.children(parent)) {
        // A marked level 2 entry on page 9 at depth 1 becomes "  Три [9] L2 #"; an entry without a
        // page leaves the brackets empty.
        out << QString(depth * 2, u' ') +
                   QStringLiteral("%1 [%2] L%3%4")
                       .arg(tree.text(row), tree.value(row, "page"), tree.value(row, "level"),
                            tree.value(row, "mark").isEmpty() ? QString() : QStringLiteral(" #"));
        out << shape(tree, row, depth + 1);
    }
    return out;
}

} // namespace

// The result is spliced into SQL text, so name must be a table of the schema and not outside
// input.
QString ContentsShelf::table(const QString &name) const {
    return schema.isEmpty() ? name : qualified_table(schema, name);
}

// Reads the levels over a new connection, so it sees only what the window has committed. Ordering
// by content_id lets a check compare by position: a freshly filled shelf gives {1, 3, 2, 0}.
QList<int> ContentsShelf::levels() const {
    ConnectionPtr c = connect();
    QList<int> out;
    for (const Row &r :
         c->execute(QStringLiteral("SELECT level FROM %1 ORDER BY content_id").arg(table("book_contents"))).fetchall())
        out << r[0].toInt();
    c->close();
    return out;
}

// Writes all rows in one transaction and returns the shelf with the schema and the generated
// diagram ID. The other ids are fixed by hand, so the checks can name entries 1 to 4 and book 5
// directly.
ContentsShelf fill_contents_shelf(const ShelfAccess &access) {
    ConnectionPtr c = access.connect();
    ContentsShelf shelf{access, c->is_postgresql() ? _viewer_pg_schema(access.config) : QString()};
    BookshelfSchemaOptions options;
    options.schema = shelf.schema;
    create_bookshelf_schema(c, options);
    const auto t = [&](const char *name) { return shelf.table(QString::fromLatin1(name)); };
    // The two databases use different placeholder signs, and the statements with bound values
    // insert the right one through arg().
    const QString ph = c->is_postgresql() ? "%s" : "?";
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, book_name, pdf_path, primary_language) VALUES (5, 'b', "
                              "'b.pdf', 'en')")
                   .arg(t("books")));
    c->execute(QStringLiteral("INSERT INTO %1 (book_id, language, title, author) VALUES (5, 'en', 'Go Proverbs', "
                              "'Kim'), (5, 'ru', 'Пословицы', '')")
                   .arg(t("book_translations")));
    // Entry 4 has neither a page nor a usable level: the tree is expected to show its level 0 as
    // L1. Entry 2 skips from level 1 to 3 on the same page.
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, book_id, num_page, level) VALUES (1, 5, 5, 1), (2, 5, 5, "
                              "3), (3, 5, 9, 2), (4, 5, NULL, 0)")
                   .arg(t("book_contents")));
    // arg() with two arguments replaces both markers in one pass, and each repeated %2 becomes a
    // placeholder of its own, which is why three values are bound. Entry 3 gets only a "uk" title
    // and entry 4 none, so both lack one in the contents language "ru".
    c->execute(QStringLiteral("INSERT INTO %1 (content_id, language, name) VALUES (1, 'ru', %2), (2, 'ru', %2), (3, "
                              "'uk', %2)")
                   .arg(t("content_translations"), ph),
               {QString::fromUtf8("Один"), QString::fromUtf8("Два"), QString::fromUtf8("Три")});
    // The page ids 90 and 50 differ from the page numbers 9 and 5, so code that mixes the two up
    // cannot pass by chance.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (90, 5, 9), (50, 5, 5)")
                   .arg(t("book_pages")));
    // The database picks this key, so the checks compare with shelf.diagram and not with a fixed
    // number.
    shelf.diagram = insert_returning_key(
        c, QStringLiteral("INSERT INTO %1 (book_id, dia_name) VALUES (5, 'd')").arg(t("book_diagrams")), {},
        "diagram_id");
    // On page 9 the link at position 2 is inserted before the one at position 1, so "first" has to
    // mean the position: variant 3, not 0. The link on page 50 has no diagram and must not give
    // the entries of page 5 a mark.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, diagram_id, position_on_page, n_var) VALUES (90, %2, 2, 0), "
                              "(90, %2, 1, 3), (50, NULL, 1, 0)")
                   .arg(t("page_diagram_links"), ph),
               {shelf.diagram, shelf.diagram});
    // Sequences on PostgreSQL start after the ids given by hand.
    if (c->is_postgresql())
        c->execute(
            QStringLiteral("SELECT setval(pg_get_serial_sequence('%1', 'content_id'), 100)").arg(t("book_contents")));
    // Without the commit, the connections opened later by the window and the checks would find no
    // rows.
    c->commit();
    c->close();
    return shelf;
}

// The recording hooks capture this, so the viewer must live as long as the hooks can be called,
// including the delayed focus call after a close. The access data is captured by value and does
// not depend on the caller's copy.
editor::ContentsViewerHooks RecordingViewer::hooks(const ShelfAccess &access) {
    editor::ContentsViewerHooks h;
    // Throws before it records, so a refused jump leaves no trace in calls. With pages = 6, page 9
    // gives "Page 9 is out of range (1-6)".
    h.goto_page = [this](int page) {
        if (page > pages)
            throw core::RuntimeError(QStringLiteral("Page %1 is out of range (1-%2)").arg(page).arg(pages));
        calls << QStringLiteral("goto %1").arg(page);
    };
    h.show_diagram = [this](qint64 id, int variant) { calls << QStringLiteral("diagram %1/%2").arg(id).arg(variant); };
    h.sync_text_window = [this](int page) { calls << QStringLiteral("text %1").arg(page); };
    h.set_focus = [this] { calls << QStringLiteral("focus"); };
    // Each call opens a new connection, so the window never shares a transaction with the check
    // that is running.
    h.open_connection = [access] { return BooksConnection{access.connect(), nullptr, access.config}; };
    return h;
}

void check_contents_tree(const ContentsShelf &shelf) {
    RecordingViewer viewer;
    BookContentsWindow window(&viewer.window, viewer.hooks(shelf.access), 5);
    EXPECT_EQ(window.windowTitle(), "Go Proverbs by Kim");
    // The contents language comes out as "ru" although the book's primary language, which supplies
    // the window title, is "en".
    EXPECT_EQ(window.contents_language(), "ru");
    EXPECT_EQ(window.status(), "Contents loaded");
    // The level 3 entry and the level 2 entry both hang under the level 1 entry of page 5; the
    // entry without a page comes first on SQLite and last on PostgreSQL.
    QStringList expected = {QString::fromUtf8("Один [5] L1"), QString::fromUtf8("  Два [5] L3"),
                            QString::fromUtf8("  Три [9] L2 #")};
    const QString unnamed = QStringLiteral("Unnamed [] L1");
    // An empty schema means SQLite, the same test that table() uses.
    if (shelf.schema.isEmpty()) expected.prepend(unnamed);
    else expected.append(unnamed);
    EXPECT_EQ(shape(*window.tree), expected);
    EXPECT_TRUE(window.tree->is_open(window.row_of(1)));
    EXPECT_EQ(window.tree->row_tags(window.row_of(3)), QStringList({"9", "3"}));
}

void check_level_bar_refuses_changed_rows(const ContentsShelf &shelf) {
    RecordingViewer viewer;
    BookContentsWindow window(&viewer.window, viewer.hooks(shelf.access), 5);
    const editor::toc_level_tools::LevelBar &bar = window.level_bar;
    EXPECT_FALSE(bar.apply->isEnabled());
    EXPECT_EQ(bar.level->currentText(), "H1");
    // Entry 4 is left out on purpose: its level must still be 0 after the change to the other
    // three.
    const QStringList rows = {window.row_of(1), window.row_of(2), window.row_of(3)};
    window.tree->selection_set(rows);
    EXPECT_EQ(bar.count->text(), "Selected: 3");
    EXPECT_TRUE(bar.apply->isEnabled());
    // The list starts with H1 at index 0, so index 1 is H2.
    bar.level->setCurrentIndex(1);

    // A second connection plays another user: entry 3 goes from level 2 to 4 while the window
    // still holds the 2 it loaded.
    ConnectionPtr other = shelf.connect();
    other->execute(QStringLiteral("UPDATE %1 SET level = 4 WHERE content_id = 3").arg(shelf.table("book_contents")));
    other->commit();
    other->close();
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "TOC levels");
        bar.apply->click();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, "Contents changed since loading. Refresh and try again.");
    }
    // Entries 1 and 2 had not changed since loading, yet they keep levels 1 and 3: one stale row
    // refuses the whole selection.
    EXPECT_EQ(shelf.levels(), QList<int>({1, 3, 4, 0})) << "none of the three changed";

    window.refresh_button->click();
    // The rows are looked up again because the earlier list was taken before the reload.
    window.tree->selection_set({window.row_of(1), window.row_of(2), window.row_of(3)});
    // The level is not chosen again, so this also shows that H2 survives the refused attempt and
    // the refresh.
    bar.apply->click();
    EXPECT_EQ(shelf.levels(), QList<int>({2, 2, 2, 0}));
    EXPECT_EQ(window.status(), "Updated 3 headings to H2");
    QStringList selected;
    for (const QString &row : window.tree->selection()) selected << window.tree->value(row, "id");
    // Sorted because the order of the selection is not part of the check.
    selected.sort();
    EXPECT_EQ(selected, QStringList({"1", "2", "3"})) << "the changed rows are selected again after the reload";
    EXPECT_EQ(bar.count->text(), "Selected: 3");

    window.tree->selection_set({window.row_of(4)});
    // Index 5 is H6. The level bar stores 6 as it is, while the entry dialog holds its result to
    // 5.
    window.level_bar.level->setCurrentIndex(5);
    bar.apply->click();
    EXPECT_EQ(shelf.levels(), QList<int>({2, 2, 2, 6}));
}

void check_entry_commands(const ContentsShelf &shelf) {
    RecordingViewer viewer;
    editor::ContentsViewerHooks hooks = viewer.hooks(shelf.access);
    std::optional<editor::contents_store::EntryFields> answer;
    editor::contents_store::EntryFields offered;
    QString asked_title;
    // Replaces the entry dialog: it notes what the window offers and returns whatever answer holds
    // at that moment. The locals are captured by reference and are therefore declared before the
    // window.
    hooks.ask_entry = [&](QWidget *, const QString &title, const editor::contents_store::EntryFields &initial) {
        asked_title = title;
        offered = initial;
        return answer;
    };
    BookContentsWindow window(&viewer.window, hooks, 5);
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Warning, "Edit TOC Item");
        // With nothing selected, Edit must warn instead of asking for an entry; answer is still
        // empty at this point.
        window.tree->selection_set({});
        window.edit_item();
    }
    // An entry without a title in the contents language opens with the title shown and keeps it.
    window.tree->selection_set({window.row_of(3)});
    answer = editor::contents_store::EntryFields{QString::fromUtf8("Три"), 11, 2};
    window.edit_button->click();
    EXPECT_EQ(asked_title, "Edit TOC Item");
    EXPECT_EQ(offered.title, QString::fromUtf8("Три"));
    EXPECT_EQ(offered.page, 9);
    EXPECT_EQ(window.status(), "TOC item updated");
    ConnectionPtr c = shelf.connect();
    // Gives the stored title of an entry in one language, or "-" if there is no such row.
    const auto title_of = [&](qint64 id, const char *language) {
        const auto row = c->execute(QStringLiteral("SELECT name FROM %1 WHERE content_id = %2 AND language = %2")
                                        .arg(shelf.table("content_translations"), c->is_postgresql() ? "%s" : "?"),
                                    {id, QString::fromLatin1(language)})
                             .fetchone();
        // Ends the read transaction, so this connection holds no lock while the window writes and
        // the next read sees the window's latest commit.
        c->rollback();
        return row ? (*row)[0].toString() : QStringLiteral("-");
    };
    // Entry 3 had only a "uk" title: the edit adds a "ru" row beside it and leaves the old one
    // alone.
    EXPECT_EQ(title_of(3, "ru"), QString::fromUtf8("Три"));
    EXPECT_EQ(title_of(3, "uk"), QString::fromUtf8("Три"));

    answer = editor::contents_store::EntryFields{"Appendix", std::nullopt, 1};
    window.add_button->click();
    EXPECT_EQ(asked_title, "Add TOC Item");
    EXPECT_EQ(offered.level, 1);
    EXPECT_EQ(window.status(), "TOC item added");
    QStringList titles;
    // children() without a parent lists only the top level, which is where a level 1 entry
    // belongs.
    for (const QString &row : window.tree->children()) titles << window.tree->text(row);
    EXPECT_TRUE(titles.contains("Appendix")) << titles.join(", ").toStdString();

    // Deleting the level 1 entry keeps the entries below it, which find another parent.
    window.tree->selection_set({window.row_of(1)});
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::YesNo, "Delete TOC Item").answer_with(true);
        window.delete_button->click();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_EQ(boxes.calls()[0].message, QString::fromUtf8("Delete 'Один'?"));
    }
    EXPECT_EQ(window.status(), "TOC item deleted");
    // row_of() gives an empty string for an entry that is not in the tree.
    EXPECT_TRUE(window.row_of(1).isEmpty());
    EXPECT_FALSE(window.row_of(2).isEmpty());
    // The titles of a deleted entry have to go with it; "-" means that no row is left.
    EXPECT_EQ(title_of(1, "ru"), "-");

    // A failed write changes nothing and says so under the command's title.
    window.tree->selection_set({window.row_of(2)});
    answer = editor::contents_store::EntryFields{"x", 3, 1};
    window.edit_item();
    EXPECT_EQ(title_of(2, "ru"), "x") << "an existing title is replaced";
    // Only the table of titles is dropped. book_contents still takes a new row, so the add can
    // fail halfway, and answer still holds the fields of the last edit.
    c->execute(QStringLiteral("DROP TABLE %1").arg(shelf.table("content_translations")));
    c->commit();
    {
        ScriptedDialogs boxes;
        boxes.expect(DialogCall::Error, "Add TOC Item");
        window.add_item();
        ASSERT_EQ(boxes.calls().size(), 1u);
        EXPECT_TRUE(boxes.calls()[0].message.startsWith("Failed to add item:\n"));
    }
    // Four filled entries, plus "Appendix", minus the deleted entry 1 makes 4. A count of 5 would
    // mean that the failed add left its row behind.
    EXPECT_EQ(c->execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(shelf.table("book_contents")))
                  .fetchone()
                  .value()[0]
                  .toInt(),
              4)
        << "the entry of the failed add is rolled back";
    c->rollback();
    c->close();
}

void check_navigation(const ContentsShelf &shelf) {
    // Delayed work runs on this clock and moves only with advance(), so the delays are checked to
    // the millisecond without waiting.
    toolkit::VirtualScheduler clock;
    RecordingViewer viewer;
    // Puts page 5 within reach and page 9 out of it, so one shelf serves both the successful and
    // the refused jump.
    viewer.pages = 6;
    // On the heap, because closing the window also deletes it.
    auto *window = new BookContentsWindow(&viewer.window, viewer.hooks(shelf.access), 5);
    window->show();
    window->tree->selection_set({window->row_of(2)});
    window->go_button->click();
    EXPECT_EQ(window->status(), "Jumped to page 5");
    window->tree->selection_set({window->row_of(3)});
    QTest::keyClick(window->tree, Qt::Key_Return);
    EXPECT_TRUE(window->status().startsWith("Navigation error: Page 9 is out of range"))
        << window->status().toStdString();
    window->tree->selection_set({window->row_of(4)});
    window->go_to_selected(); // no page: nothing
    // The refused jump to page 9 threw inside goto_page, so neither it nor a text sync for that
    // page is recorded.
    EXPECT_EQ(viewer.calls, QStringList({"goto 5", "text 5"}));

    // A click in the mark column of the marked row opens the page's first diagram a moment later.
    viewer.pages = 20;
    viewer.calls.clear();
    const QString marked = window->row_of(3);
    // The row must be scrolled into view first, as its rectangle is used as the place to click.
    window->tree->see(marked);
    const QRect rect = window->tree->row_rect(marked);
    // Section 1 is the mark column. The 10 pixels move the click off the column's left edge, and
    // the same x serves for the unmarked row below.
    const int mark_x = window->tree->header()->sectionViewportPosition(1) + 10;
    QTest::mouseClick(window->tree->viewport(), Qt::LeftButton, {}, QPoint(mark_x, rect.center().y()));
    EXPECT_EQ(window->tree->selection(), QStringList({marked}));
    // The click selects the row at once, but the jump waits for the clock.
    EXPECT_TRUE(viewer.calls.isEmpty());
    clock.advance(1);
    // Variant 3 belongs to the link at position 1. Unlike the Go button, a click on the mark syncs
    // no text window.
    EXPECT_EQ(viewer.calls, QStringList({"goto 9", QStringLiteral("diagram %1/3").arg(shelf.diagram)}));
    EXPECT_EQ(window->status(), QStringLiteral("Opened diagram %1 on page 9").arg(shelf.diagram));
    // An unmarked row is only selected.
    viewer.calls.clear();
    const QRect plain = window->tree->row_rect(window->row_of(2));
    QTest::mouseClick(window->tree->viewport(), Qt::LeftButton, {}, QPoint(mark_x, plain.center().y()));
    clock.advance(10);
    EXPECT_TRUE(viewer.calls.isEmpty());
    EXPECT_EQ(window->tree->selection(), QStringList({window->row_of(2)}));

    // The window manager's close hands the focus back 50 ms later, after the window is gone.
    QPointer<BookContentsWindow> alive(window);
    window->close();
    // 49 ms must do nothing and one more makes 50, so the delay is pinned from both sides.
    clock.advance(49);
    EXPECT_TRUE(viewer.calls.isEmpty());
    clock.advance(1);
    EXPECT_EQ(viewer.calls, QStringList({"focus"}));
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // QPointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive);
}

namespace {

// Two pages; bookmarks "Основы игры" (page 1) with the child "Задачи на захват" (page 2) and one
// without a destination. Offsets are left to the reader's repair.
QByteArray outline_pdf() {
    // Writes a PDF text string in hex: the byte order mark FEFF, then four digits per UTF-16 unit.
    // "О" is U+041E, so number() gives "41e", the padding makes it "041e" and toUpper() "041E".
    const auto utf16 = [](const QString &text) {
        QByteArray hex = "<FEFF";
        for (const QChar ch : text) hex += QByteArray::number(ch.unicode(), 16).rightJustified(4, '0').toUpper();
        return hex + ">";
    };
    QByteArray pdf = "%PDF-1.4\n";
    pdf += "1 0 obj << /Type /Catalog /Pages 2 0 R /Outlines 5 0 R >> endobj\n";
    pdf += "2 0 obj << /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >> endobj\n";
    pdf += "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    pdf += "4 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >> endobj\n";
    pdf += "5 0 obj << /Type /Outlines /First 6 0 R /Last 8 0 R /Count 3 >> endobj\n";
    // The object numbers tie the outline together: 7 is the child of 6, and 8 follows 6 on the
    // same tier. The destination names page object 3, the first in /Kids, and so page 1.
    pdf += "6 0 obj << /Title " + utf16(QString::fromUtf8("Основы игры")) +
           " /Parent 5 0 R /Next 8 0 R /First 7 0 R /Last 7 0 R /Count 1 /Dest [3 0 R /Fit] >> endobj\n";
    pdf += "7 0 obj << /Title " + utf16(QString::fromUtf8("Задачи на захват")) +
           " /Parent 6 0 R /Dest [4 0 R /Fit] >> endobj\n";
    // Has no /Dest, so it resolves to no page and must be missing from the import.
    pdf += "8 0 obj << /Title (Nowhere) /Parent 5 0 R /Prev 6 0 R >> endobj\n";
    pdf += "trailer << /Root 1 0 R /Size 9 >>\n%%EOF\n";
    return pdf;
}

} // namespace

void check_bulk_import(const ContentsShelf &shelf) {
    ConnectionPtr c = shelf.connect();
    const auto t = [&](const char *name) { return shelf.table(QString::fromLatin1(name)); };
    const QString ph = c->is_postgresql() ? "%s" : "?";
    // The contents list fills pages 3 and 4; page 6 prints a line of the same form after body text.
    c->execute(
        QStringLiteral("INSERT INTO %1 (page_id, book_id, page_number) VALUES (30, 5, 3), (40, 5, 4), (60, 5, 6)")
            .arg(t("book_pages")));
    // Page 5 gets plain text on purpose: it ends the run of contents pages, so the matching line
    // on page 6 must not be picked up.
    c->execute(QStringLiteral("INSERT INTO %1 (page_id, language, content) VALUES (30, 'ru', %2), (40, 'ru', %2), "
                              "(50, 'ru', %2), (60, 'ru', %2)")
                   .arg(t("page_translations"), ph),
               {QString::fromUtf8("Содержание\nГлава 1 .. 5\nГлава 2 .. 9"), QString::fromUtf8("Ответы .. 20"),
                QString::fromUtf8("Обычный текст страницы"), QString::fromUtf8("Таблица .. 7")});
    // An empty path comes first, for the message about a missing PDF path; later steps set real
    // and false paths.
    c->execute(QStringLiteral("UPDATE %1 SET pdf_path = '' WHERE book_id = 5").arg(t("books")));
    c->commit();

    RecordingViewer viewer;
    editor::ContentsViewerHooks hooks = viewer.hooks(shelf.access);
    std::optional<QString> pasted;
    QStringList previewed;
    bool apply = true;
    // Both replaced dialogs read their locals by reference, so a step changes pasted or apply and
    // then runs the next command.
    hooks.paste_contents_text = [&](QWidget *) { return pasted; };
    hooks.preview_candidates = [&](QWidget *, const QString &title,
                                   const QList<editor::contents_import::Candidate> &cs) {
        QStringList rows;
        for (const auto &candidate : cs)
            rows << QStringLiteral("%1 L%2 %3 %4")
                        .arg(candidate.num_page)
                        .arg(candidate.level)
                        .arg(candidate.language, candidate.name);
        // One string per preview, such as "Import Text TOC: 5 L1 ru Глава 1;9 L1 ru Глава 2", so
        // title, order and fields are compared at once.
        previewed << title + ": " + rows.join(u';');
        return apply;
    };
    BookContentsWindow window(&viewer.window, hooks, 5);
    toolkit::testing::ScriptedDialogs boxes;
    boxes.allow_messages();
    const auto last_message = [&] { return boxes.calls().empty() ? QString() : boxes.calls().back().message; };
    const auto entries = [&] {
        return c->execute(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t("book_contents")))
            .fetchone()
            .value()[0]
            .toInt();
    };

    // Pasted text: one candidate per new line; Apply All twice creates the entries once.
    pasted = QStringLiteral("Contents\nLesson 1 pg003\nProblems .... 12\nProblems .... 12\n");
    window.run_bulk_command("Generate from Text");
    // "Contents" has no page and is skipped, "pg003" is read as page 3, and the repeated line
    // gives one candidate.
    EXPECT_EQ(previewed.value(0), "Generate Contents from Text: 3 L1 ru Lesson 1;12 L2 ru Problems");
    EXPECT_EQ(last_message(), "Created 2 TOC items.");
    window.run_bulk_command("Generate from Text");
    EXPECT_EQ(last_message(), "Created 0 TOC items.");
    // Four filled entries plus the two created in the first run.
    EXPECT_EQ(entries(), 6);
    // A title in other letter case is the entry the page has, in Cyrillic as in Latin.
    pasted = QString::fromUtf8("ОДИН стр. 5\nнумерация .. 5");
    window.run_bulk_command("Generate from Text");
    // "ОДИН" matches the existing "Один" on page 5, so only the second line is new and the total
    // becomes 7.
    EXPECT_EQ(last_message(), "Created 1 TOC items.");
    pasted.reset(); // the paste dialog cancelled
    const size_t shown = boxes.calls().size();
    window.run_bulk_command("Generate from Text");
    // A cancelled paste ends the command silently, without a message.
    EXPECT_EQ(boxes.calls().size(), shown);
    pasted = QStringLiteral("no contents here");
    window.run_bulk_command("Generate from Text");
    EXPECT_EQ(last_message(), "No TOC lines found.");

    // Only the first run of contents pages; the preview's Cancel inserts nothing.
    apply = false;
    window.run_bulk_command("Import Text TOC");
    EXPECT_EQ(previewed.last(), QString::fromUtf8("Import Text TOC: 5 L1 ru Глава 1;9 L1 ru Глава 2;20 L2 ru Ответы"));
    // Still 7, the count from before the preview that was answered with Cancel.
    EXPECT_EQ(entries(), 7);
    window.run_bulk_command("Auto Build");
    EXPECT_EQ(last_message(), "No heading candidates found for language 'ru'.");
    window.run_bulk_command("Import PDF TOC");
    EXPECT_EQ(last_message(), "This book has no PDF path.");
    c->execute(QStringLiteral("UPDATE %1 SET pdf_path = '/nonexistent/b.pdf' WHERE book_id = 5").arg(t("books")));
    // The window reads the book's path over its own connection, so each change of path or password
    // is committed before the next command.
    c->commit();
    window.run_bulk_command("Import PDF TOC");
    EXPECT_EQ(boxes.calls().back().kind, toolkit::testing::DialogCall::Error);
    EXPECT_EQ(last_message(), "PDF file not found:\n/nonexistent/b.pdf");

    // Bookmarks of a real file: Russian titles take "ru" whatever the contents language; an entry
    // without a page is left out.
    QTemporaryDir dir;
    const QString pdf = dir.filePath("outline.pdf");
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(outline_pdf());
    file.close();
    c->execute(QStringLiteral("UPDATE %1 SET pdf_path = %2 WHERE book_id = 5").arg(t("books"), ph), {pdf});
    c->commit();
    apply = true;
    window.run_bulk_command("Import PDF TOC");
    EXPECT_EQ(previewed.last(), QString::fromUtf8("Import PDF TOC: 1 L1 ru Основы игры;2 L2 ru Задачи на захват"));
    EXPECT_EQ(last_message(), "Imported 2 TOC items.");
    // The 7 entries from before plus the two bookmarks that have a page.
    EXPECT_EQ(entries(), 9);
    // A protected copy opens with the book's stored password only.
    const QString locked = dir.filePath("locked.pdf");
    write_encrypted_pdf(pdf, locked, "secret", "owner");
    c->execute(QStringLiteral("UPDATE %1 SET pdf_path = %2, password = NULL WHERE book_id = 5").arg(t("books"), ph),
               {locked});
    c->commit();
    window.run_bulk_command("Import PDF TOC");
    EXPECT_EQ(last_message(), "Failed to import PDF TOC:\nPDF is password-protected and the stored password is "
                              "missing or incorrect.");
    c->execute(QStringLiteral("UPDATE %1 SET password = 'secret' WHERE book_id = 5").arg(t("books")));
    c->commit();
    window.run_bulk_command("Import PDF TOC");
    // Zero is a success here: the file opened, and its two bookmarks are already entries from the
    // unprotected copy.
    EXPECT_EQ(last_message(), "Imported 0 TOC items.");
    QFile damaged(locked);
    // WriteOnly truncates the file, so the text below becomes its whole content.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("not a pdf");
    damaged.close();
    window.run_bulk_command("Import PDF TOC");
    // Only the start is compared, because the rest is the detail of the failure to read the file.
    EXPECT_TRUE(last_message().startsWith("Failed to import PDF TOC:\n")) << last_message().toStdString();
    EXPECT_EQ(entries(), 9);
}

} // namespace eklo::book::testing
