#pragma once
// The book editor's companion window for text: the current page's text in every language, one
// read-only tab per language, with the page, diagram and display bars above and a status line.
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/inline_diagram_page.h"
#include "eklo_book/markup/page_tokens.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_host.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/variable.h"

#include <QIcon>
#include <QImage>
#include <QJsonObject>
#include <QMap>
#include <QPointer>
#include <QRegularExpressionMatch>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QLabel;
class QScrollBar;

namespace eklo::toolkit {
class MenuBuilder;
class Notebook;
class TaggedText;
} // namespace eklo::toolkit

namespace eklo::book::translator {
class ProofreadHost;
}

namespace eklo::book {

class AutoReplaceDictionaryDialog;
class BookTextEditDialog;
class ProofreadTextHost;
class TextWindowInlineOwner;

inline constexpr int TEXT_FONT_SIZE_MIN = 8;
inline constexpr int TEXT_FONT_SIZE_MAX = 24;

class BookTextWindow : public toolkit::TopWindow {
    Q_OBJECT
    // The window's helpers: its edit dialog and proofreading host share its proofreading and
    // saving, and its palettes insert into its active editor.
    friend class BookTextEditDialog;
    friend class ProofreadTextHost;
    friend AutoReplaceDictionaryDialog *open_autoreplace_dictionary(BookTextWindow *window);
    friend toolkit::TopWindow *open_go_keyboard(BookTextWindow *window);
    friend class BookTextWindowTestPeer;
    friend class TextWindowInlineOwner;

public:
    struct Options {
        QWidget *master = nullptr; // the owner window; the host's own window when nothing
        std::function<void()> on_settings;
        bool enable_diagram_hover = true;
    };
    explicit BookTextWindow(BookTextHost viewer, Options options);
    BookTextWindow(BookTextHost viewer) : BookTextWindow(std::move(viewer), Options{}) {}
    ~BookTextWindow() override;

    BookTextHost viewer;
    std::function<void()> on_settings;
    bool enable_diagram_hover = true;

    std::optional<qint64> book_id;
    std::optional<int> current_page;
    QString current_language = QStringLiteral("en");
    QString primary_language = QStringLiteral("en");

    const QStringList language_codes{"en", "ru", "uk", "cn", "ja", "ko"};
    const QMap<QString, QString> language_labels{{"en", "EN"}, {"ru", "RU"}, {"uk", "UK"},
                                                 {"cn", "中"}, {"ja", "日"}, {"ko", "한"}};
    QMap<QString, toolkit::TaggedText *> text_widgets;
    toolkit::TaggedText *text_widget = nullptr;
    QMap<QString, QString> texts_by_lang;

    toolkit::StringVar diagram_display_mode{QStringLiteral("links")};
    toolkit::BoolVar diagram_coordinates{true};
    QString font_family = QStringLiteral("Segoe UI");
    int font_size = 11;
    toolkit::BoolVar auto_open_first{false};
    toolkit::BoolVar rebuild_pdf_on_close_var{false};
    toolkit::StringVar page_var{QStringLiteral("1")};
    toolkit::BoolVar show_full_board_var{false};
    toolkit::StringVar status_var{QStringLiteral("Ready")};
    toolkit::StringVar diagram_var;
    toolkit::StringVar font_family_var{QStringLiteral("Segoe UI")};
    QComboBox *diagram_combo = nullptr;
    QComboBox *page_entry = nullptr;
    toolkit::Notebook *text_notebook = nullptr;
    QLabel *status_label = nullptr;

    void change_font_size(int delta);
    void set_font_family(const QString &family);
    // The active editor of the open page edit dialog; nullptr while none is open.
    QPlainTextEdit *edit_dialog_editor() const;

    // Page load, languages and diagrams.
    void update_for_page(const std::optional<qint64> &book_id, int page_number);
    void set_language(const QString &language);
    void apply_text_language_preference();
    void open_diagram(const PageDiagram &diagram, bool update_combo = false);
    void navigate_diagram(const PageDiagram &diagram, bool update_combo = false);

    // What the line pass learnt of the page's diagram captions: the profile scope of the page, the
    // diagram numbers per caption of its tokens, and the page's diagrams; nothing between pages.
    struct DiagramReferenceContext {
        QJsonObject scope;
        editor::diagram_profiles::CaptionMap captions;
        QList<PageDiagram> diagrams;
    };
    void preview_diagram(const PageDiagram &diagram, bool update_combo = false);

