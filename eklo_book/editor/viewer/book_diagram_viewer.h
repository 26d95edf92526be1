#pragma once
// The book diagram viewer: one diagram of a book shown read-only in the problem editor window,
// opened in the book's context and turned towards viewing (its own title, a fixed place, view
// mode, no menu bar). It owns no window of its own.
#include "eklo_core/toolkit/top_window.h"

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace eklo::book {

// What the viewer uses of the hosted problem editor window; an unset operation is one the window
// does not offer.
struct ViewedProblemWindow {
    QPointer<toolkit::TopWindow> window;
    std::function<void(const QString &mode)> set_mode;
    std::function<void(const QString &sgf)> import_sgf_content;
    std::function<void(const QString &sgf)> import_sgf_full;
    std::function<void(int variant)> navigate_to_variant;
    // The window's own teardown; unset: the toolkit's destroy_window().
    std::function<void()> destroy;
};

class BookDiagramViewer {
public:
    // Opens the problem editor over `parent` in the book's context (it loads the stored diagram
    // itself about half a second later) and shows `sgf_content` first. Never throws: failures are
    // shown in boxes and leave the viewer empty.
    BookDiagramViewer(QWidget *parent, qint64 book_id, qint64 dia_id, int n_var,
                      const std::optional<QString> &sgf_content = std::nullopt,
                      const std::optional<QString> &dia_name = std::nullopt);

    // Raises the hosted window and gives it the keyboard focus.
    void show();
    // Destroys the hosted window.
    void close();

    QWidget *parent() const { return parent_; }
    qint64 book_id() const { return book_id_; }
    qint64 dia_id() const { return dia_id_; }
    int n_var() const { return n_var_; }
    const std::optional<QString> &sgf_content() const { return sgf_content_; }
    const QString &dia_name() const { return dia_name_; }
    // The hosted problem editor window; null when its creation failed or it has been closed.
    toolkit::TopWindow *problems_window() const { return hosted_.window; }

    // Opens the problem editor window for (parent, book, diagram, variation); the program's real
    // window unless a test installs another; an empty maker: the problem editor is not available.
    using ProblemWindowMaker =
        std::function<ViewedProblemWindow(QWidget *parent, qint64 book_id, qint64 dia_id, int n_var)>;
    static ProblemWindowMaker &problem_window_maker();

protected:
    void _configure_for_viewing();
    void _report_board_canvas();
    void _hide_file_edit_menus();
    void _load_sgf_content();

    QPointer<QWidget> parent_;
    qint64 book_id_ = 0;
    qint64 dia_id_ = 0;
    int n_var_ = 0;
    std::optional<QString> sgf_content_;
    QString dia_name_;
    ViewedProblemWindow hosted_;
};

std::unique_ptr<BookDiagramViewer> create_book_diagram_viewer(QWidget *parent, qint64 book_id, qint64 dia_id, int n_var,
                                                              const std::optional<QString> &sgf_content = std::nullopt,
                                                              const std::optional<QString> &dia_name = std::nullopt);

} // namespace eklo::book
