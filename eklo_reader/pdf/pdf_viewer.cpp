/*
 * Shows a book's PDF in a window with page, zoom and fit controls. The constructor chooses a
 * backend, opens the document, builds the widgets and leaves the first render to a timer; a
 * failure on the way shows an error and schedules the window's end. Page and zoom actions change
 * current_page or scale and then call _render_page(), which redraws the canvas from those two.
 * current_page counts from 0, while goto_page() and the entry field count from 1. Closing saves
 * the geometry, releases the document and notifies the owner before the window is destroyed.
 */
#include "eklo_reader/pdf/pdf_viewer.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/ui/error_report.h"

#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace eklo::reader {

namespace {

const core::Logger &log() {
    static const auto logger = core::get_logger("eklo.reader.pdf");
    return logger;
}

// Buttons take no focus, so after a click the arrow keys still turn pages through keyPressEvent().
// The parent is the connection's context, so the callback cannot run once the parent is gone.
QPushButton *tool_button(QWidget *parent, const QString &text, std::function<void()> fn) {
    auto *b = new QPushButton(text, parent);
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QPushButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    return b;
}

QFrame *separator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

// The opener is taken by value so that its callbacks and database manager can be moved into the
// window. If a later step fails, the constructor returns early without building the widgets, which
// is why the render and fit methods test canvas first.
PDFViewerWindow::PDFViewerWindow(PdfViewerOpener opener, const QString &pdf_path_, const QString &book_name_,
                                 const std::optional<QString> &password_)
    : toolkit::TopWindow(opener.reader_root) {
    parent_window = opener.parent_window;
    reader_root = opener.reader_root;
    book_id = opener.book_id;
    content_language = opener.content_language;
    db_manager = std::move(opener.db_manager);
    // A negative count becomes 0, which page_index_for() reads as no bound.
    readable_pages = std::max(0, opener.readable_pages);
    show_full_board_var.set(opener.show_full_board);
    pdf_path = pdf_path_;
    book_name = book_name_.isEmpty() ? QStringLiteral("Book") : book_name_;
    password = password_;
    config_ = opener.config;
    session_ = opener.session;
    on_closed_ = std::move(opener.on_closed);
    text_windows_ = std::move(opener.text_windows);
    problem_root_ = opener.problem_root;
    controller_ = std::move(opener.controller);

    setWindowTitle(QStringLiteral("PDF Viewer - ") + book_name);
    const QString geometry = config_ ? config_->get("pdf_viewer.geometry").toString() : QString();
    // The default size serves both when nothing was saved and when the saved text is not accepted.
    if (geometry.isEmpty() || !set_geometry_string(geometry)) set_geometry_string(QStringLiteral("700x900"));
    set_min_size(500, 600);
    on_close_request([this] { _on_close(); });

    QString reasons;
    backend = choose_pdf_backend(&reasons);
    if (!backend) {
        _fail(QStringLiteral("Cannot open PDF:\n") +
              (reasons.isEmpty() ? QStringLiteral("No PDF backends available") : reasons));
        return;
    }
    if (!book::pdf_libraries().image_library) {
        _fail(QStringLiteral("The image library that shows rendered pages is not installed."));
        return;
    }
    // Has to come before _build_ui(), whose page label already shows total_pages.
    if (!_open_pdf()) return;
    _build_ui();
    // Gives the event loop time to lay the window out; _render_page() waits further if the canvas
    // still has no size.
    after(150, [this] { _initial_render_and_fit(); });
}

PDFViewerWindow::~PDFViewerWindow() = default;

// The window is destroyed from a timer and not here, because the constructor is still running when
// it calls this and must return first. Dropping the document at once makes a render in between
// return without drawing.
void PDFViewerWindow::_fail(const QString &message) {
    toolkit::dialogs().show_error(this, QStringLiteral("Error"), message);
    doc.reset();
    after(50, [this] { destroy_window(); });
}

// Without a configuration the value is null, which is not a list, so the default fallbacks apply.
QStringList PDFViewerWindow::_password_candidates() const {
    const QJsonValue configured = config_ ? config_->get("pdf_viewer.fallback_passwords") : QJsonValue();
    return password_candidates(password, fallback_passwords(configured));
}

std::optional<QString> PDFViewerWindow::_ask_password() {
    return toolkit::dialogs().ask_string(this, QStringLiteral("PDF Password"), QStringLiteral("Enter PDF password:"),
                                         QString(), true);
}

// Needs backend to be set. The question to the user is passed as a callback, so the dialog appears
// only if the candidates fail. Errors are shown here, and the caller only has to stop on false.
bool PDFViewerWindow::_open_pdf() {
    try {
        OpenedPdf opened = open_reader_pdf(pdf_path, *backend, _password_candidates(),
                                           [this] { return _ask_password(); });
        doc = std::move(opened.doc);
        // The accepted password replaces the one given, so it would be first among the candidates
        // from now on. If none was recorded, the old value stays.
        if (opened.password) password = opened.password;
        total_pages = doc->page_count();
        return true;
    } catch (const std::exception &e) {
        const QString message = QString::fromUtf8(e.what());
        log().error(QStringLiteral("Could not open PDF %1: %2").arg(pdf_path, message));
        _fail(message);
        return false;
    }
}

void PDFViewerWindow::_build_ui() {
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(4, 4, 4, 4);
    _build_text_link_row(central, column);

    auto *tools = new QHBoxLayout;
    tools->addWidget(tool_button(central, QStringLiteral("<<"), [this] { _first_page(); }));
    tools->addWidget(tool_button(central, QStringLiteral("<"), [this] { _prev_page(); }));
    page_label = new QLabel(QStringLiteral("1 / %1").arg(total_pages), central);
    page_label->setMinimumWidth(page_label->fontMetrics().averageCharWidth() * 12);
    page_label->setAlignment(Qt::AlignCenter);
    tools->addWidget(page_label);
    tools->addWidget(tool_button(central, QStringLiteral(">"), [this] { _next_page(); }));
    tools->addWidget(tool_button(central, QStringLiteral(">>"), [this] { _last_page(); }));
    tools->addWidget(separator(central));
    tools->addWidget(new QLabel(QStringLiteral("Page:"), central));
    page_entry = new QLineEdit(central);
    page_entry->setFixedWidth(page_entry->fontMetrics().averageCharWidth() * 6 + 12);
    connect(page_entry, &QLineEdit::returnPressed, this, [this] { _goto_page(); });
    tools->addWidget(page_entry);
    tools->addWidget(tool_button(central, QStringLiteral("Go"), [this] { _goto_page(); }));
    tools->addWidget(separator(central));
    tools->addWidget(new QLabel(QStringLiteral("Zoom:"), central));
    tools->addWidget(tool_button(central, QStringLiteral("-"), [this] { _zoom_out(); }));
    tools->addWidget(tool_button(central, QStringLiteral("+"), [this] { _zoom_in(); }));
    tools->addWidget(tool_button(central, QStringLiteral("Fit"), [this] { _fit_width(); }));
    tools->addStretch(1);
    column->addLayout(tools);

    canvas = new toolkit::TagCanvas(central);
    canvas->set_background(QColor(QStringLiteral("#808080")));
    canvas->setFrameShape(QFrame::NoFrame);
    // With scroll bars permanently shown, the viewport keeps its width when a page outgrows it, so
    // the width that _fit_width() measures does not depend on the page drawn.
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A page smaller than the view sits in the top left corner; Qt would centre it by default.
    canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) _on_canvas_click(hit.pos);
    });
    canvas->bind(toolkit::CanvasEvent::Motion, [this](const toolkit::CanvasHit &hit) { _on_canvas_motion(hit.pos); });
    canvas->bind(toolkit::CanvasEvent::RightClick, [this](const toolkit::CanvasHit &hit) {
        // popup() returns at once, so the menu cannot live on the stack. A new one is made for
        // each right click and deletes itself on closing.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Report page error… / Помилка на сторінці…"), this,
                        [this] { _report_page_error(); });
        menu->popup(hit.global_pos);
    });
    column->addWidget(canvas, 1);
    setCentralWidget(central);
}

