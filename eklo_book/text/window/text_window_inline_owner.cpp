/*
 * Lets an inline diagram page work inside a book text window by passing its requests on. Settings,
 * fonts, markup and diagram opening go to the window or its viewer, while diagram records, boards
 * and board windows go to the shared board maker. The object keeps no page state of its own, so
 * each answer reflects the window at the moment of the call.
 */
#include "eklo_book/text/window/text_window_inline_owner.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/styles/style_tags.h"
#include "eklo_book/text/window/book_text_window.h"

#include <QJsonValue>

namespace eklo::book {

// The window is held by reference and must outlive this object. The maker is used without a null
// check, so it has to be set.
TextWindowInlineOwner::TextWindowInlineOwner(BookTextWindow &window, std::shared_ptr<InlineBoardMaker> boards)
    : window_(window), boards_(std::move(boards)) {}

// Returning this makes the page's settings calls arrive at get and set below. Both dereference the
// viewer's manager unchecked, so callers must ask here first and stop on null.
inline_page::InlineSettingsStore *TextWindowInlineOwner::settings_manager() {
    return window_.viewer.settings_manager ? this : nullptr;
}
QJsonValue TextWindowInlineOwner::get(const QString &key, const QJsonValue &fallback) const {
    return window_.viewer.settings_manager->get(key, fallback);
}
void TextWindowInlineOwner::set(const QString &key, const QJsonValue &value) {
    window_.viewer.settings_manager->set(key, value);
}
std::optional<int> TextWindowInlineOwner::book_id() const {
    return window_.book_id ? std::optional<int>(int(*window_.book_id)) : std::nullopt;
}
std::optional<int> TextWindowInlineOwner::current_page() const { return window_.current_page; }

std::optional<Diagram> TextWindowInlineOwner::diagram_record(int dia_id) { return boards_->record(window_, dia_id); }
inline_page::InlineBoard *TextWindowInlineOwner::make_board(QWidget *card, const Diagram &record,
                                                            const PageDiagram &diagram, const QString &language,
                                                            std::function<void()> open_window) {
    return boards_->make_board(window_, card, record, diagram, language, std::move(open_window));
}
void TextWindowInlineOwner::open_board_window(QWidget *over, const Diagram &record, const PageDiagram &diagram,
                                              const QString &language, std::optional<int> move) {
    boards_->open_window(window_, over, record, diagram, language, move);
}

QString TextWindowInlineOwner::font_family() const { return window_.font_family; }
int TextWindowInlineOwner::font_size() const { return window_.font_size; }
void TextWindowInlineOwner::configure_markup_tags(toolkit::TaggedText &widget) {
    window_._configure_markup_tags(&widget);
}
// The diagram list is ignored: the window's renderer works from the text alone.
void TextWindowInlineOwner::insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                                    const QList<PageDiagram> &) {
    window_._insert_markup_to_widget(&widget, text);
}
void TextWindowInlineOwner::open_diagram(const PageDiagram &diagram, int) { window_.open_diagram(diagram); }
// This is the address of the window's own variable, so a change made on the page is also a change
// in the window.
toolkit::BoolVar *TextWindowInlineOwner::diagram_coordinates() { return &window_.diagram_coordinates; }
// Without a profile the widget keeps the style it already has.
void TextWindowInlineOwner::apply_text_style_profile(toolkit::TaggedText &widget) {
    if (window_._book_text_style_profile) book_text_styles::configure(widget, *window_._book_text_style_profile);
}

} // namespace eklo::book
