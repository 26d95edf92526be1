/*
 * Shows one PDF page at a time as an image and starts the PDF tools on the open file. Navigation
 * by menu, toolbar, key or wheel ends in _display_page, which renders a page and brings the label
 * and page entry into line; zooming goes through _set_zoom, which draws the same page again. The
 * methods share pdf_doc, pdf_path, pdf_password, zoom, total_pages and current_page, which counts
 * from zero. _load_pdf replaces the document without drawing it, and closes the whole window on
 * failure, so callers ask is_destroyed before they display a page.
 */
#include "eklo_book/pdf_viewer/pdf_viewer_window.h"

#include "eklo_book/pdf_viewer/crop_dialog.h"
#include "eklo_book/pdf_viewer/password_dialog.h"
#include "eklo_book/pdf_viewer/text_extraction_window.h"

#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/tag_canvas.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace eklo::book::pdf_viewer {

namespace {

// The page entry keeps what was typed ("abc", "0") so that "Go" can say what is wrong with it; its
// arrows, Return and the keypad's Enter go to the page.
class PageSpinBox : public QSpinBox {
public:
    PageSpinBox(QWidget *parent, std::function<void()> go) : QSpinBox(parent), go_(std::move(go)) {}
    // The base class changes value and text first, so go_ finds the new number in the entry.
    void stepBy(int steps) override {
        QSpinBox::stepBy(steps);
        go_();
    }

protected:
    // Accepting everything stops the spin box from blocking keystrokes; the checks are left to
    // _goto_page, which can name the problem.
    QValidator::State validate(QString &, int &) const override { return QValidator::Acceptable; }
    // Text that is no number leaves the value where it was, while the typed text is still there
    // for _goto_page to read.
    int valueFromText(const QString &text) const override {
        bool ok = false;
        const int v = text.trimmed().toInt(&ok);
        return ok ? v : value();
    }
    // Handled before the base class, which on Return would interpret the text and rewrite it as a
    // value within the range, leaving _goto_page nothing to complain about.
    void keyPressEvent(QKeyEvent *e) override {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            e->accept();
            go_();
            return;
        }
        QSpinBox::keyPressEvent(e);
    }

private:
    std::function<void()> go_;
};

