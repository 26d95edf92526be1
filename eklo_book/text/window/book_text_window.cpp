/*
 * Builds the book text window: the constructor reads the settings into variables, then lays out
 * the menu, the button bars and one read-only text tab per language. Where a menu item and a check
 * box offer the same choice, both are bound to one variable, so a change in either shows in the
 * other. The main window is reached through viewer, whose settings store and operations may be
 * absent and are tested before use here. The settings must be read and the central layout
 * installed before the build methods run.
 */
#include "eklo_book/text/window/book_text_window.h"

#include "eklo_book/text/window/autoreplace_dialog.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_book/text/window/markup_tools.h"
#include "eklo_book/text/window/move_review_window.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/labels.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace eklo::book {

Q_LOGGING_CATEGORY(text_window_log, "eklo.book.text.window")

namespace {

// The parent is also the connection's context, so the callback, which mostly captures the window,
// is no longer called once the parent is gone.
QPushButton *button(QWidget *parent, QHBoxLayout *row, const QString &text, std::function<void()> fn) {
    auto *b = new QPushButton(toolkit::verbatim_label(text), parent);
    QObject::connect(b, &QPushButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    row->addWidget(b);
    return b;
}

// Appends a row to the column, which then owns it. The order of the calls is therefore the order
// of the bars from top to bottom.
QHBoxLayout *bar(QVBoxLayout *column) {
    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 2, 4, 2);
    column->addLayout(row);
    return row;
}

} // namespace

// The list is built on the first call and lives until the program ends, so callers may keep the
// reference.
const QStringList &TEXT_WINDOW_FONT_FAMILIES() {
    static const QStringList families{"Segoe UI", "Arial", "Times New Roman", "Georgia", "Consolas"};
    return families;
}

BookTextWindow::BookTextWindow(BookTextHost host, Options options)
    : toolkit::TopWindow(options.master), viewer(std::move(host)), on_settings(std::move(options.on_settings)),
      enable_diagram_hover(options.enable_diagram_hover) {
    setWindowTitle(QStringLiteral("Book Text"));
    if (viewer.book_id) book_id = viewer.book_id();
    // Takes the main window's variable before the menu binds to it; a later assignment would come
    // after the check item was already tied to the window's own variable.
    if (viewer.show_full_board_var) show_full_board_var = *viewer.show_full_board_var;
    _read_settings();

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    _build_menu();
    _build_bars(central);
    _build_tabs(central);
    status_label = new QLabel(central);
    status_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    status_label->setTextFormat(Qt::PlainText);
    toolkit::bind(status_var, status_label);
    column->addWidget(status_label);

    // The window's close request, Ctrl+W and the File menu's Close all run _on_close, so work
    // needed at closing belongs there.
    on_close_request([this] { _on_close(); });
    toolkit::bind_key(this, QKeySequence(QStringLiteral("Ctrl+W")), [this] { _on_close(); });
    toolkit::bind_key(this, QKeySequence(QStringLiteral("F5")), [this] { open_autoreplace_dictionary(this); });
    // A failed store is logged and not shown, since moving or resizing the window should not bring
    // up a message box.
    track_geometry([this](const QString &geometry) {
        if (!viewer.settings_manager) {
            qCWarning(text_window_log) << "[BookTextWindow] Cannot save - no settings_manager!";
            return;
        }
        if (!viewer.settings_manager->set(QStringLiteral("text_window_geometry"), geometry))
            qCWarning(text_window_log).noquote()
                << "[BookTextWindow] Error in debounced save: " << viewer.settings_manager->last_error();
    });
    _apply_font();
}

BookTextWindow::~BookTextWindow() = default;

// Reads a flag from whatever JSON type the store holds. Text counts as true just for 1, on, yes
// and true, ignoring case and outer spaces, so " Yes " is true and "0" or "enabled" is false.
// Numbers are true unless 0, arrays and objects unless empty; null and a missing value are false.
bool settings_flag(const QJsonValue &value) {
    if (value.isString()) {
        const QString text = value.toString().trimmed().toLower();
        return text == "1" || text == "on" || text == "yes" || text == "true";
    }
    if (value.isBool()) return value.toBool();
    if (value.isDouble()) return value.toDouble() != 0;
    if (value.isArray()) return !value.toArray().isEmpty();
    if (value.isObject()) return !value.toObject().isEmpty();
    return false;
}

