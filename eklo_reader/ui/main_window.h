#pragma once
// The reader's reading window: menu bar, mode and navigation rows, the page text area and the
// status bar around one book source, one book and one page. ReaderWindowUI holds all of it;
// MainReaderWindow is the application's one main window (text windows share the class).
#include "eklo_book/markup/page_tokens.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/pdf/pdf_viewer.h"
#include "eklo_reader/problems/problem_host.h"
#include "eklo_reader/ui/error_report.h"
#include "eklo_reader/ui/layout/page_layout.h"
#include "eklo_reader/utils/page_diagram.h"

#include <QFont>
#include <QList>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace eklo::toolkit {
class TaggedText;
}

namespace eklo::reader {

class AuthManager;
class DiagramViewerSource;
class BookmarksManager;
class ConfigManager;
class ConnectionManager;
class ReaderApp;
class SearchManager;
class NavigationManager;
class SessionManager;
class PageImages;
class TextReaderFeature;
class WindowApp;

class ProblemController;
class ReaderInlineText;
class RenderContext;

class ReaderWindowUI : public toolkit::TopWindow, public ProblemHost, public PdfTextWindow {
    Q_OBJECT
public:
    // owner: nothing for the main window, the main window for a text window.
    // context: a text window's private configuration and session (nothing: the application's).
    explicit ReaderWindowUI(ReaderApp &app, ReaderWindowUI *owner = nullptr,
                            std::unique_ptr<WindowApp> context = nullptr);
    ~ReaderWindowUI() override;

    // --- fields
    ReaderApp &app;
    ReaderWindowUI *reader_owner = nullptr;
    std::unique_ptr<WindowApp> window_app;
    QList<QPointer<ReaderWindowUI>> text_windows;
    std::unique_ptr<BookSource> db_manager;
    std::optional<int> book_id;
    std::optional<int> current_page;
    int total_pages = 0;
    QString content_language;
    std::unique_ptr<TextReaderFeature> text_reader;
    std::unique_ptr<BookmarksManager> bookmarks;
    std::unique_ptr<SearchManager> search;
    std::unique_ptr<NavigationManager> navigation;
    QPointer<QWidget> diagram_viewer;
    QPointer<QWidget> pdf_viewer;
    // The server connection's watcher, when the window holds one; closing disconnects it.
    std::unique_ptr<ConnectionManager> connection_manager;

    toolkit::StringVar diagram_display_mode;
    toolkit::BoolVar auto_open_first;
    toolkit::BoolVar show_full_board_var;
    toolkit::BoolVar sync_pdf_text;
    toolkit::BoolVar diagram_viewer_full_sequence;
    toolkit::BoolVar diagram_viewer_reuse_window;
    toolkit::StringVar diagram_layout_var;
    toolkit::BoolVar diagram_coordinates;
    toolkit::StringVar reader_font_family_var;
    toolkit::StringVar content_lang_var;
    toolkit::StringVar page_var;
    toolkit::StringVar diagram_var;
    toolkit::StringVar status_var;
    toolkit::StringVar account_var;

    QMenu *file_menu = nullptr;
    QMenu *book_menu = nullptr;
    QMenu *view_menu = nullptr;
    QMenu *recent_menu = nullptr;
    QComboBox *page_entry = nullptr;
    QPushButton *pdf_button = nullptr;
    QComboBox *diagram_combo = nullptr;
    toolkit::TaggedText *text_widget = nullptr;

    ConfigManager &config() const;
    SessionManager &session() const;
    AuthManager &auth() const;

    // The last page laid out (what the text area shows), for the window's own passes and tests.
    const PageLayout &page_layout() const { return layout_; }

protected:
    friend class ReaderWindowTestPeer;
    friend class ReaderInlineText;
    friend class RenderContext;
    friend class TextReaderFeature;
    friend class BookmarksManager;
    friend class SearchManager;
    class DiagramSource;

    double _scroll_position = 0.0;
    QList<int> _open_diagram_ids;
    QList<PageDiagram> _diagram_items;
    QString _current_text;
    // The viewer window that registered itself on this window, and the page diagram last opened.
    QPointer<QWidget> _lightweight_diagram_viewer;
    std::optional<PageDiagram> _viewer_diagram_selection;
    // Where the diagram last opened stands in the page's list, and where the next one to open
    // stands when the opener knows (a diagram may be linked twice on a page).
    qsizetype _viewer_diagram_place = -1;
    std::optional<qsizetype> _opening_place;
    QStringList _pdf_temp_files;
    QList<QPointer<QWidget>> _embedded_marker_widgets;
    QPointer<QWidget> _inline_page;
    bool _inline_page_ready = false; // false while the window is being built
    bool _closing = false;
    QScrollBar *_text_scrollbar = nullptr;

