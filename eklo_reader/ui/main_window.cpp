/*
 * Builds the reader window with its menus, tool rows, text area, status bar and keys, and makes
 * the main window at program start. The constructor reads the settings into observable variables,
 * creates the feature managers and then builds the widgets in a fixed order. Menu entries, buttons
 * and labels are bound to those variables, so a setting shown in two places keeps one state.
 * Menus, buttons and keys lead to shared handler methods. A window may bring its own config and
 * session, while the account comes from the application.
 */
#include "eklo_reader/ui/main_window.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/flow_row.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_reader/auth/auth_manager.h"
#include "eklo_reader/auth/connection_manager.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/features/bookmarks_manager.h"
#include "eklo_reader/features/navigation_manager.h"
#include "eklo_reader/features/search_manager.h"
#include "eklo_reader/features/text_reader_feature.h"
#include "eklo_reader/problems/controller.h"
#include "eklo_reader/ui/books/book_records.h"
#include "eklo_reader/ui/connection_status_widget.h"
#include "eklo_reader/ui/layout/stored_paragraph_styles.h"
#include "eklo_reader/ui/reader_config.h"
#include "eklo_reader/ui/window_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>

namespace eklo::reader {
namespace {} // namespace

// A window with a context of its own uses that context's config and session, and others use the
// application's. The constructor's initializers already call config(), so app and window_app have
// to be declared before the members that read a setting.
ConfigManager &ReaderWindowUI::config() const { return window_app ? *window_app->config : *app.config; }
SessionManager &ReaderWindowUI::session() const { return window_app ? *window_app->session : *app.session; }
// There is no per-window choice here: a window with its own context still shares the application's
// login.
AuthManager &ReaderWindowUI::auth() const { return *app.auth; }

// Each setting is read with a fallback, so the window also opens with an empty config. Members are
// initialized in the order of their declaration, so content_language has to be declared before
// content_lang_var, which copies it.
ReaderWindowUI::ReaderWindowUI(ReaderApp &app_, ReaderWindowUI *owner, std::unique_ptr<WindowApp> context)
    : toolkit::TopWindow(owner), app(app_), reader_owner(owner), window_app(std::move(context)),
      content_language(config_string(config(), "content_language", "en")),
      diagram_display_mode(config_string(config(), "reader.diagram_display", "links")),
      auto_open_first(config_bool(config(), "reader.auto_open_first_diagram", true)),
      show_full_board_var(config_bool(config(), "reader.show_full_board", false)),
      sync_pdf_text(config_bool(config(), "reader.sync_pdf_text", false)),
      diagram_viewer_full_sequence(config_bool(config(), "diagram_viewer.show_full_sequence", true)),
      diagram_viewer_reuse_window(config_bool(config(), "diagram_viewer.reuse_window", true)),
      diagram_layout_var(config_string(config(), "reader.diagram_layout", "book")),
      diagram_coordinates(config_bool(config(), "reader.diagram_coordinates", true)),
      reader_font_family_var(config_string(config(), "reader.font_family", "Segoe UI")),
      content_lang_var(content_language), page_var(QStringLiteral("1")), status_var(QStringLiteral("Ready")),
      profile_(default_paragraph_profile()) {
    // The managers receive the window before its menus and widgets exist, so their constructors
    // must not use text_widget, the combo boxes or the menus.
    text_reader = std::make_unique<TextReaderFeature>(*this);
    bookmarks = std::make_unique<BookmarksManager>(*this);
    search = std::make_unique<SearchManager>(*this);
    navigation = std::make_unique<NavigationManager>(*this);
    // The reader has one kind of diagram viewer.
    config().set(QStringLiteral("diagram_viewer.mode"), QStringLiteral("lightweight"));

    setWindowTitle(QStringLiteral("Eklo Vuvaro"));
    _place_window();
    setMinimumSize(420, 520);

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);
    _build_menu();
    _build_tool_rows(central, column);
    _build_text_area(central, column);
    _build_status_bar();
    // The first _build_menu() ran before the status bar was there and skipped the account text, so
    // it is set here.
    account_var.set(_account_text());

    // The menu entry for this setting has no handler of its own; this trace is what reacts to a
    // change, wherever it is made.
    sync_pdf_text.trace(this, [this](const bool &) { _on_sync_changed(); });
    on_close_request([this] { _on_close(); });
    _bind_keys();
    // Set last, so code that tests the flag finds it unset while the window is still being built.
    _inline_page_ready = true;
}

