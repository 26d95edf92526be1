/*
 * Shows a book's table of contents as a tree and lets the user navigate, edit and bulk-import it.
 * Database work goes through short connections opened per operation, and the tree is rebuilt from
 * the database after each change instead of being patched. Rows are therefore temporary, while the
 * contents ID in a row's cell is what ties it to its record. The import commands share one path:
 * gather candidates, preview, insert, reload. Hooks supplied by the owner can replace the
 * connection, the dialogs and the navigation.
 */
#include "eklo_book/editor/contents/book_contents_window.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/contents/contents_entry_dialog.h"
#include "eklo_book/editor/contents/contents_import_dialogs.h"
#include "eklo_book/editor/core/toc_hierarchy.h"
#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/shell/book_list.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::editor {

namespace {

namespace cs = contents_store;

// Built on first use, then shared by all functions in this file.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.contents"));
    return logger;
}

const QString DIAGRAM_MARK = QString::fromUtf8("▦");
// These keys are used both to define the columns and to read cells back, so the tree doubles as
// the store for page, level and ID.
const QString MARK = QStringLiteral("mark"), PAGE = QStringLiteral("page"), LEVEL = QStringLiteral("level"),
              ID = QStringLiteral("id");

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

QString page_text(const std::optional<int> &page) { return page ? QString::number(*page) : QString(); }

