// The page load of the book text window: the six language tabs, the diagram selector, the primary
// language, the diagram buttons and links, and what a page embedded released before the next.
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/style_profile.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_book/styles/text_style_store.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/text_patterns.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tagged_text.h"

#include <QComboBox>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPushButton>

namespace eklo::book {

// Loads a page of the book and lays it out in the language tabs with its diagram buttons and
// links. update_for_page fetches the texts and diagrams, keeps them in the window's fields and
// then fills the tabs, the selector and the page field; a failed fetch ends in _clear_page. Clicks
// on buttons and links go through navigate_diagram, which may turn the page instead of opening the
// diagram, while hovering starts a timer that ends in open_diagram. The tabs, the selector and the
// inline pages rely on the same diagram order, so _diagram_items must be set before they are
// filled.
Q_DECLARE_LOGGING_CATEGORY(text_window_log)

namespace {

// A press of the first button navigates, of the others opens; the press goes no further.
class DiagramButton : public QPushButton {
public:
    // navigate and open are called unchecked and must be set; hover may be empty, which turns the
    // preview off.
    DiagramButton(const QString &text, QWidget *parent, std::function<void()> navigate, std::function<void()> open,
                  std::function<void(bool)> hover)
        : QPushButton(text, parent), navigate_(std::move(navigate)), open_(std::move(open)), hover_(std::move(hover)) {
        connect(this, &QPushButton::clicked, this, [this] { navigate_(); }); // keyboard activation
    }

protected:
    // The base handler is not called, so a mouse press does not lead to clicked, and navigate_
    // runs once per press rather than again on release.
    void mousePressEvent(QMouseEvent *e) override {
        e->accept();
        if (e->button() == Qt::LeftButton) navigate_();
        else if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton) open_();
    }
    void enterEvent(QEnterEvent *e) override {
        QPushButton::enterEvent(e);
        if (hover_) hover_(true);
    }
    void leaveEvent(QEvent *e) override {
        QPushButton::leaveEvent(e);
        if (hover_) hover_(false);
    }

private:
    std::function<void()> navigate_, open_;
    std::function<void(bool)> hover_;
};

// An unknown page shows as a question mark, and the language part is left out when no language has
// text. Page 12 with 3 diagrams and 2 languages gives "Page 12 • Diagrams: 3 • Languages: 2/6".
QString status_text(const std::optional<int> &page, int diagrams, int languages) {
    QStringList parts{page ? QStringLiteral("Page %1").arg(*page) : QStringLiteral("Page ?"),
                      QStringLiteral("Diagrams: %1").arg(diagrams)};
    if (languages > 0) parts << QStringLiteral("Languages: %1/6").arg(languages);
    return parts.join(QStringLiteral(" • "));
}

} // namespace

// English and Russian have their own sentence; the others show their tab label, so "ja" gives "[日]
// No text".
QString empty_page_placeholder(const QString &code, const QString &label) {
    if (code == "en") return QStringLiteral("Page text not available.");
    if (code == "ru") return QStringLiteral("Текст страницы отсутствует.");
    return QStringLiteral("[%1] No text").arg(label);
}