// Leaving the pages to Qt's deletion of child widgets would be too late, because that runs in the
// base class, after the members of this class are gone. findChildren() returns a finished list, so
// the loop does not walk the child list while pages leave it.
ReaderWindowUI::~ReaderWindowUI() {
    // Inline pages (one shown, others waiting to be deleted) use the window's viewer source: they go first.
    for (InlineDiagramPage *page : findChildren<InlineDiagramPage *>()) delete page;
    if (db_manager) db_manager->close();
}

// A saved geometry is used only if set_geometry_string() accepts it; an absent or unreadable one
// leads to the default place at the top left of the primary screen.
void ReaderWindowUI::_place_window() {
    if (const auto saved = session().get_window_geometry(); saved && set_geometry_string(saved->trimmed())) return;
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry()
                                                          : QRect(0, 0, 1024, 768);
    // The height is the screen height less 100, but at least 520: a screen 768 high gives 668, and
    // one 600 high gives 520 and not 500.
    resize(config_int(config(), "window.width", 600), std::max(520, screen.height() - 100));
    move(screen.topLeft());
}

// The bar is cleared first, so the method can run again to rebuild it. Conditions such as
// db_manager != nullptr are read once while building; when they change later, the menu has to be
// rebuilt or the entry updated through _set_menu_entry_enabled().
void ReaderWindowUI::_build_menu() {
    using toolkit::MenuBuilder;
    QMenuBar *bar = menuBar();
    bar->clear();

    MenuBuilder file = MenuBuilder::add_to(bar, QStringLiteral("File"));
    file_menu = file.menu();
    file.command(
        QStringLiteral("Change Data Source..."), [this] { _change_data_source(); }, QStringLiteral("Ctrl+Shift+D"));
    // The submenu is kept in a member so that its entries can be refilled without rebuilding the
    // whole bar.
    recent_menu = file.submenu(QStringLiteral("Recent Files")).menu();
    _populate_recent_menu();
    file.separator();
    file.command(
        QStringLiteral("Close Database"), [this] { _close_database(); }, {}, db_manager != nullptr);
    file.separator();
    file.label(_account_menu_text());
    file.command(
        QStringLiteral("Login / Register..."), [this] { _login_user(); }, QStringLiteral("Ctrl+L"));
    file.command(
        QStringLiteral("Logout"), [this] { _logout_user(); }, {}, !auth().is_guest_mode());
    file.separator();
    file.command(
        QStringLiteral("Exit"), [this] { _on_close(); }, QStringLiteral("Ctrl+W"));

    MenuBuilder book = MenuBuilder::add_to(bar, QStringLiteral("Book"));
    book_menu = book.menu();
    book.command(
        QStringLiteral("Book Info..."), [this] { _show_book_info(); }, QStringLiteral("Ctrl+I"), book_id.has_value());
    book.command(
        QStringLiteral("Change Book..."), [this] { _change_book(); }, QStringLiteral("Ctrl+Shift+B"),
        db_manager != nullptr);
    // The menu passes false and the timed call in MainReaderWindow passes true, which lets the
    // method tell a user's request from the automatic one.
    book.command(QStringLiteral("Sync My Library"), [this] { _sync_server_library(false); });
    book.command(QStringLiteral("My Loans..."), [this] { _show_my_loans(); });
    book.separator();
    book.command(
        QStringLiteral("Solve Problems"), [this] { _solve_problems(); }, QStringLiteral("F5"));
    book.command(
        QStringLiteral("Problem Training"), [this] { _problem_training(); }, QStringLiteral("F6"));
    book.command(QStringLiteral("Problem Progress..."), [this] { _problem_progress(); });
    book.separator();
    book.command(
        QStringLiteral("New Text Window / Нове текстове вікно"), [this] { _open_text_window_from_menu(); },
        QStringLiteral("Ctrl+N"));
    book.command(QStringLiteral("Report an error… / Повідомити про помилку…"), [this] { _report_text_error(); });

    MenuBuilder view = MenuBuilder::add_to(bar, QStringLiteral("View"));
    view_menu = view.menu();
    MenuBuilder layout = view.submenu(QStringLiteral("Diagram layout"));
    // The two entries share one variable, and the checked one is the entry whose value equals it.
    // The constructor falls back to "book" when the config has no layout.
    layout.radio(QStringLiteral("As in the book"), diagram_layout_var, QStringLiteral("book"),
                 [this] { _change_diagram_layout(); });
    layout.radio(QStringLiteral("One under another"), diagram_layout_var, QStringLiteral("stacked"),
                 [this] { _change_diagram_layout(); });
    view.command(
        QStringLiteral("View PDF"), [this] { _open_pdf(); }, QStringLiteral("F2"), false);
    view.separator();
    // This variable is also bound to the "Auto First" box in the navigation row, and both call the
    // same handler.
    view.check(QStringLiteral("Auto Open First Diagram"), auto_open_first, [this] { _on_auto_open_changed(); });
    view.check(QStringLiteral("Show Diagram on Full Board"), show_full_board_var, [this] { _on_full_board_changed(); });
    view.check(QStringLiteral("Sync PDF and Text Pages"), sync_pdf_text);
    view.separator();
    view.check(QStringLiteral("Show Full Diagram Sequence"), diagram_viewer_full_sequence,
               [this] { _on_diagram_viewer_sequence_changed(); });
    view.check(QStringLiteral("Reuse Diagram Viewer Window"), diagram_viewer_reuse_window,
               [this] { _on_diagram_viewer_reuse_changed(); });
    view.separator();
    view.command(
        QStringLiteral("Increase Font Size"), [this] { _change_font_size(1); }, QStringLiteral("Ctrl++"));
    view.command(
        QStringLiteral("Decrease Font Size"), [this] { _change_font_size(-1); }, QStringLiteral("Ctrl+-"));
    MenuBuilder fonts = view.submenu(QStringLiteral("Font Family"));
    for (const char *family : {"Segoe UI", "Arial", "Times New Roman", "Georgia", "Consolas"}) {
        // The entry's function runs long after the loop has ended, so it captures its own copy of
        // the family name.
        const QString f = QString::fromLatin1(family);
        fonts.radio(f, reader_font_family_var, f, [this, f] { _set_font_family(f); });
    }
    view.separator();
    MenuBuilder languages = view.submenu(QStringLiteral("Content Language"));
    // The labels contain non-Latin letters and are read as UTF-8, while the codes are plain ASCII.
    // The code for Chinese is "cn" and not the ISO 639 code "zh", so code that compares languages
    // has to use the same spelling.
    for (const auto &[label, code] :
         {std::pair{"English", "en"}, std::pair{"Українська", "uk"}, std::pair{"Russian", "ru"},
          std::pair{"中文", "cn"}, std::pair{"日本語", "ja"}, std::pair{"한국어", "ko"}}) {
        const QString c = QString::fromLatin1(code);
        languages.radio(QString::fromUtf8(label), content_lang_var, c, [this, c] { _on_content_language_changed(c); });
    }

    MenuBuilder settings = MenuBuilder::add_to(bar, QStringLiteral("Settings / Налаштування"));
    settings.command(QStringLiteral("Board views and Auto play…"), [this] { _window_settings(); });
    settings.command(QStringLiteral("Problems..."), [this] { _problem_settings(); });

    MenuBuilder nav = MenuBuilder::add_to(bar, QStringLiteral("Navigation"));
    nav.command(
        QStringLiteral("Previous Page"), [this] { _prev_page(); }, QStringLiteral("PgUp"));
    nav.command(
        QStringLiteral("Next Page"), [this] { _next_page(); }, QStringLiteral("PgDn"));
    nav.separator();
    nav.command(
        QStringLiteral("Go to Page..."), [this] { _goto_page_dialog(); }, QStringLiteral("Ctrl+G"));
    nav.command(
        QStringLiteral("Table of Contents"), [this] { _show_contents(); }, QStringLiteral("Ctrl+T"));

    MenuBuilder marks = MenuBuilder::add_to(bar, QStringLiteral("Bookmarks"));
    marks.command(
        QStringLiteral("Add Bookmark..."), [this] { _add_bookmark_dialog(); }, QStringLiteral("Ctrl+D"));
    marks.command(
        QStringLiteral("Manage Bookmarks..."), [this] { _manage_bookmarks(); }, QStringLiteral("Ctrl+B"));

    MenuBuilder find = MenuBuilder::add_to(bar, QStringLiteral("Search"));
    find.command(
        QStringLiteral("Find in Page..."), [this] { _find_in_page(); }, QStringLiteral("Ctrl+F"));
    find.command(
        QStringLiteral("Find in Book..."), [this] { _find_in_book(); }, QStringLiteral("Ctrl+Shift+F"));

    MenuBuilder help = MenuBuilder::add_to(bar, QStringLiteral("Help"));
    help.command(QStringLiteral("How to Use"), [this] { _show_how_to_use(); });
    help.command(QStringLiteral("About"), [this] { _show_about(); });

    // On the first build the label does not exist yet and the constructor sets the text later. On
    // a later build this line brings the status bar in step with the account entry in the File
    // menu.
    if (account_label_) account_var.set(_account_text());
    // Comes after the "View PDF" entry has been added, which is disabled on each build. During the
    // first build pdf_button has not been created yet, so the called method cannot count on it.
    _refresh_pdf_controls_for_current_book();
}

