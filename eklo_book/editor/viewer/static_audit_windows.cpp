/*
 * Provides the two windows around an audit of static diagrams: one asks for a page range, the
 * other lists the findings. The range dialog keeps its fields as free text and turns them into an
 * ordered range within the document only when chosen_range is called. The results window puts its
 * entries behind a table source whose row keys are list positions, so a selected row leads
 * straight back to its entry and page.
 */
#include "eklo_book/editor/viewer/static_audit_windows.h"

#include "eklo_core/toolkit/model_table.h"
#include "eklo_core/toolkit/table_model.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// Accepts surrounding spaces but otherwise needs a whole number: " 12 " gives 12, while an empty
// field, "3a" or "2.5" gives nothing.
std::optional<int> whole(const QLineEdit *field) {
    bool ok = false;
    const int v = field->text().trimmed().toInt(&ok);
    return ok ? std::optional(v) : std::nullopt;
}

} // namespace

// Page and count are raised to at least 1, which keeps the clamp in chosen_range valid even for a
// document reported as having 0 pages.
StaticAuditRangeDialog::StaticAuditRangeDialog(QWidget *parent, int current_page, int page_count)
    : QDialog(parent), current_(std::max(1, current_page)), count_(std::max(1, page_count)), last_from_(current_) {
    setWindowTitle(QStringLiteral("Audit Static Diagrams vs DB SGF"));
    setModal(true);
    auto *column = new QVBoxLayout(this);
    auto *text = new QLabel(QStringLiteral("Recognizes only black/white setup stones in task placements (Var 0) and "
                                           "compares them with AB/AW in the current database SGF. No data is changed."),
                            this);
    text->setWordWrap(true);
    column->addWidget(text);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Pages:"), this));
    from_ = new QLineEdit(QString::number(current_), this);
    to_ = new QLineEdit(QString::number(current_), this);
    row->addWidget(from_);
    row->addWidget(new QLabel(QStringLiteral("to"), this));
    row->addWidget(to_);
    column->addLayout(row);
    // textEdited fires for the user's typing but not for setText, so only real edits of the start
    // page move the end page.
    connect(from_, &QLineEdit::textEdited, this, [this](const QString &) {
        const std::optional<int> from = whole(from_);
        if (!from) return;
        const std::optional<int> to = whole(to_);
        if (to) {
            // Keeps the programmatic change of the end field from sending signals of its own.
            const QSignalBlocker quiet(to_);
            to_->setText(QString::number(_synced_page_range_end(last_from_, *from, *to)));
        }
        // Remembers the last start that was a number, even when the end field could not be read.
        // If 12 is cleared and 1 typed, the empty step returns early and the end is synced from 12
        // to 1.
        last_from_ = *from;
    });
    auto *buttons = new QDialogButtonBox(this);
    connect(buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole), &QPushButton::clicked, this,
            &QDialog::reject);
    connect(buttons->addButton(QStringLiteral("Run Audit"), QDialogButtonBox::AcceptRole), &QPushButton::clicked, this,
            &StaticAuditRangeDialog::run_audit);
    column->addWidget(buttons);
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

// A blank start means the current page and a blank end means the start, so "5" and "" give 5 to 5.
// Other text that is not a number gives no range. With 100 pages, "120" and "90" are clamped to
// 100 and 90, then swapped to 90 to 100.
std::optional<std::pair<int, int>> StaticAuditRangeDialog::chosen_range() const {
    const std::optional<int> from = from_->text().trimmed().isEmpty() ? std::optional(current_) : whole(from_);
    if (!from) return std::nullopt;
    const std::optional<int> to = to_->text().trimmed().isEmpty() ? from : whole(to_);
    if (!to) return std::nullopt;
    int start = std::clamp(*from, 1, count_), end = std::clamp(*to, 1, count_);
    if (end < start) std::swap(start, end);
    return std::pair{start, end};
}

void StaticAuditRangeDialog::run_audit() {
    // With an unreadable field the dialog simply stays open, so an accepted dialog has a range to
    // return.
    if (chosen_range()) accept();
}

// Adapts the entry list to the table. The list never changes after construction, so a row index is
// a stable key.
class StaticAuditResultsWindow::Rows : public toolkit::TableSource {
public:
    explicit Rows(QList<AuditEntry> entries) : entries_(std::move(entries)) {}
    int row_count() const override { return int(entries_.size()); }
    int column_count() const override { return 6; }
    toolkit::RowKey row_key(int row) const override { return row; }
    QVariant value(int row, int column) const override {
        const AuditEntry &e = entries_[row];
        switch (column) {
        case 0: return e.status;
        case 1: return e.page;
        case 2: return e.position;
        // Shown with one decimal, so 87 reads "87.0%"; an entry without a percentage shows a dash.
        case 3:
            return e.match_percent ? QString::number(*e.match_percent, 'f', 1) + QLatin1Char('%') : QStringLiteral("-");
        case 4: return e.name;
        default: return e.details;
        }
    }
    const AuditEntry &at(int row) const { return entries_[row]; }

private:
    QList<AuditEntry> entries_;
};

StaticAuditResultsWindow::StaticAuditResultsWindow(QWidget *master, const QList<AuditEntry> &entries,
                                                   const QString &report_path, std::function<void(int)> go_to_page)
    : toolkit::TopWindow(master), rows_(std::make_unique<Rows>(entries)), go_to_page_(std::move(go_to_page)) {
    setWindowTitle(QStringLiteral("Static SGF Audit Results - %1 require attention").arg(entries.size()));
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    table_ = new toolkit::ModelTable({{"result", "Result", 170},
                                      {"page", "Page", 65},
                                      {"diagram", "Diagram", 75},
                                      {"match", "Match", 70},
                                      {"name", "Database name", 170},
                                      {"details", "Details", 340, 20, true}},
                                     central);
    // The table gets a plain pointer while the window keeps ownership of the rows through rows_.
    table_->set_source(rows_.get());
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The clicked key is ignored in favour of the selection, so a double click and the button
    // share one path.
    table_->on_double_click(this, [this](toolkit::RowKey, const QString &) { go_to_selected(); });
    column->addWidget(table_, 1);
    auto *row = new QHBoxLayout;
    auto *go = new QPushButton(QStringLiteral("Go to Page"), central);
    connect(go, &QPushButton::clicked, this, &StaticAuditResultsWindow::go_to_selected);
    row->addWidget(go);
    row->addWidget(new QLabel(QStringLiteral("Report: ") + report_path, central), 1);
    column->addLayout(row);
    setCentralWidget(central);
    resize(900, 480);
}

// Defined here because destroying the unique_ptr needs the complete Rows type, which exists only
// in this file.
StaticAuditResultsWindow::~StaticAuditResultsWindow() = default;

// Uses only the first selected key. Without a selection or a callback it does nothing, and the
// window stays open after the jump.
void StaticAuditResultsWindow::go_to_selected() {
    const QList<toolkit::RowKey> keys = table_->selection();
    if (keys.isEmpty() || !go_to_page_) return;
    go_to_page_(rows_->at(int(keys.first())).page);
}

} // namespace eklo::book