void BookTextWindow::update_for_page(const std::optional<qint64> &new_book_id, int page_number) {
    // Compared with the book whose language was last settled, not with book_id. Going from book 7
    // to no book and back to 7 thus keeps the user's tab, and a language lookup that threw is
    // tried again at the next load.
    const bool book_changed = new_book_id != _primary_language_book_id;
    book_id = new_book_id;
    current_page = page_number;
    if (!book_id) {
        _clear_page();
        return;
    }
    // The book's paragraph styles, read at every load; a failure reaches the caller.
    const QVariantMap profile = book_text_style_store::load(*book_id);
    // Revision 0 stands for a book without a saved profile; the old profile is dropped so that the
    // previous book's styles are not used for this one.
    if (book_text_styles::profile_revision(profile) == 0) {
        _book_text_style_profile.reset();
    } else {
        _book_text_style_profile = profile;
        for (toolkit::TaggedText *widget : std::as_const(text_widgets)) book_text_styles::configure(*widget, profile);
    }
    if (book_changed) {
        _set_primary_language(_book_primary_language());
        // Noted after the lookup has succeeded, so an exception from it leaves the book marked as
        // still to be settled.
        _primary_language_book_id = book_id;
        // Has to come before the fetch below, which reads the page for current_language.
        apply_text_language_preference();
    }
    QList<PageDiagram> diagrams;
    try {
        // Both reads go into locals first, so the fields do not end up with the texts of one page
        // and the diagrams of another when the second read fails.
        QMap<QString, QString> texts = fetch_all_page_translations(*book_id, page_number);
        auto [text, items] = fetch_page_text_and_diagrams(*book_id, page_number, current_language);
        texts_by_lang = std::move(texts);
        diagrams = std::move(items);
        _current_text = text;
        qCDebug(text_window_log, "[BookTextWindow] Loaded page %lld/%d with %lld translations", *book_id, page_number,
                qint64(texts_by_lang.size()));
    } catch (const std::exception &e) {
        qCCritical(text_window_log, "[BookTextWindow] Failed to load page %lld/%d: %s", *book_id, page_number,
                   e.what());
        _clear_page();
        return;
    }
    // Set before the tabs are filled, because filling them ends with the inline page, which is
    // built from this list and texts_by_lang.
    _diagram_items = diagrams;
    _populate_all_language_tabs(diagrams);
    _populate_combo(diagrams);
    _update_page_widget(page_number);
    _attach_proofread_to_text();
    if (!diagrams.isEmpty() && auto_open_first.get()) {
        const std::tuple<int, qint64, int> key{page_number, diagrams.first().dia_id, diagrams.first().n_var};
        // Reloading the same page, for example after its text was saved, gives the same key and
        // opens nothing; a different page or first diagram does.
        if (key != _last_auto_open_key) {
            // Recorded before opening, so a reload of this page caused by the opening does not
            // open the diagram a second time.
            _last_auto_open_key = key;
            open_diagram(diagrams.first(), true);
        }
    }
}

// Takes the language of the book's generated PDF first, then the host's answer, then English. A
// failing host call falls back to English, while an exception from the PDF lookup reaches the
// caller.
QString BookTextWindow::_book_primary_language() {
    if (book_id)
        if (const std::optional<QString> generated = fetch_problem_book_pdf_language(*book_id)) return *generated;
    if (!viewer._get_book_primary_language) return QStringLiteral("en");
    try {
        const QString code = viewer._get_book_primary_language();
        return code.isEmpty() ? QStringLiteral("en") : code;
    } catch (const std::exception &e) {
        qCDebug(text_window_log, "[BookTextWindow] Failed to read primary language: %s", e.what());
        return QStringLiteral("en");
    }
}

// Blanks and case do not matter: " RU " becomes "ru". A code without a tab, such as "de", becomes
// "en".
void BookTextWindow::_set_primary_language(const QString &language) {
    QString code = language.trimmed().toLower();
    if (!language_codes.contains(code)) code = QStringLiteral("en");
    primary_language = code;
    // Relabels all the tabs, so the mark also leaves the tab that had it before. Tab numbers are
    // positions in language_codes.
    for (int i = 0; i < language_codes.size(); ++i) {
        const QString &each = language_codes.at(i);
        text_notebook->set_tab_label(i, language_labels.value(each) +
                                            (each == primary_language ? QStringLiteral(" (PDF)") : QString()));
    }
}

// primary_language is one of the inputs of the choice, so it must be set before this is called.
void BookTextWindow::apply_text_language_preference() {
    set_language(text_window_language(viewer.settings_manager, book_id, primary_language));
}

// A code without a tab changes nothing. The fields are set before the tab is selected, so they are
// right even when the tab is already in front and no tab change follows.
void BookTextWindow::set_language(const QString &language) {
    const QString code = language.trimmed().toLower();
    const int index = int(language_codes.indexOf(code));
    if (index < 0) return;
    current_language = code;
    text_widget = text_widgets.value(code);
    if (text_notebook->current_index() != index) text_notebook->select(index); // runs the tab change
}

// The texts of every language were laid in at page load, so switching fetches nothing; what may
// still be built here is the inline diagram page of the tab.
void BookTextWindow::_on_language_tab_changed(int tab) {
    if (tab < 0 || tab >= language_codes.size()) return;
    const QString code = language_codes.at(tab);
    qCDebug(text_window_log, "[BookTextWindow] Tab changed from %s to %s", qPrintable(current_language),
            qPrintable(code));
    current_language = code;
    text_widget = text_widgets.value(code);
    _show_inline_language(code);
    _attach_proofread_to_text();
}

void BookTextWindow::_release_text_resources(toolkit::TaggedText *widget) {
    // Embedded buttons are destroyed and every per-page tag goes with its handlers.
    if (widget) widget->clear_content();
}

