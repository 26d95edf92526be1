#pragma once
// "Book Structure — Templates and Styles": the six material templates of a book edited tab by tab
// (mode, heading and body styles, the two diagram parts with their styles, placements, captions
// and position options, the import options, the structure options of the run layouts and the
// task scheme), saved as template edits against the profile as it was opened.
#include "eklo_book/editor/wud_text/book_material_structure.h"
#include "eklo_core/toolkit/top_window.h"

#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace eklo::toolkit {
class Notebook;
}

namespace eklo::book::generator {

class SchemeDialog;

// The controls of one layout's tab.
struct TemplateControls {
    QComboBox *mode = nullptr, *heading = nullptr, *body = nullptr;
    QComboBox *base_style = nullptr, *variant_style = nullptr;
    QComboBox *base_placement = nullptr, *variant_placement = nullptr;
    QLabel *base_captions = nullptr, *variant_captions = nullptr;
    std::map<QString, QCheckBox *> base_options, variant_options, import_options, structure_options;
    QSpinBox *title_limit = nullptr;
};

class MaterialTemplateEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `caption_types`: the caption kinds of the book's diagram profile; none when it could not be
    // read. `on_saved` gets the saved profile.
    MaterialTemplateEditor(QWidget *owner, editor::book_material_structure::MaterialViewer viewer,
                           const std::optional<QJsonArray> &caption_types,
                           std::function<void(const QJsonObject &)> on_saved = {});

    // "Save Templates": the controls into the working copy, validated and saved as template edits;
    // a failure is shown ("Structure Profile") and the window stays open.
    bool save_templates();
    // "Task Scheme…" of the tasks tab, on the working copy's scheme.
    SchemeDialog *open_task_scheme();

    const QJsonObject &working() const { return working_; }
    std::map<QString, TemplateControls> controls; // by layout key
    toolkit::Notebook *tabs = nullptr;

    // "Captions: " and the first alias (else the name) of each kind whose role is one of `roles`.
    static QString captions_line(const std::optional<QJsonArray> &types, const QStringList &roles);

private:
    QWidget *layout_tab(const QString &layout, const std::optional<QJsonArray> &caption_types);
    void copy_controls(const QString &layout, QJsonObject &entry) const;

    editor::book_material_structure::MaterialViewer viewer_;
    QJsonObject opened_;
    QJsonObject working_;
    std::function<void(const QJsonObject &)> on_saved_;
};

} // namespace eklo::book::generator