// Blank or non-numeric text gives no value, which is how an empty cell is told from a number: " 12
// " gives 12, "" gives nothing.
std::optional<qint64> number_of(const QString &text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// Runs work on a connection from the owner's hook, or from the viewer's own opener when there is
// no hook, and returns its result. The schema is empty for databases other than PostgreSQL.
// Exceptions from work are not handled here, so callers need their own try block.
template <class Work>
auto BookContentsWindow::with_connection(Work &&work) {
    return on_books_connection(
        [this] { return hooks_.open_connection ? hooks_.open_connection() : _viewer_open_books_connection(); },
        [&](BooksConnection &books) {
            const QString schema = books.connection->is_postgresql() ? _viewer_pg_schema(books.config) : QString();
            return work(*books.connection, schema);
        });
}

// Builds the widgets first and loads the contents last, because loading writes to both the tree
// and the status label.
BookContentsWindow::BookContentsWindow(QWidget *parent_viewer, ContentsViewerHooks hooks, qint64 book_id)
    : toolkit::TopWindow(parent_viewer), hooks_(std::move(hooks)), book_id_(book_id) {
    setWindowTitle(QStringLiteral("Table of Contents"));
    resize(600, 480);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);

    auto *header = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Table of Contents"), central);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    header->addWidget(heading);
    header->addStretch();
    go_button = new QPushButton(QStringLiteral("Go"), central);
    refresh_button = new QPushButton(QStringLiteral("Refresh"), central);
    close_button = new QPushButton(QStringLiteral("Close"), central);
    for (QPushButton *b : {go_button, refresh_button, close_button}) header->addWidget(b);
    column->addLayout(header);

    auto *tools = new QHBoxLayout;
    add_button = new QPushButton(QStringLiteral("Add"), central);
    edit_button = new QPushButton(QStringLiteral("Edit"), central);
    delete_button = new QPushButton(QStringLiteral("Delete"), central);
    for (QPushButton *b : {add_button, edit_button, delete_button}) tools->addWidget(b);
    for (const char *name : {"Import PDF TOC", "Import Text TOC", "Generate from Text", "Auto Build"}) {
        auto *b = new QPushButton(QString::fromLatin1(name), central);
        tools->addWidget(b);
        bulk_buttons << b;
        // The button's caption is also the command name. run_bulk_command compares it with the
        // same strings, so a changed caption must be changed there too.
        connect(b, &QPushButton::clicked, this, [this, b] { run_bulk_command(b->text()); });
    }
    tools->addStretch();
    column->addLayout(tools);

    tree = new toolkit::TreeTable({{MARK, QString(), 34, 20, false, Qt::AlignCenter},
                                   {PAGE, QStringLiteral("Page"), 80},
                                   {LEVEL, QStringLiteral("Level"), 60},
                                   {ID, QStringLiteral("ID"), 70}},
                                  true, central);
    tree->set_heading(QStringLiteral("#0"), QStringLiteral("Section"));
    tree->setColumnWidth(0, 380);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    column->addWidget(tree, 1);
    // The level controls work on the tree's rows and hand the chosen rows and level to
    // apply_levels, which does the checking and the writing.
    level_bar = toc_level_tools::add_level_controls(
        central, tree, [this](const QStringList &rows, int level) { apply_levels(rows, level); });

    status_ = new QLabel(QStringLiteral("Loading…"), central);
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    column->addWidget(status_);
    setCentralWidget(central);

    connect(go_button, &QPushButton::clicked, this, [this] { go_to_selected(); });
    connect(refresh_button, &QPushButton::clicked, this, [this] { load_contents(); });
    connect(close_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(add_button, &QPushButton::clicked, this, [this] { add_item(); });
    connect(edit_button, &QPushButton::clicked, this, [this] { edit_item(); });
    connect(delete_button, &QPushButton::clicked, this, [this] { delete_item(); });
    // A double click outside the rows arrives with an empty row and is ignored, so it does not
    // jump to the current selection.
    tree->on_double_click(this, [this](const QString &row, const QString &) {
        if (!row.isEmpty()) go_to_selected();
    });
    // Two filters are needed: key presses reach the tree itself, while mouse presses go to its
    // viewport.
    tree->installEventFilter(this);
    tree->viewport()->installEventFilter(this);
    on_close_request([this] {
        // The focus goes back after this window is gone, so the timer belongs to the main window.
        if (QWidget *owner = parentWidget(); owner && hooks_.set_focus)
            toolkit::scheduler().after(owner, 50, hooks_.set_focus);
        destroy_window();
    });

    load_contents();
    center_on_owner();
    // Delayed so that activation and keyboard focus are requested from the event loop, after the
    // constructor has returned.
    after(100, [this] {
        activateWindow();
        tree->setFocus();
    });
}

QString BookContentsWindow::status() const { return status_->text(); }

void BookContentsWindow::set_status(const QString &text) { status_->setText(text); }

// Searches the tree level by level: the first pending row is taken and its children are added at
// the end. Returns an empty string when no row has this ID.
QString BookContentsWindow::row_of(qint64 content_id) const {
    QStringList pending = tree->children();
    while (!pending.isEmpty()) {
        const QString row = pending.takeFirst();
        if (content_id_of(row) == content_id) return row;
        pending << tree->children(row);
    }
    return {};
}

// Part and chapter rows of the older format have a blank ID cell and give no value. Editing,
// deleting and level changes rely on this to refuse them.
std::optional<qint64> BookContentsWindow::content_id_of(const QString &row) const {
    if (row.isEmpty() || !tree->exists(row)) return std::nullopt;
    return number_of(tree->value(row, ID));
}

// Reads the page back from the cell, so a row without a page gives no value and cannot be a
// navigation target.
std::optional<int> BookContentsWindow::page_of(const QString &row) const {
    if (row.isEmpty() || !tree->exists(row)) return std::nullopt;
    const auto page = number_of(tree->value(row, PAGE));
    return page ? std::optional<int>(int(*page)) : std::nullopt;
}

// With several rows selected the first one counts, so navigation, editing and deleting each act on
// a single row.
QString BookContentsWindow::selected_row() const {
    const QStringList rows = tree->selection();
    return rows.isEmpty() ? QString() : rows.first();
}

// Empties the tree and the diagram map, then fills both again from the database. Errors end up in
// the log and the status line and are not passed on. Since it writes the status itself, callers
// put their own message there after the call.
void BookContentsWindow::load_contents() {
    tree->clear_rows();
    diagrams_.clear();
    try {
        with_connection([&](Connection &connection, const QString &schema) {
            if (const auto heading = cs::book_heading(connection, schema, book_id_)) {
                QString title = heading->title.isEmpty() ? QStringLiteral("Table of Contents") : heading->title;
                if (!heading->author.isEmpty()) title += QStringLiteral(" by ") + heading->author;
                setWindowTitle(title);
            }
            // Kept in the member because adding and editing later write in the language that was
            // shown.
            language_ = cs::resolve_content_language(connection, schema, book_id_);
            QMap<int, cs::PageDiagram> by_page;
            // The diagram marks are optional. On PostgreSQL a failed statement blocks the rest of
            // its transaction, so this lookup gets its own savepoint and the contents can still be
            // read after a failure.
            try {
                Savepoint guard(connection, QStringLiteral("contents_diagram_map"));
                by_page = cs::diagram_map(connection, schema, book_id_);
            } catch (const std::exception &e) {
                log().warning(QStringLiteral("[BOOK_CONTENTS] Failed to load diagram map: ") + what(e));
            }
            const QList<cs::ContentEntry> entries = cs::load_contents(connection, schema, book_id_, language_);
            if (!entries.isEmpty()) {
                // Holds the row last inserted at a given level. Parents are looked up among rows
                // already in the tree, so the entries have to be handled in list order.
                std::map<int, QString> parents;
                for (const cs::ContentEntry &entry : entries) {
                    const QString parent = toc_hierarchy::parent_for_level(parents, entry.level, QString());
                    // An entry is marked when it has a page and that page has a diagram; two
                    // entries on the same page are both marked with the same diagram.
                    const bool marked = entry.page && by_page.contains(*entry.page);
                    const QString id = QString::number(entry.content_id);
                    const QString row = tree->insert(
                        parent, -1, QString(), entry.title,
                        {marked ? DIAGRAM_MARK : QString(), page_text(entry.page), QString::number(entry.level), id},
                        {page_text(entry.page), id});
                    // Replaces the earlier row of this level, so the next deeper entry is placed
                    // under this one and not under its predecessor.
                    parents[entry.level] = row;
                    if (!parent.isEmpty()) tree->set_open(parent, true);
                    // Keyed by contents ID, which open_row_diagram reads from the row's cell.
                    if (marked) diagrams_.insert(entry.content_id, by_page.value(*entry.page));
                }
                set_status(QStringLiteral("Contents loaded"));
                return;
            }
            // Reached only when there are no entries. The older part and chapter tables are read
            // on databases other than PostgreSQL; there the list stays empty.
            const QList<cs::OlderPart> parts = connection.is_postgresql() ? QList<cs::OlderPart>()
                                                                          : cs::load_older_parts(connection, book_id_);
            if (parts.isEmpty()) {
                tree->insert(QString(), -1, QString(), QStringLiteral("No contents available"));
                set_status(QStringLiteral("No table of contents found"));
                return;
            }
            for (const cs::OlderPart &part : parts) {
                // Level and ID stay blank: these rows can be used to jump to a page but not to
                // edit anything.
                const QString row = tree->insert(QString(), -1, QString(), QStringLiteral("Part: ") + part.name,
                                                 {QString(), page_text(part.start_page), QString(), QString()},
                                                 {page_text(part.start_page), QString()});
                for (const cs::OlderChapter &chapter : part.chapters)
                    tree->insert(row, -1, QString(), QStringLiteral("Chapter: ") + chapter.name,
                                 {QString(), page_text(chapter.start_page), QString(), QString()},
                                 {page_text(chapter.start_page), QString()});
                if (!part.chapters.isEmpty()) tree->set_open(row, true);
            }
            set_status(QStringLiteral("Contents loaded"));
        });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Failed to load contents: ") + what(e));
        set_status(QStringLiteral("Error: ") + what(e));
    }
}

// A selection without a page is silently ignored. Each hook is optional, and an exception from
// either one ends in the status line.
void BookContentsWindow::go_to_selected() {
    const std::optional<int> page = page_of(selected_row());
    if (!page) return;
    try {
        if (hooks_.goto_page) hooks_.goto_page(*page);
        if (hooks_.sync_text_window) hooks_.sync_text_window(*page);
        set_status(QStringLiteral("Jumped to page %1").arg(*page));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Navigation failed: ") + what(e));
        set_status(QStringLiteral("Navigation error: ") + what(e));
    }
}

// Does nothing unless the row has an ID, a page and a diagram found during the last load.
void BookContentsWindow::open_row_diagram(const QString &row) {
    const std::optional<qint64> id = content_id_of(row);
    const std::optional<int> page = page_of(row);
    if (!id || !page || !diagrams_.contains(*id)) return;
    // A copy, so it stays valid if one of the hooks below causes the contents to be loaded again.
    const cs::PageDiagram diagram = diagrams_.value(*id);
    try {
        // The page is changed first, so the diagram is opened with its own page already current.
        if (hooks_.goto_page) hooks_.goto_page(*page);
        // Opening the specific diagram is preferred; without that hook the general viewer is
        // opened, which is not told which diagram is meant.
        if (hooks_.show_diagram) hooks_.show_diagram(diagram.diagram_id, diagram.variant);
        else if (hooks_.show_diagram_viewer) hooks_.show_diagram_viewer();
        set_status(QStringLiteral("Opened diagram %1 on page %2").arg(diagram.diagram_id).arg(*page));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Failed to open diagram: ") + what(e));
        set_status(QStringLiteral("Diagram error: ") + what(e));
    }
}

// Handles two inputs ahead of the tree: a left click in the mark column and Return or Enter.
// Everything else goes on to the base class.
bool BookContentsWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == tree->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QPoint at = mouse->position().toPoint();
        const QString row = tree->identify_row(at.y());
        if (mouse->button() == Qt::LeftButton && !row.isEmpty() && tree->identify_column(at.x()) == MARK) {
            tree->selection_set({row});
            // Without a mark the press is passed on, so the tree handles it as an ordinary click.
            if (tree->value(row, MARK).isEmpty()) return false;
            // Opening waits until this mouse press has been dealt with. The row is looked up again
            // by then, so if a reload has removed it nothing happens.
            after(1, [this, row] { open_row_diagram(row); });
            return true;
        }
    }
    if (watched == tree && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Qt reports the main key as Return and the keypad key as Enter, so both are tested.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            go_to_selected();
            return true;
        }
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

