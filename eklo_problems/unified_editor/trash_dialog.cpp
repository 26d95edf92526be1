/*
 * Lists the trashed problems in a table and restores or purges them through the repository. rows_
 * holds the records as maps, trash_cell turns a record and a column key into text, and the table
 * reads its cells through rows_. The three actions take their ids or count from the table, change
 * the database and then reload the list. Both purges ask first, while only a restore calls
 * after_change_.
 */
#include "eklo_problems/unified_editor/trash_dialog.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/unified_editor/unified_editor_support.h"

#include <QDateTime>
#include <QToolBar>

namespace eklo::problems {

namespace {

// These keys have to agree with the branches of trash_cell and with the headings given to the
// table. A key without a branch would show an empty column.
const QStringList COLUMNS{QStringLiteral("id"),     QStringLiteral("deleted"), QStringLiteral("batch"),
                          QStringLiteral("region"), QStringLiteral("type"),    QStringLiteral("group"),
                          QStringLiteral("rating"), QStringLiteral("source")};

// A null variant of a number type can convert to "0", so null is tested first and gives an empty
// cell.
QString text_or_empty(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }

} // namespace

QString trash_cell(const QVariantMap &row, const QString &column) {
    // A key missing from the row gives an invalid variant, which counts as null, so such a cell is
    // treated like a database null.
    const auto v = [&row](const char *key) { return row.value(QLatin1String(key)); };
    if (column == u"id") return v("problem_id").toString();
    if (column == u"deleted") {
        const QVariant at = v("deleted_at");
        if (at.isNull()) return QString();
        const QDateTime t = at.toDateTime();
        // Shown in the machine's local time: 12:00 UTC reads 14:00 where the clock is two hours
        // ahead. A value that does not parse as a date is shown as it came, so it is not lost from
        // view.
        return t.isValid() ? t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : at.toString();
    }
    if (column == u"batch") return text_or_empty(v("deletion_batch_id"));
    if (column == u"region") return region_label(v("region_kind").toString());
    if (column == u"type") return text_or_empty(v("problem_type"));
    if (column == u"group") return text_or_empty(v("difficulty_group"));
    // Unlike the text columns, a null rating shows as 0, because toInt gives 0 for it.
    if (column == u"rating") return QString::number(v("rating").toInt());
    if (column == u"source") return text_or_empty(v("sources"));
    return QString();
}

// The repository is kept by reference and has to outlive the window. The callback may be left
// empty. Rows are identified by problem_id, which is why the table's selection can be passed to
// the repository as ids.
TrashDialog::TrashDialog(QWidget *owner, UnifiedProblemsRepository &repo, std::function<void()> after_change)
    : toolkit::TopWindow(owner), repo_(repo), after_change_(std::move(after_change)),
      rows_(std::make_unique<MapRowsSource>(
          QStringLiteral("problem_id"), COLUMNS,
          [](const QVariantMap &row, const QString &column) -> QVariant { return trash_cell(row, column); })) {
    setWindowTitle(QStringLiteral("Problem Trash"));
    auto *bar = addToolBar(QStringLiteral("Trash"));
    bar->setMovable(false);
    bar->addAction(QStringLiteral("Restore Selected"), this, [this] { restore_selected(); });
    bar->addAction(QStringLiteral("Delete Selected Permanently"), this, [this] { delete_selected(); });
    bar->addAction(QStringLiteral("Empty Trash"), this, [this] { empty_trash(); });
    bar->addAction(QStringLiteral("Refresh"), this, [this] { reload(); });
    table_ = new toolkit::ModelTable({{QStringLiteral("id"), QStringLiteral("ID"), 70},
                                      {QStringLiteral("deleted"), QStringLiteral("Deleted at"), 155},
                                      {QStringLiteral("batch"), QStringLiteral("Batch"), 70},
                                      {QStringLiteral("region"), QStringLiteral("Region"), 100},
                                      {QStringLiteral("type"), QStringLiteral("Problem Type"), 120},
                                      {QStringLiteral("group"), QStringLiteral("Difficulty"), 120},
                                      {QStringLiteral("rating"), QStringLiteral("Rating"), 65},
                                      {QStringLiteral("source"), QStringLiteral("Sources"), 330}},
                                     this);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setCentralWidget(table_);
    resize(1050, 560);
    // Comes after the table is created, because reload uses table_ straight away.
    reload();
    center_on_owner();
}

// The records are replaced first and the table is told afterwards, so that it reads its row count
// and cells from the new list.
void TrashDialog::reload() {
    rows_->rows = repo_.list_trashed_problems();
    table_->set_source(rows_.get());
    table_->reload();
}

void TrashDialog::restore_selected() {
    // The ids are a copy, so the reload below cannot change them.
    const QList<toolkit::RowKey> ids = table_->selection();
    if (ids.isEmpty()) return;
    const int restored = repo_.restore_trashed_problems(ids);
    // The list and the caller are brought up to date before the message, so both already show the
    // result while the box is open.
    reload();
    if (after_change_) after_change_();
    toolkit::dialogs().show_info(this, QStringLiteral("Restore"), QStringLiteral("Restored: %1").arg(restored));
}

void TrashDialog::delete_selected() {
    const QList<toolkit::RowKey> ids = table_->selection();
    if (ids.isEmpty()) return;
    const QString title = QStringLiteral("Delete Permanently");
    // The selection was copied before the question, so the problems purged are exactly those
    // counted in its text.
    if (!toolkit::dialogs().ask_yes_no(this, title,
                                       QStringLiteral("Permanently delete %1 selected problem(s)?\n\nThis cannot be "
                                                      "undone from Trash.")
                                           .arg(ids.size())))
        return;
    // Purged problems leave the trash without returning to the main list; after_change_ is not
    // called here.
    const int purged = repo_.purge_trashed_problems(ids);
    reload();
    toolkit::dialogs().show_info(this, title, QStringLiteral("Permanently deleted: %1").arg(purged));
}

void TrashDialog::empty_trash() {
    // The number comes from the table as last loaded, so an empty list ends here without a
    // question.
    const int count = table_->shown_count();
    if (count == 0) return;
    const QString title = QStringLiteral("Empty Trash");
    if (!toolkit::dialogs().ask_yes_no(this, title,
                                       QStringLiteral("Permanently delete all %1 problem(s) in Trash?\n\nThis cannot "
                                                      "be undone from Trash.")
                                           .arg(count)))
        return;
    // No id list means the whole trash, whereas delete_selected passes one to limit the purge. The
    // message reports the number the repository returns.
    const int purged = repo_.purge_trashed_problems(std::nullopt);
    reload();
    toolkit::dialogs().show_info(this, title, QStringLiteral("Permanently deleted: %1").arg(purged));
}

} // namespace eklo::problems
