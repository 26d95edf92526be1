/*
 * Lets the user give a text style to groups of similarly formatted text and then apply the result
 * to the current text. The review object owns the groups and the dialog draws them: row i is group
 * i, and an assignment goes to the review first and is then read back by fill_rows along with the
 * preview. Assignments gather in the review until save_rules_and_apply applies them and hands the
 * outcome to on_applied.
 */
#include "eklo_book/generator/style_groups_dialog.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace eklo::book::generator {

namespace pts = editor::pdf_text_structure;

// Takes sole ownership of the review. The rows are filled last, as fill_rows needs both the table
// and the preview to exist.
StyleGroupsDialog::StyleGroupsDialog(
    QWidget *owner, const QString &title, std::unique_ptr<editor::wud_text::StyleGroupsReview> review,
    std::function<void(const editor::wud_text::StyleGroupsReview::Applied &)> on_applied)
    : toolkit::TopWindow(owner), review_(std::move(review)), on_applied_(std::move(on_applied)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    resize(1050, 650);
    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->addWidget(new QLabel(QStringLiteral(
        "Select a group and assign a style. Body is the default text style. Changes apply to the current text file.")));
    table = new QTableWidget(0, 4);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("style"), QStringLiteral("format"), QStringLiteral("count"), QStringLiteral("example")});
    for (const auto &[index, width] : {std::pair{0, 65}, {1, 350}, {2, 50}, {3, 500}})
        table->setColumnWidth(index, width);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setMinimumHeight(table->verticalHeader()->defaultSectionSize() * 10);
    column->addWidget(table, 1);
    auto *row = new QHBoxLayout;
    style_box = new QComboBox;
    style_box->addItems({"Body", "H1", "H2", "H3", "H4", "H5", "H6"});
    row->addWidget(style_box);
    assign_button = new QPushButton(QStringLiteral("Assign to Group"));
    row->addWidget(assign_button);
    row->addStretch();
    column->addLayout(row);
    preview = new QPlainTextEdit;
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    preview->setMinimumHeight(preview->fontMetrics().lineSpacing() * 12);
    column->addWidget(preview, 1);
    apply_button = new QPushButton(QStringLiteral("Save Rules and Apply"));
    column->addWidget(apply_button, 0, Qt::AlignRight);
    setCentralWidget(central);

    connect(table, &QTableWidget::itemSelectionChanged, this, [this] {
        const QList<QTableWidgetItem *> selected = table->selectedItems();
        // Column 0 holds the group's style, so the box starts from what the selected group has
        // now. The box is not editable, so a style that is not in its list leaves the choice
        // unchanged.
        if (!selected.isEmpty()) style_box->setCurrentText(table->item(selected.front()->row(), 0)->text());
    });
    connect(assign_button, &QPushButton::clicked, this, [this] { assign_selected(); });
    connect(apply_button, &QPushButton::clicked, this, [this] { save_rules_and_apply(); });
    fill_rows();
}

// Redraws rows and preview together, so the preview always matches the styles in the table.
void StyleGroupsDialog::fill_rows() {
    const QList<pts::PdfStyleGroup> &groups = review_->groups();
    table->setRowCount(int(groups.size()));
    for (int i = 0; i < groups.size(); ++i) {
        // The names follow the order of the key's parts. Bold and italic are unpacked because the
        // binding must name each part; the format text leaves them out.
        const auto &[font, size, bold, italic, indent, align, gap] = groups[i].key;
        // Font Times, size 12, indent 0, alignment left and gap 6 read as "Times 12; indent 0;
        // left; spacing 6". The example is the group's first text, or blank for a group without
        // records.
        const QStringList cells{
            groups[i].style,
            QStringLiteral("%1 %2; indent %3; %4; spacing %5").arg(font).arg(size).arg(indent).arg(align).arg(gap),
            QString::number(groups[i].records.size()),
            groups[i].records.isEmpty() ? QString() : groups[i].records.front().text};
        for (int c = 0; c < cells.size(); ++c) table->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    preview->setPlainText(review_->preview());
}

// The row numbers are collected before fill_rows replaces the table's items. The set keeps one
// entry per row although each selected row yields four items, and the numbers serve as group
// indexes.
void StyleGroupsDialog::assign_selected() {
    std::set<int> rows;
    for (const QTableWidgetItem *item : table->selectedItems()) rows.insert(item->row());
    review_->assign(QList<int>(rows.begin(), rows.end()), style_box->currentText());
    const QList<QTableWidgetItem *> selected = table->selectedItems();
    fill_rows();
    for (const int r : rows) table->selectRow(r);
}

// The order matters: the callback gets the result of a finished apply, and the window closes after
// both have succeeded. An exception from either is shown and leaves the dialog open with its
// assignments still in the review.
void StyleGroupsDialog::save_rules_and_apply() {
    try {
        const editor::wud_text::StyleGroupsReview::Applied applied = review_->apply();
        if (on_applied_) on_applied_(applied);
        close();
    } catch (const std::exception &error) {
        toolkit::dialogs().show_error(this, QStringLiteral("Structured Text"), QString::fromUtf8(error.what()));
    }
}

} // namespace eklo::book::generator
