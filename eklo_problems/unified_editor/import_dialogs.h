#pragma once
// The option dialogs of the file imports: the classification of files chosen one by one
// (`RegionDialog`) and of a whole folder (`BatchImportDialog`). Both are modal over the window;
// the choice is read from result() once closed (none after Cancel or the close button).
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/unified_editor/file_imports.h"
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;

namespace eklo::problems {

// Rank, uncertain rating, type, goal and force reprocess, as every import dialog asks them.
struct ClassificationFields {
    QComboBox *rank = nullptr;
    QCheckBox *uncertain = nullptr;
    QComboBox *type = nullptr;
    QComboBox *goal = nullptr;
    QCheckBox *force = nullptr;
    ClassifierOptions types, goals;

    void build(QWidget *parent, QFormLayout *form, const ClassifierOptions &type_options,
               const ClassifierOptions &goal_options);
    // The choice with this region.
    ImportChoice choice(const QString &region) const;
};

class RegionDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    RegionDialog(QWidget *parent, const QString &title, const ClassifierOptions &problem_types,
                 const ClassifierOptions &problem_goals);
    const std::optional<ImportChoice> &result() const { return result_; }
    void accept();
    void cancel();

    QComboBox *region() const { return region_; }
    const ClassificationFields &fields() const { return fields_; }

private:
    std::optional<ImportChoice> result_;
    QComboBox *region_ = nullptr;
    ClassificationFields fields_;
};

struct BatchImportChoice {
    QString folder;
    bool recursive = true;
    QString source_code, source_name;
    ImportChoice choice;
    bool remove_missing = false;
};

class BatchImportDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    BatchImportDialog(QWidget *parent, const QString &format_name, const ClassifierOptions &problem_types,
                      const ClassifierOptions &problem_goals);
    const std::optional<BatchImportChoice> &result() const { return result_; }
    void browse();
    // Checks the folder and the source; closes with the choice, or warns and stays open.
    void accept();
    void cancel();

    QLineEdit *folder() const { return folder_; }
    QCheckBox *recursive() const { return recursive_; }
    QLabel *source_code() const { return source_code_; }
    QLineEdit *source_name() const { return source_name_; }
    QComboBox *region() const { return region_; }
    QCheckBox *remove_missing() const { return remove_missing_; }
    const ClassificationFields &fields() const { return fields_; }

private:
    QString format_;
    std::optional<BatchImportChoice> result_;
    QLineEdit *folder_ = nullptr, *source_name_ = nullptr;
    QLabel *source_code_ = nullptr;
    QCheckBox *recursive_ = nullptr, *remove_missing_ = nullptr;
    QComboBox *region_ = nullptr;
    ClassificationFields fields_;
};

using toolkit::ask_modal;

} // namespace eklo::problems
