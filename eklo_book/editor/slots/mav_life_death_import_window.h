#pragma once
// The life-and-death import's window: the form (book, language, start page, index pages, DGR
// folder), the dry-run report and the import after a question.
#include "eklo_book/editor/slots/mav_life_death_diagram_import.h"
#include "eklo_core/toolkit/top_window.h"

#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace eklo::book::editor::mav_life_death {

class MavLifeDeathDiagramImportPreviewDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // Without a book id the form starts with the collection's usual book.
    explicit MavLifeDeathDiagramImportPreviewDialog(QWidget *parent, std::optional<qint64> book_id = std::nullopt);

    void run_preview();
    void run_import();

    // The form read as the report and the import take it. ValueError for a field that is not a
    // whole number.
    ImportRequest request() const;
    QString report_text() const;

    // Where the window's database work goes; the active profile's database when empty.
    std::function<BooksConnection()> open_connection;

    QLineEdit *book_field = nullptr, *language_field = nullptr, *start_field = nullptr, *index_first_field = nullptr,
              *index_last_field = nullptr, *folder_field = nullptr;

private:
    void first_preview();
    void browse();
    void show_text(const QString &text);
    QPlainTextEdit *text_ = nullptr;
};

// Builds the window over `parent`, shows it modal and returns it.
MavLifeDeathDiagramImportPreviewDialog *
show_mav_life_death_diagram_import_preview(QWidget *parent, std::optional<qint64> book_id = std::nullopt);

} // namespace eklo::book::editor::mav_life_death
