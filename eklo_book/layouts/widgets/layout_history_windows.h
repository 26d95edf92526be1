#pragma once
// The layout history of one book: its revisions (open, restore as a new draft, publish) and the
// PDFs built from them with their diagnostics. The windows open no database: the opener's
// callables load the records and carry out the actions.
#include "eklo_book/layouts/pg/layout_project_repository.h"
#include "eklo_core/toolkit/top_window.h"

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace eklo::toolkit {
class TreeTable;
}

namespace eklo::book::layouts {

// "%Y-%m-%d %H:%M" in local time; empty for none.
QString history_time_text(const std::optional<QDateTime> &time);

class LayoutRevisionHistory : public toolkit::TopWindow {
    Q_OBJECT
public:
    struct Actions {
        std::function<std::vector<LayoutProjectRecord>()> load_records;
        std::function<std::optional<LayoutProjectRecord>(qint64 project_id)> publish_revision;
        std::function<LayoutProjectRecord(qint64 project_id)> restore_revision;
        std::function<void(const LayoutProjectRecord &record)> open_revision;
        std::function<void()> show_builds = {}; // no "PDF Builds..." button without it
    };
    LayoutRevisionHistory(QWidget *parent, qint64 book_id, Actions actions);

    // Reloads; selects the row of the project id, else the first row.
    void refresh(std::optional<qint64> select = std::nullopt);
    void open_selected();
    void restore_selected();
    void publish_selected();

    const std::vector<LayoutProjectRecord> &records() const { return records_; }
    toolkit::TreeTable *table() const { return table_; }
    QLabel *summary_label() const { return summary_; }
    QPushButton *button(const QString &text) const;

private:
    const LayoutProjectRecord *selected() const;

    qint64 book_id_;
    Actions actions_;
    std::vector<LayoutProjectRecord> records_;
    toolkit::TreeTable *table_;
    QLabel *summary_;
};

class LayoutBuildHistory : public toolkit::TopWindow {
    Q_OBJECT
public:
    LayoutBuildHistory(QWidget *parent, qint64 book_id, std::function<std::vector<LayoutBuildRecord>()> load_builds);

    void refresh();
    void copy_pdf_path();

    toolkit::TreeTable *table() const { return table_; }
    QLabel *summary_label() const { return summary_; }
    QPlainTextEdit *diagnostics() const { return diagnostics_; }
    QPushButton *button(const QString &text) const;

private:
    void show_details();

    qint64 book_id_;
    std::function<std::vector<LayoutBuildRecord>()> load_builds_;
    std::vector<LayoutBuildRecord> builds_;
    toolkit::TreeTable *table_;
    QLabel *summary_;
    QPlainTextEdit *diagnostics_;
};

LayoutRevisionHistory *show_layout_revision_history(QWidget *parent, qint64 book_id,
                                                    LayoutRevisionHistory::Actions actions);
LayoutBuildHistory *show_layout_build_history(QWidget *parent, qint64 book_id,
                                              std::function<std::vector<LayoutBuildRecord>()> load_builds);

} // namespace eklo::book::layouts
