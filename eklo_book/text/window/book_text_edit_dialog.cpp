/*
 * Edits the text of one book page in all languages of the owning text window at once, with one
 * plain-text editor per language tab. Toolbar and menu actions look up the active editor when they
 * run, so they follow the tab then showing. While the dialog is open it lends the text window
 * callbacks through which other tools can insert text, show a status or reach the editor. Saving
 * compares trimmed editor texts with a baseline, persists them through the window, closes the
 * dialog if asked and reloads the page. A step to another page ends this dialog and opens a new
 * one, so each dialog belongs to one page.
 */
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/autoreplace_dialog.h"
#include "eklo_book/text/window/go_symbol_keyboard.h"
#include "eklo_book/text/window/move_review_window.h"
#include "eklo_book/text/window/ocr_dictionary_ui.h"
#include "eklo_book/text/window/ocr_editor_adapters.h"

#include "eklo_book/editor/profiles/diagram_profile_store.h"
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/text/window/book_text_proofread.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/markup_tools.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/keys.h"
#include "eklo_core/toolkit/labels.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

Q_DECLARE_LOGGING_CATEGORY(text_window_log)

namespace {

// Strips whitespace, line breaks included, from the end only: " a b \n" becomes " a b". Text made
// of whitespace alone comes back empty, which save_dialog relies on to leave such a language out
// of the save set. The argument is a copy, so the caller's string stays as it was.
QString without_trailing_space(QString text) {
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    text.truncate(end);
    return text;
}

// The parent is also the context object of the connection, so the handler is dropped together with
// the parent widget and cannot run after it.
QPushButton *add_button(QWidget *parent, QHBoxLayout *row, const QString &text, std::function<void()> fn) {
    auto *b = new QPushButton(toolkit::verbatim_label(text), parent);
    QObject::connect(b, &QPushButton::clicked, parent, [fn = std::move(fn)] { fn(); });
    row->addWidget(b);
    return b;
}

} // namespace

