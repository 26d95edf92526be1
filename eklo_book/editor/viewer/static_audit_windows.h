#pragma once
// The windows of the static diagram audit: the page range dialog and the results window.
#include "eklo_book/editor/recognition/static_sgf_audit.h"
#include "eklo_core/toolkit/top_window.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QLabel;

namespace eklo::toolkit {
class ModelTable;
}

namespace eklo::book {

// "Audit Static Diagrams vs DB SGF": from and to pages, both at the current page; while they form
// a one-page selection the to page follows the from page.
class StaticAuditRangeDialog : public QDialog {
    Q_OBJECT
public:
    StaticAuditRangeDialog(QWidget *parent, int current_page, int page_count);
    QLineEdit *from_field() const { return from_; }
    QLineEdit *to_field() const { return to_; }
    // The range "Run Audit" starts: both pages in 1..page count (an empty from is the current page,
    // an empty to the from page), ascending; nothing when a field holds no whole number.
    std::optional<std::pair<int, int>> chosen_range() const;
    void run_audit(); // the "Run Audit" button

private:
    int current_ = 1, count_ = 1;
    int last_from_ = 1;
    QLineEdit *from_ = nullptr;
    QLineEdit *to_ = nullptr;
};

// "Static SGF Audit Results - <n> require attention": the entries that need attention, "Go to
// Page" (or a double click) showing the selected row's page.
class StaticAuditResultsWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    StaticAuditResultsWindow(QWidget *master, const QList<AuditEntry> &entries, const QString &report_path,
                             std::function<void(int page)> go_to_page);
    ~StaticAuditResultsWindow() override;
    toolkit::ModelTable *table() const { return table_; }
    void go_to_selected();

private:
    class Rows;
    std::unique_ptr<Rows> rows_;
    toolkit::ModelTable *table_ = nullptr;
    std::function<void(int)> go_to_page_;
};

} // namespace eklo::book
