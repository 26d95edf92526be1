#pragma once
// What the window that opened the problem editor for a book diagram (the book editor) offers it
// after a save into the book. Every service is optional: the defaults say the owner has none.
#include <QList>

#include <optional>

namespace eklo::problems::input {

class ProblemEditorOwner {
public:
    virtual ~ProblemEditorOwner() = default;
    // Reloads the diagram boxes of the page it shows; false when it has no such service.
    virtual bool reload_page_diagram_boxes() { return false; }
    // Redraws the problem-book cards of one page (limited to `positions` when given) from the
    // database: true when redrawn, false when not, none without the service.
    virtual std::optional<bool> redraw_problem_book_page_from_database(int /*page*/, const QList<int> & /*positions*/) {
        return std::nullopt;
    }
    // Queues a rebuild of the generated problem book; false without the service.
    virtual bool rebuild_problem_book_from_saved_edits() { return false; }
};

} // namespace eklo::problems::input