// Order matters here: the tabs must exist before the baseline is read and before the style box can
// follow a cursor, and the callbacks are handed to the window last, when the dialog can answer
// them. Handlers that run later go through window_ and test it first, while the plain window
// argument is used directly only during construction.
BookTextEditDialog::BookTextEditDialog(BookTextWindow *window) : toolkit::TopWindow(window), window_(window) {
    setWindowTitle(QStringLiteral("Edit Page %1 - Multilingual").arg(window->current_page.value_or(1)));
    setWindowFlag(Qt::Dialog);
    set_min_size(700, 500);
    BookEditorSettings *settings = window->viewer.settings_manager;
    // The returned closure stores the geometry and destroys the window. It is kept so that
    // close_dialog can run it as its final step.
    close_window_ = restore_window_geometry(this, settings, QStringLiteral("book_text_edit_geometry"),
                                            QStringLiteral("900x700"));

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    setCentralWidget(central);
    auto *help = new QLabel(
        QStringLiteral("Book styles: H0–H6, D0–D3, TOC1–TOC6, Body and Note. Select a paragraph style below. "
                       "Appearance is configured in Generator → Book Layout. Inline markup: **bold**, *italic*, "
                       "@DIAGRAM1:Caption@ and pgNNN."),
        central);
    help->setWordWrap(true);
    help->setMaximumWidth(850);
    help->setTextFormat(Qt::PlainText);
    column->addWidget(help);

    auto *tools = new QHBoxLayout;
    // Returns a handler instead of acting at once. Calling active_editor() inside the inner lambda
    // is what makes one button serve every language tab.
    const auto block = [this](const QString &prefix, const QString &placeholder) {
        return [this, prefix, placeholder] { apply_block_markup(active_editor(), prefix, placeholder); };
    };
    // The placeholder is the part of the snippet that stands for the user's own text, such as
    // "текст" within "**текст**". The stone buttons pass an empty one because their snippet is a
    // single finished character.
    const auto wrap = [this](const QString &snippet, const QString &placeholder) {
        return [this, snippet, placeholder] { insert_markup(active_editor(), snippet, placeholder); };
    };
    add_button(central, tools, QStringLiteral("H1"), block(QStringLiteral("# "), QStringLiteral("Заголовок")));
    add_button(central, tools, QStringLiteral("H2"), block(QStringLiteral("## "), QStringLiteral("Подзаголовок")));
    add_button(central, tools, QStringLiteral("H3"), block(QStringLiteral("### "), QStringLiteral("Heading")));
    add_button(central, tools, QStringLiteral("Regular"), [this] { clear_markup(active_editor()); });
    add_button(central, tools, QStringLiteral("B"), wrap(QStringLiteral("**текст**"), QStringLiteral("текст")));
    add_button(central, tools, QStringLiteral("I"), wrap(QStringLiteral("*текст*"), QStringLiteral("текст")));
    add_button(central, tools, QStringLiteral("BI"), wrap(QStringLiteral("***text***"), QStringLiteral("text")));
    add_button(central, tools, QStringLiteral("U"), [this] { underline_selection(active_editor()); });
    add_button(central, tools, QStringLiteral("Note"), block(QStringLiteral("> "), QStringLiteral("Примечание")));
    add_button(central, tools, QStringLiteral("Dia"), [this] { insert_diagram_token(); });
    add_button(central, tools, QStringLiteral("Page"), [this] { insert_page_link(); });
    add_button(central, tools, QStringLiteral("PDF Styles..."), [this] {
        if (window_) window_->_open_pdf_styles();
    });
    tools->addStretch(1);
    column->addLayout(tools);

    auto *symbols = new QHBoxLayout;
    add_button(central, symbols, QStringLiteral("Replace..."), [this] {
        // Needs the window, a replace handler set on its viewer and an active editor. If one of
        // them is absent, the click only leaves a message in the status label.
        if (window_ && window_->viewer.open_replace_in_editor && active_editor())
            window_->viewer.open_replace_in_editor(this, active_editor(), active_language(),
                                                   window_->current_page.value_or(1));
        else not_built_yet("Replace...");
    });
    symbols->addWidget(new QLabel(QStringLiteral("Go symbols:"), central));
    add_button(central, symbols, QStringLiteral("●1"), wrap(QStringLiteral("❶"), QString()));
    add_button(central, symbols, QStringLiteral("○1"), wrap(QStringLiteral("①"), QString()));
    // The label is both the caption and the key the handler compares, so a changed caption must be
    // changed in the matching test below as well, or the button falls through to not_built_yet.
    // Capturing the bare pointer works because string literals live as long as the program.
    for (const char *label : {"Review moves…", "OCR Review…", "Proofread…", "Go Keyboard...", "Auto Replace (F5)"})
        add_button(central, symbols, QString::fromUtf8(label), [this, label] {
            const QString name = QString::fromUtf8(label);
            if (name == QStringLiteral("Go Keyboard...")) {
                if (window_) open_go_keyboard(window_);
                return;
            }
            if (name == QStringLiteral("Review moves…")) {
                review_move_numbers(this);
                return;
            }
            if (name == QStringLiteral("OCR Review…")) {
                if (window_ && active_editor())
                    guarded(this, [this] {
                        review_editor(this, window_, active_editor(), active_language(),
                                      window_->current_page.value_or(1), true);
                    });
                return;
            }
            if (name == QStringLiteral("Proofread…")) {
                if (window_) window_->_open_proofread(proofread_host());
                return;
            }
            if (name == QStringLiteral("Auto Replace (F5)")) {
                if (window_) open_autoreplace_dictionary(window_);
                return;
            }
            not_built_yet(name);
        });
    shortcut_status = new QLabel(QStringLiteral("F2: expand abbreviation · F5: dictionary"), central);
    symbols->addWidget(shortcut_status);
    symbols->addStretch(1);
    column->addLayout(symbols);

    auto *styles = new QHBoxLayout;
    styles->addWidget(new QLabel(QStringLiteral("Paragraph style:"), central));
    style_choice = new QComboBox(central);
    style_choice->addItems(book_text_styles::STYLE_IDS);
    style_choice->setCurrentText(QStringLiteral("Body"));
    // The activated signal comes from a user's choice and not from setCurrentText. That lets
    // show_current_style move the box along with the cursor without restyling the paragraph it has
    // just read.
    connect(style_choice, &QComboBox::activated, this, [this](int) { assign_style(); });
    styles->addWidget(style_choice);
    clear_words_on_style = new QCheckBox(QStringLiteral("Убирать форматирование слов"), central);
    clear_words_on_style->setChecked(
        settings_flag(settings ? settings->get(QStringLiteral("clear_words_on_style"), false) : QJsonValue(false)));
    connect(clear_words_on_style, &QCheckBox::clicked, this, [settings](bool on) {
        if (settings) settings->set(QStringLiteral("clear_words_on_style"), on);
    });
    clear_words_on_style->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); // its text is never cut
    styles->addWidget(clear_words_on_style);
    // These buttons apply a diagram title style directly, without going through the style box, so
    // the box is refreshed afterwards to show the line's new style. The check box is read at click
    // time, as in assign_style.
    for (const char *id : {"D0", "D1", "D2", "D3"}) {
        QPushButton *d = add_button(central, styles, QString::fromLatin1(id), [this, id] {
            apply_block_markup(active_editor(), book_text_styles::style_prefix(QString::fromLatin1(id)),
                               QStringLiteral("Diagram title"), clear_words_on_style->isChecked());
            show_current_style();
        });
        d->setFixedWidth(toolkit::width_in_chars(d->font(), 4)); // room for the style check box's text
    }
    add_button(central, styles, QStringLiteral("Auto diagram styles"), [this] { auto_diagram_styles(); });
    add_button(central, styles, QStringLiteral("Diagram profile…"), [this] {
        if (window_ && window_->viewer._open_diagram_profile) window_->viewer._open_diagram_profile();
    });
    styles->addStretch(1);
    column->addLayout(styles);

    tabs_ = new toolkit::Notebook(central);
    const QFont font = toolkit::font_in_points(window->font_family, window->font_size);
    // Tabs are added in the order of language_codes, one for each code. active_language depends on
    // this when it turns a tab index back into a code, so a skipped or reordered tab would attach
    // text to the wrong language.
    for (const QString &code : window->language_codes) {
        auto *editor = new QPlainTextEdit(tabs_);
        editor->setFont(font);
        editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // A language without stored text yields an empty string here, so it still gets a tab in
        // which a translation can be started.
        editor->setPlainText(window->texts_by_lang.value(code));
        tabs_->add(editor, window->language_labels.value(code) +
                               (code == window->primary_language ? QStringLiteral(" (PDF)") : QString()));
        editors.insert(code, editor);
        // The menu callback can be called later, so it holds a guarded pointer and answers with an
        // empty string when the window is gone or has no book.
        QPointer<BookTextWindow> owner(window);
        selection_menu(
            editor, window, [code] { return code; },
            [owner] { return owner && owner->book_id ? QString::number(*owner->book_id) : QString(); });
        // Only plain F2 expands an abbreviation; with a modifier held the handler declines the
        // key. The editor is captured directly because each one has its own handler.
        toolkit::on_key(editor, [this, editor](QKeyEvent &e) {
            if (e.key() != Qt::Key_F2 || e.modifiers() != Qt::NoModifier) return false;
            expand_abbreviation(this, editor);
            return true;
        });
        // Both objects need the filter: in a QPlainTextEdit the mouse events arrive at the
        // viewport, while the key events arrive at the editor itself.
        editor->viewport()->installEventFilter(this);
        editor->installEventFilter(this);
    }
    // A current language that is not in the list gives -1 and leaves the tab selection alone. The
    // tab handler is connected only after this, which is why show_current_style is called
    // explicitly further down.
    const qsizetype current = window->language_codes.indexOf(window->current_language);
    if (current >= 0) tabs_->select(int(current));
    column->addWidget(tabs_, 1);
    tabs_->on_tab_changed(this, [this](int) {
        show_current_style();
        // The proofreading window follows the active language tab.
        if (window_ && window_->_proofread_edit_host && window_->_proofread_window)
            if (auto *dialog = qobject_cast<translator::ProofreadDialog *>(window_->_proofread_window.data()))
                dialog->attach(window_->_proofread_edit_host);
    });
    // Read back from the editors rather than from the window's texts, so both sides of the later
    // comparison get the same trimming. A stored "abc \n" gives the baseline "abc", and saving it
    // untouched counts as no change.
    baseline = current_texts();
    show_current_style();

    auto *buttons = new QHBoxLayout;
    auto *update_pdf = new QCheckBox(QStringLiteral("Update PDF when closing text window"), central);
    toolkit::bind(window->rebuild_pdf_on_close_var, update_pdf);
    connect(update_pdf, &QCheckBox::clicked, this, [this] {
        if (window_) window_->_remember_pdf_update_setting();
    });
    buttons->addWidget(update_pdf);
    buttons->addStretch(1);
    // Without settings or a stored value the dialog closes after a save. The click handler writes
    // each later choice back at once.
    close_after_save = new QCheckBox(QStringLiteral("Закрывать после сохранения"), central);
    close_after_save->setChecked(
        settings_flag(settings ? settings->get(QStringLiteral("book_text_close_after_save"), true) : QJsonValue(true)));
    connect(close_after_save, &QCheckBox::clicked, this, [settings](bool on) {
        if (settings) settings->set(QStringLiteral("book_text_close_after_save"), on);
    });
    buttons->addWidget(close_after_save);
    add_button(central, buttons, QStringLiteral("Save All Languages"), [this] { save_dialog(); });
    add_button(central, buttons, QStringLiteral("Previous"), [this] { save_dialog(-1); });
    add_button(central, buttons, QStringLiteral("Next Page"), [this] { save_dialog(1); });
    add_button(central, buttons, QStringLiteral("Cancel"), [this] { close_dialog(); });
    column->addLayout(buttons);

    toolkit::bind_key(this, QKeySequence(QStringLiteral("F5")), [this] {
        if (window_) open_autoreplace_dictionary(window_);
    });
    // A close request has to take the same path as Cancel. The plain geometry closure alone would
    // destroy the window without withdrawing its callbacks or detaching the proofreading window.
    on_close_request([this] { close_dialog(); });

    // The callbacks below are stored in the text window and may be called after this dialog has
    // gone, so they hold a guarded pointer and then do nothing or return null. The first one also
    // tests is_destroyed(), since a window can be marked as destroyed while its object still
    // exists.
    QPointer<BookTextEditDialog> self(this);
    window->_active_book_text_edit_dialog = [self] { return self && !self->is_destroyed(); };
    window->_active_book_text_inserter = [self](const QString &value) {
        if (self) self->insert_text(value);
    };
    window->_active_book_text_palette_status = [self](const QString &text) {
        if (self) self->shortcut_status->setText(text);
    };
    window->_active_book_text_editor = [self]() -> QPlainTextEdit * { return self ? self->active_editor() : nullptr; };
}

