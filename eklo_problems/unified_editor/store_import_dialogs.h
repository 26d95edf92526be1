#pragma once
// The option dialogs of the imports from the books database (`BooksImportDialog`) and from an
// outside problem mirror (`ExternalImportDialog`). Both are modal over the window; the choice is
// read from result() once closed (none after Cancel or the close button).
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/unified_editor/map_rows_source.h"
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;

namespace eklo::problems {

// What both store imports ask besides the books.
struct StoreImportChoice {
    std::optional<QString> region_override; // none for "auto"
    int rating = 2050;                      // the books' rating, or the mirror's fallback rating
    std::optional<QString> problem_type, problem_goal;
    bool force_reprocess = false;
    bool remove_missing = false;
};

struct BooksImportChoice {
    QList<qint64> book_ids; // in table order
    StoreImportChoice options;
};

// The region, rank, type, goal and the two switches, as both dialogs ask them.
struct StoreImportFields {
    QComboBox *region = nullptr, *rank = nullptr, *type = nullptr, *goal = nullptr;
    QCheckBox *force = nullptr, *remove_missing = nullptr;
    ClassifierOptions types, goals;

    void build(QWidget *parent, const ClassifierOptions &type_options, const ClassifierOptions &goal_options);
    StoreImportChoice choice() const;
};

class BooksImportDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `books`: rows of list_books ("book_id", "title", "author", "sgf_count").
    BooksImportDialog(QWidget *parent, const QList<QVariantMap> &books, const ClassifierOptions &problem_types,
                      const ClassifierOptions &problem_goals);
    const std::optional<BooksImportChoice> &result() const { return result_; }
    // Warns "Select at least one book." and stays open without a selection.
    void accept();
    void cancel();

    toolkit::ModelTable *table() const { return table_; }
    const StoreImportFields &fields() const { return fields_; }

private:
    std::optional<BooksImportChoice> result_;
    std::unique_ptr<MapRowsSource> books_;
    toolkit::ModelTable *table_ = nullptr;
    StoreImportFields fields_;
};

class ExternalImportDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    ExternalImportDialog(QWidget *parent, const QString &source_name, const ClassifierOptions &problem_types,
                         const ClassifierOptions &problem_goals);
    const std::optional<StoreImportChoice> &result() const { return result_; }
    void accept();
    void cancel();

    const StoreImportFields &fields() const { return fields_; }

private:
    std::optional<StoreImportChoice> result_;
    StoreImportFields fields_;
};

} // namespace eklo::problems
