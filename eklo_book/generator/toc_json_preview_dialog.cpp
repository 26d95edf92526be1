/*
 * Shows loaded contents entries in a modal table and lets their levels be corrected before the
 * caller goes on. The constructor copies the entries into working_ and gives each table row its
 * index in that list as id, which is how set_level gets from selected rows back to entries. Both
 * buttons only end the dialog with accept or reject; nothing is written to the book or the file
 * here, so the caller has to check the result before it uses working().
 */
#include "eklo_book/generator/toc_json_preview_dialog.h"

#include "eklo_book/editor/contents/toc_level_tools.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::generator {

TocJsonPreviewDialog::TocJsonPreviewDialog(QWidget *owner, const QString &path,
                                           const QList<toc_json::TocJsonEntry> &entries)
    : QDialog(owner), working_(entries) {
    setWindowTitle(QStringLiteral("Import TOC JSON"));
    resize(820, 500);
    setModal(true);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(QStringLiteral("%1\nFound %2 TOC items. Review before importing.")
                                     .arg(QDir::toNativeSeparators(path))
                                     .arg(entries.size()),
                                 this));
    // The warnings are read from the file again, since the entries do not carry them. At most the
    // first four are shown: with nine warnings five stay hidden, with two both appear.
    const QStringList warnings = toc_json::toc_json_warnings(path);
    if (!warnings.isEmpty()) {
        warnings_label = new QLabel(QStringLiteral("Проверьте ссылки:\n") + QStringList(warnings.mid(0, 4)).join(u'\n'),
                                    this);
        warnings_label->setStyleSheet(QStringLiteral("color: #994400"));
        warnings_label->setWordWrap(true);
        warnings_label->setMaximumWidth(770);
        column->addWidget(warnings_label);
    }
    table = new toolkit::TreeTable({{"page", "Page", 70, 20, false, Qt::AlignCenter},
                                    {"level", "Level", 70, 20, false, Qt::AlignCenter},
                                    {"lang", "Lang", 70, 20, false, Qt::AlignCenter},
                                    {"title", "Title", 560, 20, true, Qt::AlignLeft}},
                                   false, this);
    QList<toolkit::TreeTable::NewRow> rows;
    // The id has to stay the position in working_, so this list must not be reordered or shortened
    // while the table is open.
    for (int i = 0; i < working_.size(); ++i) {
        const toc_json::TocJsonEntry &e = working_[i];
        rows.append({QString::number(i),
                     QString(),
                     {QString::number(e.num_page), QString::number(e.level), e.language, e.name},
                     {}});
    }
    table->insert_rows(QString(), -1, rows);
    column->addWidget(table, 1);
    editor::toc_level_tools::add_level_controls(this, table,
                                                [this](const QStringList &ids, int level) { set_level(ids, level); });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *import = new QPushButton(QStringLiteral("Import"), this);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(import);
    buttons->addWidget(cancel);
    column->addLayout(buttons);
    connect(import, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Ids that are no number or lie outside the list are passed over. With five entries, "3" and level
// 2 change working_[3] and its cell, while "5", "-1" and "x" do nothing. The level is taken as
// given, without a range check.
void TocJsonPreviewDialog::set_level(const QStringList &rows, int level) {
    for (const QString &id : rows) {
        bool ok = false;
        const int index = id.toInt(&ok);
        if (!ok || index < 0 || index >= working_.size()) continue;
        working_[index].level = level;
        table->set_value(id, QStringLiteral("level"), QString::number(level));
    }
}

} // namespace eklo::book::generator