void BookTextWindow::_populate_all_language_tabs(const QList<PageDiagram> &diagrams) {
    // Emptied before the widgets are, so the list keeps no pointers to embedded widgets that the
    // clearing destroys.
    _embedded_marker_widgets.clear();
    fill_scope_ = _page_profile_scope();
    int with_text = 0;
    for (const QString &code : language_codes) {
        toolkit::TaggedText *widget = text_widgets.value(code);
        _release_text_resources(widget);
        _configure_markup_tags(widget);
        const QString text = texts_by_lang.value(code).trimmed();
        if (!text.isEmpty()) ++with_text;
        // Decided per language: if the English text places its diagrams by tokens and the Japanese
        // text has none, the list below is added to the Japanese tab alone. A tab without text
        // gets the list too.
        const bool has_token = DIAGRAM_TOKEN_PATTERN().match(text).hasMatch();
        if (!text.isEmpty()) {
            _insert_markup_to_widget(widget, text);
            widget->append_text(QStringLiteral("\n"));
        } else {
            widget->append_text(empty_page_placeholder(code, language_labels.value(code)) + QStringLiteral("\n\n"));
        }
        if (!diagrams.isEmpty() && !has_token) {
            widget->append_text(QStringLiteral("\n"));
            widget->append_text(code == "ru" ? QStringLiteral("Диаграммы на странице:\n")
                                             : QStringLiteral("Diagrams on page:\n"));
            for (int k = 1; k <= diagrams.size(); ++k) {
                const PageDiagram &diagram = diagrams.at(k - 1);
                // The button and the link after it carry the same number k, counted from 1 in the
                // page's order.
                widget->insert_widget(QStringLiteral("end"), _make_diagram_button(widget, diagram, k), 4, 2);
                _insert_diagram_text_link(widget, QStringLiteral("  ") + diagram.display_label(), diagram, k);
                widget->append_text(QStringLiteral("\n"));
            }
        }
        // Filling the widget is not an edit by the user.
        widget->set_modified(false);
    }
    // Left set, it would give the next page the scope of this one.
    fill_scope_.reset();
    _set_status(status_text(current_page, int(diagrams.size()), with_text));
    // Last, because it builds the current tab's inline page from the data of the new page and
    // again hides or shows the texts to suit the display mode.
    _refresh_inline_pages();
}