    // --- book records
    static QVariant _book_value(const QVariantMap &book, const QStringList &keys, const QVariant &fallback = {});
    static QString _book_title(const QVariantMap &book, const QString &fallback = QStringLiteral("Unknown"));
    static int _book_page_count(const QVariantMap &book);

    // --- opening a bookshelf and choosing a book
    void _open_database_file(const QString &path);
    void _open_database_from_active_profile();
    void _connect_to_remote_database(bool restore_session = false);
    void _close_database();
    // After opening a source, no book chosen closes it again; a change of book that is cancelled
    // leaves the open source and book as they were.
    enum class OnCancel { CloseSource, KeepSource };
    void _select_book(OnCancel on_cancel = OnCancel::CloseSource);
    void _change_book();
    bool _load_book_by_id(int book_id, int page = 1, bool save_session = true);
    void _open_database();

    // --- page display
    void _load_page();
    void _display_text(const QString &text);
    void _insert_text_with_tokens(const QString &text);
    void _insert_inline_markup(const QString &text, const QStringList &tags);
    void _insert_service_text(const QString &text, const QStringList &tags);
    void _insert_numbered_stones(const QString &text, const QStringList &tags);
    QWidget *_make_go_marker_widget(const QString &name);
    QWidget *_make_numbered_stone_widget(int number, bool is_black);
    void _apply_markdown_headings();
    void _clear_text();
    void _change_diagram_display();
    void _change_diagram_coordinates();
    void _change_diagram_layout();
    void _refresh_inline_page();
    // Where the rendering operations write: the context while one runs them, else this window.
    RenderContext *_render_context = nullptr;
    toolkit::TaggedText &_render_widget() const;
    QList<QPointer<QWidget>> &_render_markers();
    PageLayout &_render_page_layout();
    // True while a render context runs the rendering (the inline page's texts): pictures are then
    // shown as images in the text, not as links.
    bool _render_inline_images() const;
    // Writes a laid-out text into the current render target.
    void _render_layout(const PageLayout &layout);

    // --- diagrams of the page and page navigation used by the page display
    void _update_diagram_combo(const QList<PageDiagram> &diagrams);
    void _on_diagram_selected();
    void _open_diagram_from_button(const PageDiagram &diagram);
    void _open_diagram(const PageDiagram &diagram, bool automatic = false);
    // The diagram window on the link, whatever problem mode says.
    void _open_diagram_window(const PageDiagram &diagram);
    // The record the viewer shows: cut to the range it has on this page when opened from it.
    std::optional<book::Diagram> _get_diagram_for_viewer(int dia_id);
    void _navigate_diagram_from_viewer(int dia_id, int n_var, int direction);
    // What the diagram viewers read of this window.
    DiagramViewerSource *_diagram_viewer_source();
    void _prev_page();
    void _next_page();
    void _on_page_entry();
    void _goto_page(int page_number);
    // The page entry takes the focus: pages are typed or chosen there.
    void _goto_page_dialog();
    void _show_contents();
    // What a PDF viewer opened from this window takes of it: a copy of its source, the main window
    // as owner, the configuration and session, the book's page bound; closing clears the
    // viewer from every reader window.
    PdfViewerOpener _pdf_viewer_opener();
    // With "Sync PDF and Text Pages" on, the open PDF viewer shows the current page.
    void _pdf_follow_page();
    QPointer<toolkit::TopWindow> _contents_window;
    // The one PDF viewer of the reader, on the main window.
    QPointer<QWidget> _shared_pdf_viewer;

    // --- operations of the menus that other parts of the window carry out
    void _change_data_source();
    void _login_user();
    void _logout_user();
    void _on_close();
    void _restore_session();
    std::optional<int> _select_first_allowed_book_id();
    // The book ids the current user or guest may read from the open source, nothing for all: a
    // bookshelf file on this computer is the reader's own, so only a server's books are restricted.
    std::optional<QList<int>> _allowed_books_of_source() const;
    static QList<QVariantMap> _deduplicate_books_for_display(const QList<QVariantMap> &books);
    void _sync_server_library(bool quiet = true);
    void _show_book_info();
    void _show_my_loans();
    void _solve_problems();
    void _problem_training();
    void _problem_progress();
    // The main window's problem controller (made on first use); nothing, after a box, without a book.
    ProblemController *_problem_controller_or_none();
    // The controller of this window's main window, made on first use.
    ProblemController &_controller();
    std::unique_ptr<ProblemController> _problem_controller;

