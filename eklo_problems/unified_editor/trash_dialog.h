#pragma once
// "Problem Trash": the trashed problems of the database (latest deletion first), restored or
// deleted for good through the repository, which does each all or nothing. The list is a
// model-backed table: the trash can hold 10^5 problems.
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/unified_editor/map_rows_source.h"

#include <functional>
#include <memory>

namespace eklo::problems {

// The cell of a trash row under a column key ("id", "deleted", "batch", "region", "type", "group",
// "rating", "source").
QString trash_cell(const QVariantMap &row, const QString &column);

class TrashDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    TrashDialog(QWidget *owner, UnifiedProblemsRepository &repo, std::function<void()> after_change = {});

    void reload();
    void restore_selected();
    void delete_selected();
    void empty_trash();

    toolkit::ModelTable *table() const { return table_; }

private:
    UnifiedProblemsRepository &repo_;
    std::function<void()> after_change_;
    std::unique_ptr<MapRowsSource> rows_;
    toolkit::ModelTable *table_ = nullptr;
};

} // namespace eklo::problems
