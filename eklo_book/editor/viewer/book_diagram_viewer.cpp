/*
 * Opens one diagram of a book in a problem editor window and adapts that window for viewing. The
 * constructor gets the window from a replaceable maker, as a bundle of callbacks in hosted_, then
 * restyles it and imports the SGF text if there is some; two delayed callbacks later log the
 * canvas size and replace the menu bar. The window pointer in hosted_ becomes null once the window
 * is destroyed, so the methods test it before they act.
 */
#include "eklo_book/editor/viewer/book_diagram_viewer.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QGraphicsView>
#include <QMenuBar>
#include <cstdio>

namespace eklo::book {

namespace {

// The logger is built on the first call, so it does not depend on the order in which static
// objects of different sources are initialised.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_diagram_viewer"));
    return logger;
}

QString tagged(const QString &message) { return QStringLiteral("[BOOK_DIAGRAM_VIEWER] ") + message; }
QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Both delays are set in the same method, so the canvas is measured about 50 ms before the menu
// bar is replaced.
constexpr int CANVAS_REPORT_DELAY_MS = 50;
constexpr int MENU_REMOVAL_DELAY_MS = 100;

// The default maker. Each callback holds a guarded pointer instead of the raw one, so a call made
// after the window has been destroyed does nothing.
ViewedProblemWindow open_problem_editor(QWidget *parent, qint64 book_id, qint64 dia_id, int n_var) {
    problems::input::EditorBookSlot slot;
    slot.book_id = book_id;
    slot.dia_id = dia_id;
    slot.n_var = n_var;
    auto *window = new problems::input::VedavAdaredidWindow(parent, std::nullopt, std::nullopt, slot);
    // ViewedProblemWindow knows the window only as a TopWindow; this second pointer keeps the
    // concrete type, which is needed to reach editor().
    QPointer<problems::input::VedavAdaredidWindow> guard(window);
    ViewedProblemWindow face;
    face.window = window;
    face.set_mode = [guard](const QString &mode) {
        if (guard) guard->editor().set_mode(mode);
    };
    face.import_sgf_content = [guard](const QString &sgf) {
        if (guard) guard->editor().import_sgf_content(sgf);
    };
    face.import_sgf_full = [guard](const QString &sgf) {
        if (guard) guard->editor().import_sgf_full(sgf);
    };
    face.navigate_to_variant = [guard](int variant) {
        if (guard) guard->editor().navigate_to_variant(variant);
    };
    face.destroy = [guard] {
        if (guard) guard->destroy();
    };
    window->show();
    return face;
}

// The first canvas of the widget tree, depth first, children in their order.
QGraphicsView *first_canvas(QObject *object) {
    // A view nested inside the first child is found before a second child that is itself a view.
    // Children that are not widgets, such as layouts, are searched too.
    for (QObject *child : object->children()) {
        if (auto *view = qobject_cast<QGraphicsView *>(child)) return view;
        if (QGraphicsView *found = first_canvas(child)) return found;
    }
    return nullptr;
}

} // namespace

// Returns a reference to one shared function, so assigning to it changes what later constructors
// use; viewers that already exist keep the window they have.
BookDiagramViewer::ProblemWindowMaker &BookDiagramViewer::problem_window_maker() {
    static ProblemWindowMaker maker = &open_problem_editor;
    return maker;
}

// A missing or empty name becomes "Diagram 12" for dia_id 12. An SGF text that is present but
// empty still counts as content and is passed on to the import.
BookDiagramViewer::BookDiagramViewer(QWidget *parent, qint64 book_id, qint64 dia_id, int n_var,
                                     const std::optional<QString> &sgf_content, const std::optional<QString> &dia_name)
    : parent_(parent), book_id_(book_id), dia_id_(dia_id), n_var_(n_var), sgf_content_(sgf_content),
      dia_name_(dia_name && !dia_name->isEmpty() ? *dia_name : QStringLiteral("Diagram %1").arg(dia_id)) {
    const ProblemWindowMaker &maker = problem_window_maker();
    if (!maker) {
        log().error(tagged(QStringLiteral("Failed to import VedavAdaredidWindow: no problem editor in this build")));
        toolkit::dialogs().show_error(
            parent, QStringLiteral("Error"),
            QStringLiteral("Input Problems module is not available.\nRequired modules may not be installed."));
        return;
    }
    try {
        log().info(tagged(QStringLiteral("Creating viewer for diagram %1.%2").arg(dia_id).arg(n_var)));
        // If the maker throws, hosted_ stays empty, and show(), close() and the other steps then
        // do nothing. The two calls below work on hosted_, so they have to follow this assignment.
        hosted_ = maker(parent, book_id, dia_id, n_var);
        _configure_for_viewing();
        if (sgf_content_) _load_sgf_content();
    } catch (const std::exception &e) {
        log().error(tagged(QStringLiteral("Error creating viewer: ") + what(e)));
        toolkit::dialogs().show_error(parent, QStringLiteral("Error"),
                                      QStringLiteral("Failed to create diagram viewer: ") + what(e));
    }
}