// The hook, when set, takes the place of the dialog. No value means the user cancelled, and
// callers then leave without touching the database.
std::optional<cs::EntryFields> BookContentsWindow::ask(const QString &title, const cs::EntryFields &initial) {
    if (hooks_.ask_entry) return hooks_.ask_entry(this, title, initial);
    return toolkit::ask_modal(new ContentsEntryDialog(this, title, initial));
}

// The dialog runs before a connection is opened, so no transaction is held while the user types.
void BookContentsWindow::add_item() {
    const QString title = QStringLiteral("Add TOC Item");
    const auto entry = ask(title, {});
    if (!entry) return;
    try {
        with_connection([&](Connection &connection, const QString &schema) {
            Transaction transaction(connection);
            cs::add_entry(connection, schema, book_id_, language_, *entry);
        });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Failed to add item: ") + what(e));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Failed to add item:\n") + what(e));
        // Leaves without reloading, so the tree keeps its rows and selection after a failure.
        return;
    }
    load_contents();
    // Comes after the reload, which would otherwise overwrite the message with its own.
    set_status(QStringLiteral("TOC item added"));
}

// The ID is taken from the row before the dialog opens and identifies the record from then on, so
// the update does not depend on the row still existing.
void BookContentsWindow::edit_item() {
    const QString title = QStringLiteral("Edit TOC Item");
    const QString row = selected_row();
    const std::optional<qint64> id = content_id_of(row);
    if (!id) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Please select a TOC item first."));
        return;
    }
    // The dialog starts with what the tree shows; a level cell that holds no number counts as
    // level 1.
    cs::EntryFields shown{tree->text(row), page_of(row), int(number_of(tree->value(row, LEVEL)).value_or(1))};
    const auto entry = ask(title, shown);
    if (!entry) return;
    try {
        with_connection([&](Connection &connection, const QString &schema) {
            Transaction transaction(connection);
            cs::update_entry(connection, schema, *id, language_, *entry);
        });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Failed to edit item: ") + what(e));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Failed to edit item:\n") + what(e));
        return;
    }
    load_contents();
    set_status(QStringLiteral("TOC item updated"));
}