void BookTextWindow::_read_settings() {
    const BookEditorSettings *s = viewer.settings_manager;
    // Without a store each lookup gives a null value, which the code below turns into the same
    // defaults as an unset key.
    const auto get = [s](const char *key) { return s ? s->get(QString::fromLatin1(key)) : QJsonValue(); };
    const QString family = get("text_window_font_family").toString();
    font_family = family.isEmpty() ? QStringLiteral("Segoe UI") : family;
    const QJsonValue size = get("text_window_font_size");
    bool number = size.isDouble();
    // Accepts a number or a text: 12.7 becomes 12 and " 14 " becomes 14. Text that is no whole
    // number clears the flag, and both that and a size of 0 give 11. Other sizes are clamped to
    // the allowed range, so a negative one becomes the minimum.
    int value = size.isDouble() ? int(size.toDouble()) : size.toString().trimmed().toInt(&number);
    font_size = number && value != 0 ? std::clamp(value, TEXT_FONT_SIZE_MIN, TEXT_FONT_SIZE_MAX) : 11;
    font_family_var.set(font_family);
    const QString display = get("text_diagram_display").toString();
    diagram_display_mode.set(display == "diagrams" ? display : QStringLiteral("links"));
    const QJsonValue coordinates = get("text_diagram_coordinates");
    // Coordinates are on until a value is stored, so missing and null are caught before
    // settings_flag, which would read them as false. The PDF flag below has no such test and
    // starts off.
    diagram_coordinates.set(coordinates.isUndefined() || coordinates.isNull() ? true : settings_flag(coordinates));
    rebuild_pdf_on_close_var.set(settings_flag(get("problem_book_pdf_rebuild_on_text_close")));

    const QString geometry = get("text_window_geometry").toString();
    // An unreadable stored geometry falls back to the same size as a missing one.
    if (geometry.isEmpty() || !set_geometry_string(geometry)) set_geometry_string(QStringLiteral("600x1000"));
    set_min_size(420, 520);
}

// Without a store the choice lasts just as long as the window, and a failed write is not reported
// to the caller.
void BookTextWindow::_store(const QString &key, const QJsonValue &value) {
    if (viewer.settings_manager) viewer.settings_manager->set(key, value);
}

void BookTextWindow::_not_built_yet(const QString &what) { _set_status(what + QStringLiteral(": not built yet")); }

void BookTextWindow::_build_menu() {
    toolkit::MenuBuilder file = toolkit::MenuBuilder::add_to(menuBar(), QStringLiteral("File"));
    file.command(QStringLiteral("Settings"), [this] { _open_settings(); });
    file.separator();
    file.command(
        QStringLiteral("Close"), [this] { _on_close(); }, QStringLiteral("Ctrl+W"));

    toolkit::MenuBuilder view = toolkit::MenuBuilder::add_to(menuBar(), QStringLiteral("View"));
    view.check(QStringLiteral("Auto open first diagram"), auto_open_first, [this] { _remember_auto_open_setting(); });
    view.check(QStringLiteral("Show dia on Full Board"), show_full_board_var,
               [this] { _toggle_full_board_preference(); });
    view.check(QStringLiteral("Update PDF when closing text window"), rebuild_pdf_on_close_var,
               [this] { _remember_pdf_update_setting(); });
    view.separator();
    view.command(QStringLiteral("Increase Font Size"), [this] { change_font_size(1); });
    view.command(QStringLiteral("Decrease Font Size"), [this] { change_font_size(-1); });
    toolkit::MenuBuilder families = view.submenu(QStringLiteral("Font Family"));
    for (const QString &family : TEXT_WINDOW_FONT_FAMILIES())
        families.radio(family, font_family_var, family, [this, family] { set_font_family(family); });
}

