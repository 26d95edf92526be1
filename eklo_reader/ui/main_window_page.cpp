// Loading the current page and laying its text out in the text area; the page's diagram list and
// page turning that the display relies on.
#include "eklo_reader/ui/main_window.h"

#include "eklo_book/markup/symbol_canvas.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/tagged_text.h"
#include "eklo_reader/core/config_manager.h"
#include "eklo_reader/core/reader_app.h"
#include "eklo_reader/core/session_manager.h"
#include "eklo_reader/data/database_manager.h"
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/ui/error_report.h"
#include "eklo_reader/ui/inline_text.h"
#include "eklo_reader/ui/paragraph_tags.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QScrollBar>

namespace eklo::reader {
namespace {

// The logger is made on the first call and then shared, so no static initialisation order between
// source files matters.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.reader.ui.main_window"));
    return logger;
}

const QColor LINK_BLUE(QStringLiteral("#0000EE"));
const QColor LINK_BACKGROUND(QStringLiteral("#f0f0f0"));

} // namespace

// Callers put the wanted page in current_page first. This clamps it, fetches text and diagrams,
// then fills the text area, the diagram list, the page field, the session and the status line from
// them. A std::exception from these steps ends in an error box instead of leaving the method.
void ReaderWindowUI::_load_page() {
    if (!db_manager || !book_id || !current_page) {
        log().warning(QStringLiteral("No source, book or page to load"));
        return;
    }
    try {
        int page = std::max(1, *current_page);
        // A total_pages of 0 gives no upper bound, so only the lower limit of 1 applies. With 10
        // pages, a request for 12 becomes 10 and one for 0 becomes 1.
        if (total_pages > 0) page = std::min(page, total_pages);
        current_page = page;
        auto [text, diagrams] = db_manager->get_page_content(*book_id, page);
        // Both members must be set before _display_text: it takes the link labels from
        // _diagram_items, and the inline page it may build reads _current_text and _diagram_items.
        _current_text = text;
        _diagram_items = diagrams;
        _display_text(text);
        _update_diagram_combo(diagrams);
        page_var.set(QString::number(page));
        if (auto_open_first.get() && !_diagram_items.isEmpty() &&
            diagram_display_mode.get() == QLatin1String("links")) {
            // The automatic opening picks the first entry, so the remembered place is 0, counted
            // from zero like the positions in _diagram_items.
            _opening_place = 0;
            _open_diagram(_diagram_items.first(), true);
        }
        session().set_current_page(page);
        status_var.set(total_pages > 0 ? QStringLiteral("Page %1 of %2").arg(page).arg(total_pages)
                                       : QStringLiteral("Page %1").arg(page));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to load page: ") + core::error_text(e));
        _error_box(QStringLiteral("Error"), QStringLiteral("Failed to load page:\n") + core::error_text(e));
    }
}

// Empties the text area without loading another page. The inline page goes through deleteLater, so
// it survives until control is back in the event loop, while the cleared pointer already counts as
// no page.
void ReaderWindowUI::_clear_text() {
    if (_inline_page) _inline_page->deleteLater();
    _inline_page.clear();
    text_widget->clear_content();
    _embedded_marker_widgets.clear();
    layout_ = PageLayout();
}

// Lays the page out in three steps: load the book's paragraph profile, build a PageLayout from
// text and labels, then render that into the widget. _diagram_items must already belong to this
// text, because the labels are read from it.
void ReaderWindowUI::_display_text(const QString &text) {
    text_widget->clear_content();
    _embedded_marker_widgets.clear();

    // The book's stored paragraph profile lives in its bookshelf file; other sources use the defaults.
    profile_ = default_paragraph_profile();
    if (auto *file = dynamic_cast<DatabaseManager *>(db_manager.get()); file && file->db_path && book_id)
        profile_ = paragraph_style_source().load_for_book(*file->db_path, *book_id);

    QStringList labels;
    for (const PageDiagram &d : _diagram_items) labels << d.display_label();
    layout_ = layout_page_text(text, labels, profile_, paragraph_style_source());
    // The reader's own font and black text apply only when the profile has no revision.
    if (!profile_.has_revision()) {
        text_widget->setFont(reader_font_);
        text_widget->setTextColor(Qt::black);
    }
    // The paragraph tags are configured before rendering, which then only has to apply them by
    // name to the text.
    configure_paragraph_tags(*text_widget, profile_, profile_.has_revision());
    _render_layout(layout_);
    text_widget->yview_moveto(0.0);
    _refresh_inline_page();
}