QPushButton *BookTextWindow::_make_diagram_button(toolkit::TaggedText *widget, const PageDiagram &diagram, int idx) {
    // The handlers hold a guarded pointer and their own copy of the diagram, so they do not depend
    // on the window still existing or on the list that is replaced at the next load.
    QPointer<BookTextWindow> self(this);
    auto *b = new DiagramButton(
        QStringLiteral(" %1").arg(idx), widget,
        [self, diagram] {
            if (self) self->navigate_diagram(diagram, true);
        },
        [self, diagram] {
            if (self) self->open_diagram(diagram, true);
        },
        enable_diagram_hover ? std::function<void(bool)>([self, diagram](bool entering) {
            if (!self) return;
            if (entering) self->_schedule_diagram_preview(diagram);
            else self->_cancel_diagram_preview();
        })
                             : std::function<void(bool)>());
    // Built with the first button and then shared, so a page with many diagrams does not convert
    // the image for each of them.
    if (diagram_button_icon_.isNull()) diagram_button_icon_ = QIcon(QPixmap::fromImage(_get_diagram_icon()));
    b->setIcon(diagram_button_icon_);
    // Measured after the text and icon are in place.
    b->setFixedWidth(_embedded_button_width(b));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void BookTextWindow::_insert_diagram_text_link(toolkit::TaggedText *widget, const QString &text,
                                               const PageDiagram &diagram, int idx, const QStringList &base_tags) {
    const bool as_text = _inline_links_as_text;
    // The handlers below are bound to the tag and hold one diagram, so different diagrams need
    // different tags. Number 2 of diagram 40 with n_var 1, shown as a coloured link, ends in
    // "_2_40_1_0" after the widget's address.
    const QString tag = QStringLiteral("diagram_link_%1_%2_%3_%4_%5")
                            .arg(quintptr(widget))
                            .arg(idx)
                            .arg(diagram.dia_id)
                            .arg(diagram.n_var)
                            .arg(as_text ? 1 : 0);
    widget->append_text(text, QStringList(base_tags) << tag);
    toolkit::TagStyle style;
    style.cursor = Qt::PointingHandCursor;
    // Shown as text, the link keeps the look of its paragraph and is told apart by the cursor; its
    // clicks work the same.
    if (!as_text) {
        style.foreground = QColor(QStringLiteral("#1f5fbf"));
        style.underline = true;
    }
    widget->tag_configure(tag, style);
    QPointer<BookTextWindow> self(this);
    widget->tag_bind(tag, toolkit::TagEvent::Click, [self, diagram](const toolkit::TagHit &) {
        if (self) self->navigate_diagram(diagram, true);
        return true;
    });
    for (const toolkit::TagEvent e : {toolkit::TagEvent::RightClick, toolkit::TagEvent::MiddleClick})
        widget->tag_bind(tag, e, [self, diagram](const toolkit::TagHit &) {
            if (self) self->open_diagram(diagram, true);
            return true;
        });
    if (enable_diagram_hover) {
        widget->tag_bind(tag, toolkit::TagEvent::Enter, [self, diagram](const toolkit::TagHit &) {
            if (self) self->_schedule_diagram_preview(diagram);
            return false;
        });
        widget->tag_bind(tag, toolkit::TagEvent::Leave, [self](const toolkit::TagHit &) {
            if (self) self->_cancel_diagram_preview();
            return false;
        });
    }
}

void BookTextWindow::_schedule_diagram_preview(const PageDiagram &diagram) {
    // At most one preview waits at a time: moving quickly over several links leaves the last one
    // scheduled.
    _cancel_diagram_preview();
    _diagram_preview_timer = after(450, [this, diagram] {
        // The timer has fired, so its id is forgotten before the diagram opens; a cancel during
        // the opening then has nothing to cancel.
        _diagram_preview_timer = 0;
        preview_diagram(diagram);
    });
}

// A preview is an ordinary opening; from the hover timer it leaves the selector where it is.
void BookTextWindow::preview_diagram(const PageDiagram &diagram, bool update_combo) {
    open_diagram(diagram, update_combo);
}

// Unlike the fill of all languages, this touches the current widget and leaves the inline pages
// alone. It does nothing before a current widget is set.
void BookTextWindow::_populate_text(const QString &page_text, const QList<PageDiagram> &diagrams) {
    toolkit::TaggedText *widget = text_widget;
    if (!widget) return;
    _embedded_marker_widgets.clear();
    _release_text_resources(widget);
    _configure_markup_tags(widget);
    const QString text = page_text.trimmed();
    if (!text.isEmpty()) {
        _insert_markup_to_widget(widget, text);
        if (!text.endsWith(QLatin1Char('\n'))) widget->append_text(QStringLiteral("\n"));
    } else {
        widget->append_text(QStringLiteral("Текст страницы отсутствует.\n\n"));
    }
    // Three cases: diagrams without a token in the text are listed below it, a page without
    // diagrams says so, and a text with tokens has already placed them and gets nothing more.
    if (!diagrams.isEmpty() && !text.contains(QLatin1String("@DIAGRAM"))) {
        widget->append_text(QStringLiteral("\nДиаграммы на странице:\n"));
        for (int k = 1; k <= diagrams.size(); ++k) {
            const PageDiagram &diagram = diagrams.at(k - 1);
            widget->insert_widget(QStringLiteral("end"), _make_diagram_button(widget, diagram, k), 4, 2);
            _insert_diagram_text_link(widget, QStringLiteral(" ") + diagram.display_label(), diagram, k);
            widget->append_text(QStringLiteral("\n"));
        }
    } else if (diagrams.isEmpty()) {
        widget->append_text(QStringLiteral("Диаграмм для этой страницы нет.\n"));
    }
    widget->set_modified(false);
    // Shows the beginning of the page again after text was appended at its end.
    widget->see(QStringLiteral("1.0"));
    QStringList parts{current_page ? QStringLiteral("Page %1").arg(*current_page) : QStringLiteral("Page ?"),
                      QStringLiteral("Diagrams: %1").arg(diagrams.size())};
    int links = 0;
    // The matches are walked just to count them; without page links the status leaves that part
    // out.
    for (auto it = PAGE_LINK_PATTERN().globalMatch(text); it.hasNext(); it.next()) ++links;
    if (links > 0) parts << QStringLiteral("Page links: %1").arg(links);
    _set_status(parts.join(QStringLiteral(" • ")));
}

// An id of 0 means that no preview is waiting, so cancelling twice does no harm.
void BookTextWindow::_cancel_diagram_preview() {
    if (_diagram_preview_timer) toolkit::scheduler().cancel(_diagram_preview_timer);
    _diagram_preview_timer = 0;
}

// Expects the list that is in _diagram_items, because the chosen row is later used as an index
// into it. Two diagrams with the same label therefore remain distinct.
void BookTextWindow::_populate_combo(const QList<PageDiagram> &diagrams) {
    diagram_combo->clear();
    for (const PageDiagram &d : diagrams) diagram_combo->addItem(d.display_label());
    diagram_combo->setCurrentIndex(diagrams.isEmpty() ? -1 : 0);
    diagram_var.set(diagrams.isEmpty() ? QString() : diagrams.first().display_label());
}

void BookTextWindow::_on_diagram_selected() {
    const std::optional<int> index = selected_diagram_index();
    if (!index) return;
    const PageDiagram diagram = _diagram_items.at(*index);
    // An n_var of 0 or less marks a problem diagram, which has no answer area to open, so the user
    // gets a message instead.
    if (diagram.n_var <= 0) {
        toolkit::dialogs().show_info(this, QStringLiteral("Answer / Board Area"),
                                     QStringLiteral("This is a problem diagram. Click it in the text to open "
                                                    "VedavAdaredid."));
        return;
    }
    if (viewer._open_answer_board_area) viewer._open_answer_board_area(diagram.dia_id, diagram.n_var);
}

void BookTextWindow::_follow_in_combo(const PageDiagram &diagram) {
    // Found by equality, the first one if the page holds equal entries; a diagram that is not on
    // this page leaves the selection as it is.
    const qsizetype index = _diagram_items.indexOf(diagram);
    if (index >= 0) diagram_combo->setCurrentIndex(int(index));
}

void BookTextWindow::navigate_diagram(const PageDiagram &diagram, bool update_combo) {
    // A click usually follows hovering, so the waiting preview is dropped; it would otherwise open
    // the diagram after the click was handled.
    _cancel_diagram_preview();
    if (update_combo) _follow_in_combo(diagram);
    bool index_page = false;
    // On an index page a diagram works as a link to the page where it appears later in the book. A
    // failing check counts as an ordinary page.
    if (current_page && viewer._is_pdf_index_navigation_page) {
        try {
            index_page = viewer._is_pdf_index_navigation_page(*current_page);
        } catch (const std::exception &e) {
            qCDebug(text_window_log, "[BookTextWindow] index-page check failed: %s", e.what());
        }
    }
    if (index_page && viewer._find_later_page_for_diagram) {
        std::optional<int> later;
        try {
            later = viewer._find_later_page_for_diagram(diagram.dia_id, *current_page);
        } catch (const std::exception &e) {
            qCWarning(text_window_log, "[BookTextWindow] diagram page-link lookup failed: %s", e.what());
        }
        // The page must lie strictly ahead: on page 5 a result of 48 turns to page 48, while 5, 3
        // or no result opens the diagram right here.
        if (later && *later > *current_page) {
            _goto_page(*later);
            return;
        }
    }
    // The selector was already moved above when that was asked for.
    open_diagram(diagram);
}

void BookTextWindow::open_diagram(const PageDiagram &diagram, bool update_combo) {
    if (update_combo) _follow_in_combo(diagram);
    // One host callback is used, the first that is set; with neither, the selector may move but
    // nothing opens.
    if (viewer._open_input_problems_for_diagram)
        viewer._open_input_problems_for_diagram(diagram.dia_id, diagram.n_var, false);
    else if (viewer.open_diagram_from_text) viewer.open_diagram_from_text(diagram.dia_id, diagram.n_var, false);
}

// Used when no book is chosen and when a load fails. It leaves book_id and current_page as the
// caller set them.
void BookTextWindow::_clear_page() {
    _diagram_reference_context.reset();
    // The list goes before the selector's rows, so a selection change caused by clearing the rows
    // finds no diagram to act on.
    _diagram_items.clear();
    diagram_combo->clear();
    diagram_var.set(QString());
    _embedded_marker_widgets.clear();
    _current_text.clear();
    texts_by_lang.clear();
    for (toolkit::TaggedText *widget : std::as_const(text_widgets)) {
        _release_text_resources(widget);
        widget->append_text(QStringLiteral("Page text unavailable"));
    }
    _set_status(QStringLiteral("No page selected"));
    // Comes last so that an inline page built now starts from the emptied texts and diagrams.
    _refresh_inline_pages();
}

} // namespace eklo::book