// Buttons as wide as their text, so the whole toolbar fits the window's 900 pixels.
QToolButton *tool_button(QWidget *parent, const QString &text, std::function<void()> fn) {
    auto *b = new QToolButton(parent);
    b->setText(text);
    // A click leaves the keyboard focus where it was, for example in the page entry.
    b->setFocusPolicy(Qt::NoFocus);
    QObject::connect(b, &QToolButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    return b;
}

QFrame *separator(QWidget *parent) {
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Rounded, not cut off: 2.3 * 100 comes out slightly below 230 in binary and would otherwise read
// 229%.
QString percent(double zoom) { return QString::number(int(std::lround(zoom * 100))) + QLatin1Char('%'); }

} // namespace

// TopWindow is the first base, so it is already constructed when the mixin is given a reference to
// it.
PDFViewerWindow::PDFViewerWindow(QWidget *parent, const QString &initial_pdf,
                                 const std::optional<QString> &initial_password, CreateBookCallback on_create_book_)
    : toolkit::TopWindow(parent), _PDFWindowMixin(static_cast<toolkit::TopWindow &>(*this)),
      on_create_book(std::move(on_create_book_)) {
    // Without the library the window ends here with no menus, toolbar or canvas. Whoever
    // constructs a viewer must therefore ask is_destroyed before showing it.
    if (!check_pdf_library(this)) {
        destroy_window();
        return;
    }
    pdf_password = initial_password;
    setWindowTitle(on_create_book ? QStringLiteral("Manage PDF File") : QStringLiteral("PDF Viewer"));
    resize(900, 700);
    // Sends the window's own close button through the same path as the menu entry, so the document
    // is closed there too.
    on_close_request([this] { _close_viewer(); });

    _build_menus();
    auto *body = new QWidget(this);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(4, 4, 4, 4);
    auto *row = new QHBoxLayout;
    _build_toolbar(body, row);
    column->addLayout(row);
    canvas_ = new toolkit::TagCanvas(body);
    canvas_->setObjectName(QStringLiteral("page_canvas"));
    canvas_->set_background(QColor(QStringLiteral("gray")));
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Wheel events arrive at the scroll area's viewport and not at the canvas itself, so the
    // filter has to sit there.
    canvas_->viewport()->installEventFilter(this);
    column->addWidget(canvas_, 1);
    setCentralWidget(body);

    toolkit::bind_key(this, QKeySequence(Qt::Key_PageUp), [this] { _prev_page(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_PageDown), [this] { _next_page(); });

    after(100, [this] { _center_window(); });
    if (!initial_pdf.isEmpty()) {
        // Loading waits until the constructor has returned and the centring at 100 ms has been
        // due. A failed load closes the window, and a password may have to be asked, neither of
        // which belongs in a constructor.
        after(120, [this, initial_pdf] {
            _load_pdf(initial_pdf);
            if (!is_destroyed() && pdf_doc && total_pages > 0) _display_page(0);
        });
    }
}

PDFViewerWindow::~PDFViewerWindow() {
    // The panel is a child widget, so the QWidget destructor would delete it anyway, but only
    // after this class's own members are gone.
    if (edit_panel_) delete edit_panel_.data();
    _close_pdf_doc();
}

// Releases the file at once instead of when the object is finally deleted. The destructor closes
// it as well, for a window deleted without passing through here.
void PDFViewerWindow::_close_viewer() {
    _close_pdf_doc();
    destroy_window();
}

void PDFViewerWindow::_build_menus() {
    QMenuBar *bar = menuBar();
    toolkit::MenuBuilder file = toolkit::MenuBuilder::add_to(bar, QStringLiteral("File"));
    file.command(
        QStringLiteral("Open PDF"), [this] { _open_pdf_file(); }, QStringLiteral("Ctrl+O"));
    // The entry exists only when the viewer was given a callback to hand the file to.
    if (on_create_book) {
        file.separator();
        file.command(QStringLiteral("Create Eklo Book..."), [this] { _create_book_from_current_pdf(); });
    }
    file.separator();
    file.command(
        QStringLiteral("Close"), [this] { _close_viewer(); }, QStringLiteral("Ctrl+W"));

    toolkit::MenuBuilder view = toolkit::MenuBuilder::add_to(bar, QStringLiteral("View"));
    view.command(
        QStringLiteral("Zoom In"), [this] { _zoom_in(); }, QStringLiteral("Ctrl++"));
    view.command(
        QStringLiteral("Zoom Out"), [this] { _zoom_out(); }, QStringLiteral("Ctrl+-"));
    view.command(
        QStringLiteral("Fit Page"), [this] { _fit_page(); }, QStringLiteral("Ctrl+0"));
    view.separator();
    view.command(
        QStringLiteral("First Page"), [this] { _first_page(); }, QStringLiteral("Home"));
    view.command(
        QStringLiteral("Last Page"), [this] { _last_page(); }, QStringLiteral("End"));

    toolkit::MenuBuilder tools = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Tools"));
    tools.command(QStringLiteral("Insert Blank Page"), [this] { _insert_blank_page(); });
    tools.separator();
    tools.command(QStringLiteral("Extract Text from PDF"), [this] { _open_text_extraction(); });
    tools.command(QStringLiteral("Crop PDF Pages"), [this] { _open_crop_dialog(); });
    tools.command(QStringLiteral("Set Password"), [this] { _open_password_dialog(); });

    toolkit::MenuBuilder edit = toolkit::MenuBuilder::add_to(bar, QStringLiteral("PDF Edit"));
    edit.command(QStringLiteral("Split Vertical Spreads..."), [this] { _edit_split_vertical_spreads(); });
    edit.command(QStringLiteral("Sort Booklet Pages..."), [this] { _edit_sort_booklet_pages(); });
    edit.command(QStringLiteral("Split + Sort Booklet..."), [this] { _edit_split_and_sort_booklet(); });
    edit.separator();
    edit.command(QStringLiteral("Merge with Another PDF..."), [this] { _edit_merge_two_pdfs(); });
    edit.command(QStringLiteral("Merge Multiple PDFs..."), [this] { _edit_merge_multiple_pdfs(); });
    edit.command(QStringLiteral("Insert PDF..."), [this] { _edit_insert_pdf(); });
    edit.command(QStringLiteral("Delete Pages..."), [this] { _edit_delete_pages(); });
    edit.separator();
    edit.command(QStringLiteral("Swap Active Page with Next..."), [this] { _edit_swap_page_with_next(); });
    edit.command(QStringLiteral("Move Active Page..."), [this] { _edit_move_active_page(); });
    // Kept so that menu_labels can find a menu by its title.
    menus_ = {file.menu(), view.menu(), tools.menu(), edit.menu()};

    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl+O")), [this] { _open_pdf_file(); });
    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl+W")), [this] { _close_viewer(); });
    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl++")), [this] { _zoom_in(); });
    // On many keyboards plus is Shift and the equals key, so this binding zooms in without Shift.
    // It has no menu entry of its own.
    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl+=")), [this] { _zoom_in(); });
    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl+-")), [this] { _zoom_out(); });
    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl+0")), [this] { _fit_page(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_Home), [this] { _first_page(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_End), [this] { _last_page(); });
}

// A cancelled dialog leaves the open file alone; a chosen one replaces it even if loading then
// fails.
void PDFViewerWindow::_open_pdf_file() {
    const QString path = _ask_pdf_file(QStringLiteral("Select PDF File"));
    if (path.isEmpty()) return;
    _load_pdf(path);
    if (!is_destroyed() && pdf_doc && total_pages > 0) _display_page(0);
}

// Titles are compared exactly, and an unknown title gives an empty list.
QStringList PDFViewerWindow::menu_labels(const QString &menu) const {
    for (QMenu *m : menus_) {
        if (m->title() == menu) return toolkit::MenuBuilder(m).labels();
    }
    return {};
}

void PDFViewerWindow::_build_toolbar(QWidget *parent, QHBoxLayout *row) {
    row->addWidget(tool_button(parent, QStringLiteral("Begin"), [this] { _first_page(); }));
    row->addWidget(tool_button(parent, QStringLiteral("-10"), [this] { _jump_pages(-10); }));
    row->addWidget(tool_button(parent, QStringLiteral("◄ Previous"), [this] { _prev_page(); }));
    row->addWidget(tool_button(parent, QStringLiteral("Next ►"), [this] { _next_page(); }));
    row->addWidget(tool_button(parent, QStringLiteral("+10"), [this] { _jump_pages(10); }));
    row->addWidget(tool_button(parent, QStringLiteral("End"), [this] { _last_page(); }));
    row->addWidget(separator(parent));
    page_label_ = new QLabel(QStringLiteral("Page 1 of 1"), parent);
    row->addWidget(page_label_);
    row->addWidget(separator(parent));
    row->addWidget(new QLabel(QStringLiteral("Go to:"), parent));
    page_entry_ = new PageSpinBox(parent, [this] { _goto_page(); });
    page_entry_->setObjectName(QStringLiteral("page_entry"));
    // Holds only page 1 until _load_pdf sets the real range.
    page_entry_->setRange(1, 1);
    page_entry_->setValue(1);
    // Wide enough for six digits, with 30 pixels to spare.
    page_entry_->setMinimumWidth(page_entry_->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 6 + 30);
    row->addWidget(page_entry_);
    row->addWidget(tool_button(parent, QStringLiteral("Go"), [this] { _goto_page(); }));
    row->addWidget(separator(parent));
    row->addWidget(tool_button(parent, QStringLiteral("🔍-"), [this] { _zoom_out(); }));
    zoom_label_ = new QLabel(QStringLiteral("100%"), parent);
    row->addWidget(zoom_label_);
    row->addWidget(tool_button(parent, QStringLiteral("🔍+"), [this] { _zoom_in(); }));
    row->addWidget(separator(parent));
    row->addWidget(tool_button(parent, QStringLiteral("Split"), [this] { _edit_split_vertical_spreads(); }));
    row->addWidget(tool_button(parent, QStringLiteral("Sort"), [this] { _edit_sort_booklet_pages(); }));
    row->addWidget(tool_button(parent, QStringLiteral("Edit"), [this] { _open_edit_panel(); }));
    row->addStretch(1);
}

// Empty if the constructor stopped before the toolbar was built; the same holds for the zoom text.
QString PDFViewerWindow::page_label_text() const { return page_label_ ? page_label_->text() : QString(); }
QString PDFViewerWindow::zoom_label_text() const { return zoom_label_ ? zoom_label_->text() : QString(); }

// The old document goes first, so it is not there to fall back on if the new one cannot be opened.
// The password in use is tried on the new file and replaced by the one that comes back with it.
// Path, page and count are set only after a document is there.
void PDFViewerWindow::_load_pdf(const QString &path) {
    _close_pdf_doc();
    try {
        OpenedPdf opened = open_pdf_with_password(path, this, pdf_password);
        pdf_password = opened.password;
        // No document and no exception is a quiet ending: the password is forgotten and the window
        // stays open. With pdf_doc empty, _display_page just clears the canvas.
        if (!opened.document) {
            pdf_password.reset();
            _display_page(0);
            return;
        }
        pdf_doc = std::move(opened.document);
        pdf_path = path;
        current_page = 0;
        total_pages = pdf_doc->page_count();
        const QString name = QFileInfo(path).fileName();
        setWindowTitle(QStringLiteral("PDF Viewer - ") + name);
        page_label_->setText(QStringLiteral("Page 1 of %1").arg(total_pages));
        {
            // Resetting the range and value is not the user's doing, so the entry's signals are
            // held back until both are set.
            const QSignalBlocker quiet(page_entry_);
            // A document without pages would otherwise give a range from 1 to 0.
            page_entry_->setRange(1, std::max(1, total_pages));
            page_entry_->setValue(1);
        }
        viewer_log().info(QStringLiteral("Loaded PDF: %1, %2 pages").arg(name).arg(total_pages));
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error loading PDF: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), QStringLiteral("Failed to load PDF: ") + error);
        // The message is shown first, while its parent window still exists. Callers of _load_pdf
        // find out through is_destroyed.
        _close_viewer();
    }
}