    // --- what problem mode reads of the window
    QWidget *problem_widget() override { return this; }
    BookSource *problem_source() override { return db_manager.get(); }
    std::optional<int> problem_book_id() const override { return book_id; }
    std::optional<int> problem_page() const override { return current_page; }
    ProblemHost &problem_root() override { return reader_owner ? *reader_owner : *this; }
    ConfigManager &problem_config() override { return config(); }
    void problem_goto_page(int page) override { _goto_page(page); }
    void refresh_problem_marks() override;
    const ServerAuthClient *problem_server_client() const override;
    const AuthManager *problem_auth() const override { return &auth(); }
    // Nothing when no book is open; raises when the book cannot be opened in the new window.
    ReaderWindowUI *_new_text_window();
    // The menu's and Ctrl+N's road: a failure is shown in a box.
    void _open_text_window_from_menu();
    // Closes the text windows and the shared PDF viewer (sign-out).
    void _close_secondary_windows();
    void _remember_current_reading_position();
    void _report_text_error();
    // What the error report reads of this window.
    ReportOrigin _report_source();
    // "Report an error…" of a text shown inside the inline diagram page, with its selected text.
    void _report_inline_text_error(QWidget *parent, const QString &selection);

    // --- the book's PDF and its photos
    // (the chosen path or nothing, the stored path text)
    std::pair<std::optional<QString>, QString> _resolve_local_pdf_path(const QVariantMap &book) const;
    bool _has_embedded_pdf();
    // A new owner-only temporary file holding the PDF stored in the bookshelf, or nothing.
    std::optional<QString> _extract_embedded_pdf_to_temp();
    void _set_pdf_controls_state(bool enabled);
    // Whether the book has a PDF; the controls follow.
    bool _update_pdf_controls_for_book(const QVariantMap &book);
    void _refresh_pdf_controls_for_current_book();
    void _refresh_open_pdf_viewer_for_book(const QVariantMap &book);
    void _open_pdf_if_page_has_no_text(const std::optional<QVariantMap> &book = std::nullopt, int delay_ms = 250);
    void _open_pdf();
    void _restore_pdf_viewer_if_needed(int delay_ms = 300);
    // The photos of the open book (the main window's cache, shared by its text windows).
    PageImages *_page_images();
    // A picture token of the page text: the photo as an image for a text that shows photos in
    // place (440 pixels wide at most), or a null pixmap.
    QPixmap _photo_for_text(const book::markup::PictureToken &picture);
    // A picture of a text that shows photos in place: the photo, centred, with its caption under
    // it, clickable like the link; false (nothing written) when there is no photo.
    bool _insert_photo_token(const LayoutRun &run);
    // A click on a picture's link: the photo in its own window.
    void _open_photo_window(const book::markup::PictureToken &picture);
    // The PDF viewer this window is linked to or opened, when it still exists.
    PDFViewerWindow *_open_pdf_viewer() const;
    std::optional<std::pair<int, std::shared_ptr<PageImages>>> _page_images_cache;
    // The base folder of a packaged reader (nothing when not packaged).
    std::optional<QString> _packaged_base_dir() const;

    // --- what the PDF viewer reads of the window
    std::optional<int> text_book_id() const override { return book_id; }
    std::optional<int> text_page() const override { return current_page; }
    QString text_title() const override { return windowTitle(); }
    bool text_sync() const override { return sync_pdf_text.get(); }
    void set_text_sync(bool on) override { sync_pdf_text.set(on); }
    QWidget *text_pdf_viewer() const override { return pdf_viewer; }
    void set_text_pdf_viewer(QWidget *viewer) override { pdf_viewer = viewer; }
    void text_goto_page(int page) override { _goto_page(page); }