// The button is read only after the type test has shown that this is a mouse event, which makes
// the cast valid. Acting on the release means that the press has already moved the cursor. The
// event is passed on to the base class, so the editors still receive it.
bool BookTextEditDialog::eventFilter(QObject *watched, QEvent *event) {
    // The style choice follows the cursor's line after a key or a left click in an editor.
    const bool left_release = event->type() == QEvent::MouseButtonRelease &&
                              static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton;
    if (event->type() == QEvent::KeyRelease || left_release) show_current_style();
    return toolkit::TopWindow::eventFilter(watched, event);
}

// Gives document positions with the smaller one first, whichever way the user dragged. No editor
// and an empty selection both give nullopt.
std::optional<std::pair<int, int>> BookTextEditDialog::selected_range(const QPlainTextEdit *editor) const {
    if (!editor || !editor->textCursor().hasSelection()) return std::nullopt;
    return std::pair{editor->textCursor().selectionStart(), editor->textCursor().selectionEnd()};
}

// The book:: qualifier is required, because the member of the same name hides the free function
// that does the work.
void BookTextEditDialog::assign_style() {
    book::assign_style(active_editor(), style_choice->currentText(), clear_words_on_style->isChecked());
    show_current_style();
}

// Reads the style from the cursor's line in the active editor. The box is not editable, so a name
// missing from its list leaves the present choice standing.
void BookTextEditDialog::show_current_style() {
    if (style_choice) style_choice->setCurrentText(current_line_style(active_editor()));
}