// Can be called at any time: it does nothing before the submenu exists, and it clears the old
// entries first, so a repeated call does not double them.
void ReaderWindowUI::_populate_recent_menu() {
    if (!recent_menu) return;
    recent_menu->clear();
    // A missing setting, or one that is not an array, reads as an empty array and leads to the
    // disabled "(No recent files)" entry.
    const QJsonArray recent = config().get(QStringLiteral("database.recent_files")).toArray();
    toolkit::MenuBuilder entries(recent_menu);
    if (recent.isEmpty()) {
        entries.command(
            QStringLiteral("(No recent files)"), [] {}, {}, false);
        return;
    }
    for (const QJsonValue &v : recent) {
        const QString path = v.toString();
        entries.command(path, [this, path] { _open_database_file(path); });
    }
}

// The entry is found by its label, so a text changed in _build_menu() has to be changed in the
// callers as well. A null menu is ignored.
void ReaderWindowUI::_set_menu_entry_enabled(QMenu *menu, const QString &label, bool enabled) {
    if (menu) toolkit::MenuBuilder(menu).set_enabled(label, enabled);
}

// Builds two rows: the display mode with the coordinates box, and below it the navigation row.
// Both go into the column before the text area, which puts them above it.
void ReaderWindowUI::_build_tool_rows(QWidget *parent, QVBoxLayout *column) {
    auto *mode_row = new QWidget(parent);
    auto *mode = new QHBoxLayout(mode_row);
    mode->setContentsMargins(8, 4, 8, 4);
    mode->addWidget(new QLabel(QStringLiteral("Diagrams:"), mode_row));
    for (const auto &[label, value] : {std::pair{"Links", "links"}, std::pair{"Diagrams", "diagrams"}}) {
        auto *radio = new QRadioButton(QString::fromLatin1(label), mode_row);
        toolkit::bind_radio(diagram_display_mode, radio, QString::fromLatin1(value));
        // Uses clicked and not toggled: clicked is not emitted when the bound variable sets the
        // button through setChecked(), so the handler answers the user and not a change made by
        // code.
        connect(radio, &QRadioButton::clicked, this, [this] { _change_diagram_display(); });
        mode->addWidget(radio);
    }
    auto *coords = new QCheckBox(QStringLiteral("Coordinates"), mode_row);
    toolkit::bind(diagram_coordinates, coords);
    connect(coords, &QCheckBox::clicked, this, [this] { _change_diagram_coordinates(); });
    mode->addWidget(coords);
    mode->addStretch(1);
    column->addWidget(mode_row);

    // The navigation row wraps onto a second line in a window narrower than the whole row, so
    // no button is ever cut.
    auto *nav_row = new QWidget(parent);
    auto *nav = new toolkit::FlowRow(nav_row, 6, toolkit::FlowRow::LastFillsItsLine);
    nav->setContentsMargins(8, 6, 8, 6);
    auto button = [&](const QString &text, std::function<void()> fn, int width_chars = 0) {
        auto *b = new QPushButton(text, nav_row);
        // The width is counted in digits of the button's own font and so grows with the font. With
        // 0 the button keeps its natural width.
        if (width_chars) b->setMinimumWidth(b->fontMetrics().horizontalAdvance(QLatin1Char('0')) * width_chars);
        connect(b, &QPushButton::clicked, this, [fn = std::move(fn)] { fn(); });
        nav->addWidget(b);
        return b;
    };
    // A label stays on the line of the widget it names.
    auto labelled = [&](const QString &label) {
        // The label and its widget share one group widget, which the flowing row moves to the next
        // line as a whole. The caller adds its widget to the returned inner row.
        auto *group = new QWidget(nav_row);
        auto *row = new QHBoxLayout(group);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new QLabel(label, group));
        nav->addWidget(group);
        return std::pair{group, row};
    };
    button(
        QStringLiteral("◀ Prev"), [this] { _prev_page(); }, 10);
    button(
        QStringLiteral("Next ▶"), [this] { _next_page(); }, 10);
    auto [page_group, page_row] = labelled(QStringLiteral("Page:"));
    page_entry = new QComboBox(page_group);
    page_entry->setEditable(true);
    page_entry->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    page_entry->setMinimumContentsLength(8);
    toolkit::bind(page_var, page_entry);
    // Enter emits returnPressed and then editingFinished, leaving the field emits only the latter,
    // and a choice from the list emits activated. One entry can therefore call _on_page_entry()
    // more than once, so it has to accept the same page again.
    connect(page_entry->lineEdit(), &QLineEdit::returnPressed, this, [this] { _on_page_entry(); });
    connect(page_entry->lineEdit(), &QLineEdit::editingFinished, this, [this] { _on_page_entry(); });
    connect(page_entry, &QComboBox::activated, this, [this] { _on_page_entry(); });
    page_row->addWidget(page_entry);
    button(QStringLiteral("📑 Contents"), [this] { _show_contents(); });
    button(QStringLiteral("🔖 Bookmark"), [this] { _add_bookmark_dialog(); });
    pdf_button = button(QStringLiteral("📄 PDF"), [this] { _open_pdf(); });
    // Stays disabled until other code enables it, like the "View PDF" menu entry.
    pdf_button->setEnabled(false);
    auto [diagram_group, diagram_row] = labelled(QStringLiteral("Diagram:"));
    diagram_combo = new QComboBox(diagram_group);
    diagram_combo->setEditable(false);
    diagram_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    diagram_combo->setMinimumContentsLength(32);
    // 32 characters wide where there is room; narrower in the narrowest window.
    diagram_combo->setMinimumWidth(diagram_combo->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    toolkit::bind(diagram_var, diagram_combo);
    // activated comes from a choice by the user and not from code that changes the index, so
    // filling the list for a new page does not call the handler.
    connect(diagram_combo, &QComboBox::activated, this, [this] { _on_diagram_selected(); });
    diagram_row->addWidget(diagram_combo);
    diagram_row->addStretch(1);
    auto *auto_first = new QCheckBox(QStringLiteral("Auto First"), diagram_group);
    toolkit::bind(auto_open_first, auto_first);
    connect(auto_first, &QCheckBox::clicked, this, [this] { _on_auto_open_changed(); });
    diagram_row->addWidget(auto_first);
    column->addWidget(nav_row);
}

