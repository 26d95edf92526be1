/*
 * Connects the shared inline page to the reader's boards and windows. An owner looks up a record
 * through its viewer() source, builds a board from that record, and may later open a window on it.
 * Boards keep using the owner's source, while a window gets a private source holding copies of the
 * record and language, which lives as long as the window does.
 */
#include "eklo_reader/diagrams/inline_page.h"

#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_reader/data/book_source.h"
#include "eklo_reader/diagrams/diagram_viewer_source.h"
#include "eklo_reader/diagrams/lightweight_viewer.h"

#include <memory>

namespace eklo::reader {
namespace {

// The window opened from an inline board shows the record of its link on the page, in the page's
// language; it finds no settings, full-board option or navigation there.
class PageWindowSource final : public DiagramViewerSource {
public:
    PageWindowSource(book::Diagram record, QString language)
        : record_(std::move(record)), language_(std::move(language)) {}
    bool has_diagram_for_viewer() const override { return true; }
    // The id is ignored: any request gets a copy of the one record held here.
    std::optional<book::Diagram> get_diagram_for_viewer(int) override { return record_; }
    std::optional<QString> content_language() const override { return language_; }

private:
    book::Diagram record_;
    QString language_;
};

class ReaderInlineBoard final : public InlineDiagramViewer, public InlineBoard {
public:
    using InlineDiagramViewer::InlineDiagramViewer;

    QWidget *widget() override { return this; }
    QList<QWidget *> wheel_widgets() override { return {canvas, canvas->viewport()}; }
    // The class name is needed here: an unqualified call would find this override again and
    // recurse without end.
    void set_coordinates(bool value) override { InlineDiagramViewer::set_coordinates(value); }
    bool coordinates_shown() const override { return show_coordinates; }
    // Allows 24 pixels per visible column plus a margin, wider when labels are shown: 19 columns
    // give 456 + 44 = 500 with coordinates and 472 without.
    int natural_width() const override { return visible_w * 24 + (show_coordinates ? 44 : 16); }
    void fit_width(int width) override { InlineDiagramViewer::fit_width(width); }
    void stop_auto() override { InlineDiagramViewer::stop_auto(); }
    int shown_move() const override { return current_move; }
    void on_double_click(std::function<void()> action) override {
        canvas->bind(toolkit::CanvasEvent::DoubleClick, [action](const toolkit::CanvasHit &) { action(); });
    }
};

} // namespace

std::optional<book::Diagram> inline_diagram_record(DiagramViewerSource *source, int dia_id) {
    if (!source) return std::nullopt;
    // A source with its own lookup has the last word: if it finds nothing, the book is not tried.
    if (source->has_diagram_for_viewer()) return source->get_diagram_for_viewer(dia_id);
    if (BookSource *book = source->db_manager()) return book->get_diagram(dia_id);
    return std::nullopt;
}

InlineBoard *make_inline_board(QWidget *card, DiagramViewerSource *source, const book::Diagram &record,
                               const PageDiagram &diagram, const QString &language, std::function<void()> open_window) {
    return new ReaderInlineBoard(card, source, record.to_map(), diagram.dia_id, diagram.n_var,
                                 diagram.name.value_or(QString()), language, std::move(open_window));
}

void open_inline_board_window(QWidget *over, const book::Diagram &record, const PageDiagram &diagram,
                              const QString &language, std::optional<int> move) {
    auto source = std::make_unique<PageWindowSource>(record, language);
    auto *window = new LightweightDiagramViewerWindow(over, source.get(), diagram.dia_id, diagram.n_var,
                                                      diagram.name.value_or(QString()));
    // Until here the unique_ptr frees the source if the window's constructor throws. From now on
    // the destroyed signal frees it; Qt emits that from QObject's destructor, after the window's
    // own destructor body, which may therefore still use the source.
    PageWindowSource *kept = source.release();
    QObject::connect(window, &QObject::destroyed, [kept] { delete kept; });
    window->show();
    if (move) {
        // Setting the field draws nothing by itself, so redraw() must follow.
        window->current_move = *move;
        window->redraw();
    }
}

InlineDiagramViewer *inline_viewer(const DiagramTextBlock &block) {
    // Gives null both for a block without a board and for a board whose widget is of another
    // class.
    return block.board ? qobject_cast<InlineDiagramViewer *>(block.board->widget()) : nullptr;
}

std::optional<book::Diagram> InlinePageOwner::diagram_record(int dia_id) {
    return inline_diagram_record(viewer(), dia_id);
}

InlineBoard *InlinePageOwner::make_board(QWidget *card, const book::Diagram &record, const PageDiagram &diagram,
                                         const QString &language, std::function<void()> open_window) {
    return make_inline_board(card, viewer(), record, diagram, language, std::move(open_window));
}

void InlinePageOwner::open_board_window(QWidget *over, const book::Diagram &record, const PageDiagram &diagram,
                                        const QString &language, std::optional<int> move) {
    // viewer() is not passed on, so the window does not depend on the owner's source.
    open_inline_board_window(over, record, diagram, language, move);
}

} // namespace eklo::reader
