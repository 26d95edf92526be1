/*
 * Builds a row of widgets that shows how many tree rows are selected and gives them a heading
 * level. Two callbacks drive it: a selection change refreshes the count label and the button, and
 * a click reads the selection again and hands it with the chosen level to the caller's function.
 */
#include "eklo_book/editor/contents/toc_level_tools.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace eklo::book::editor::toc_level_tools {

LevelBar add_level_controls(QWidget *parent, toolkit::TreeTable *tree, ApplyLevel apply) {
    tree->set_select_mode(toolkit::SelectMode::Extended);
    LevelBar out;
    out.bar = new QWidget(parent);
    auto *row = new QHBoxLayout(out.bar);
    row->setContentsMargins(0, 2, 0, 2);
    out.count = new QLabel(QStringLiteral("Selected: 0"), out.bar);
    out.level = new QComboBox(out.bar);
    // The number is stored as item data, so the click handler takes the level from currentData()
    // and need not parse the label.
    for (int level = 1; level <= 6; ++level) out.level->addItem(QStringLiteral("H%1").arg(level), level);
    out.level->setEditable(false);
    out.apply = new QPushButton(QStringLiteral("Set level for selected"), out.bar);
    out.apply->setEnabled(false);
    auto *hint = new QLabel(QStringLiteral("Ctrl / Shift: select multiple"), out.bar);
    hint->setStyleSheet(QStringLiteral("color: grey"));
    row->addWidget(out.count);
    row->addWidget(out.level);
    row->addWidget(out.apply);
    row->addWidget(hint);
    row->addStretch();
    if (auto *box = qobject_cast<QBoxLayout *>(parent->layout())) {
        const int at = box->indexOf(tree);
        box->insertWidget(at < 0 ? -1 : at + 1, out.bar);
    }
    QLabel *count = out.count;
    QPushButton *button = out.apply;
    // The widget pointers are captured by value because `out` is a local that is gone when the
    // callback runs.
    tree->on_select(out.bar, [tree, count, button] {
        const int n = int(tree->selection().size());
        count->setText(QStringLiteral("Selected: %1").arg(n));
        button->setEnabled(n > 0);
    });
    QComboBox *choice = out.level;
    QObject::connect(out.apply, &QPushButton::clicked, out.bar, [tree, choice, apply = std::move(apply)] {
        const QStringList rows = tree->selection();
        // Calling an empty std::function throws, so a missing `apply` makes the click do nothing.
        if (!rows.isEmpty() && apply) apply(rows, choice->currentData().toInt());
    });
    return out;
}

} // namespace eklo::book::editor::toc_level_tools
