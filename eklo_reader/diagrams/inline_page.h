#pragma once
// The inline diagram page in the reader's windows: the shared page layout with the reader's
// boards (InlineDiagramViewer) and diagram windows, over a DiagramViewerSource that lends the
// boards their configuration and settings and finds the records.
#include "eklo_book/editor/profiles/inline_diagram_page.h"

namespace eklo::reader {

using book::PageDiagram;
using book::inline_page::DiagramRow;
using book::inline_page::DiagramTextBlock;
using book::inline_page::InlineBoard;
using book::inline_page::InlineDiagramPage;
using book::inline_page::InlinePlacementSource;
using book::inline_page::InlineSettingsStore;
using book::inline_page::PLACEMENTS;
using book::inline_page::TextSection;

class DiagramViewerSource;
class InlineDiagramViewer;

class InlinePageOwner : public book::inline_page::InlinePageOwner {
public:
    // The source handed to each inline board (configuration, settings, full board) and the record
    // lookup when the owner has no inline_diagram_data.
    virtual DiagramViewerSource *viewer() = 0;

    std::optional<book::Diagram> diagram_record(int dia_id) override;
    InlineBoard *make_board(QWidget *card, const book::Diagram &record, const PageDiagram &diagram,
                            const QString &language, std::function<void()> open_window) override;
    void open_board_window(QWidget *over, const book::Diagram &record, const PageDiagram &diagram,
                           const QString &language, std::optional<int> move) override;
};

// The record of a diagram as the source finds it (its own lookup, else its book's).
std::optional<book::Diagram> inline_diagram_record(DiagramViewerSource *source, int dia_id);
// The reader's board for a card, lent the source's configuration and settings.
InlineBoard *make_inline_board(QWidget *card, DiagramViewerSource *source, const book::Diagram &record,
                               const PageDiagram &diagram, const QString &language, std::function<void()> open_window);
// The diagram window of a board: it shows the board's record in the page's language (no settings,
// full-board option or navigation there), at `move` when one is given.
void open_inline_board_window(QWidget *over, const book::Diagram &record, const PageDiagram &diagram,
                              const QString &language, std::optional<int> move);
// The reader's board of a block; nothing before it is made.
InlineDiagramViewer *inline_viewer(const DiagramTextBlock &block);

} // namespace eklo::reader