// Follows the same steps as editing, with a confirmation in place of the entry dialog. The
// deletion is addressed by contents ID alone, without a language.
void BookContentsWindow::delete_item() {
    const QString title = QStringLiteral("Delete TOC Item");
    const QString row = selected_row();
    const std::optional<qint64> id = content_id_of(row);
    if (!id) {
        toolkit::dialogs().show_warning(this, title, QStringLiteral("Please select a TOC item first."));
        return;
    }
    // The question comes before the connection is opened, so answering no leaves the database
    // untouched.
    if (!toolkit::dialogs().ask_yes_no(this, title, QStringLiteral("Delete '%1'?").arg(tree->text(row)))) return;
    try {
        with_connection([&](Connection &connection, const QString &schema) {
            Transaction transaction(connection);
            cs::delete_entry(connection, schema, *id);
        });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Failed to delete item: ") + what(e));
        toolkit::dialogs().show_error(this, title, QStringLiteral("Failed to delete item:\n") + what(e));
        return;
    }
    load_contents();
    set_status(QStringLiteral("TOC item deleted"));
}

// Accepts levels 1 to 6 and ignores an empty selection. The rows are all checked before anything
// is written: one row without an ID or level stops the whole change.
void BookContentsWindow::apply_levels(const QStringList &rows, int level) {
    if (rows.isEmpty() || level < 1 || level > 6) return;
    const QString title = QStringLiteral("TOC levels");
    QList<cs::ShownLevel> shown;
    for (const QString &row : rows) {
        const std::optional<qint64> id = content_id_of(row);
        const std::optional<qint64> was = id ? number_of(tree->value(row, LEVEL)) : std::nullopt;
        if (!id || !was) {
            toolkit::dialogs().show_warning(this, title, QStringLiteral("Select entries with a contents ID."));
            return;
        }
        // Passes on the level the user saw together with the ID, so set_levels has both the old
        // and the new value for each entry.
        shown << cs::ShownLevel{*id, int(*was)};
    }
    try {
        with_connection([&](Connection &connection, const QString &schema) {
            cs::set_levels(connection, schema, book_id_, shown, level);
        });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Failed to set levels: ") + what(e));
        toolkit::dialogs().show_error(this, title, what(e));
        return;
    }
    load_contents();
    // Reloading has replaced the rows, so the selection is restored by looking up each ID. Entries
    // that are no longer in the tree are left out.
    QStringList again;
    for (const cs::ShownLevel &row : shown)
        if (const QString found = row_of(row.content_id); !found.isEmpty()) again << found;
    tree->selection_set(again);
    // The count is of the entries requested: two rows set to level 3 give "Updated 2 headings to
    // H3".
    set_status(QStringLiteral("Updated %1 headings to H%2").arg(shown.size()).arg(level));
}

