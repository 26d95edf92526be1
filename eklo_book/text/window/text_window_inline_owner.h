#pragma once
// The book text window as the owner of its inline diagram pages: the editor's settings store for
// the placements, the window's renderer for the text blocks, its font, coordinates option and style
// profile, and its diagram opening; the boards and their windows come from the installed maker.
#include "eklo_book/editor/profiles/inline_diagram_page.h"

#include <QObject>

#include <memory>

namespace eklo::book {

class BookTextWindow;
class InlineBoardMaker;

class TextWindowInlineOwner final : public QObject,
                                    public inline_page::InlinePageOwner,
                                    public inline_page::InlineSettingsStore {
public:
    TextWindowInlineOwner(BookTextWindow &window, std::shared_ptr<InlineBoardMaker> boards);

    // placements
    inline_page::InlineSettingsStore *settings_manager() override;
    QJsonValue get(const QString &key, const QJsonValue &fallback) const override;
    void set(const QString &key, const QJsonValue &value) override;
    std::optional<int> book_id() const override;
    std::optional<int> current_page() const override;

    // boards
    std::optional<Diagram> diagram_record(int dia_id) override;
    inline_page::InlineBoard *make_board(QWidget *card, const Diagram &record, const PageDiagram &diagram,
                                         const QString &language, std::function<void()> open_window) override;
    void open_board_window(QWidget *over, const Diagram &record, const PageDiagram &diagram, const QString &language,
                           std::optional<int> move) override;

    // the page's text and actions
    QString font_family() const override;
    int font_size() const override;
    void configure_markup_tags(toolkit::TaggedText &widget) override;
    void insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                 const QList<PageDiagram> &diagrams) override;
    void open_diagram(const PageDiagram &diagram, int index) override;
    toolkit::BoolVar *diagram_coordinates() override;
    void apply_text_style_profile(toolkit::TaggedText &widget) override;

private:
    BookTextWindow &window_;
    std::shared_ptr<InlineBoardMaker> boards_;
};

} // namespace eklo::book
