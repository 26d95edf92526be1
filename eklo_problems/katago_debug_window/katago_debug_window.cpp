/*
 * Builds the window's widgets once in the constructor and refills them from each payload. An
 * update renders the texts, stores the payload in `last_payload_`, fills the list and selects the
 * first row; a selection or a copy then goes back from the selected row to the stored payload
 * through `selected_candidate`. The rows hold only rendered strings, so the rank in column 0 is
 * the link to the candidate. For that reason the list and `last_payload_` have to change together,
 * and the list's signals are blocked while they do.
 */
#include "eklo_problems/katago_debug_window/katago_debug_window.h"

#include "eklo_problems/katago_debug_window/debug_payload_text.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eklo::problems::katago_debug {

namespace {

// The minimum height follows the font: with a line spacing of 16 pixels, 7 lines ask for 7 * 16 +
// 12 = 124.
QPlainTextEdit *read_only_text(QWidget *parent, int lines) {
    auto *text = new QPlainTextEdit(parent);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setMinimumHeight(QFontMetrics(text->font()).lineSpacing() * lines + 12);
    return text;
}

} // namespace

KataGoDebugWindow::KataGoDebugWindow(QWidget *master) : TopWindow(master) {
    setWindowTitle(QStringLiteral("KataGo Debug"));
    resize(980, 640);
    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(8, 8, 8, 8);
    auto *top = new QHBoxLayout;
    status_label = new QLabel(QStringLiteral("No data"), central);
    top->addWidget(status_label, 1);
    clear_button = new QPushButton(QStringLiteral("Clear"), central);
    copy_button = new QPushButton(QStringLiteral("Copy PV coords"), central);
    top->addWidget(clear_button);
    top->addSpacing(6);
    top->addWidget(copy_button);
    column->addLayout(top);

    auto *split = new QSplitter(Qt::Horizontal, central);
    list = new QTreeWidget(split);
    list->setRootIsDecorated(false);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHeaderLabels({"#", "Move", "Visits", "Winrate", "ScoreMean"});
    const int widths[] = {35, 70, 70, 65, 65};
    for (int i = 0; i < 5; ++i) list->setColumnWidth(i, widths[i]);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *right = new QWidget(split);
    auto *right_column = new QVBoxLayout(right);
    right_column->setContentsMargins(0, 0, 0, 0);
    auto *context_frame = new QGroupBox(QStringLiteral("Context"), right);
    auto *context_layout = new QVBoxLayout(context_frame);
    context_layout->setContentsMargins(4, 4, 4, 4);
    context_text = read_only_text(context_frame, 7);
    context_layout->addWidget(context_text);
    right_column->addWidget(context_frame);
    right_column->addSpacing(6);
    right_column->addWidget(new QLabel(QStringLiteral("Details"), right));
    details_text = read_only_text(right, 12);
    right_column->addWidget(details_text, 1);
    split->addWidget(list);
    split->addWidget(right);
    // Stretch factors go by index, and the index comes from the order of the `addWidget` calls
    // above: 0 is the list, 1 the context and details side.
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    column->addWidget(split, 1);
    setCentralWidget(central);

    connect(clear_button, &QPushButton::clicked, this, [this] { clear(); });
    connect(copy_button, &QPushButton::clicked, this, [this] { _copy_pv_coords(); });
    connect(list, &QTreeWidget::itemSelectionChanged, this, [this] { _on_select(); });
}

// A missing key or one of the wrong type turns into an empty array or object, so `{}` counts as an
// update with no candidates.
void KataGoDebugWindow::update_payload(const QJsonObject &payload) {
    update_candidates(payload.value("candidates").toArray(), payload.value("context").toObject());
}

void KataGoDebugWindow::update_candidates(const QJsonArray &candidates, const QJsonObject &context) {
    status_label->setText(status_text(candidates, context, QTime::currentTime()));
    // Stored before the rows are built, because `_on_select` at the end reads the candidate from
    // here.
    last_payload_ = QJsonObject{{"candidates", candidates}, {"context", context}};
    context_text->setPlainText(context_lines(context).join('\n'));
    // Without the blocker, clearing and reselecting would run `_on_select` while the list is half
    // rebuilt.
    const QSignalBlocker quiet(list);
    list->clear();
    // With no rows `topLevelItem(0)` below would be null. The payload stays stored, so
    // `last_payload()` still has a value after an empty update.
    if (candidates.isEmpty()) {
        details_text->setPlainText(QStringLiteral("No candidates"));
        return;
    }
    for (int i = 0; i < candidates.size(); ++i) {
        // An entry that is not an object becomes an empty one and still gets its row, which keeps
        // rank and array index in step.
        const CandidateRow row = candidate_row(i + 1, candidates[i].toObject());
        auto *item = new QTreeWidgetItem(list, {row.rank, row.move, row.visits, row.winrate, row.score_mean});
        for (int c : {0, 2, 3, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        if (!row.color.isEmpty())
            for (int c = 0; c < 5; ++c) item->setForeground(c, QColor(row.color));
    }
    QTreeWidgetItem *first = list->topLevelItem(0);
    list->setCurrentItem(first);
    first->setSelected(true);
    list->scrollToItem(first);
    // Called by hand, since the blocked list did not announce the new selection.
    _on_select();
}

// The text of column 0 is parsed back into the rank: a row showing "3" gives `candidates[2]`. Text
// that is no whole number, or a rank outside 1 to the array's size, gives none.
std::optional<std::pair<int, QJsonObject>> KataGoDebugWindow::selected_candidate() const {
    if (!last_payload_) return std::nullopt;
    const QList<QTreeWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty()) return std::nullopt;
    bool ok = false;
    const int rank = selected.front()->text(0).toInt(&ok);
    const QJsonArray candidates = last_payload_->value("candidates").toArray();
    if (!ok || rank < 1 || rank > candidates.size()) return std::nullopt;
    return std::make_pair(rank, candidates[rank - 1].toObject());
}

// Without a selected candidate the details keep their last text.
void KataGoDebugWindow::_on_select() {
    const auto chosen = selected_candidate();
    if (!chosen) return;
    details_text->setPlainText(detail_lines(chosen->first, chosen->second).join('\n'));
}

void KataGoDebugWindow::_copy_pv_coords() {
    const auto chosen = selected_candidate();
    if (!chosen) return;
    const std::optional<QString> text = pv_copy_text(chosen->second);
    // Leaves before the clipboard is touched, so a candidate without a variation does not wipe
    // what the user copied earlier.
    if (!text) return;
    if (QClipboard *clipboard = QApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(*text);
    }
}

// Leaves `context_text` as it is. Resetting the payload along with the rows makes a later copy do
// nothing.
void KataGoDebugWindow::clear() {
    const QSignalBlocker quiet(list);
    list->clear();
    details_text->clear();
    status_label->setText(QStringLiteral("No data"));
    last_payload_.reset();
}

} // namespace eklo::problems::katago_debug