    // The diagram chosen in the selector, as an index into _diagram_items.
    std::optional<int> selected_diagram_index() const;

private:
    // The inline diagram pages style and fill their text widgets as the window's own tabs are.
    void _configure_markup_tags(toolkit::TaggedText *widget, bool selection_actions = true);
    void _insert_markup_to_widget(toolkit::TaggedText *widget, const QString &text);
    // The book's saved paragraph style profile; nothing when the book has none (set by every load).
    std::optional<QVariantMap> _book_text_style_profile;

    QList<PageDiagram> _diagram_items;
    std::optional<std::tuple<int, qint64, int>> _last_auto_open_key;
    QString _current_text;
    std::optional<qint64> _primary_language_book_id;

    QMap<QString, QScrollBar *> _text_scrollbars;

    // Registered by an open edit dialog: whether it still exists, how to insert into its active
    // editor, and its palette status line.
    std::function<bool()> _active_book_text_edit_dialog;
    std::function<void(const QString &)> _active_book_text_inserter;
    std::function<void(const QString &)> _active_book_text_palette_status;
    // The getter of the open dialog's active editor; left in place when the dialog closes (it then
    // gives nothing).
    std::function<QPlainTextEdit *()> _active_book_text_editor;
    // Proofreading: the host an open edit dialog registered, the hidden text widget of the text
    // host (made on first use, never shown), and the window's one proofreading window.
    std::shared_ptr<translator::ProofreadHost> _proofread_edit_host;
    QPlainTextEdit *_proofread_buffer = nullptr;
    QPointer<QWidget> _proofread_window;
    std::shared_ptr<translator::ProofreadHost> _proofread_text_host();
    // Hands an open proofreading window a new text host (after every page load and tab change).
    void _attach_proofread_to_text();
    // Opens the proofreading window over the host (by default the edit dialog's or a text host) or
    // brings it to the front.
    void _open_proofread(std::shared_ptr<translator::ProofreadHost> host = nullptr);
    // "black", "white" or nothing: from the text, else from up to 11 pages before it.
    std::optional<QString> _proofread_first_colour(const QString &language, const QString &text,
                                                   std::optional<int> page = std::nullopt);

    void _queue_pdf_rebuild(int saved_languages);
    bool _insert_book_text_palette_value(const QString &value);

    void _change_diagram_display();
    void _change_diagram_coordinates();
    void _remember_auto_open_setting();
    void _remember_pdf_update_setting();
    void _toggle_full_board_preference();
    void _open_settings();
    void _open_contents();
    void _open_pdf_styles();
    void _open_answer_board_area();
    void _add_diagram();
    void _insert_diagram();
    void _on_close();

    void _set_primary_language(const QString &language);
    QString _book_primary_language();
    void _on_language_tab_changed(int tab);
    void _populate_all_language_tabs(const QList<PageDiagram> &diagrams);
    void _populate_combo(const QList<PageDiagram> &diagrams);
    void _clear_page();
    void _on_diagram_selected();
    QPushButton *_make_diagram_button(toolkit::TaggedText *widget, const PageDiagram &diagram, int idx);
    void _insert_diagram_text_link(toolkit::TaggedText *widget, const QString &text, const PageDiagram &diagram,
                                   int idx, const QStringList &base_tags = {});
    // The renderer: headings and emphasis as tags, diagram tokens as buttons with their caption
    // link, page links as buttons, Go marks and numbered stones as drawn symbols.
    // With selection_actions the OCR dictionary's right-click menu is installed on the widget too
    // (for the current language and book); without, only the font and size are read.
    void _insert_inline_markup_to_widget(toolkit::TaggedText *widget, const QString &text,
                                         const QStringList &base_tags = {});
    void _insert_text_with_diagram_tokens_to_widget(toolkit::TaggedText *widget, const QString &text,
                                                    const QStringList &base_tags = {});
    void _insert_plain_text_with_numbered_stones(toolkit::TaggedText *widget, const QString &text,
                                                 const QStringList &tags = {});
    QWidget *_make_go_marker_widget(toolkit::TaggedText *widget, const QString &marker);
    QWidget *_make_numbered_stone_widget(toolkit::TaggedText *widget, int number, bool is_black);
    const QImage &_get_diagram_icon();
    const QImage &_get_page_icon();
    // Whether the book's emphasis is read as bold spans only (a per-book setting, off by default).
    bool _bold_only_emphasis() const;
    static void _release_text_resources(toolkit::TaggedText *widget);
    void _schedule_diagram_preview(const PageDiagram &diagram);
    void _cancel_diagram_preview();
    toolkit::TimerId _diagram_preview_timer = 0;

    // Saving and turning pages.
    void _persist_all_translations(const QMap<QString, QString> &texts);
    void _change_page(int delta);
    void _on_page_entry();
    void _goto_page(int page_number);
    void _update_page_widget(std::optional<int> page_number);
    std::optional<int> _current_page_number() const;
    std::optional<int> _total_pages() const;

