#pragma once
// The contents window of one book: its entries as a tree by levels, jumps to an entry's page or
// its first diagram, the entry commands and the bulk level bar. It reaches the main window only
// through the hooks it is given, so it does not depend on it.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/contents/toc_level_tools.h"
#include "eklo_book/editor/core/contents_import.h"
#include "eklo_book/editor/core/contents_store.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QMap>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace eklo::book::editor {

struct ContentsViewerHooks {
    // Goes to a 1-based page; fails for a page outside the PDF.
    std::function<void(int page)> goto_page;
    // Opens a diagram at a variant; when missing, show_diagram_viewer is called instead.
    std::function<void(qint64 diagram_id, int variant)> show_diagram;
    std::function<void()> show_diagram_viewer;
    // Brings the book text window to the page (when there is one).
    std::function<void(int page)> sync_text_window;
    // Gives the keyboard focus back to the main window.
    std::function<void()> set_focus;
    // A connection of the active profile; none given: _viewer_open_books_connection().
    std::function<BooksConnection()> open_connection;
    // The entry dialog; none given: the modal ContentsEntryDialog. Nullopt: cancelled.
    std::function<std::optional<contents_store::EntryFields>(QWidget *parent, const QString &title,
                                                             const contents_store::EntryFields &initial)>
        ask_entry;
    // The paste dialog of "Generate from Text"; none given: the modal PasteContentsDialog.
    // Nullopt: cancelled.
    std::function<std::optional<QString>(QWidget *parent)> paste_contents_text;
    // The preview of the candidates; none given: the modal ContentsPreviewDialog. True: "Apply All".
    std::function<bool(QWidget *parent, const QString &title, const QList<contents_import::Candidate> &candidates)>
        preview_candidates;
};

class BookContentsWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    BookContentsWindow(QWidget *parent_viewer, ContentsViewerHooks hooks, qint64 book_id);

    // Clears and refills the tree from the database (title, language, diagram marks, entries or
    // the older parts and chapters on SQLite).
    void load_contents();
    // "Go" on the selected row.
    void go_to_selected();
    // The diagram of a marked row, by its row id.
    void open_row_diagram(const QString &row);
    void add_item();
    void edit_item();
    void delete_item();
    // The level bar's apply operation.
    void apply_levels(const QStringList &rows, int level);
    // One of the four bulk commands by its button text.
    void run_bulk_command(const QString &command);

    qint64 book_id() const { return book_id_; }
    const QString &contents_language() const { return language_; }
    QString status() const;
    // The content id's row ("" when none).
    QString row_of(qint64 content_id) const;

    toolkit::TreeTable *tree = nullptr;
    toc_level_tools::LevelBar level_bar;
    QPushButton *go_button = nullptr, *refresh_button = nullptr, *close_button = nullptr;
    QPushButton *add_button = nullptr, *edit_button = nullptr, *delete_button = nullptr;
    QList<QPushButton *> bulk_buttons;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

    // The bulk commands: candidates gathered, previewed and the missing ones inserted in one
    // transaction; the messages name what was found and created, or the failure.
    void _import_pdf_toc();
    void _import_text_toc();
    void _generate_from_text();
    void _auto_build_contents();
    // The contents language over a connection of its own; DatabaseError when it cannot be read.
    QString _current_language_for_generation();
    std::optional<contents_import::TocLine> _parse_toc_line(const QString &raw_line) const;
    int _guess_toc_level(const QString &raw_line, const QString &title) const;
    std::optional<QString> _looks_like_heading(const QString &line, int index) const;
    QList<contents_import::Candidate> _candidates_from_text(const QString &raw_text, const QString &language) const;
    QList<contents_import::Candidate> _extract_text_toc_candidates(const QString &language);
    QList<contents_import::Candidate> _detect_content_candidates(const QString &language);
    // The book's pdf_path and password; both none without a book row.
    std::pair<std::optional<QString>, std::optional<QString>> _get_book_pdf_info();
    bool _preview_candidates(const QString &title, const QList<contents_import::Candidate> &candidates);
    bool _content_exists(Connection &cursor, const QString &config, int page, const QString &language,
                         const QString &name);
    int _insert_candidates(const QList<contents_import::Candidate> &candidates);

private:
    template <class Work>
    auto with_connection(Work &&work);
    // Gathers (nullopt: the command ended, its message shown), previews and inserts.
    void run_import(const QString &title, const QString &done, const QString &failure,
                    const std::function<std::optional<QList<contents_import::Candidate>>()> &gather);
    void set_status(const QString &text);
    std::optional<qint64> content_id_of(const QString &row) const;
    std::optional<int> page_of(const QString &row) const;
    std::optional<contents_store::EntryFields> ask(const QString &title, const contents_store::EntryFields &initial);
    QString selected_row() const;

    ContentsViewerHooks hooks_;
    qint64 book_id_;
    QString language_;
    QMap<qint64, contents_store::PageDiagram> diagrams_;
    QLabel *status_ = nullptr;
};

} // namespace eklo::book::editor