void BookTextWindow::_build_bars(QWidget *central) {
    // The cast is unchecked: it relies on the constructor having given central a QVBoxLayout
    // before this call.
    auto *column = static_cast<QVBoxLayout *>(central->layout());

    QHBoxLayout *display = bar(column);
    display->addWidget(new QLabel(QStringLiteral("Diagrams:"), central));
    for (const auto &[label, value] : {std::pair{"Links", "links"}, std::pair{"Diagrams", "diagrams"}}) {
        auto *radio = new QRadioButton(toolkit::verbatim_label(QString::fromLatin1(label)), central);
        toolkit::bind_radio(diagram_display_mode, radio, QString::fromLatin1(value));
        // Qt sends clicked for the user's action and not when the bound variable changes the
        // button, so setting the mode in code does not run the handler. The check boxes below use
        // clicked for the same reason.
        connect(radio, &QRadioButton::clicked, this, [this] { _change_diagram_display(); });
        display->addWidget(radio);
    }
    auto *coordinates = new QCheckBox(QStringLiteral("Coordinates"), central);
    toolkit::bind(diagram_coordinates, coordinates);
    connect(coordinates, &QCheckBox::clicked, this, [this] { _change_diagram_coordinates(); });
    display->addWidget(coordinates);
    button(central, display, QStringLiteral("Diagram placement…"), [this] {
        const PlacementOpener &open = placement_opener();
        // The opener is looked up at each click, so one registered after the window was built
        // still works. With no page loaded it is given page 1.
        if (!open) {
            _not_built_yet("Diagram placement…");
            return;
        }
        try {
            open(this, book_id, current_page.value_or(1), [this] { _refresh_inline_pages(); });
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(this, QStringLiteral("Diagram placement"), QString::fromUtf8(e.what()));
        }
    });
    display->addStretch(1);

    QHBoxLayout *pages = bar(column);
    const int twelve = toolkit::width_in_chars(font(), 12);
    for (const auto &[label, delta] : {std::pair{"Prev Page", -1}, std::pair{"Next Page", 1}}) {
        QPushButton *b = button(central, pages, QString::fromLatin1(label), [this, delta] { _change_page(delta); });
        // Twelve characters is the least width; a label that needs more in the current font gets
        // its full size hint.
        b->setFixedWidth(std::max(twelve, b->sizeHint().width()));
    }
    pages->addWidget(new QLabel(QStringLiteral("Page:"), central));
    page_entry = new QComboBox(central);
    page_entry->setEditable(true);
    page_entry->setFixedWidth(toolkit::width_in_chars(font(), 6) + 24);
    toolkit::bind(page_var, page_entry);
    // A typed page is taken on Enter and a page picked from the list through activated; typing
    // alone does not turn the page.
    connect(page_entry->lineEdit(), &QLineEdit::returnPressed, this, [this] { _on_page_entry(); });
    connect(page_entry, &QComboBox::activated, this, [this] { _on_page_entry(); });
    pages->addWidget(page_entry);
    pages->addStretch(1);
    // The page's tools continue the page bar on a second row, so that 600 pixels hold them all.
    pages = bar(column);
    button(central, pages, QStringLiteral("Contents"), [this] { _open_contents(); });
    button(central, pages, QStringLiteral("Edit"), [this] { open_edit_dialog(this); });
    button(central, pages, QStringLiteral("Review moves…"), [this] {
        // No dialog comes back when no page is loaded, and the review is then skipped. Otherwise
        // it waits until the event loop is idle, and the weak pointer covers a dialog closed in
        // the meantime.
        if (BookTextEditDialog *dialog = open_edit_dialog(this)) {
            QPointer<BookTextEditDialog> opened(dialog);
            after_idle([opened] {
                if (opened && !opened->is_destroyed()) review_move_numbers(opened);
            });
        }
    });
    button(central, pages, QStringLiteral("Proofread…"), [this] { _open_proofread(); });
    button(central, pages, QStringLiteral("Go Keyboard"), [this] { open_go_keyboard(this); });
    button(central, pages, QStringLiteral("Answer / Board"), [this] { _open_answer_board_area(); });
    button(central, pages, QStringLiteral("PDF Styles"), [this] { _open_pdf_styles(); });
    pages->addStretch(1);

    QHBoxLayout *diagrams = bar(column);
    diagrams->addWidget(new QLabel(QStringLiteral("Diagram:"), central));
    diagram_combo = new QComboBox(central);
    // 45 characters wide where the window has room; narrower windows shrink it first.
    diagram_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width hint comes from these 12 characters and not from the longest entry, so a long
    // diagram name cannot widen the window.
    diagram_combo->setMinimumContentsLength(12);
    diagram_combo->setMaximumWidth(toolkit::width_in_chars(font(), 45) + 24);
    diagram_combo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toolkit::bind(diagram_var, diagram_combo);
    connect(diagram_combo, &QComboBox::activated, this, [this] { _on_diagram_selected(); });
    diagrams->addWidget(diagram_combo);
    button(central, diagrams, QStringLiteral("Add Diagram"), [this] { _add_diagram(); });
    button(central, diagrams, QStringLiteral("Insert Dia"), [this] { _insert_diagram(); });
    diagrams->addStretch(1);
    auto *auto_first = new QCheckBox(QStringLiteral("Auto first"), central);
    toolkit::bind(auto_open_first, auto_first);
    connect(auto_first, &QCheckBox::clicked, this, [this] { _remember_auto_open_setting(); });
    diagrams->addWidget(auto_first);
    auto *update_pdf = new QCheckBox(QStringLiteral("Update PDF on close"), central);
    toolkit::bind(rebuild_pdf_on_close_var, update_pdf);
    connect(update_pdf, &QCheckBox::clicked, this, [this] { _remember_pdf_update_setting(); });
    diagrams->addWidget(update_pdf);

    QHBoxLayout *shortcuts = bar(column);
    button(central, shortcuts, QStringLiteral("Auto Replace (F5)"), [this] { open_autoreplace_dictionary(this); });
    auto *hint = new QLabel(QStringLiteral("F2 expands the abbreviation immediately before the cursor."), central);
    hint->setStyleSheet(QStringLiteral("color: #555555;"));
    shortcuts->addWidget(hint);
    shortcuts->addStretch(1);
}

