#pragma once
// "Classifiers…": the four vocabularies of the problem database (types, goals, difficulty groups,
// tags), each listed on a tab and edited through the repository, which decides what is allowed.
// Difficulty groups are shown only: the repository refuses every change to their boundaries.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_problems/ingest/unified_problems_repository.h"

#include <QVariantMap>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace eklo::problems {

class ClassifierItemDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `current`: the row being edited (from list_classifier); `type_codes`: every type code, for
    // the parent list of a type.
    ClassifierItemDialog(QWidget *parent, const QString &kind, const std::optional<QVariantMap> &current = std::nullopt,
                         const QStringList &type_codes = {});
    const std::optional<UnifiedProblemsRepository::ClassifierRow> &result() const { return result_; }
    // Checks the fields (warnings "Code and name are required.", "Order and numeric value must be
    // numbers."); closes with the row or stays open.
    void save();
    void cancel();

    QLineEdit *code = nullptr, *name = nullptr, *sort_order = nullptr;
    QLineEdit *min_rating = nullptr, *max_rating = nullptr, *default_rating = nullptr;
    QComboBox *parent_code = nullptr;
    QPlainTextEdit *description = nullptr;
    QCheckBox *active = nullptr;

private:
    QString kind_;
    std::optional<QVariantMap> current_;
    std::optional<UnifiedProblemsRepository::ClassifierRow> result_;
};

class ClassifierTab : public QWidget {
    Q_OBJECT
public:
    ClassifierTab(QWidget *parent, UnifiedProblemsRepository &repo, const QString &kind);
    void refresh();
    void add();
    void edit();
    void remove();

    const QString &kind() const { return kind_; }
    toolkit::TreeTable *table = nullptr;
    QPushButton *add_button = nullptr, *edit_button = nullptr, *delete_button = nullptr;

private:
    void save_from(ClassifierItemDialog *dialog, const std::optional<QString> &original_code);
    UnifiedProblemsRepository &repo_;
    QString kind_;
    QList<QVariantMap> rows_;
};

class ClassifiersEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    ClassifiersEditor(QWidget *parent, UnifiedProblemsRepository &repo);
    QTabWidget *notebook = nullptr;
    QList<ClassifierTab *> tabs;
};

} // namespace eklo::problems
