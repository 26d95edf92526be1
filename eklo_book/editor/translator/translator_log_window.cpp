/*
 * Shows the activity log of a journal in a separate window, with the log path, a state line and
 * one table row per record. The constructor builds the widgets and then calls refresh, which the
 * button calls again later; refresh clears the table and reads both the state and the rows anew.
 * show_log creates the window, makes it delete itself on close and shows it.
 */
#include "eklo_book/editor/translator/translator_log_window.h"

#include <QHeaderView>
#include <QVBoxLayout>

namespace eklo::book::translator {

// A new journal is made from the caller's store and clock, so the window keeps no reference to the
// journal object passed in.
ActivityLogWindow::ActivityLogWindow(QWidget *parent, const GeminiJournal &journal)
    : QWidget(parent, Qt::Window), journal_(std::make_unique<GeminiJournal>(journal.store)) {
    journal_->clock = journal.clock;
    setWindowTitle(QStringLiteral("Translation activity log — UTC"));
    resize(1150, 600);
    auto *layout = new QVBoxLayout(this);
    path_label = new QLabel(journal_->path, this);
    path_label->setWordWrap(true);
    path_label->setMaximumWidth(1100);
    path_label->setContentsMargins(8, 0, 8, 0);
    path_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    state_label = new QLabel(this);
    state_label->setWordWrap(true);
    state_label->setMaximumWidth(1100);
    state_label->setContentsMargins(8, 6, 8, 6);
    table = new QTreeWidget(this);
    table->setRootIsDecorated(false);
    table->setUniformRowHeights(true);
    table->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("Page"),
                            QStringLiteral("Block"), QStringLiteral("Requests"), QStringLiteral("Tokens"),
                            QStringLiteral("Details")});
    // The widths, the loop bound, the header labels and the row list in refresh all assume seven
    // columns in the same order, so they have to change together.
    const int widths[] = {170, 150, 55, 55, 75, 85, 450};
    for (int i = 0; i < 7; ++i) table->setColumnWidth(i, widths[i]);
    table->header()->setStretchLastSection(true);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    refresh_button = new QPushButton(QStringLiteral("Refresh"), this);
    layout->addWidget(path_label);
    layout->addWidget(state_label);
    layout->addWidget(table, 1);
    layout->addWidget(refresh_button, 0, Qt::AlignLeft);
    connect(refresh_button, &QPushButton::clicked, this, &ActivityLogWindow::refresh);
    refresh();
}

void ActivityLogWindow::refresh() {
    table->clear();
    // A state that cannot be read only changes the label; the table below is still filled.
    try {
        state_label->setText(activity_state_line(*journal_));
    } catch (const std::exception &) {
        state_label->setText(QStringLiteral("No Gemini runs yet."));
    }
    QList<QTreeWidgetItem *> items;
    for (const ActivityRow &row : activity_rows(journal_->path))
        items << new QTreeWidgetItem(
            QStringList{row.time, row.event, row.page, row.block, row.requests, row.tokens, row.details});
    table->addTopLevelItems(items);
    if (!items.isEmpty()) table->scrollToItem(items.last());
}

// The returned pointer is good only until the window is closed, because closing deletes the
// object.
ActivityLogWindow *show_log(QWidget *parent, const GeminiJournal &journal) {
    auto *window = new ActivityLogWindow(parent, journal);
    window->setAttribute(Qt::WA_DeleteOnClose, true);
    window->show();
    return window;
}

} // namespace eklo::book::translator
