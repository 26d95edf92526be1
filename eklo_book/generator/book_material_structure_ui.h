#pragma once
// The Book Structure panel: the layout suggested for each page of a range, the material layouts
// assigned to pages, profile export, import and copying, and the text work on assigned blocks (the
// whole-book text source and the Clean Text queue of the generator window).
#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/wud_text/book_material_structure.h"

#include <QComboBox>
#include <QFrame>
#include <QJsonObject>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <functional>
#include <memory>

class QCheckBox;

namespace eklo::book::generator {

class WUDBookGeneratorWindow;
class MaterialStructurePanels;
class MaterialTemplateEditor;

// What the panel reads of the book editor window.
struct StructurePanelViewer {
    editor::book_material_structure::MaterialViewer material;
    int page_count = 1;
    int current_page = 1; // 1-based
    std::function<void(int page)> goto_page;
    // The editor's generator window, shown or kept withdrawn; null without one.
    std::function<WUDBookGeneratorWindow *(bool show)> generator;
    std::function<BooksConnection()> open_connection = [] { return _viewer_open_books_connection(); };
    // The window's set of open panels, which the panel joins on creation; none without one.
    std::shared_ptr<MaterialStructurePanels> panels;
};

class BookMaterialStructurePanel : public QFrame {
    Q_OBJECT
public:
    BookMaterialStructurePanel(QWidget *parent, StructurePanelViewer viewer);

    void analyze();
    void draw();
    QList<int> selected_pages() const;
    void assign_selected();
    void assign_range();
    void unassign();
    void accept_suggestions();
    void clean_text();
    void stop_queue();
    void export_profile();
    void import_profile();
    void copy_from_book();
    void open_extraction();
    void reextract_pages();
    // "Templates and Styles…": the template editor, transient for the panel.
    MaterialTemplateEditor *open_templates();

    StructurePanelViewer viewer;
    QJsonObject profile;
    QList<editor::book_material_structure::SnapshotRow> rows;
    QSpinBox *first = nullptr, *last = nullptr;
    QComboBox *layout = nullptr, *copy_books = nullptr;
    QCheckBox *review_styles = nullptr;
    QTreeWidget *table = nullptr;
    QPushButton *copy_button = nullptr;
    QLabel *status = nullptr;
    QMap<QString, qint64> copy_book_ids;
    QPointer<MaterialTemplateEditor> template_editor;

    void set_status(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool range_ok();
    QString chosen_layout() const;
    void fill_copy_books();
};

} // namespace eklo::book::generator