// Picks where rendering goes. While a _render_context is set, its text widget, marker list and
// layout replace the window's own, so the rendering code below must go through these accessors and
// not use text_widget or layout_ directly.
toolkit::TaggedText &ReaderWindowUI::_render_widget() const {
    return _render_context ? _render_context->text_widget : *text_widget;
}

QList<QPointer<QWidget>> &ReaderWindowUI::_render_markers() {
    return _render_context ? _render_context->embedded_marker_widgets : _embedded_marker_widgets;
}

bool ReaderWindowUI::_render_inline_images() const { return _render_context && RenderContext::inline_images; }

PageLayout &ReaderWindowUI::_render_page_layout() { return _render_context ? _render_context->layout : layout_; }

// Writes the layout's runs in order at the end of the target widget, then adds the paragraph tags
// in a second pass once all the text is in. It clears nothing, so the caller empties the widget
// first.
void ReaderWindowUI::_render_layout(const PageLayout &layout) {
    toolkit::TaggedText &target = _render_widget();
    const auto &lines = layout.lines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // The break goes before each line except the first, so three layout lines get two
        // separators and no trailing one.
        if (i > 0) target.append_text(QStringLiteral("\n"));
        const auto &runs = lines[i].runs;
        for (qsizetype j = 0; j < runs.size(); ++j) {
            const LayoutRun &run = runs[j];
            // The photo is tried only if the layout allows inline images. When _insert_photo_token
            // returns false it has inserted nothing, and the run falls through to be written as an
            // ordinary link.
            if (run.kind == LayoutRun::Kind::Photo && layout.inline_images && _insert_photo_token(run)) {
                // The photo shows its caption under it: the caption laid out beside the link goes.
                if (j + 1 < runs.size() && runs[j + 1].text == QStringLiteral(" ") + run.picture.caption) ++j;
                continue;
            }
            if (run.is_symbol()) {
                QWidget *symbol = run.kind == LayoutRun::Kind::GoMark
                                      ? _make_go_marker_widget(run.mark_name)
                                      : _make_numbered_stone_widget(run.number, run.black);
                target.insert_widget(QStringLiteral("end"), symbol, 1, 0);
                continue;
            }
            // A link's tag is styled and raised before its text goes in: changing a tag in use
            // restyles the text that carries it.
            if (!run.link_tag().isEmpty()) _bind_link(run);
            target.append_text(run.text, run.tags);
        }
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines[i].paragraph_tag.isEmpty()) continue;
        // Text positions count lines from 1, so index 0 gives the range 1.0 to 1.end.
        const QString line = QString::number(i + 1);
        target.tag_add(lines[i].paragraph_tag, line + QStringLiteral(".0"), line + QStringLiteral(".end"));
    }
}

// Styles the run's link tag and attaches its click action. The action keeps copies of the number
// or picture, not of the run reference, because the layout that holds the run can be replaced
// before the click comes.
void ReaderWindowUI::_bind_link(const LayoutRun &run) {
    toolkit::TaggedText &target = _render_widget();
    const QString tag = run.link_tag();
    toolkit::TagStyle look;
    look.cursor = Qt::PointingHandCursor;
    // A link shown as plain text keeps just the hand cursor. Other links turn blue and underlined,
    // and all of those but page links also get the grey background.
    if (!run.link_as_text) {
        look.foreground = LINK_BLUE;
        look.underline = true;
        if (run.kind != LayoutRun::Kind::PageLink) look.background = LINK_BACKGROUND;
    }
    target.tag_configure(tag, look);
    target.tag_raise(tag);
    std::function<void()> action;
    switch (run.kind) {
    case LayoutRun::Kind::DiagramLink:
    case LayoutRun::Kind::DiagramButton: {
        const int n = run.number;
        action = [this, n] {
            // The number is checked when the click is handled, since _diagram_items may have
            // changed by then. Numbers start at 1, so link 3 opens the entry at place 2.
            if (n < 1 || n > _diagram_items.size()) return;
            _opening_place = n - 1;
            _open_diagram_from_button(_diagram_items[n - 1]);
        };
        break;
    }
    case LayoutRun::Kind::PageLink: {
        const int page = run.number;
        action = [this, page] {
            activateWindow();
            setFocus();
            _goto_page(page);
        };
        break;
    }
    case LayoutRun::Kind::Photo: {
        const book::markup::PictureToken picture = run.picture;
        action = [this, picture] { _open_photo_window(picture); };
        break;
    }
    // Other kinds keep the look set above but get no click action.
    default: return;
    }
    // The page may be laid out again inside the handler: run it after the click is over.
    target.tag_bind(tag, toolkit::TagEvent::Click, [this, action](const toolkit::TagHit &) {
        // With this window as the context object, Qt drops the queued call if the window is
        // destroyed before it runs.
        QMetaObject::invokeMethod(this, action, Qt::QueuedConnection);
        return true;
    });
}

