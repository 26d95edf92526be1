#pragma once
// The activity log window of one book's automatic runs: the log's path, the run state and the
// last records of the log, read again on "Refresh".
#include "eklo_book/editor/translator/translator_auto.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QWidget>

#include <memory>

namespace eklo::book::translator {

class ActivityLogWindow : public QWidget {
    Q_OBJECT
public:
    ActivityLogWindow(QWidget *parent, const GeminiJournal &journal);
    void refresh();

    QLabel *path_label = nullptr, *state_label = nullptr;
    QTreeWidget *table = nullptr;
    QPushButton *refresh_button = nullptr;

private:
    std::unique_ptr<GeminiJournal> journal_; // its own, over the same store and log
};

// Opens the window over `parent`; it deletes itself when closed.
ActivityLogWindow *show_log(QWidget *parent, const GeminiJournal &journal);

} // namespace eklo::book::translator