// The one-pixel scroll region leaves nothing to scroll once the page is gone.
void PDFViewerWindow::_clear_canvas() {
    canvas_->delete_items(QStringLiteral("all"));
    photo_image = QImage();
    canvas_->set_scroll_region(QRectF(0, 0, 1, 1));
}

// Without a document it clears the canvas, and an index outside the file is ignored, so callers
// may pass one that is out of range.
void PDFViewerWindow::_display_page(int index) {
    if (!pdf_doc) {
        _clear_canvas();
        return;
    }
    if (index < 0 || index >= total_pages) return;
    current_page = index;
    try {
        // Rendered before the old items are deleted, so if this throws, the previous picture stays
        // on the canvas.
        QImage image = pdf_doc->render(index, zoom);
        canvas_->delete_items(QStringLiteral("all"));
        photo_image = std::move(image);
        toolkit::ItemStyle style;
        style.anchor = Qt::AlignLeft | Qt::AlignTop;
        style.tags = {QStringLiteral("page")};
        canvas_->create_image(QPointF(0, 0), photo_image, style);
        canvas_->set_scroll_region(QRectF(0, 0, photo_image.width(), photo_image.height()));
        // Each drawing starts at the top left corner, also when the same page is drawn again at
        // another zoom.
        canvas_->horizontalScrollBar()->setValue(canvas_->horizontalScrollBar()->minimum());
        canvas_->verticalScrollBar()->setValue(canvas_->verticalScrollBar()->minimum());
        page_label_->setText(QStringLiteral("Page %1 of %2").arg(index + 1).arg(total_pages));
        // Lives to the end of the try block and keeps the entry from signalling a change that only
        // follows the page.
        const QSignalBlocker quiet(page_entry_);
        page_entry_->setValue(index + 1);
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Error displaying page: ") + error);
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to display page: ") + error);
    }
}

