// The table of contents window, the page entry's focus and the PDF viewer following the page.
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/ui/books/contents_rows.h"
#include "eklo_reader/ui/window_context.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::reader {

namespace {

// Shows a book's table of contents as a tree whose rows lead to pages, puts the focus in the page
// entry and moves an open PDF viewer to the page being read. The opener built here carries what
// the PDF viewer needs, with callbacks tied to the root reading window by a guarded pointer. For
// the contents window the parts are read first, so a failed read leaves an earlier contents window
// open. Filling the tree also fills a map from row id to page, and both a double click and the Go
// button look the selected row up there before calling _goto_page.
const core::Logger &contents_log() {
    static const auto logger = core::get_logger("eklo.reader.contents");
    return logger;
}

} // namespace

void ReaderWindowUI::_pdf_follow_page() {
    if (!sync_pdf_text.get() || !current_page) return;
    // qobject_cast gives null for a null pointer too, so a missing viewer needs no test of its
    // own.
    if (auto *viewer = qobject_cast<PDFViewerWindow *>(pdf_viewer.data()); viewer && !viewer->is_destroyed())
        viewer->goto_page(*current_page);
}

PdfViewerOpener ReaderWindowUI::_pdf_viewer_opener() {
    // A window with a reader_owner uses the owner's board setting, window list and problem
    // controller; one without is its own root. Config, session, book and language still come from
    // this window.
    ReaderWindowUI &root = reader_owner ? *reader_owner : *this;
    PdfViewerOpener opener;
    opener.reader_root = &root;
    opener.parent_window = this;
    opener.config = &config();
    opener.session = &session();
    opener.book_id = book_id;
    opener.content_language = content_language;
    // The opener gets a clone, not db_manager itself, which _reload_with_new_language may close
    // and replace.
    if (db_manager) opener.db_manager = clone_manager(*db_manager, content_language);
    opener.readable_pages = total_pages;
    opener.show_full_board = root.show_full_board_var.get();
    // The callbacks can run after the root window is gone. The QPointer is null by then, and each
    // of them tests it before use.
    QPointer<ReaderWindowUI> guard(&root);
    // The list is built at each call, so text windows opened after the opener was made are
    // included.
    opener.text_windows = [guard] {
        QList<QWidget *> windows;
        if (!guard) return windows;
        windows << guard.data();
        for (const auto &w : guard->text_windows)
            if (w) windows << w.data();
        return windows;
    };
    opener.problem_root = &root;
    opener.controller = [guard]() -> ProblemController * { return guard ? &guard->_controller() : nullptr; };
    // The viewer's address is only compared here, not followed. Several windows may point to the
    // same viewer, so the root, its text windows and the shared pointer are all gone through.
    opener.on_closed = [guard](PDFViewerWindow *viewer) {
        if (!guard) return;
        QList<ReaderWindowUI *> windows{guard.data()};
        for (const auto &w : guard->text_windows)
            if (w) windows << w.data();
        for (ReaderWindowUI *w : windows)
            if (w->pdf_viewer == viewer) w->pdf_viewer = nullptr;
        if (guard->_shared_pdf_viewer == viewer) guard->_shared_pdf_viewer = nullptr;
    };
    return opener;
}

void ReaderWindowUI::_goto_page_dialog() {
    if (!page_entry) return;
    page_entry->setFocus();
    // With the old number selected, typing replaces it. lineEdit() is null for a combo box that
    // cannot be edited.
    if (page_entry->lineEdit()) page_entry->lineEdit()->selectAll();
}

void ReaderWindowUI::_show_contents() {
    const QString title = QStringLiteral("Table of Contents");
    if (!db_manager || !book_id) {
        _info_box(title, QStringLiteral("Open a book first."));
        return;
    }
    QList<QVariantMap> parts;
    try {
        parts = db_manager->get_book_parts(*book_id);
    } catch (const std::exception &e) {
        contents_log().error(QStringLiteral("Failed to load table of contents: ") + QString::fromUtf8(e.what()));
        _error_box(title, QStringLiteral("Failed to load table of contents:\n") + QString::fromUtf8(e.what()));
        return;
    }
    if (_contents_window) _contents_window->destroy_window();
    auto *window = new toolkit::TopWindow(this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->resize(520, 520);
    auto *central = new QWidget(window);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(10, 10, 10, 10);
    auto *heading = new QLabel(title, central);
    QFont font(QStringLiteral("Segoe UI"), 13);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading);
    auto *tree = new toolkit::TreeTable(
        {{QStringLiteral("page"), QStringLiteral("Page"), 70, 20, false, Qt::AlignCenter}}, true, central);
    tree->set_heading(QStringLiteral("#0"), QStringLiteral("Section"));
    tree->setColumnWidth(0, 380);
    tree->setObjectName(QStringLiteral("contents_tree"));
    column->addWidget(tree, 1);

    const QList<ContentsRow> rows = contents_rows(parts);
    QStringList iids;
    // Shared because the map must outlive this function: the copies of go held by the two handlers
    // all read the same map.
    auto pages = std::make_shared<QMap<QString, int>>();
    for (const ContentsRow &row : rows) {
        // row.parent is an index into rows, and it works for iids because one id is appended per
        // row. A parent must therefore come before its children: a row with parent 0 goes under
        // iids[0], one with -1 at the top level.
        const QString parent = row.parent >= 0 ? iids[row.parent] : QString();
        const QString iid = tree->insert(parent, -1, QString(), row.title, {row.page_text});
        tree->set_open(iid, true);
        // The parent was opened while it had no children, so it is opened again now that it has
        // one.
        if (!parent.isEmpty()) tree->set_open(parent, true);
        if (row.page) pages->insert(iid, *row.page);
        iids << iid;
    }
    // This row's id is not put into pages, so choosing it does nothing.
    if (rows.isEmpty()) tree->insert(QString(), -1, QString(), QStringLiteral("No table of contents available"));

    const auto go = [this, tree, window, pages] {
        const QStringList chosen = tree->selection();
        // A section without a page leaves the window open, so another row can be chosen.
        if (chosen.isEmpty() || !pages->contains(chosen.first())) return;
        _goto_page(pages->value(chosen.first()));
        window->close();
    };
    tree->on_double_click(window, [go](const QString &, const QString &) { go(); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"), central);
    connect(close, &QPushButton::clicked, window, [window] { window->close(); });
    auto *go_button = new QPushButton(QStringLiteral("Go"), central);
    go_button->setObjectName(QStringLiteral("contents_go"));
    connect(go_button, &QPushButton::clicked, window, go);
    buttons->addWidget(close);
    buttons->addWidget(go_button);
    column->addLayout(buttons);
    window->setCentralWidget(central);
    _contents_window = window;
    window->show();
}

} // namespace eklo::reader