// Like the three forwarders after it, this works on the layout chosen by _render_page_layout, so
// an active render context receives the text instead of the page's own layout_.
void ReaderWindowUI::_insert_text_with_tokens(const QString &text) {
    _render_page_layout().insert_text_with_tokens(text);
}

void ReaderWindowUI::_insert_inline_markup(const QString &text, const QStringList &tags) {
    _render_page_layout().insert_inline_markup(text, tags);
}

void ReaderWindowUI::_insert_service_text(const QString &text, const QStringList &tags) {
    _render_page_layout().insert_service_text(text, tags);
}

void ReaderWindowUI::_insert_numbered_stones(const QString &text, const QStringList &tags) {
    _render_page_layout().insert_numbered_stones(text, tags);
}

// The headings take their style from profile_, as last loaded by _display_text, even when the
// layout belongs to a render context.
void ReaderWindowUI::_apply_markdown_headings() {
    _render_page_layout().apply_markdown_headings(profile_, paragraph_style_source());
}

// The canvas is created as a child of the target's viewport. The marker list holds QPointers,
// whose entries turn null when a canvas is deleted, so the list does not own the widgets.
QWidget *ReaderWindowUI::_make_go_marker_widget(const QString &name) {
    auto *w = new book::markup::SymbolCanvas(book::markup::SymbolCanvas::go_mark(name), _render_widget().viewport());
    _render_markers() << w;
    return w;
}

QWidget *ReaderWindowUI::_make_numbered_stone_widget(int number, bool is_black) {
    auto *w = new book::markup::SymbolCanvas(book::markup::SymbolCanvas::stone(number, is_black),
                                             _render_widget().viewport());
    _render_markers() << w;
    return w;
}

void ReaderWindowUI::_change_diagram_display() {
    config().set(QStringLiteral("reader.diagram_display"), diagram_display_mode.get());
    config().save();
    _refresh_inline_page();
}

// Stores the choice and passes it to the inline page if one is showing. The page is updated in
// place, not rebuilt; with no page the cast gives null and only the setting changes.
void ReaderWindowUI::_change_diagram_coordinates() {
    config().set(QStringLiteral("reader.diagram_coordinates"), diagram_coordinates.get());
    config().save();
    if (auto *page = qobject_cast<InlineDiagramPage *>(_inline_page.data()))
        page->set_coordinates(diagram_coordinates.get());
}

// The layout choice is shared: it is saved in the owning reader's configuration and copied to the
// owner and its open text windows, whichever of them it was changed in.
void ReaderWindowUI::_change_diagram_layout() {
    ReaderWindowUI *owner = reader_owner ? reader_owner : this;
    const QString value = diagram_layout_var.get();
    owner->config().set(QStringLiteral("reader.diagram_layout"), value);
    owner->config().save();
    QList<ReaderWindowUI *> windows{owner};
    for (const auto &w : owner->text_windows)
        if (w) windows << w.data();
    for (ReaderWindowUI *w : windows) {
        if (w->diagram_layout_var.get() != value) w->diagram_layout_var.set(value);
        // Windows in another display mode have no inline page to rebuild; they just keep the new
        // value.
        if (w->diagram_display_mode.get() == QLatin1String("diagrams")) w->_refresh_inline_page();
    }
}

// Swaps between the plain text area and the inline diagram page. An existing page is dropped in
// either case, because it was built from the text and diagrams of its time, and a new one is made
// only in diagrams mode with a book and page open.
void ReaderWindowUI::_refresh_inline_page() {
    if (!_inline_page_ready) return;
    if (_inline_page) {
        // The page may be asked to go from one of its own buttons: it goes once that is over.
        _inline_page->hide();
        _inline_page->deleteLater();
        _inline_page.clear();
    }
    if (diagram_display_mode.get() == QLatin1String("diagrams") && db_manager && book_id && current_page) {
        text_widget->hide();
        _text_scrollbar->hide();
        QWidget *frame = text_widget->parentWidget();
        // The owner belongs to the page, so it lives as long as the page does.
        auto *owner = new ReaderInlineText(*this);
        const QString language = content_language.isEmpty() ? QStringLiteral("en") : content_language;
        auto *page = new InlineDiagramPage(frame, *owner, language, _current_text, _diagram_items);
        owner->setParent(page);
        // The frame's layout must be a QBoxLayout, as the static_cast does not check it. The page
        // goes in front at index 0 with stretch 1.
        static_cast<QBoxLayout *>(frame->layout())->insertWidget(0, page, 1);
        page->show();
        _inline_page = page;
        return;
    }
    text_widget->show();
    _text_scrollbar->show();
}