    // The style of the paragraph being laid in ("Body" when none).
    QString _active_book_style = QStringLiteral("Body");
    std::optional<DiagramReferenceContext> _diagram_reference_context;
    // The tag of an emphasis span: the markup tag, or inside a styled paragraph of a book with a
    // saved profile the "book_inline_<style>_<tag>" tag in that paragraph's font.
    QString _book_inline_style(toolkit::TaggedText *widget, const QString &style_tag);
    // A run of text in which printed diagram references become links to the page's diagrams (when
    // only the first mention of a diagram carries its token).
    void _insert_plain_text_with_diagram_references(toolkit::TaggedText *widget, const QString &text,
                                                    const QStringList &base_tags = {});
    // A photo token: an icon that shows the photo cut from the book's PDF, and its caption.
    void _insert_photo_icon(toolkit::TaggedText *widget, const QRegularExpressionMatch &match,
                            const QStringList &base_tags = {});
    QWidget *_make_stone_widget(toolkit::TaggedText *widget, bool is_black);
    // The token pass into the current tab without base tags.
    void _insert_text_with_diagram_tokens(const QString &text);
    // Fills the current tab alone with one page text and its diagrams.
    void _populate_text(const QString &page_text, const QList<PageDiagram> &diagrams);

    bool _inline_links_as_text = false;
    QList<QWidget *> _embedded_marker_widgets;

    // The "diagrams" display: per language the inline diagram page shown in its tab in place of the
    // text, built when its tab is shown.
    QMap<QString, QPointer<inline_page::InlineDiagramPage>> _inline_pages;
    void _refresh_inline_pages();
    void _show_inline_language(const QString &language);

    bool _first_mention_only() const;
    std::optional<DiagramReferenceContext> _reference_context(const QString &text);
    // The diagram profile's scope of the current page; read once for all tabs of one page fill.
    QJsonObject _page_profile_scope();
    std::optional<QJsonObject> fill_scope_;
    void _open_photo(QWidget *top, int page, const markup::PictureToken &photo);
    QImage diagram_icon_, page_icon_;
    // Made once per window: every button of every page shares them.
    QIcon diagram_button_icon_, page_button_icon_;
    int button_width_ = 0;
    int _embedded_button_width(const QWidget *button);
    void _build_menu();
    void _build_bars(QWidget *central);
    void _build_tabs(QWidget *central);
    void _read_settings();
    void _apply_font();
    void _save_geometry_now();
    void _store(const QString &key, const QJsonValue &value);
    void _not_built_yet(const QString &what);
    void _set_status(const QString &text) { status_var.set(text); }
    void _follow_in_combo(const PageDiagram &diagram);
};

// The families of the View menu's "Font Family".
const QStringList &TEXT_WINDOW_FONT_FAMILIES();

// "1", "on", "yes", "true" (any case, blanks around) for a stored text; any other value by its truth.
bool settings_flag(const QJsonValue &value);

// The per-book key of the bold-only emphasis reading.
QString bold_only_emphasis_key(qint64 book_id);

// The placeholder of a language without text on the page.
QString empty_page_placeholder(const QString &code, const QString &label);

// Shows the photo of a page text's picture token, cut from the book's PDF, over the window `top`.
// The program installs it (the photos live with the reader's windows); nothing installed shows nothing.
using PhotoOpener = std::function<void(QWidget *top, const QString &pdf_path, const std::optional<QString> &password,
                                       int page, const markup::PictureToken &photo)>;
void install_photo_opener(PhotoOpener opener);
const PhotoOpener &photo_opener();

// The boards of the text window's inline diagram pages and their windows; the program installs
// them (the boards live with the reader's windows). Without them the "diagrams" display shows the texts.
class InlineBoardMaker {
public:
    virtual ~InlineBoardMaker() = default;
    // The record of a diagram for the boards; nothing when unknown.
    virtual std::optional<Diagram> record(BookTextWindow &window, int dia_id) = 0;
    virtual inline_page::InlineBoard *make_board(BookTextWindow &window, QWidget *card, const Diagram &record,
                                                 const PageDiagram &diagram, const QString &language,
                                                 std::function<void()> open_window) = 0;
    virtual void open_window(BookTextWindow &window, QWidget *over, const Diagram &record, const PageDiagram &diagram,
                             const QString &language, std::optional<int> move) = 0;
};
void install_inline_boards(std::shared_ptr<InlineBoardMaker> boards);

// Opens the book text window beside the main window and shows the main window's page.
BookTextWindow *launch_book_text(BookTextHost viewer, QWidget *master, std::function<void()> on_settings,
                                 bool enable_diagram_hover = true);

} // namespace eklo::book