// Matches the caption of the clicked button; text that matches none of the four commands does
// nothing.
void BookContentsWindow::run_bulk_command(const QString &command) {
    if (command == QLatin1String("Import PDF TOC")) {
        _import_pdf_toc();
    } else if (command == QLatin1String("Import Text TOC")) {
        _import_text_toc();
    } else if (command == QLatin1String("Generate from Text")) {
        _generate_from_text();
    } else if (command == QLatin1String("Auto Build")) {
        _auto_build_contents();
    }
}

namespace ci = contents_import;

// Asks the database again instead of using the language kept from the last load. It can throw, so
// the import commands call it through language_or_nothing.
QString BookContentsWindow::_current_language_for_generation() {
    return with_connection([&](Connection &connection, const QString &schema) {
        return cs::resolve_content_language(connection, schema, book_id_);
    });
}

// This and the next three methods only forward to contents_import, so parsing rules are changed
// there and not in the window.
std::optional<ci::TocLine> BookContentsWindow::_parse_toc_line(const QString &raw_line) const {
    return ci::parse_toc_line(raw_line);
}

int BookContentsWindow::_guess_toc_level(const QString &raw_line, const QString &title) const {
    return ci::guess_toc_level(raw_line, title);
}

std::optional<QString> BookContentsWindow::_looks_like_heading(const QString &line, int index) const {
    return ci::looks_like_heading(line, index);
}

QList<ci::Candidate> BookContentsWindow::_candidates_from_text(const QString &raw_text, const QString &language) const {
    return ci::candidates_from_text(raw_text, language);
}

namespace {

// Opens its connection the same way as with_connection, but hands on books.connection itself,
// where with_connection passes a reference to the object behind it.
QList<ci::PageText> stored_page_texts(const ContentsViewerHooks &hooks, qint64 book_id, const QString &language) {
    return on_books_connection(
        [&] { return hooks.open_connection ? hooks.open_connection() : _viewer_open_books_connection(); },
        [&](BooksConnection &books) {
            const QString schema = books.connection->is_postgresql() ? _viewer_pg_schema(books.config) : QString();
            return ci::page_texts(books.connection, schema, book_id, language);
        });
}

} // namespace

