#pragma once
// The layout designer: the chapters, sections and content units of a book plan as a tree with a
// form, and every layout tool reached from it (preview, PDF proof, page geometry, styles, rules,
// comparison, preflight, user templates and their extraction from page markup, JSON files). It
// edits a private copy of the plan, hands the accepted plan to a callback and stores nothing.
#include "eklo_book/layouts/widgets/book_structure_model.h"
#include "eklo_core/toolkit/top_window.h"

#include <QHash>
#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::layouts {

class BookStyleEditor;
class ContentSourceDialog;
class LayoutComparison;
class LayoutPlanPreview;
class PreflightDialog;
class SelectionRuleEditor;
class TemplateExtractionDialog;
class TemplateLibraryDialog;
class VisualGeometryEditor;

class BookStructureEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    // May throw; the window then stays open and shows the message.
    using AcceptPlan = std::function<void(const BookPlan &plan)>;
    BookStructureEditor(QWidget *parent, const BookPlan &book, LayoutDefinition definition,
                        QHash<QString, int> preview_counts = {}, QVariantMap source_context = {},
                        AcceptPlan on_accept = {});

    const BookPlan &book() const { return book_; }
    const LayoutDefinition &definition() const { return definition_; }
    std::optional<StructurePath> selected() const;
    // Selects the row (the root when the place is gone) and fills the form from it.
    void select(const StructurePath &path);
    void rebuild_tree(const std::optional<StructurePath> &select = std::nullopt);

    // The tool bar's and the footer's actions, as their buttons run them.
    bool apply_changes();
    void add_chapter();
    void add_section();
    void add_content();
    void delete_selected();
    ContentSourceDialog *configure_source();
    LayoutPlanPreview *preview();
    PreflightDialog *preflight();
    void export_pdf_proof();
    VisualGeometryEditor *edit_page_geometry();
    BookStyleEditor *edit_book_styles();
    SelectionRuleEditor *edit_layout_rules();
    LayoutComparison *compare_layouts();
    void save_current_as_template();
    TemplateLibraryDialog *manage_user_templates();
    TemplateExtractionDialog *extract_from_current_book();
    void reload_user_templates();
    void export_json();
    void import_json();
    void accept();

    toolkit::TreeTable *tree() const { return tree_; }
    QLineEdit *id_field() const { return id_; }
    QLineEdit *title_field() const { return title_; }
    QComboBox *content_type_choice() const { return content_type_; }
    QComboBox *template_choice() const { return template_; }
    QComboBox *start_on_choice() const { return start_on_; }
    QPlainTextEdit *source_box() const { return source_; }
    QPlainTextEdit *options_box() const { return options_; }
    QLabel *status_label() const { return status_; }
    QToolButton *template_library_button() const { return library_; }
    QPushButton *accept_button() const { return accept_; }
    // A button of the tool bar, form or footer by its text; null when there is none.
    QAbstractButton *button(const QString &text) const;

private:
    void fill_form(const StructurePath &path);
    void refill_template_choices();
    StructureForm form_values() const;
    void set_status(const QString &text);
    std::optional<QString> ask_identity_text(const QString &prompt, const QString &initial = {});
    StructureContentProvider content_provider() const;
    LayoutPlan planned(const LayoutDefinition &effective, ContentProvider &provider) const;
    void save_template_file(const PageTemplate &page_template, const QString &error_title, const QString &replace_title,
                            const std::function<void()> &after_save);
    void save_extracted(const ExtractedTemplateCandidate &candidate);
    void geometry_accepted(const StructurePath &unit, int page_index, const QJsonObject &rects);
    void comparison_accepted(const StructurePath &unit, const QString &template_id);

    BookPlan book_;
    LayoutDefinition definition_;
    QHash<QString, int> preview_counts_;
    QVariantMap source_context_;
    AcceptPlan on_accept_;
    QHash<QString, StructurePath> rows_;

    toolkit::TreeTable *tree_;
    QLineEdit *id_;
    QLineEdit *title_;
    QComboBox *content_type_;
    QComboBox *template_;
    QComboBox *start_on_;
    QPlainTextEdit *source_;
    QPlainTextEdit *options_;
    QLabel *status_;
    QToolButton *library_;
    QPushButton *accept_;
};

// Builds the editor over the parent (transient, not modal), shows it and returns it.
BookStructureEditor *show_book_structure_editor(QWidget *parent, const BookPlan &book,
                                                const LayoutDefinition &definition,
                                                const QHash<QString, int> &preview_counts = {},
                                                const QVariantMap &source_context = {},
                                                BookStructureEditor::AcceptPlan on_accept = {});

} // namespace eklo::book::layouts