void PDFViewerWindow::_report_page_error() {
    ReportOrigin origin;
    origin.book_id = book_id;
    // Only lent to the report: the window keeps the manager and closes it in _on_close().
    origin.db_manager = db_manager.get();
    origin.current_page = current_page; // counted from 0: the report says current_page + 1
    origin.content_language = content_language;
    origin.config = config_;
    origin.is_pdf_source = is_pdf_source;
    open_report(this, origin);
}

// The fit needs a rendered image to work out the page's width, so one render at the starting scale
// comes first.
void PDFViewerWindow::_initial_render_and_fit() {
    _render_page();
    after(300, [this] { _fit_width(); });
}

// Draws current_page at scale and may lower scale to what the pixel limits allowed. Errors are
// logged and not thrown, so callers cannot tell whether the page was drawn.
void PDFViewerWindow::_render_page() {
    if (!doc) return;
    // A call made during a render is dropped, not queued; changes it made to current_page or scale
    // remain for the next render.
    if (rendering) {
        log().debug(QStringLiteral("Render already in progress, skipping"));
        return;
    }
    // A viewport of one pixel or less means that the layout has not run yet. The retry repeats
    // until there is a size or the document is gone.
    if (!canvas || canvas->viewport()->width() <= 1 || canvas->viewport()->height() <= 1) {
        log().warning(QStringLiteral("PDF canvas not laid out yet; rendering again in 50 ms"));
        after(50, [this] { _render_page(); });
        return;
    }
    // The handler below also protects this flag: an exception leaving the method would keep it
    // true, and every later render would be skipped.
    rendering = true;
    try {
        const RenderedPage page = render_within_limits(*doc, current_page, scale);
        if (page.scale != scale)
            log().info(QStringLiteral("Page %1 rendered at %2 to stay within the pixel limits")
                           .arg(current_page + 1)
                           .arg(page.scale));
        // The page is drawn at the scale it was rendered at, so PDF points still land at
        // (x * scale, y * scale).
        scale = page.scale;
        // Kept beyond the drawing because _fit_width() derives the page's width from it.
        current_image = page.image;
        // Removes everything drawn for the previous page, not just its image; otherwise each
        // render would add another layer.
        canvas->delete_items(QStringLiteral("all"));
        toolkit::ItemStyle page_style;
        page_style.anchor = Qt::AlignLeft | Qt::AlignTop;
        canvas->create_image(QPointF(0, 0), current_image, page_style);
        canvas->scroll_region_to_items();
        if (page_label) page_label->setText(QStringLiteral("%1 / %2").arg(current_page + 1).arg(total_pages));
        // These two run last, when scale, current_page and the canvas already belong to the new
        // page.
        _follow_linked_text();
        _load_page_diagrams();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error rendering page: %1").arg(QString::fromUtf8(e.what())));
    }
    rendering = false;
}