void PDFViewerWindow::_prev_page() {
    if (pdf_doc && current_page > 0) _display_page(current_page - 1);
}

void PDFViewerWindow::_next_page() {
    if (pdf_doc && current_page < total_pages - 1) _display_page(current_page + 1);
}

// A jump past either end stops at that end: from index 4 of 8 pages, +10 gives 14 and is cut to 7.
// The test for pages is needed because std::clamp must not be given an upper bound below the lower
// one.
void PDFViewerWindow::_jump_pages(int delta) {
    if (pdf_doc && total_pages > 0) _display_page(std::clamp(current_page + delta, 0, total_pages - 1));
}

void PDFViewerWindow::_first_page() {
    if (pdf_doc) _display_page(0);
}

// For a document without pages this passes -1, which _display_page ignores.
void PDFViewerWindow::_last_page() {
    if (pdf_doc) _display_page(total_pages - 1);
}

// Reads the text and not the spin box value, since the value is always kept within the range and
// would hide an entry such as 0 or 999.
void PDFViewerWindow::_goto_page() {
    if (!pdf_doc) return;
    bool ok = false;
    const int page = page_entry_->text().trimmed().toInt(&ok);
    if (!ok) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"), QStringLiteral("Enter a valid page number"));
        return;
    }
    if (page < 1 || page > total_pages) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"),
                                        QStringLiteral("Page must be 1-%1").arg(total_pages));
        return;
    }
    _display_page(page - 1);
}