void BookDiagramViewer::_configure_for_viewing() {
    toolkit::TopWindow *window = hosted_.window;
    if (!window) return;
    try {
        window->setWindowTitle(QStringLiteral("Book Diagram Viewer - ") + dia_name_);
        window->set_geometry_string(QStringLiteral("900x700+50+50"));
        if (hosted_.set_mode) {
            try {
                hosted_.set_mode(QStringLiteral("view"));
            } catch (const std::exception &) {
                // The window opens in its own mode; viewing still works.
            }
        }
        // Widget sizes settle only after the event loop has handled the show and resize events, so
        // the measurement waits. The guard skips it if the window has been closed in the meantime.
        window->after(CANVAS_REPORT_DELAY_MS, [this, guard = QPointer(window)] {
            if (guard) _report_board_canvas();
        });
        window->after(MENU_REMOVAL_DELAY_MS, [this, guard = QPointer(window)] {
            if (guard) _hide_file_edit_menus();
        });
    } catch (const std::exception &e) {
        log().error(tagged(QStringLiteral("Error configuring for viewing: ") + what(e)));
    }
}

// Purely diagnostic: it writes the size to the log and to standard output and changes nothing.
// Exceptions end here because it is called from a timer, and Qt does not support exceptions
// passing through its event loop.
void BookDiagramViewer::_report_board_canvas() {
    try {
        if (QGraphicsView *canvas = hosted_.window ? first_canvas(hosted_.window) : nullptr) {
            const int w = canvas->width(), h = canvas->height();
            log().info(tagged(QStringLiteral("Canvas после создания: %1x%2").arg(w).arg(h)));
            std::printf("[ДИАГНОСТИКА] BookDiagramViewer Canvas: %dx%d\n", w, h);
        } else {
            log().warning(tagged(QStringLiteral("Board canvas not found")));
            std::printf("[ДИАГНОСТИКА] BookDiagramViewer Canvas: НЕ НАЙДЕН\n");
        }
    } catch (const std::exception &e) {
        log().error(tagged(QStringLiteral("Canvas check failed: ") + what(e)));
        std::printf("[ДИАГНОСТИКА] BookDiagramViewer Canvas check failed: %s\n", e.what());
    }
    // Standard output is fully buffered when redirected to a pipe or file; flushing makes the line
    // appear at once.
    std::fflush(stdout);
}

void BookDiagramViewer::_hide_file_edit_menus() {
    if (toolkit::TopWindow *window = hosted_.window) {
        try {
            window->setMenuBar(new QMenuBar(window)); // the old bar and its menus go with it
            log().info(tagged(QStringLiteral("Replaced with empty menu")));
        } catch (const std::exception &e) {
            log().debug(tagged(QStringLiteral("Could not replace menu: ") + what(e)));
        }
    }
    log().info(tagged(QStringLiteral("BookDiagramViewer interface configured for viewing")));
}

// Failures are handled here and do not reach the constructor's catch, so the window stays open and
// the user gets a warning, not the creation error.
void BookDiagramViewer::_load_sgf_content() {
    if (!hosted_.window || !sgf_content_) return;
    try {
        log().info(tagged(QStringLiteral("Loading SGF content (%1 characters)").arg(sgf_content_->size())));
        // Just one import runs: import_sgf_content when the window offers it, otherwise
        // import_sgf_full. With neither, the method logs a warning and leaves without a box or any
        // navigation.
        if (hosted_.import_sgf_content) {
            hosted_.import_sgf_content(*sgf_content_);
        } else if (hosted_.import_sgf_full) {
            hosted_.import_sgf_full(*sgf_content_);
        } else {
            log().warning(tagged(QStringLiteral("No SGF import method found")));
            return;
        }
        // Navigation follows the import because it moves within the tree just loaded. An n_var of
        // 2 goes to variant 2; zero or a negative number leaves the position where the import put
        // it.
        if (n_var_ > 0 && hosted_.navigate_to_variant) hosted_.navigate_to_variant(n_var_);
        log().info(tagged(QStringLiteral("SGF loaded and positioned to variant %1").arg(n_var_)));
    } catch (const std::exception &e) {
        log().error(tagged(QStringLiteral("SGF loading failed: ") + what(e)));
        toolkit::dialogs().show_warning(parent_, QStringLiteral("Warning"),
                                        QStringLiteral("Diagram opened but SGF loading failed: ") + what(e));
    }
}

void BookDiagramViewer::show() {
    if (toolkit::TopWindow *window = hosted_.window) {
        window->show();
        window->raise();
        window->activateWindow();
        window->setFocus();
    }
}

void BookDiagramViewer::close() {
    if (toolkit::TopWindow *window = hosted_.window) {
        try {
            // The callback supplied by the maker takes precedence, so that a window with its own
            // teardown gets to run it.
            if (hosted_.destroy) hosted_.destroy();
            else window->destroy_window();
        } catch (const std::exception &e) {
            log().error(tagged(QStringLiteral("Error closing viewer: ") + what(e)));
        }
    }
}

// The result is non-null even when no window could be opened; problems_window() tells the two
// cases apart. Releasing the viewer does not close the window, since the class holds only a
// guarded pointer to it; close() does that.
std::unique_ptr<BookDiagramViewer> create_book_diagram_viewer(QWidget *parent, qint64 book_id, qint64 dia_id, int n_var,
                                                              const std::optional<QString> &sgf_content,
                                                              const std::optional<QString> &dia_name) {
    return std::make_unique<BookDiagramViewer>(parent, book_id, dia_id, n_var, sgf_content, dia_name);
}

} // namespace eklo::book