// Uses the same stored page texts as _detect_content_candidates but looks for contents lines,
// where the other looks for headings.
QList<ci::Candidate> BookContentsWindow::_extract_text_toc_candidates(const QString &language) {
    return ci::text_toc_candidates(stored_page_texts(hooks_, book_id_, language), language);
}

QList<ci::Candidate> BookContentsWindow::_detect_content_candidates(const QString &language) {
    return ci::heading_candidates(stored_page_texts(hooks_, book_id_, language), language);
}

// Returns path and password, each without a value when its column is null. A book that is not
// found gives a pair with both missing.
std::pair<std::optional<QString>, std::optional<QString>> BookContentsWindow::_get_book_pdf_info() {
    return with_connection([&](Connection &connection, const QString &schema) {
        // The table name needs its schema on PostgreSQL, and the parameter marker differs as well:
        // %s there, ? elsewhere.
        const QString books = connection.is_postgresql() && !schema.isEmpty()
                                  ? qualified_table(schema, QStringLiteral("books"))
                                  : QStringLiteral("books");
        const auto row = connection
                             .execute(QStringLiteral("SELECT pdf_path, password FROM %1 WHERE book_id = %2")
                                          .arg(books,
                                               connection.is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?")),
                                      {book_id_})
                             .fetchone();
        if (!row) return std::pair<std::optional<QString>, std::optional<QString>>{};
        // Keeps a null column apart from an empty string, which matters for the password: an empty
        // one is still tried.
        const auto text = [](const QVariant &v) { return v.isNull() ? std::optional<QString>() : v.toString(); };
        return std::pair{text((*row)[0]), text((*row)[1])};
    });
}

// True means go on and insert. The hook, when set, decides in place of the dialog.
bool BookContentsWindow::_preview_candidates(const QString &title, const QList<ci::Candidate> &candidates) {
    if (hooks_.preview_candidates) return hooks_.preview_candidates(this, title, candidates);
    return toolkit::ask_modal(new ContentsPreviewDialog(this, title, candidates));
}

bool BookContentsWindow::_content_exists(Connection &cursor, const QString &config, int page, const QString &language,
                                         const QString &name) {
    return ci::content_exists(cursor, config, book_id_, page, language, name);
}

// Returns the number reported by the insert, not the number of candidates, and reloads first so
// that the tree shows the new entries by then.
int BookContentsWindow::_insert_candidates(const QList<ci::Candidate> &candidates) {
    const int created = with_connection([&](Connection &connection, const QString &schema) {
        return ci::insert_candidates(connection, schema, book_id_, candidates);
    });
    load_contents();
    return created;
}

// The shared course of the four import commands. A gather that returns no value has already told
// the user why, or was cancelled, so the run ends quietly. One that throws gets an error box
// headed by failure. In done, %1 is replaced by the number of entries created.
void BookContentsWindow::run_import(const QString &title, const QString &done, const QString &failure,
                                    const std::function<std::optional<QList<ci::Candidate>>()> &gather) {
    try {
        const std::optional<QList<ci::Candidate>> candidates = gather();
        // The preview is evaluated only when there are candidates, and a refusal returns before
        // anything is inserted.
        if (!candidates || !_preview_candidates(title, *candidates)) return;
        const int created = _insert_candidates(*candidates);
        toolkit::dialogs().show_info(this, title, done.arg(created));
        // Written after _insert_candidates, whose reload sets the status line too.
        set_status(done.arg(created));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, failure + u'\n' + what(e));
    }
}

namespace {

// The language, or nothing when the database cannot give it (logged; the command ends quietly).
template <class Window>
std::optional<QString> language_or_nothing(Window &&language) {
    try {
        return language();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[BOOK_CONTENTS] Cannot read the contents language: ") + what(e));
        return std::nullopt;
    }
}

} // namespace