// Sets up the read-only text view, the scroll bar beside it and the context menu. The frame takes
// the stretch of the column, so extra window height goes to the text and not to the tool rows.
void ReaderWindowUI::_build_text_area(QWidget *parent, QVBoxLayout *column) {
    auto *frame = new QWidget(parent);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(8, 0, 8, 8);
    row->setSpacing(0);
    text_widget = new toolkit::TaggedText(frame);
    text_widget->setObjectName(QStringLiteral("text_widget"));
    text_widget->setLineWrapMode(QTextEdit::WidgetWidth);
    text_widget->setFrameShape(QFrame::NoFrame);
    text_widget->setStyleSheet(QStringLiteral("QTextEdit { background: white; color: black; }"));
    text_widget->document()->setDocumentMargin(10);
    QFont font(config_string(config(), "reader.font_family", "Segoe UI"));
    font.setPointSize(config_int(config(), "reader.font_size", 11));
    text_widget->setFont(font);
    // Keeps the font as configured, apart from the one the widget holds.
    reader_font_ = font;
    text_widget->set_read_only(true);
    text_widget->set_undo(false);
    // A width of 0 hides the text cursor, which has no use in text that cannot be edited.
    text_widget->setCursorWidth(0);
    // The area's own scroll bar is replaced by one beside it, as the layout asks.
    text_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _text_scrollbar = new QScrollBar(Qt::Vertical, frame);
    QScrollBar *inner = text_widget->verticalScrollBar();
    // The inner bar passes its range and value to the outer one, and the outer one passes its
    // value back. This does not run in circles, because a scroll bar emits valueChanged only when
    // the value really changes.
    connect(inner, &QScrollBar::rangeChanged, _text_scrollbar, &QScrollBar::setRange);
    connect(inner, &QScrollBar::valueChanged, _text_scrollbar, &QScrollBar::setValue);
    connect(_text_scrollbar, &QScrollBar::valueChanged, inner, &QScrollBar::setValue);
    text_widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(text_widget, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Copy / Копіювати"), this, [this] { _copy_selection(); });
        menu.addAction(QStringLiteral("Report an error… / Повідомити про помилку…"), this,
                       [this] { _report_text_error(); });
        // exec() returns only after the menu has closed, so the menu can live on the stack.
        menu.exec(text_widget->mapToGlobal(pos));
    });
    row->addWidget(text_widget, 1);
    row->addWidget(_text_scrollbar);
    column->addWidget(frame, 1);
    // Has to follow setFont(), because the heading sizes are worked out from the widget's font.
    _configure_text_tags();
}

