#pragma once
// "Import Structured DGR": the older, compact import of a book's DGR folders by one of four input
// profiles, a range of chapters or PDF pages, a folder, an output folder, a filename template and
// an optional saved mapping. Each profile keeps its own field values in the book's settings.
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/dgr/workflow/dgr_workflow_dialog.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace eklo::book::editor {
struct MappingWindowArgs;
}

namespace eklo::book::editor::dgr_workflows {

class StructuredDgrImportWindow : public toolkit::TopWindow {
public:
    explicit StructuredDgrImportWindow(WorkflowViewer viewer);

    QRadioButton *chapters = nullptr, *pages = nullptr;
    QLineEdit *first = nullptr, *last = nullptr;
    QComboBox *profile = nullptr;
    QLineEdit *folder = nullptr, *output = nullptr, *mapping = nullptr;
    QComboBox *template_box = nullptr;
    QCheckBox *use_captions = nullptr, *zero_is_base = nullptr;
    QLabel *description = nullptr;
    QMap<QString, QPushButton *> buttons;

    // The books database of the editor; empty: the active profile's.
    std::function<BooksConnection()> open_connection;
    // Opens the chapter mapping window; empty: the mapping window over the editor's frames.
    std::function<void(const MappingWindowArgs &args)> open_chapter_mapping;

    // The saved record as the window holds it.
    const QJsonObject &saved() const { return saved_; }
    // Stores the active profile's values and writes the record to the settings.
    void remember();
    void entire_book();
    void run(bool do_import);
    void visual_mapping();
    void reusable_workflows();
    void close_window();

private:
    void build();
    void switch_profile(const QString &label);
    void store_active();
    QString key() const;

    WorkflowViewer viewer_;
    QJsonObject saved_;
    QString active_;
};

// Opens the window for the editor's open book.
StructuredDgrImportWindow *open_import_dialog(WorkflowViewer viewer);

} // namespace eklo::book::editor::dgr_workflows
