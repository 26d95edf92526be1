#pragma once
// "Book Collections…": the problem database's collections (books, chapters, folders, series) with
// their links to the library catalogue of the books database. A collection is linked to a
// catalogue book, unlinked, or made into a new catalogue book; the repository carries each change
// down to the collections below it. Not modal: it stays open beside the editor.
#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_problems/ingest/unified_problems_repository.h"
#include "eklo_problems/unified_editor/map_rows_source.h"

#include <QHash>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace eklo::problems {

class CollectionsEditor : public toolkit::TopWindow {
    Q_OBJECT
public:
    CollectionsEditor(QWidget *owner, UnifiedProblemsRepository &repository, std::function<void()> on_change = {});

    // Reads the catalogue and the collections again, then fills.
    void refresh();
    // Shows the collections the search text finds, without reading the database.
    void fill();
    void link();
    void unlink();
    void create_catalog_book();

    QLineEdit *search = nullptr;
    QComboBox *library_book = nullptr;
    QPushButton *link_button = nullptr, *unlink_button = nullptr, *create_button = nullptr, *refresh_button = nullptr;
    toolkit::ModelTable *table = nullptr;
    QLabel *status = nullptr;

private:
    std::optional<qint64> selected_collection() const;
    std::optional<qint64> chosen_book() const;
    void collection_selected();
    // Runs one repository change; a failure is rolled back and shown, and the lists are read again.
    void change(const QString &title, const std::function<void()> &fn);

    UnifiedProblemsRepository &repo_;
    std::function<void()> on_change_;
    QList<QVariantMap> catalogue_;
    QHash<qint64, int> book_index_; // library book id -> index in catalogue_
    QList<QVariantMap> collections_;
    QStringList haystacks_; // per collection, what the search looks in
    MapRowsSource source_;
};

} // namespace eklo::problems
