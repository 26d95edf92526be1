/*
 * Shows a book's diagram slots in a table and edits the links between them as a draft. The
 * constructor loads placements and links, and refresh fills row r from placements_[r], which is
 * why the handlers use selected row numbers as indexes into that list. set_source remembers one
 * diagram, while assign and remove change links_ in memory and refresh again. Nothing reaches the
 * settings until save has reloaded the placements and validated the list.
 */
#include "eklo_book/editor/recognition/recognition_links_dialog.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::book {

namespace {

const QString TITLE = QStringLiteral("Связи диаграмм");
const QString DRAFT = QStringLiteral("Изменения в черновике. Нажмите «Сохранить связи».");

qint64 link_value(const QJsonObject &row, const char *key) {
    const QJsonValue v = row.value(QLatin1String(key));
    return v.isString() ? v.toString().toLongLong() : qint64(v.toDouble());
}

} // namespace

RecognitionLinksDialog::RecognitionLinksDialog(recognition_links::Viewer viewer, QWidget *owner)
    : TopWindow(owner), viewer_(std::move(viewer)) {
    setWindowTitle(QStringLiteral("Связи диаграмм — книга %1")
                       .arg(viewer_.book_id ? QString::number(*viewer_.book_id) : QString()));
    resize(1000, 620);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(
        new QLabel(QStringLiteral("Выберите исходную позицию / задачу и нажмите «Исходная». Затем выделите "
                                  "варианты / ответы и свяжите их.\nСвязи используются в Lab и пакетном "
                                  "распознавании; слияние SGF выполняется штатным импортом."),
                   central));
    auto *bar = new QHBoxLayout();
    auto *source_button = new QPushButton(QStringLiteral("Исходная"), central);
    source_label_ = new QLabel(QStringLiteral("Исходная не выбрана"), central);
    kind_ = new QComboBox(central);
    // The kind goes in as item data, because assign stores currentData and not the text shown.
    for (const auto &[kind, text] : recognition_links::KINDS()) kind_->addItem(text, kind);
    kind_->setMinimumContentsLength(23);
    auto *assign_button = new QPushButton(QStringLiteral("Связать выбранные"), central);
    auto *remove_button = new QPushButton(QStringLiteral("Убрать связь"), central);
    bar->addWidget(source_button);
    bar->addWidget(source_label_);
    bar->addWidget(kind_);
    bar->addWidget(assign_button);
    bar->addWidget(remove_button);
    bar->addStretch();
    layout->addLayout(bar);

    table_ = new QTableWidget(0, 5, central);
    table_->setHorizontalHeaderLabels({QStringLiteral("Страница PDF"), QStringLiteral("Диаграмма"),
                                       QStringLiteral("Исходная"), QStringLiteral("Связь"), QStringLiteral("SGF")});
    const int widths[] = {100, 90, 170, 220, 90};
    for (int c = 0; c < 5; ++c) table_->setColumnWidth(c, widths[c]);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected together, so one assign can link many diagrams to the same
    // source.
    table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Cells are read-only, which leaves the double click free to open the page instead of starting
    // an edit.
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table_->verticalHeader()->hide();
    layout->addWidget(table_, 1);

    auto *bottom = new QHBoxLayout();
    status_ = new QLabel(QStringLiteral("Ctrl/Shift: несколько вариантов. Двойной щелчок: страница книги."), central);
    auto *save_button = new QPushButton(QStringLiteral("Сохранить связи"), central);
    bottom->addWidget(status_, 1);
    bottom->addWidget(save_button);
    layout->addLayout(bottom);
    setCentralWidget(central);

    connect(source_button, &QPushButton::clicked, this, [this] { set_source(); });
    connect(assign_button, &QPushButton::clicked, this, [this] { assign(); });
    connect(remove_button, &QPushButton::clicked, this, [this] { remove(); });
    connect(save_button, &QPushButton::clicked, this, [this] { save(); });
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] { show_page(); });

    // Loading comes last because refresh fills table_ and may write to status_, so both must
    // already exist.
    placements_ = viewer_.placements();
    links_ = recognition_links::links_for(viewer_);
    refresh();
}

QString RecognitionLinksDialog::status() const { return status_->text(); }
QString RecognitionLinksDialog::source_label() const { return source_label_->text(); }

void RecognitionLinksDialog::select_rows(const QList<int> &rows) {
    table_->clearSelection();
    // Cells are selected one by one, and a row number outside the table is skipped because item()
    // returns null for it.
    for (int r : rows)
        for (int c = 0; c < table_->columnCount(); ++c)
            if (auto *item = table_->item(r, c)) item->setSelected(true);
}

