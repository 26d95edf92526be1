// BookViewer: construction, opening the PDF, the saved reading position and the window layout.
#include "eklo_book/editor/viewer/book_viewer.h"

#include "eklo_book/editor/core/session_keys.h"
#include "eklo_book/editor/pdf/constants.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// Takes a viewer window from a PDF path to a rendered page. The constructor runs in a fixed order:
// settings and geometry, book identity, backend choice, document, restored page, widgets, first
// render, then delayed steps. When no backend, image library or document is available, control
// goes through fail_and_destroy, which leaves doc empty, and the constructor returns before a
// widget is built. Opening fills doc and password, and the page index is restored only afterwards
// because it is clamped to the document's page count. _remember_current_book and
// _save_session_state write the settings keys that a later start reads back.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_viewer"));
    return logger;
}

// Accepts the forms a hand-edited settings file may hold: a JSON bool, a number (non-zero is true)
// or a word, trimmed and case-insensitive. " Yes " gives true and "0" gives false. An empty string
// counts as false, not as the fallback; "maybe", null, arrays and objects give the fallback.
bool to_bool(const QJsonValue &value, bool fallback) {
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0;
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes")) return true;
        if (text == QLatin1String("false") || text == QLatin1String("0") || text == QLatin1String("no") ||
            text.isEmpty())
            return false;
    }
    return fallback;
}