void BookTextWindow::_build_tabs(QWidget *central) {
    auto *column = static_cast<QVBoxLayout *>(central->layout());
    text_notebook = new toolkit::Notebook(central);
    for (const QString &code : language_codes) {
        auto *tab = new QWidget(text_notebook);
        auto *row = new QHBoxLayout(tab);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *text = new toolkit::TaggedText(tab);
        text->setLineWrapMode(QTextEdit::WidgetWidth);
        text->setFrameShape(QFrame::NoFrame);
        text->set_read_only(true);
        // Only page loads change the tabs: without undo history every refill drops the old
        // page's character formats instead of keeping them for an undo.
        text->set_undo(false);
        selection_menu(text, this, [code] { return code; });
        // Hiding the inner bar leaves its range and value working, which the links below depend
        // on.
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *scroll = new QScrollBar(Qt::Vertical, tab);
        // The tab's own bar stands at its right and moves the text.
        QScrollBar *inner = text->verticalScrollBar();
        // The range must follow too, or the outer bar would clamp the value to its old limits. The
        // two value links do not loop, because setValue signals just on a change: the inner bar at
        // 250 sets the outer to 250, which sets the inner to the 250 it already has.
        connect(inner, &QScrollBar::rangeChanged, scroll, &QScrollBar::setRange);
        connect(inner, &QScrollBar::valueChanged, scroll, &QScrollBar::setValue);
        connect(scroll, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
        row->addWidget(text, 1);
        row->addWidget(scroll);
        text_notebook->add(tab, language_labels.value(code));
        text_widgets.insert(code, text);
        _text_scrollbars.insert(code, scroll);
    }
    // English is the starting tab text; the pointer is null if language_codes has no "en".
    text_widget = text_widgets.value(QStringLiteral("en"));
    // Connected after the loop, so adding the tabs does not run the handler while the widget maps
    // are still being filled.
    text_notebook->on_tab_changed(this, [this](int tab) { _on_language_tab_changed(tab); });
    column->addWidget(text_notebook, 1);
}

} // namespace eklo::book