// The profile stays empty when there is no book, when nothing is stored or when loading throws. A
// load failure is only logged, and styling goes ahead without a profile, so a broken profile does
// not block the command.
void BookTextEditDialog::auto_diagram_styles() {
    if (!window_) return;
    std::optional<QVariantMap> profile;
    try {
        if (window_->book_id) {
            editor::diagram_profile_store::ProfileViewer viewer;
            viewer.book_id = *window_->book_id;
            viewer.settings_manager = window_->viewer.settings_manager;
            viewer.document_pages = window_->_total_pages().value_or(0);
            if (const std::optional<QJsonObject> stored = editor::diagram_profile_store::load(viewer))
                profile = stored->toVariantMap();
        }
    } catch (const std::exception &e) {
        qCWarning(text_window_log, "Diagram profile unavailable; using defaults: %s", e.what());
    }
    book::auto_diagram_styles(active_editor(), profile, window_->current_page.value_or(1));
    show_current_style();
}

// The chooser is offered the next free number found in the active text. An empty result inserts
// nothing, while a chooser that is not set throws into the same handler as its own failures, so
// both end in one error box.
void BookTextEditDialog::insert_diagram_token() {
    const int page = window_ ? window_->current_page.value_or(1) : 1;
    try {
        const CaptionChooser &chooser = caption_chooser();
        if (!chooser) throw core::RuntimeError(QStringLiteral("The diagram caption chooser is not built yet."));
        if (const std::optional<QString> token = chooser(this, page, next_diagram_number(active_editor())))
            insert_markup(active_editor(), *token);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Diagram link"), QString::fromUtf8(e.what()));
    }
}