// Takes a 1-based number and holds it to the parent's limit, then the readable pages, then the
// document. A number out of range lands on the nearest allowed page, and the page is rendered even
// if it is the current one.
void PDFViewerWindow::goto_page(int page_num) {
    if (!doc) return;
    current_page = page_index_for(_clamp_to_parent_limit(page_num), readable_pages, total_pages);
    _render_page();
}

void PDFViewerWindow::_prev_page() {
    // The 0-based index of this page equals the 1-based number of the one before: at index 4, page
    // 5, goto_page(4) shows index 3.
    if (current_page > 0) goto_page(current_page);
}

void PDFViewerWindow::_next_page() {
    // Two more for the same reason: at index 4 the next page is number 6. On the last readable
    // page goto_page() holds the number back, so the same page is drawn again.
    if (current_page < total_pages - 1) goto_page(current_page + 2);
}

void PDFViewerWindow::_goto_page() {
    const QString text = page_entry ? page_entry->text().trimmed() : QString();
    if (text.isEmpty()) return;
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Invalid Input"),
                                        QStringLiteral("Please enter a valid page number"));
        return;
    }
    // Checked against the whole document, not the readable pages. With 10 readable pages of 300,
    // entering 50 gives no warning and goto_page() shows page 10.
    if (number < 1 || number > total_pages) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Invalid Page"),
                                        QStringLiteral("Please enter a page number between 1 and %1").arg(total_pages));
        return;
    }
    goto_page(number);
    // Emptied only after a jump; a refused entry stays in the field to be corrected.
    page_entry->clear();
}

void PDFViewerWindow::_zoom_in() {
    // Starts from the scale last drawn, which _render_page() may have lowered, so a step is
    // relative to what is on the screen.
    scale = zoom_in(scale);
    _render_page();
}

void PDFViewerWindow::_zoom_out() {
    scale = zoom_out(scale);
    _render_page();
}

void PDFViewerWindow::_fit_width() {
    if (current_image.isNull() || !canvas) return;
    int width = canvas->viewport()->width();
    if (width <= 1) width = 600;
    // Relies on scale being the one current_image was rendered at. An image 1190 pixels wide at
    // scale 2 is a page of 595 points; in a viewport of 1000 pixels the new scale is 1000 / 595 *
    // 0.95, about 1.6, which leaves a twentieth of the width free.
    const double page_width = current_image.width() / scale;
    if (page_width <= 0) return;
    scale = width / page_width * 0.95;
    _render_page();
}

// The two arrow keys end here; other keys go on to the base window.
void PDFViewerWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Left) _prev_page();
    else if (event->key() == Qt::Key_Right) _next_page();
    else toolkit::TopWindow::keyPressEvent(event);
}

// The flag makes a second call do nothing, so the owner is notified and the files are removed
// once. destroy_window() stays last because the steps before it use the window's members.
void PDFViewerWindow::_on_close() {
    if (closed_) return;
    closed_ = true;
    if (config_) {
        config_->set("pdf_viewer.geometry", geometry_string());
        if (!config_->save())
            log().warning(QStringLiteral("Could not save PDF viewer geometry: the configuration was not written"));
    }
    doc.reset();
    bind_text(nullptr);
    // The owner is told while the window still exists and before its database manager is closed.
    if (on_closed_) on_closed_(this);
    if (db_manager) {
        // A failure to close is only logged, so the temporary files, the session flag and the
        // window are still dealt with.
        try {
            db_manager->close();
        } catch (const std::exception &e) {
            log().warning(
                QStringLiteral("Could not close the PDF viewer's book source: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Comes after doc.reset(), since some platforms refuse to delete a file that is still open.
    for (const QString &path : std::as_const(_owned_temp_paths)) QFile::remove(path);
    _owned_temp_paths.clear();
    if (session_) session_->set_pdf_open(false);
    destroy_window();
}

} // namespace eklo::reader
