#pragma once
// The reader's owner of the inline diagram page: the book's placements from its presentation, the
// main window's text rendering redirected into the page's text blocks (RenderContext), the
// problem hooks (solve, hidden answers) and diagram records with the board range of each link
// occurrence on the page.
#include "eklo_reader/diagrams/inline_page.h"
#include "eklo_reader/ui/layout/page_layout.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <memory>

namespace eklo::book {
class PresentationSettings;
}

namespace eklo::reader {

class ReaderWindowUI;

// The record of the page's place-th link with the range of that occurrence of the link laid over
// it: the occurrence counts earlier links of the page with the same diagram and view; the rows of
// the link are the page's link rows of that diagram and view, in their order. Raises ValueError
// "SGF is missing" for a record without SGF.
book::Diagram diagram_for_link_occurrence(book::Diagram record, const QList<PageDiagram> &links, qsizetype place,
                                          const QList<book::PageDiagramLink> &rows);

// A target of the window's rendering operations: they write into its text widget, keep their
// embedded widgets in its list and show pictures as images in the text.
class RenderContext {
    friend class ReaderWindowTestPeer;
    // The inline page fills its contexts through the window's operations.
    friend class ReaderInlineText;

public:
    static constexpr bool inline_images = true;
    RenderContext(ReaderWindowUI &window, toolkit::TaggedText &widget, QList<QPointer<QWidget>> &markers);

    ReaderWindowUI &window;
    toolkit::TaggedText &text_widget;
    QList<QPointer<QWidget>> &embedded_marker_widgets;
    PageLayout layout;

    // Writes what the passes laid out into the text widget.
    void render();

private:
    // The window's operations acting on this context.
    void _insert_text_with_tokens(const QString &text);
    void _apply_markdown_headings();
};

class ReaderInlineText : public QObject, public InlinePageOwner {
    Q_OBJECT
public:
    static constexpr bool PLACEMENT_EDITABLE = false;
    explicit ReaderInlineText(ReaderWindowUI &window, QObject *parent = nullptr);
    ~ReaderInlineText() override;

    ReaderWindowUI &window;

    // placements
    InlineSettingsStore *settings_manager() override;
    bool has_book_presentation() const override { return true; }
    const InlineSettingsStore *book_presentation() const override;
    QString diagram_layout() const override { return diagram_layout_; }
    std::optional<int> book_id() const override { return book_id_; }
    std::optional<int> current_page() const override { return current_page_; }

    // the page's owner
    DiagramViewerSource *viewer() override;
    QString font_family() const override { return font_family_; }
    int font_size() const override { return font_size_; }
    void configure_markup_tags(toolkit::TaggedText &widget) override;
    void insert_markup_to_widget(toolkit::TaggedText &widget, const QString &text,
                                 const QList<PageDiagram> &diagrams) override;
    QVariantList *icon_refs() override { return &icon_refs_; }
    QList<QPointer<QWidget>> *embedded_marker_widgets() override { return &embedded_marker_widgets_; }
    void open_diagram(const PageDiagram &diagram, int index) override;
    bool placement_editable() const override { return PLACEMENT_EDITABLE; }
    QString inline_action_label() const override { return QStringLiteral("Open"); }
    std::optional<QString> problem_state(const PageDiagram &diagram) override;
    void solve_problem(const PageDiagram &diagram) override;
    bool reveal_answer(const PageDiagram &diagram) override;
    toolkit::BoolVar *diagram_coordinates() override;
    bool has_inline_diagram_data() const override { return true; }
    book::Diagram inline_diagram_data(int index) override;

private:
    class ConfigStore;
    class PresentationStore;
    void _load_presentation() const;
    void _report_error(toolkit::TaggedText &widget);

    std::unique_ptr<ConfigStore> config_store_;
    // Read on first use: the diagram window's record needs no presentation.
    mutable std::unique_ptr<PresentationStore> presentation_;
    mutable bool presentation_read_ = false;
    std::optional<int> book_id_, current_page_;
    QString diagram_layout_;
    QString font_family_;
    int font_size_ = 11;
    QVariantList icon_refs_;
    QList<QPointer<QWidget>> embedded_marker_widgets_;
    std::map<int, book::Diagram> data_;
    std::optional<QList<book::PageDiagramLink>> bounds_;
};

} // namespace eklo::reader