void BookContentsWindow::_import_pdf_toc() {
    const QString title = QStringLiteral("Import PDF TOC");
    const auto language = language_or_nothing([this] { return _current_language_for_generation(); });
    if (!language) return;
    // The lambda captures local variables by reference. That works because run_import calls it
    // before returning and does not keep it.
    run_import(
        title, QStringLiteral("Imported %1 TOC items."), QStringLiteral("Failed to import PDF TOC:"),
        [&]() -> std::optional<QList<ci::Candidate>> {
            const auto [stored_path, password] = _get_book_pdf_info();
            // A path made of spaces counts as missing, just like a null one.
            if (!stored_path || stored_path->trimmed().isEmpty()) {
                toolkit::dialogs().show_info(this, title, QStringLiteral("This book has no PDF path."));
                return std::nullopt;
            }
            // The stored path is resolved before use, while the error message shows it as stored,
            // which is the value the user can look up.
            const std::optional<QString> path = _resolve_pdf_path(*stored_path);
            if (!path || !QFileInfo(*path).isFile()) {
                toolkit::dialogs().show_error(this, title, QStringLiteral("PDF file not found:\n") + *stored_path);
                return std::nullopt;
            }
            const std::unique_ptr<MuPdfDocument> document = MuPdfDocument::open(*path);
            // A password is tried only when the document asks for one. The exception thrown here
            // is caught in run_import and shown below the failure text.
            if (document->needs_password() && (!password || !document->authenticate(*password)))
                throw core::RuntimeError(
                    QStringLiteral("PDF is password-protected and the stored password is missing or incorrect."));
            QList<ci::OutlineEntry> entries;
            for (const MuPdfDocument::OutlineItem &item : document->outline())
                entries.append({item.level, item.title, item.page});
            const QList<ci::Candidate> candidates = ci::outline_candidates(entries, *language);
            // An empty outline is reported here and returned as no value, so no empty preview
            // appears.
            if (candidates.isEmpty()) {
                toolkit::dialogs().show_info(this, title, QStringLiteral("No embedded PDF outline/bookmarks found."));
                return std::nullopt;
            }
            return candidates;
        });
}

// Works on page texts already stored for the book in the contents language, so the PDF file itself
// is not opened.
void BookContentsWindow::_import_text_toc() {
    const QString title = QStringLiteral("Import Text TOC");
    const auto language = language_or_nothing([this] { return _current_language_for_generation(); });
    if (!language) return;
    run_import(title, QStringLiteral("Imported %1 TOC items."), QStringLiteral("Failed to import text TOC:"),
               [&]() -> std::optional<QList<ci::Candidate>> {
                   const QList<ci::Candidate> candidates = _extract_text_toc_candidates(*language);
                   if (!candidates.isEmpty()) return candidates;
                   toolkit::dialogs().show_info(
                       this, title, QStringLiteral("No text TOC lines found for language '%1'.").arg(*language));
                   return std::nullopt;
               });
}

void BookContentsWindow::_generate_from_text() {
    const QString title = QStringLiteral("Generate Contents from Text");
    const auto language = language_or_nothing([this] { return _current_language_for_generation(); });
    if (!language) return;
    run_import(title, QStringLiteral("Created %1 TOC items."), QStringLiteral("Failed to create TOC:"),
               [&]() -> std::optional<QList<ci::Candidate>> {
                   // Cancelling the paste step gives no value and ends the command without a
                   // message, unlike text in which no lines are found.
                   const std::optional<QString> text = hooks_.paste_contents_text
                                                           ? hooks_.paste_contents_text(this)
                                                           : toolkit::ask_modal(new PasteContentsDialog(this));
                   if (!text) return std::nullopt;
                   // The pasted text may be in another language than the contents, so its language
                   // is inferred from the text, with the contents language passed along.
                   const QList<ci::Candidate> candidates = _candidates_from_text(
                       *text, _infer_toc_language_from_text(*text, *language));
                   if (!candidates.isEmpty()) return candidates;
                   toolkit::dialogs().show_info(this, title, QStringLiteral("No TOC lines found."));
                   return std::nullopt;
               });
}

// Differs from the text import in its source of candidates: likely headings found across the pages
// instead of the lines of a printed contents list.
void BookContentsWindow::_auto_build_contents() {
    const QString title = QStringLiteral("Auto Build Contents");
    const auto language = language_or_nothing([this] { return _current_language_for_generation(); });
    if (!language) return;
    run_import(title, QStringLiteral("Created %1 TOC items."), QStringLiteral("Failed to auto build TOC:"),
               [&]() -> std::optional<QList<ci::Candidate>> {
                   const QList<ci::Candidate> candidates = _detect_content_candidates(*language);
                   if (!candidates.isEmpty()) return candidates;
                   toolkit::dialogs().show_info(
                       this, title, QStringLiteral("No heading candidates found for language '%1'.").arg(*language));
                   return std::nullopt;
               });
}

} // namespace eklo::book::editor