// With nothing selected the clipboard keeps its contents, where setting an empty text would erase
// them.
void ReaderWindowUI::_copy_selection() {
    const QString selected = text_widget->selected_text();
    if (!selected.isEmpty()) QApplication::clipboard()->setText(selected);
}

// Defines how the tags of the page layout look; the names have to equal the ones it puts on runs
// and paragraphs, such as markup_italic and h1. The sizes are computed from the present font, so
// the method has to run again after a font change for the headings to follow.
void ReaderWindowUI::_configure_text_tags() {
    const QFont base = text_widget->font();
    // pointSizeF() is -1 for a font whose size was set in pixels; 11 is then taken as the base.
    const double size = base.pointSizeF() > 0 ? base.pointSizeF() : 11;
    auto styled = [&](bool bold, bool italic) {
        toolkit::TagStyle s;
        s.bold = bold;
        s.italic = italic;
        return s;
    };
    const std::pair<const char *, toolkit::TagStyle> tags[] = {
        {"markup_bold", styled(true, false)},
        {"markup_italic", styled(false, true)},
        {"markup_bold_italic", styled(true, true)},
        {"markup_underline",
         [] {
             toolkit::TagStyle s;
             s.underline = true;
             return s;
         }()},
    };
    for (const auto &[name, style] : tags) {
        text_widget->tag_configure(QString::fromLatin1(name), style);
        text_widget->keep_tag(QString::fromLatin1(name));
    }
    // The numbers are the points added to the base size, the smallest size allowed, and the
    // spacing above and below. A base of 11 gives 16, 14 and 13. A base of 14 gives 19, 17 and 16,
    // while a base of 9 still gives 16, 14 and 13 through the lower limits.
    const std::tuple<const char *, double, double, int, int> headings[] = {
        {"h1", 5, 16, 10, 6}, {"h2", 3, 14, 9, 5}, {"h3", 2, 13, 8, 4}};
    for (const auto &[name, plus, least, above, below] : headings) {
        toolkit::TagStyle s;
        s.bold = true;
        s.size = std::max(size + plus, least);
        s.spacing_above = above;
        s.spacing_below = below;
        text_widget->tag_configure(QString::fromLatin1(name), s);
        text_widget->keep_tag(QString::fromLatin1(name));
    }
}