bool PDFViewerWindow::eventFilter(QObject *watched, QEvent *event) {
    // Only the sign of the movement counts, so one event turns one page however far it goes. An
    // event with no vertical part is swallowed as well. The canvas is tested first because events
    // can arrive before it exists.
    if (canvas_ && watched == canvas_->viewport() && event->type() == QEvent::Wheel) {
        const int dy = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (dy < 0) _next_page();
        else if (dy > 0) _prev_page();
        return true; // the wheel turns pages; it does not scroll
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

// The one place where zoom changes, so the limits, the label and the picture stay in step. The
// zoom is kept when no document is open and applies to the next one.
void PDFViewerWindow::_set_zoom(double value) {
    zoom = std::clamp(value, MIN_ZOOM, MAX_ZOOM);
    zoom_label_->setText(percent(zoom));
    if (pdf_doc) _display_page(current_page);
    else _clear_canvas();
}

// Rounded to tenths, so that ten steps from 100% come back to exactly 100%.
void PDFViewerWindow::_zoom_in() { _set_zoom(std::min(std::round((zoom + 0.1) * 10) / 10, MAX_ZOOM)); }
// From 1.0 this gives 0.9; at MIN_ZOOM it stays there, and the page is simply drawn again.
void PDFViewerWindow::_zoom_out() { _set_zoom(std::max(std::round((zoom - 0.1) * 10) / 10, MIN_ZOOM)); }
// Goes back to a scale of exactly 1.0; the size of the window plays no part.
void PDFViewerWindow::_fit_page() { _set_zoom(1.0); }

// Reached from tools that may finish after the viewer has been closed, hence the first test. Yes
// replaces the document on show with the result.
void PDFViewerWindow::_open_result_pdf_if_wanted(const QString &path) {
    if (is_destroyed()) return;
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Open Result"),
                                       QStringLiteral("Open the created PDF in this viewer?"),
                                       toolkit::DefaultAnswer::Yes))
        return;
    _load_pdf(path);
    if (!is_destroyed() && pdf_doc && total_pages > 0) _display_page(0);
}