// Numbers lose their fraction, so 12.9 gives 12, but text must be a whole integer: " 12 " gives 12
// while "12.5" gives nothing. An empty result means "not stored", which lets the caller try its
// next key.
std::optional<long long> to_int(const QJsonValue &value) {
    if (value.isDouble()) return static_cast<long long>(value.toDouble());
    if (value.isString()) {
        bool ok = false;
        const long long n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

const QStringList ZOOM_CHOICES = {"50%", "75%", "100%", "125%", "150%", "175%", "200%", "250%", "300%"};

} // namespace

// One handler shared by all viewer windows, created empty on first use. It is returned by
// reference so that the launcher can assign to it.
std::function<void(BookViewer *)> &BookViewer::open_book_handler() {
    static std::function<void(BookViewer *)> handler;
    return handler;
}

BookViewer::BookViewer(QWidget *master, const QString &pdf_path_, const std::optional<QString> &password_,
                       const std::optional<qint64> &book_id_, const QString &settings_file)
    : toolkit::TopWindow(master) {
    // Closing must not make Qt delete the object; the close request goes to _on_close instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(book_editor_title(pdf_path_));
    // Has to exist before the geometry, the remembered book and the three switches below, which
    // all go through it.
    settings_manager = std::make_unique<BookEditorSettings>(settings_file);

    const QJsonValue geometry = settings_manager->get(QStringLiteral("window_geometry"));
    bool applied = false;
    if (geometry.isString() && !geometry.toString().isEmpty()) {
        // Raised before the geometry is applied, so that the resulting move and resize are marked
        // as the program's own and not the user's.
        _geometry_programmatic = true;
        applied = set_geometry_string(geometry.toString());
        if (applied) _last_user_geometry = geometry.toString();
        else log().error(QStringLiteral("[BookViewer] Cannot apply the stored geometry: ") + geometry.toString());
        // Runs after a rejected geometry too, so the mark is not left standing.
        _clear_geometry_programmatic();
    }
    // Fallback for a missing, empty or rejected geometry. _last_user_geometry stays unset in that
    // case, since this size was not chosen by the user.
    if (!applied) set_geometry_string(QStringLiteral("600x900"));
    on_close_request([this] { _on_close(); });

    pdf_path = pdf_path_;
    // An empty password is stored as no password, so later code only has to test whether one is
    // present.
    password = password_ && !password_->isEmpty() ? password_ : std::nullopt;
    book_id = book_id_;
    _remember_current_book();

    // A missing key and an unreadable value both end as true, here and for the next two switches,
    // whatever initial value the variable was declared with.
    show_full_board_var.set(to_bool(settings_manager->get(QStringLiteral("show_diagram_on_full_board"), true), true));
    update_pdf_after_diagram_save_var.set(
        to_bool(settings_manager->get(QStringLiteral("update_pdf_after_diagram_save"), true), true));
    confirm_answer_variation_change_var.set(
        to_bool(settings_manager->get(QStringLiteral("confirm_answer_variation_change"), true), true));

    const PdfLibraries &libraries = pdf_libraries();
    // MuPDF wins when both libraries are loaded; QtPdf is used only without it.
    if (libraries.mupdf) {
        backend = PdfBackend::MuPDF;
    } else if (libraries.qtpdf) {
        backend = PdfBackend::QtPdf;
    } else {
        // Each library that reported an error adds one entry, giving for example "MuPDF: a; QtPdf:
        // b"; with no entries the message says "no backends".
        QStringList reasons;
        if (!libraries.mupdf_error.isEmpty()) reasons << QStringLiteral("MuPDF: ") + libraries.mupdf_error;
        if (!libraries.qtpdf_error.isEmpty()) reasons << QStringLiteral("QtPdf: ") + libraries.qtpdf_error;
        fail_and_destroy(
            QStringLiteral("No PDF Backend"),
            QStringLiteral("Cannot open the PDF: no PDF library could be loaded (%1).\n"
                           "Please install MuPDF or QtPdf.")
                .arg(reasons.isEmpty() ? QStringLiteral("no backends") : reasons.join(QStringLiteral("; "))));
        return;
    }
    // Required with either backend, so it is checked before the user can be asked for a password.
    if (!libraries.image_library) {
        fail_and_destroy(QStringLiteral("Missing Dependency"), QStringLiteral("The image library is not installed."));
        return;
    }
    _open_document();
    // An empty doc means the opening code has already shown the error and destroyed the window, so
    // nothing more may be built on it.
    if (!doc) return;
    current_page_index = _get_restored_page_index();
    _build_ui();
    _render_page();
    // The delays set the sequence, not the order of these lines: layout at 20 ms, page fit at 100,
    // focus at 200, child windows at 250, translator tick at 800. Fitting therefore starts after
    // the layout step.
    after(20, [this] { _apply_primary_window_layout(); });
    after(250, [this] { _restore_child_windows(); });
    after(100, [this] { fit_page(); });
    after(200, [this] { _set_focus(); });
    after(800, [this] { _start_translator_tick(); });
}

// Qt deletes child objects only in the base destructor, when the members of this class are already
// gone. Windows that still use those members are therefore deleted here by hand. A QPointer whose
// window has already gone yields null, which delete accepts.
BookViewer::~BookViewer() {
    // The diagram windows read this window until they are gone.
    delete diagram_viewer.data();
    delete _lightweight_diagram_viewer.data();
    // Generator windows hold a reference to generator_viewer_, which goes before the children do.
    qDeleteAll(findChildren<generator::WUDBookGeneratorWindow *>(Qt::FindDirectChildrenOnly));
}

// Callers must return straight after this call. Resetting doc makes opened() report false, and the
// message is shown first, while the window can still act as its parent.
void BookViewer::fail_and_destroy(const QString &title, const QString &message) {
    log().error(QStringLiteral("[BookViewer] ") + message);
    toolkit::dialogs().show_error(this, title, message);
    doc.reset();
    destroy_window();
}

// Ends only on a right password or a cancelled prompt. Cancelling gives no value, whereas an empty
// entry is a value and is tried like any other.
std::optional<QString> BookViewer::ask_password_until_right(const std::function<bool(const QString &)> &try_password) {
    for (;;) {
        const std::optional<QString> typed = toolkit::dialogs().ask_string(
            this, QStringLiteral("PDF Password"), QStringLiteral("Enter PDF password:"), QString(), true);
        if (!typed) return std::nullopt;
        if (try_password(*typed)) return typed;
        toolkit::dialogs().show_warning(this, QStringLiteral("Wrong Password"),
                                        QStringLiteral("Password is incorrect. Please try again."));
    }
}

bool BookViewer::open_with_mupdf() {
    // Kept local until the password is accepted, so a non-empty doc always means an unlocked
    // document.
    std::unique_ptr<MuPdfDocument> opened;
    try {
        opened = MuPdfDocument::open(pdf_path);
    } catch (const std::exception &e) {
        fail_and_destroy(QStringLiteral("Error"), QStringLiteral("Failed to open PDF: ") + core::error_text(e));
        return false;
    }
    if (opened->needs_password()) {
        std::optional<QString> accepted;
        // The book's own password is tried before the configured default, and the user is asked
        // only when both fail. Empty candidates are skipped.
        for (const QString &candidate : {password.value_or(QString()), BOOK_PASSWORD()}) {
            if (!candidate.isEmpty() && opened->authenticate(candidate)) {
                accepted = candidate;
                break;
            }
        }
        if (!accepted)
            accepted = ask_password_until_right([&](const QString &typed) { return opened->authenticate(typed); });
        if (!accepted) {
            opened.reset();
            fail_and_destroy(QStringLiteral("Error"),
                             QStringLiteral("Failed to open PDF: password is missing or incorrect."));
            return false;
        }
        // Remembers the password that worked, which may be the default or a typed one, in place of
        // the one passed in.
        password = *accepted;
    }
    doc = std::move(opened);
    return true;
}

bool BookViewer::open_with_qtpdf() {
    // The first candidate, no value, opens the file without a password. The configured default is
    // added only when it differs from the book's password, so the same one is not tried twice.
    QList<std::optional<QString>> candidates{std::nullopt};
    if (password) candidates.append(password);
    const QString fallback = BOOK_PASSWORD();
    if (!fallback.isEmpty() && fallback != password.value_or(QString())) candidates.append(fallback);
    QString last_error;
    // Opens the document directly into doc. An exception leaves doc as it was and turns into
    // false, with last_error holding the message of the latest attempt only. A success without a
    // password leaves the stored one untouched.
    const auto attempt = [&](const std::optional<QString> &candidate) {
        try {
            doc = QtPdfDocument::open(pdf_path, candidate.value_or(QString()));
            if (candidate) password = candidate;
            return true;
        } catch (const std::exception &e) {
            last_error = core::error_text(e);
            return false;
        }
    };
    for (const auto &candidate : candidates) {
        if (attempt(candidate)) return true;
    }
    if (ask_password_until_right([&](const QString &typed) { return attempt(typed); })) return true;
    log().error(QStringLiteral("[BookViewer] Failed to open PDF: ") + last_error);
    fail_and_destroy(QStringLiteral("Error"), QStringLiteral("Failed to open PDF: ") + last_error);
    return false;
}

// The results are ignored on purpose of the interface: success is read from doc, which stays empty
// after a failure.
void BookViewer::_open_document() {
    if (backend == PdfBackend::QtPdf) open_with_qtpdf();
    else open_with_mupdf();
}

QString BookViewer::_session_key(const QString &suffix) const { return session_key(book_id, pdf_path, suffix); }

// Gives 0 both without a document and when counting fails, so callers must read 0 as "unknown" and
// not as an empty book.
int BookViewer::_doc_page_count() const {
    if (!doc) return 0;
    try {
        return doc->page_count();
    } catch (const std::exception &) {
        return 0;
    }
}

int BookViewer::_get_restored_page_index() {
    const int count = _doc_page_count();
    // The book's own position comes first; the position last saved by any book is used only when
    // that one is missing or unreadable.
    for (const QString &key : {_session_key(QStringLiteral("page_index")), QStringLiteral("last_page_index")}) {
        const std::optional<long long> value = to_int(settings_manager->get(key));
        if (!value) continue;
        // Clamped as long long before narrowing to int. With 300 pages a stored 412 becomes 299
        // and -3 becomes 0. With an unknown page count only the lower bound is applied.
        if (count > 0) return int(std::clamp<long long>(*value, 0, count - 1));
        return int(std::max<long long>(*value, 0));
    }
    return 0;
}

// The constructor calls this before the PDF is opened, so a book whose file fails to open is
// remembered as well. A failure is only logged, because losing this record must not stop the
// viewer.
void BookViewer::_remember_current_book() {
    try {
        if (book_id) settings_manager->set(QStringLiteral("last_book_id"), double(*book_id));
        if (!pdf_path.isEmpty()) settings_manager->set(QStringLiteral("last_pdf_path"), pdf_path);
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Failed to remember current book: %1").arg(core::error_text(e)));
    }
}

void BookViewer::_save_session_state() {
    try {
        _remember_current_book();
        settings_manager->set(QStringLiteral("last_page_index"), current_page_index);
        settings_manager->set(_session_key(QStringLiteral("page_index")), current_page_index);
        // One-based, unlike the two index keys above: index 11 is stored here as 12.
        settings_manager->set(QStringLiteral("last_page_number"), current_page_index + 1);
        // Whether the window still exists is what gets stored, so this must run before the child
        // windows are destroyed.
        settings_manager->set(QStringLiteral("text_window_visible"), !book_text_window.isNull());
        settings_manager->set(QStringLiteral("diagram_viewer_visible"), !diagram_viewer.isNull());
    } catch (const std::exception &e) {
        log().warning(QStringLiteral("[BookViewer] Failed to save session state: ") + core::error_text(e));
    }
}

void BookViewer::_set_focus() {
    // This runs from delayed callbacks, by which time the window may have been destroyed.
    if (is_destroyed()) return;
    setFocus(Qt::OtherFocusReason);
}

bool BookViewer::eventFilter(QObject *watched, QEvent *event) {
    // The filter sits on the whole application and sees events of other windows too. The type test
    // comes first because the cast to QMouseEvent is valid only for mouse events.
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Presses in other windows are ignored and text inputs keep their focus. The focus change
        // waits until idle so that the pressed widget handles its click first.
        if (widget && widget->window() == this && !toolkit::is_text_input(widget)) after_idle([this] { _set_focus(); });
    }
    // The event is passed on, so taking the focus does not swallow the click.
    return toolkit::TopWindow::eventFilter(watched, event);
}