// The status text is a normal widget that stretches on the left, and temporary messages of the bar
// may cover it. The account and connection fields are permanent widgets, which stay visible at the
// right in the order they are added.
void ReaderWindowUI::_build_status_bar() {
    QStatusBar *bar = statusBar();
    auto *status = new QLabel(bar);
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);
    status->setContentsMargins(6, 2, 6, 2);
    toolkit::bind(status_var, status);
    bar->addWidget(status, 1);
    // Once this label exists, _build_menu() updates the account text by itself.
    account_label_ = new QLabel(bar);
    account_label_->setFrameShape(QFrame::Panel);
    account_label_->setFrameShadow(QFrame::Sunken);
    account_label_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    toolkit::bind(account_var, account_label_);
    bar->addPermanentWidget(account_label_);
    // The connection status widget of the server connection sits at the right end.
    auto *connection = new QFrame(bar);
    connection->setObjectName(QStringLiteral("connection_status_frame"));
    connection->setFrameShape(QFrame::Panel);
    connection->setFrameShadow(QFrame::Sunken);
    auto *inside = new QHBoxLayout(connection);
    inside->setContentsMargins(2, 0, 2, 0);
    inside->addWidget(new ConnectionStatusWidget(connection));
    bar->addPermanentWidget(connection);
}