    void _on_auto_open_changed();
    void _on_full_board_changed();
    void _on_sync_changed();
    void _on_diagram_viewer_sequence_changed();
    void _on_diagram_viewer_reuse_changed();
    void _on_content_language_changed(const QString &code);
    void _match_book_language();
    // The open page again in the source's new language, keeping the scroll and the open diagram;
    // raises when the book cannot be loaded again.
    void _reload_with_new_language(const QString &lang_name);
    void _restore_scroll_position();
    void _reopen_diagrams();
    // Whether the current page has text in the language (the source's own language is left as it was).
    bool _page_has_text_in(const QString &code);
    void _window_settings();
    void _problem_settings();
    void _show_how_to_use();
    void _show_about();
    void _change_font_size(int delta);
    void _set_font_family(const QString &family);
    void _add_bookmark_dialog();
    void _manage_bookmarks();
    void _find_in_page();
    void _find_in_book();
    // Builds the menu bar again (after sign-in, sign-out, a change of data source).
    void _build_menu();
    void _populate_recent_menu();
    // Enables or disables the entries of a menu with the given label.
    static void _set_menu_entry_enabled(QMenu *menu, const QString &label, bool enabled);
    // The status bar's account line ("Guest", "Signed in: " and the name) and the File menu's.
    QString _account_text() const;
    QString _account_menu_text() const;
    // The sign-in dialog over the window (the application's prompt when it has one); true when signed in.
    bool _ask_sign_in();
    // Signs the account manager out and clears the saved user, logging what fails.
    void _sign_out_quietly();
    // "Choose Database Source": SOURCE_SQLITE, SOURCE_SERVER or nothing.
    std::optional<QString> _choose_data_source_window();
    // Tests answer the choice window here instead of running it.
    std::function<std::optional<QString>(QDialog &)> choose_source_hook;
    // The bookshelf file the server library imports into: the open one, else the local one, else
    // one in the state folder (absolute paths, which name it in the record of imports).
    QString _library_bookshelf();
    void _import_library_downloads(const QList<std::pair<int, QString>> &downloads, const QString &shelf, bool quiet);
    void _end_library_sync();
    bool _library_sync_running = false;
    std::optional<bool> _library_sync_again; // quiet flag of a sync asked for while one ran
    // "Copy" of the text area's context menu.
    void _copy_selection();

    // Message boxes over the window.
    void _error_box(const QString &title, const QString &text);
    void _info_box(const QString &title, const QString &text);
    void _warning_box(const QString &title, const QString &text);

private:
    void _build_tool_rows(QWidget *parent, QVBoxLayout *column);
    void _build_text_area(QWidget *parent, QVBoxLayout *column);
    void _build_status_bar();
    void _bind_keys();
    void _configure_text_tags();
    void _place_window();
    void _bind_link(const LayoutRun &run);
    void _set_page_entry_values();
    void _set_book_from_record(const QVariantMap &book);
    void _write_session_book();
    // The server source fetches diagrams of the book it was told; the other sources need nothing.
    void _tell_source_current_book(int id);

    PageLayout layout_;
    ParagraphStyleProfile profile_;
    std::shared_ptr<DiagramViewerSource> viewer_source_;
    // The text area's own font; a book with a stored style profile shows its Body font instead.
    QFont reader_font_;
    QLabel *account_label_ = nullptr;
};

// The reader's main window, on the application's root window.
class MainReaderWindow : public ReaderWindowUI {
    Q_OBJECT
public:
    explicit MainReaderWindow(ReaderApp &app);
};

// A secondary reading window over its own copy of the owner's book source; it belongs to the main
// window and closes with it. Sign-in, sign-out, the library sync and the loans go to the owner.
class TextReaderWindow : public ReaderWindowUI {
    Q_OBJECT
public:
    TextReaderWindow(ReaderApp &app, ReaderWindowUI &owner, std::unique_ptr<WindowApp> context);
};

// "English", "Українська", ... for a content language code; other codes as they are.
QString language_display_name(const QString &code);
// The language a book is shown in: the preference ("en" when empty) when the book has text in it
// or no text at all, else English when it has some, else the language with most pages.
QString shown_language(const QString &preference, const QStringList &book_languages);
// The auto-play field's text as milliseconds: a decimal number of seconds ("," as ".") within
// 0.2 to 10; nothing otherwise.
std::optional<int> auto_play_ms_from_text(const QString &text);

struct StartupResult;
// The main window after start-up: a local bookshelf that start-up chose (from EKLO_BOOK_DB_PATH,
// or when the configuration names no existing file) becomes the one the session restore opens.
std::unique_ptr<QWidget> make_main_reader_window(ReaderApp &app, const StartupResult &start);

} // namespace eklo::reader