void BookTextEditDialog::insert_page_link() {
    book::insert_page_link(active_editor(), window_ ? window_->current_page.value_or(1) : 1);
}

BookTextEditDialog::~BookTextEditDialog() = default;

// Null when no tab is current or its widget is not a text editor, so code that dereferences the
// result has to test it first.
QPlainTextEdit *BookTextEditDialog::active_editor() const {
    return qobject_cast<QPlainTextEdit *>(tabs_->currentWidget());
}

// Maps the tab index through the window's language list: with codes "en" and "ru", index 1 gives
// "ru". An index outside the list, or a missing window, gives an empty string.
QString BookTextEditDialog::active_language() const {
    const int index = tabs_->current_index();
    return window_ && index >= 0 && index < window_->language_codes.size() ? window_->language_codes.at(index)
                                                                           : QString();
}

// Supplies both the baseline and the texts to save, keyed by language code. Empty languages stay
// in the map, so clearing one is seen as a change.
QMap<QString, QString> BookTextEditDialog::current_texts() const {
    QMap<QString, QString> texts;
    for (auto it = editors.begin(); it != editors.end(); ++it)
        texts.insert(it.key(), without_trailing_space(it.value()->toPlainText()));
    return texts;
}

void BookTextEditDialog::not_built_yet(const QString &what) {
    shortcut_status->setText(what + QStringLiteral(": not built yet"));
}

void BookTextEditDialog::insert_text(const QString &value) { insert_markup(active_editor(), value); }

// Created on first use and then shared through the window, so repeated calls return the same host.
// Its callbacks guard against a closed dialog because the proofreading side may hold the host
// longer. close_dialog empties the window's slot, which makes the next dialog build a host tied to
// its own editors.
std::shared_ptr<translator::ProofreadHost> BookTextEditDialog::proofread_host() {
    if (!window_) return nullptr;
    if (!window_->_proofread_edit_host) {
        QPointer<BookTextEditDialog> self(this);
        window_->_proofread_edit_host = std::make_shared<ProofreadTextHost>(
            window_, [self]() -> QPlainTextEdit * { return self ? self->active_editor() : nullptr; },
            [self] { return self ? self->active_language() : QString(); },
            [self](int page_step, bool keep_open) {
                if (self) self->save_dialog(page_step, keep_open);
            },
            true);
    }
    return window_->_proofread_edit_host;
}

// A page_step of 0 saves in place, while -1 and 1 also move to the neighbouring page. keep_open
// overrides only the "close after save" check box; a page step closes the dialog regardless. The
// result is false when the window is gone or the write fails, and then the dialog, its texts and
// the old baseline remain, so the user can try again.
bool BookTextEditDialog::save_dialog(int page_step, bool keep_open) {
    if (!window_) return false;
    // Everything after close_dialog() below uses locals such as this one and no members, because
    // the dialog is being destroyed by then. Keep it that way when adding steps.
    BookTextWindow *window = window_;
    const QMap<QString, QString> texts = current_texts();
    // Holds only the languages with text left after trimming: "Hi" in English and blanks in
    // Russian give one entry. Its size is also the count passed on when the PDF rebuild is queued.
    QMap<QString, QString> save_set;
    for (auto it = texts.begin(); it != texts.end(); ++it)
        if (!it.value().isEmpty()) save_set.insert(it.key(), it.value());
    const bool changed = texts != baseline;
    if (changed) {
        try {
            window->_persist_all_translations(save_set);
        } catch (const std::exception &e) {
            qCWarning(text_window_log, "[BookTextWindow] Failed to save page %lld/%d: %s", window->book_id.value_or(0),
                      window->current_page.value_or(0), e.what());
            toolkit::dialogs().show_error(this, QStringLiteral("Save Error"),
                                          QStringLiteral("Не удалось сохранить страницу: ") +
                                              QString::fromUtf8(e.what()));
            return false;
        }
    }
    // Taken before the window reloads and moves, since the target page is worked out from the page
    // that was saved.
    const int saved_page = window->current_page.value_or(1);
    // The saved texts become the new reference, so a second save without edits neither writes nor
    // queues a PDF rebuild.
    baseline = texts;
    if (page_step != 0 || (close_after_save->isChecked() && !keep_open)) close_dialog();
    window->update_for_page(window->book_id, saved_page);
    if (changed) window->_queue_pdf_rebuild(int(save_set.size()));
    if (page_step != 0) {
        // Clamps the target to the book. From page 1, a step of -1 gives max(1, 0) = 1; from page
        // 10 of 10, a step of 1 gives min(11, 10) = 10. Both equal the saved page and end in the
        // status message. With an unknown page total there is no upper limit.
        int target = std::max(1, saved_page + page_step);
        if (const std::optional<int> total = window->_total_pages()) target = std::min(target, *total);
        if (target != saved_page) {
            window->_goto_page(target);
            // This makes a new dialog only because the old one was closed above; otherwise
            // open_edit_dialog would find it and merely raise it.
            open_edit_dialog(window);
        } else {
            window->status_var.set(
                QStringLiteral("%1; already on %2 page")
                    .arg(changed ? QStringLiteral("Page text saved") : QStringLiteral("Text unchanged"),
                         page_step < 0 ? QStringLiteral("first") : QStringLiteral("last")));
        }
    }
    return true;
}