// These keys are only a part of those named in the menus, and each of them appears there as well.
// A changed key therefore has to be changed here and in _build_menu(), or the menu will name the
// wrong one.
void ReaderWindowUI::_bind_keys() {
    const std::pair<QKeySequence, std::function<void()>> keys[] = {
        {QKeySequence(QStringLiteral("Ctrl+W")), [this] { _on_close(); }},
        {QKeySequence(QStringLiteral("Ctrl+F")), [this] { _find_in_page(); }},
        {QKeySequence(QStringLiteral("Ctrl+L")), [this] { _login_user(); }},
        {QKeySequence(QStringLiteral("Ctrl+Shift+D")), [this] { _change_data_source(); }},
        {QKeySequence(QStringLiteral("F2")), [this] { _open_pdf(); }},
        {QKeySequence(QStringLiteral("F5")), [this] { _solve_problems(); }},
        {QKeySequence(QStringLiteral("F6")), [this] { _problem_training(); }},
        {QKeySequence(QStringLiteral("Ctrl+N")), [this] { _open_text_window_from_menu(); }},
    };
    for (const auto &[seq, fn] : keys) toolkit::bind_key(this, seq, fn);
}

// This and the two methods below pass the window as the first argument, so that the dialog belongs
// to the window that raised it.
void ReaderWindowUI::_error_box(const QString &title, const QString &text) {
    toolkit::dialogs().show_error(this, title, text);
}

void ReaderWindowUI::_info_box(const QString &title, const QString &text) {
    toolkit::dialogs().show_info(this, title, text);
}

void ReaderWindowUI::_warning_box(const QString &title, const QString &text) {
    toolkit::dialogs().show_warning(this, title, text);
}

// This and the next two methods only forward to the free functions of the same names, which keeps
// the rules for reading a book record in one place.
QVariant ReaderWindowUI::_book_value(const QVariantMap &book, const QStringList &keys, const QVariant &fallback) {
    return book_value(book, keys, fallback);
}

QString ReaderWindowUI::_book_title(const QVariantMap &book, const QString &fallback) {
    return book_title(book, fallback);
}

int ReaderWindowUI::_book_page_count(const QVariantMap &book) { return book_page_count(book); }

// Takes the owner by reference, so a text window cannot be made without one. A null context is
// allowed: the window then uses the application's config and session.
TextReaderWindow::TextReaderWindow(ReaderApp &app_, ReaderWindowUI &owner, std::unique_ptr<WindowApp> context)
    : ReaderWindowUI(app_, &owner, std::move(context)) {}

// The session is restored here, after the base constructor has finished, because only the main
// window does it and it can then count on all widgets being there.
MainReaderWindow::MainReaderWindow(ReaderApp &app_) : ReaderWindowUI(app_, nullptr) {
    _restore_session();
    // The sync is scheduled and not called directly, so the constructor returns without waiting
    // for it.
    toolkit::scheduler().after(this, 2000, [this] { _sync_server_library(true); });
}

// The style source and the database path have to be in place before the window is created, because
// the window's constructor already restores a session.
std::unique_ptr<QWidget> make_main_reader_window(ReaderApp &app, const StartupResult &start) {
    // Books of a bookshelf file show in the paragraph styles stored with them.
    install_paragraph_style_source(std::make_shared<StoredParagraphStyleSource>());
    if (start.data_source == QLatin1String(SOURCE_SQLITE) && start.bookshelf_path) {
        // True only when the setting is non-empty and names an existing regular file; a path to a
        // deleted file or to a folder counts as missing.
        auto exists = [&](const char *key) {
            const QString p = config_string(*app.config, key, "");
            return !p.isEmpty() && QFileInfo(p).isFile();
        };
        // The path found at start is written to the config in two cases: when EKLO_BOOK_DB_PATH is
        // set and not empty, or when neither configured path leads to a file. If last_sqlite_path
        // names a deleted file but database.path still exists, and the variable is not set, the
        // config stays as it is.
        if (!qEnvironmentVariableIsEmpty("EKLO_BOOK_DB_PATH") ||
            (!exists("database.last_sqlite_path") && !exists("database.path")))
            app.config->set(QStringLiteral("database.last_sqlite_path"), *start.bookshelf_path);
    }
    return std::make_unique<MainReaderWindow>(app);
}

} // namespace eklo::reader
