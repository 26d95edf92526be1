#include "eklo_book/generator/text_structure_ui.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/scroll_frame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace eklo::book::generator {

QWidget *scroll_tab(toolkit::Notebook &notebook, const QString &title) {
    auto *frame = new toolkit::ScrollFrame;
    frame->setFrameShape(QFrame::NoFrame);
    frame->column()->setContentsMargins(12, 12, 12, 12);
    notebook.add(frame, title);
    return frame->inner();
}

StyleReplacementPanel::StyleReplacementPanel(QWidget *parent) : QGroupBox(parent) {
    auto *column = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    source = new QComboBox;
    target = new QComboBox;
    for (QComboBox *box : {source, target}) {
        box->addItems(book_text_styles::STYLE_IDS);
        row->addWidget(box);
    }
    source->setCurrentText(QStringLiteral("H3"));
    target->setCurrentText(QStringLiteral("H4"));
    auto *add = new QPushButton(QStringLiteral("Add / update"));
    auto *remove = new QPushButton(QStringLiteral("Remove"));
    row->addWidget(add);
    row->addWidget(remove);
    row->addStretch();
    column->addLayout(row);
    table = new QTableWidget(0, 2);
    table->setHorizontalHeaderLabels({QStringLiteral("from"), QStringLiteral("to")});
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                          table->verticalHeader()->defaultSectionSize() * 5 + 4);
    column->addWidget(table);
    clear = new QCheckBox(QStringLiteral("Clear word formatting (stone and move symbols are preserved)"));
    column->addWidget(clear);
    auto *note = new QLabel(
        QStringLiteral("Text: Body, Note, H0–H6, TOC1–TOC6. Diagrams: D0–D3. Replacements are simultaneous."));
    note->setWordWrap(true);
    column->addWidget(note);
    connect(add, &QPushButton::clicked, this, [this] { add_or_update(); });
    connect(remove, &QPushButton::clicked, this, [this] { remove_selected(); });
}

QMap<QString, QString> StyleReplacementPanel::replacements() const {
    if (!mapping_.isEmpty()) return mapping_;
    return {{source->currentText(), target->currentText()}};
}

QString StyleReplacementPanel::transform(const QString &text) const {
    QList<std::pair<QString, QString>> pairs;
    const QMap<QString, QString> mapping = replacements();
    for (auto it = mapping.cbegin(); it != mapping.cend(); ++it) pairs << std::pair{it.key(), it.value()};
    return editor::pdf_text_structure::replace_styles(text, pairs, clear->isChecked());
}

void StyleReplacementPanel::add_or_update() {
    mapping_[source->currentText()] = target->currentText();
    show_mapping();
}

void StyleReplacementPanel::remove_selected() {
    std::set<QString> chosen;
    for (const QTableWidgetItem *item : table->selectedItems())
        if (const QTableWidgetItem *from = table->item(item->row(), 0)) chosen.insert(from->text());
    for (const QString &style : chosen) mapping_.remove(style);
    show_mapping();
}

void StyleReplacementPanel::show_mapping() {
    table->setRowCount(int(mapping_.size()));
    int row = 0;
    for (auto it = mapping_.cbegin(); it != mapping_.cend(); ++it, ++row) {
        table->setItem(row, 0, new QTableWidgetItem(it.key()));
        table->setItem(row, 1, new QTableWidgetItem(it.value()));
    }
}

} // namespace eklo::book::generator