QList<int> RecognitionLinksDialog::selected_rows() const {
    QSet<int> rows;
    // The selection holds one index per cell, so a fully selected row appears five times and the
    // set reduces it to one. A set has no order, hence the sort: with rows 4 and 1 selected, ten
    // indexes become [1, 4], and first() in the callers is the topmost row.
    for (const QModelIndex &index : table_->selectionModel()->selectedIndexes()) rows.insert(index.row());
    QList<int> out(rows.begin(), rows.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Page 12, position 3 becomes "12-3"; an id with no placement gives a dash.
QString RecognitionLinksDialog::slot_text(qint64 link_id) const {
    for (const Placement &p : placements_)
        if (p.link_id == link_id) return QStringLiteral("%1-%2").arg(p.page).arg(p.position.value_or(0));
    return QStringLiteral("—");
}

// Drops links whose source or target has no placement from links_ itself, then rebuilds the table
// from what remains. The stored list keeps those rows until save writes the draft.
void RecognitionLinksDialog::refresh() {
    QSet<qint64> ids;
    for (const Placement &p : placements_) ids.insert(p.link_id);
    QJsonArray kept;
    int stale = 0;
    QMap<qint64, QJsonObject> by_target;
    for (const QJsonValue &value : links_) {
        const QJsonObject row = value.toObject();
        if (!ids.contains(link_value(row, "source")) || !ids.contains(link_value(row, "target"))) {
            ++stale;
            continue;
        }
        kept.append(row);
        // If a target is listed twice, the table shows its last row, since insert replaces the
        // earlier one.
        by_target.insert(link_value(row, "target"), row);
    }
    links_ = kept;
    table_->setRowCount(int(placements_.size()));
    for (int r = 0; r < placements_.size(); ++r) {
        const Placement &p = placements_[r];
        const auto link = by_target.constFind(p.link_id);
        const QStringList cells{QString::number(p.page), QString::number(p.position.value_or(0)),
                                link == by_target.cend() ? QStringLiteral("—") : slot_text(link_value(*link, "source")),
                                link == by_target.cend() ? QString()
                                                         : recognition_links::kind_text(link->value("kind").toString()),
                                p.sgf.trimmed().isEmpty() ? QStringLiteral("Нет") : QStringLiteral("Есть")};
        for (int c = 0; c < cells.size(); ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setData(Qt::UserRole, p.link_id);
            // The table takes ownership of the item and deletes the one it replaces.
            table_->setItem(r, c, item);
        }
    }
    if (stale > 0)
        status_->setText(
            QStringLiteral("Устаревших связей: %1. Они будут удалены при сохранении; проверьте места диаграмм.")
                .arg(stale));
}

void RecognitionLinksDialog::set_source() {
    const QList<int> rows = selected_rows();
    if (rows.size() != 1) {
        status_->setText(QStringLiteral("Выберите одну исходную диаграмму."));
        return;
    }
    // Kept as a link id and not as a row number, so the choice still names the same diagram after
    // the table is refilled.
    source_ = placements_[rows.first()].link_id;
    source_label_->setText(QStringLiteral("Исходная: %1").arg(slot_text(*source_)));
}

void RecognitionLinksDialog::assign() {
    if (!source_) {
        status_->setText(QStringLiteral("Сначала выберите исходную диаграмму."));
        return;
    }
    QSet<qint64> targets;
    for (int r : selected_rows()) targets.insert(placements_[r].link_id);
    QJsonArray proposed;
    // Existing links of the selected targets are left out first, so assigning again replaces the
    // source instead of failing the one-source check. With 1→3 in the draft, source 2 and diagram
    // 3 selected, 1→3 is dropped and 2→3 added.
    for (const QJsonValue &value : links_)
        if (!targets.contains(link_value(value.toObject(), "target"))) proposed.append(value);
    const QString kind = kind_->currentData().toString();
    for (int r : selected_rows())
        proposed.append(QJsonObject{{QStringLiteral("source"), *source_},
                                    {QStringLiteral("target"), placements_[r].link_id},
                                    {QStringLiteral("kind"), kind}});
    // links_ is replaced after the whole proposal passes, so a rejected one leaves the draft as it
    // was. If the source is itself among the selected rows, the self-link check rejects the whole
    // assignment.
    try {
        recognition_links::validate_links(proposed, placements_);
    } catch (const core::Error &e) {
        status_->setText(e.message());
        return;
    }
    links_ = proposed;
    refresh();
    // Must follow refresh, which may write its own status about stale links.
    status_->setText(DRAFT);
}

void RecognitionLinksDialog::remove() {
    QSet<qint64> targets;
    for (int r : selected_rows()) targets.insert(placements_[r].link_id);
    QJsonArray kept;
    // Removes the links in which a selected diagram is the target; links in which it serves as the
    // source stay. No validation is run here, as taking rows away cannot create a cycle or a
    // second source.
    for (const QJsonValue &value : links_)
        if (!targets.contains(link_value(value.toObject(), "target"))) kept.append(value);
    links_ = kept;
    refresh();
    status_->setText(DRAFT);
}

void RecognitionLinksDialog::show_page() {
    const QList<int> rows = selected_rows();
    // With several rows selected, the topmost one decides the page.
    if (rows.isEmpty() || !viewer_.goto_page) return;
    viewer_.goto_page(placements_[rows.first()].page);
}

void RecognitionLinksDialog::save() {
    try {
        // The placements are read again so that the draft is checked against the book's present
        // slots. If a linked slot has gone since the dialog loaded them, validation throws and the
        // stored list stays unchanged.
        placements_ = viewer_.placements();
        recognition_links::validate_links(links_, placements_);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
        return;
    }
    // An empty list is written as well, which is how removing the last link takes effect.
    if (viewer_.settings_manager && viewer_.book_id)
        viewer_.settings_manager->set(recognition_links::key(viewer_), links_);
    status_->setText(
        QStringLiteral("Сохранено связей: %1. Заново откройте выборку в Lab для их применения.").arg(links_.size()));
}

} // namespace eklo::book