void BookViewer::_open_book_dialog() {
    try {
        // Without an installed handler the command does nothing.
        if (open_book_handler()) open_book_handler()(this);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to open book dialog: ") + core::error_text(e));
    }
}

void BookViewer::_build_ui() {
    _create_menu();

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *toolbar = new QWidget(central);
    auto *row = new QHBoxLayout(toolbar);
    row->setContentsMargins(4, 2, 4, 2);
    // Adds a toolbar button that never takes the keyboard focus. The connection uses this window
    // as its context, so it ends with the window.
    const auto button = [&](const QString &text, std::function<void()> fn) {
        auto *b = new QPushButton(text, toolbar);
        b->setFocusPolicy(Qt::NoFocus);
        if (fn) connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { fn(); });
        else b->setEnabled(false); // its tool is not part of this build yet
        row->addWidget(b);
        return b;
    };
    QPushButton *open = button(QStringLiteral("Open Book"), [this] { _open_book_dialog(); });
    QPushButton *prev = button(QStringLiteral("Prev Page"), [this] { prev_page(); });
    QPushButton *next = button(QStringLiteral("Next Page"), [this] { next_page(); });
    // The three buttons share the widest one's width: hints of 80, 75 and 78 give all of them at
    // least 80.
    const int same = std::max({open->sizeHint().width(), prev->sizeHint().width(), next->sizeHint().width()});
    for (QPushButton *b : {open, prev, next}) b->setMinimumWidth(same);
    page_button = button(QStringLiteral("Page 1 / ?"), [this] { _prompt_goto_page(); });
    button(QStringLiteral("Add Diagram"), [this] { _add_diagram_to_current_page(); });
    button(QStringLiteral("Insert Dia"), [this] { _insert_answer_diagram_after_current(); });
    button(QStringLiteral("Find Diagrams"), [this] { _detect_diagrams_on_page(); });
    markup_button = button(QStringLiteral("Show Markup"), [this] { _toggle_diagram_markup(); });
    button(QStringLiteral("Markup"), [this] { _open_automatic_markup(); });
    button(QStringLiteral("Scan Book"), [this] { _scan_entire_book(); });
    button(QStringLiteral("Recognize"), [this] { _send_diagram_to_recognition(); });
    row->addWidget(new QLabel(QStringLiteral("Zoom:"), toolbar));
    zoom_combo = new QComboBox(toolbar);
    zoom_combo->addItems(ZOOM_CHOICES);
    // Read-only, yet able to show a fitted percentage that is not one of the choices.
    zoom_combo->setEditable(true);
    zoom_combo->lineEdit()->setReadOnly(true);
    zoom_combo->setFocusPolicy(Qt::NoFocus);
    toolkit::bind(zoom_choice, zoom_combo);
    // activated fires only on a choice by the user, so setting the combo from code, as for a
    // fitted percentage, does not start another zoom.
    connect(zoom_combo, &QComboBox::activated, this, [this](int) { _on_zoom_selected(); });
    row->addWidget(zoom_combo);
    row->addStretch(1);
    column->addWidget(toolbar);

    canvas = new toolkit::TagCanvas(central);
    canvas->set_background(Qt::white);
    canvas->setFrameShape(QFrame::NoFrame);
    canvas->setFocusPolicy(Qt::NoFocus);
    // With both bars always shown, the viewport keeps its size when a page outgrows it.
    canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Both scroll bars belong to the canvas; these pointers do not own them.
    v_scroll = canvas->verticalScrollBar();
    h_scroll = canvas->horizontalScrollBar();
    canvas->bind(toolkit::CanvasEvent::Press, [this](const toolkit::CanvasHit &hit) { _on_canvas_click(hit); });
    canvas->bind(toolkit::CanvasEvent::Motion, [this](const toolkit::CanvasHit &hit) { _on_canvas_motion(hit); });
    column->addWidget(canvas, 1);
    setCentralWidget(central);

    // Installed on the application because a press goes to the child widget under the pointer, not
    // to this window.
    qApp->installEventFilter(this);
    toolkit::bind_key(this, QKeySequence(Qt::Key_PageUp), [this] { prev_page(); });
    toolkit::bind_key(this, QKeySequence(Qt::Key_PageDown), [this] { next_page(); });
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
}

} // namespace eklo::book