void ReaderWindowUI::_report_inline_text_error(QWidget *parent, const QString &selection) {
    open_report(parent ? parent : this, _report_source(), std::nullopt, std::nullopt, std::nullopt, selection);
}

// Refills the list with one entry per diagram, in the same order, so that a list index is also an
// index into _diagram_items. A diagram without a label still gets an entry: the second becomes
// "Diagram 2".
void ReaderWindowUI::_update_diagram_combo(const QList<PageDiagram> &diagrams) {
    diagram_combo->clear();
    QStringList labels;
    for (qsizetype i = 0; i < diagrams.size(); ++i) {
        const QString label = diagrams[i].display_label();
        labels << (label.isEmpty() ? QStringLiteral("Diagram %1").arg(i + 1) : label);
    }
    diagram_combo->addItems(labels);
    if (labels.isEmpty()) {
        diagram_var.set(QString());
    } else {
        diagram_combo->setCurrentIndex(0);
        diagram_var.set(labels.first());
    }
}

void ReaderWindowUI::_on_diagram_selected() {
    const int place = diagram_combo->currentIndex();
    // An index of -1 means nothing is selected.
    if (place < 0 || place >= _diagram_items.size()) return;
    _opening_place = place;
    _open_diagram(_diagram_items[place]);
}

// Brings the diagram list in line with the clicked link, then opens the diagram. A diagram that is
// not in _diagram_items is still opened, with the list left as it was.
void ReaderWindowUI::_open_diagram_from_button(const PageDiagram &diagram) {
    // A diagram linked twice on the page is chosen at the place its button stands.
    const bool known = _opening_place && *_opening_place >= 0 && *_opening_place < _diagram_items.size() &&
                       _diagram_items[*_opening_place] == diagram;
    const qsizetype place = known ? *_opening_place : _diagram_items.indexOf(diagram);
    if (place >= 0) {
        // The variable picks the first entry of its text; the index then picks the place.
        diagram_var.set(diagram_combo->itemText(int(place)));
        diagram_combo->setCurrentIndex(int(place));
    }
    _open_diagram(diagram, false);
}

void ReaderWindowUI::_prev_page() {
    if (!current_page || *current_page <= 1) return;
    current_page = *current_page - 1;
    _load_page();
    _pdf_follow_page();
}

void ReaderWindowUI::_next_page() {
    if (!current_page) return;
    // With total_pages at 0 the end is unknown, so going forward is not limited here.
    if (total_pages > 0 && *current_page >= total_pages) return;
    current_page = *current_page + 1;
    _load_page();
    // The PDF follows after loading, when current_page has its final, clamped value.
    _pdf_follow_page();
}

void ReaderWindowUI::_on_page_entry() {
    const QString text = page_entry->currentText().trimmed();
    if (text.isEmpty()) return;
    bool ok = false;
    int page = text.toInt(&ok);
    if (!ok) {
        log().debug(QStringLiteral("Page entry is not a number: ") + text);
        return;
    }
    // Clamping comes before the comparison with the current page: on page 10 of 10, typing 99
    // becomes 10 and nothing is reloaded.
    if (total_pages > 0 && page > total_pages) page = total_pages;
    if (page <= 0 || (current_page && page == *current_page)) return;
    current_page = page;
    _load_page();
    _pdf_follow_page();
}

// Unlike the page entry, this raises numbers below 1 to page 1 and loads the page again even if it
// is already the current one.
void ReaderWindowUI::_goto_page(int page_number) {
    if (!db_manager || !book_id) {
        log().warning(QStringLiteral("No book open to go to page %1").arg(page_number));
        return;
    }
    int page = std::max(1, page_number);
    if (total_pages > 0) page = std::min(page, total_pages);
    current_page = page;
    _load_page();
    _pdf_follow_page();
}

} // namespace eklo::reader