// Can be reached from Cancel, a close request and a save, so closing_ is set before anything else
// and a repeated call returns at once. The callbacks are withdrawn before the window is destroyed,
// and close_window_ has to remain the last step.
void BookTextEditDialog::close_dialog() {
    if (closing_ || is_destroyed()) return;
    closing_ = true;
    if (window_) {
        window_->_active_book_text_edit_dialog = nullptr;
        window_->_active_book_text_inserter = nullptr;
        window_->_active_book_text_palette_status = nullptr;
        // The exchange empties the window's slot first, while the local pointer keeps the host
        // alive until detach has been given its address.
        if (std::shared_ptr<translator::ProofreadHost> host = std::exchange(window_->_proofread_edit_host, nullptr)) {
            if (auto *dialog = qobject_cast<translator::ProofreadDialog *>(window_->_proofread_window.data()))
                dialog->detach(host.get());
            QPointer<BookTextWindow> window = window_;
            // Attaching the proofreading window to the page text waits until this close has
            // finished. The task captures its own guarded window pointer and not the dialog, which
            // will be gone when it runs.
            toolkit::scheduler().after_idle(window, [window] {
                if (window) window->_attach_proofread_to_text();
            });
        }
    }
    close_window_(); // stores the geometry, then destroys the window
}

// Restores a window's size and place and returns the closure that closes it. The fallback is used
// when there are no settings, nothing is stored under the key or the stored string is rejected.
std::function<void()> restore_window_geometry(toolkit::TopWindow *window, BookEditorSettings *settings,
                                              const QString &key, const QString &fallback) {
    const QString stored = settings ? settings->get(key).toString() : QString();
    if (stored.isEmpty() || !window->set_geometry_string(stored)) window->set_geometry_string(fallback);
    window->track_geometry(
        [settings, key](const QString &geometry) {
            if (settings) settings->set(key, geometry);
        },
        350);
    QPointer<toolkit::TopWindow> target(window);
    // May be run more than once, because a window already gone or destroyed makes it return. The
    // geometry has to be read before destroy_window().
    std::function<void()> close = [target, settings, key] {
        if (!target || target->is_destroyed()) return;
        if (settings) settings->set(key, target->geometry_string());
        target->destroy_window(); // a store still pending finds the window gone
    };
    // Windows with no cleanup of their own can rely on this handler. BookTextEditDialog registers
    // close_dialog later, which calls the returned closure itself.
    window->on_close_request(close);
    return close;
}

// Keeps one live edit dialog per text window by searching its direct children, which works because
// the dialog is created with the window as its parent. One that is already destroyed but still a
// child is passed over, so a page step can open its successor at once. Returns null, after a
// message, when no page is loaded.
BookTextEditDialog *open_edit_dialog(BookTextWindow *window) {
    if (auto *open = window->findChild<BookTextEditDialog *>(QString(), Qt::FindDirectChildrenOnly);
        open && !open->is_destroyed()) {
        open->show();
        open->raise();
        open->activateWindow();
        return open;
    }
    if (!window->book_id || !window->current_page) {
        toolkit::dialogs().show_info(window, QStringLiteral("Edit Page"),
                                     QStringLiteral("No page is currently loaded."));
        return nullptr;
    }
    auto *dialog = new BookTextEditDialog(window);
    dialog->show();
    return dialog;
}

} // namespace eklo::book