void PDFViewerWindow::_create_book_from_current_pdf() {
    if (!on_create_book) return;
    // The callback is handed a path and not the open document, so the file must still be on disk.
    if (pdf_path.isEmpty() || !QFileInfo::exists(pdf_path)) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Create Eklo Book"),
                                        QStringLiteral("Open the final PDF first."));
        return;
    }
    // Copies, because the scheduled call runs after this method has returned and may outlive the
    // viewer.
    CreateBookCallback callback = on_create_book;
    const QString path = pdf_path;
    const std::optional<QString> password = pdf_password;
    // The call belongs to the parent window, or to the application if there is none, so that
    // closing the viewer does not take the pending call with it.
    QObject *loop_owner = parentWidget() ? static_cast<QObject *>(parentWidget()) : QCoreApplication::instance();
    // Outside the menu's call, which the callback may end by closing the viewer's owner. A book
    // that could not be made leaves the viewer open on its file.
    QPointer<PDFViewerWindow> self(this);
    toolkit::scheduler().after(loop_owner, 0, [self, callback, path, password] {
        // The callback runs even if the viewer is gone by then. Its result is tested first, and
        // self after it, because the callback itself may have removed the viewer.
        if (callback(path, password) && self && !self->is_destroyed()) self->_close_viewer();
    });
}

namespace {

// Opens a tool window over the viewer; a failure to construct it is shown and logged.
template <class Make>
void launch_tool(QWidget *viewer, const QString &what, Make make) {
    try {
        toolkit::TopWindow *tool = make();
        // A tool can close itself in its constructor, as this viewer does without the PDF library,
        // and must not be shown then.
        if (!tool->is_destroyed()) tool->show();
    } catch (const std::exception &e) {
        const QString error = QString::fromUtf8(e.what());
        viewer_log().error(QStringLiteral("Failed to launch %1: %2").arg(what, error));
        toolkit::dialogs().show_error(viewer, QStringLiteral("Error"),
                                      QStringLiteral("Failed to launch %1: %2").arg(what, error));
    }
}

} // namespace

void PDFViewerWindow::_open_text_extraction() {
    if (!pdf_doc) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"),
                                        QStringLiteral("Please open a PDF file first"));
        return;
    }
    // The tool gets the path and the password, not the open document, so it does not depend on
    // what the viewer loads later.
    launch_tool(this, QStringLiteral("text extraction"),
                [this] { return new TextExtractionWindow(this, pdf_path, pdf_password); });
}

void PDFViewerWindow::_open_crop_dialog() {
    if (!pdf_doc) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"),
                                        QStringLiteral("Please open a PDF file first"));
        return;
    }
    launch_tool(this, QStringLiteral("page cropping"), [this] {
        return new CropDialog(this, pdf_path, pdf_password,
                              [viewer = QPointer<PDFViewerWindow>(this)](const QString &path) {
                                  // The crop window may report its result after the viewer has
                                  // been deleted; the guarded pointer is then null and the offer
                                  // is dropped.
                                  if (viewer) viewer->_open_result_pdf_if_wanted(path);
                              });
    });
}

void PDFViewerWindow::_open_password_dialog() {
    // Asks for a path, not for an open document, because the path is all that is passed on; the
    // tool is not given the current password.
    if (pdf_path.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Warning"),
                                        QStringLiteral("Please open a PDF file first"));
        return;
    }
    launch_tool(this, QStringLiteral("password tool"), [this] { return new PasswordDialog(this, pdf_path); });
}

// Opens with no file and no callback. The pointer is returned even when the constructor has
// already destroyed the window, so callers should ask is_destroyed before using it.
PDFViewerWindow *open_pdf_viewer(QWidget *parent) {
    auto *viewer = new PDFViewerWindow(parent);
    if (!viewer->is_destroyed()) viewer->show();
    return viewer;
}

// The same empty viewer: with no callback its title is "PDF Viewer" and the File menu has no entry
// for creating a book.
PDFViewerWindow *open_pdf_management(QWidget *parent) { return open_pdf_viewer(parent); }

} // namespace eklo::book::pdf_viewer
