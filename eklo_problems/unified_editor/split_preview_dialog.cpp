/*
 * Lets the user pick which half-board problems to import and see each one first. The constructor
 * fills a table with one row per part and ties its selection to the drawing code: a new selection
 * moves focused_, and redraw() paints that part from scratch. Table rows and rows_ are linked only
 * by index, so rows_ must not be reordered once the table is filled. import_selected() stores the
 * chosen indexes and the classification in result_ before closing; cancel() empties it.
 */
#include "eklo_problems/unified_editor/split_preview_dialog.h"

#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::problems {

namespace {

// The row id is the index into rows_ as decimal text, so index 12 is "12"; chosen() turns it back
// with toInt(), and both must keep the same form.
QString row_iid(int index) { return QString::number(index); }

} // namespace

HorizontalSplitPreviewDialog::HorizontalSplitPreviewDialog(QWidget *parent, QList<SplitRow> rows,
                                                           const ClassifierOptions &problem_types,
                                                           const ClassifierOptions &problem_goals, int error_count,
                                                           int empty_count)
    : toolkit::TopWindow(parent), rows_(std::move(rows)) {
    setWindowTitle(QStringLiteral("Split Full Board into Top / Bottom Problems"));
    resize(1080, 690);
    set_min_size(900, 580);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    // split_head_line() takes the empty count first, the reverse of this constructor's parameters;
    // both are ints, so a swap would compile unnoticed.
    head_ = new QLabel(split_head_line(empty_count, error_count), central);
    head_->setWordWrap(true);
    layout->addWidget(head_);

    auto *panes = new toolkit::SplitPane(Qt::Horizontal, central);
    auto *left = new QWidget(panes);
    auto *left_layout = new QVBoxLayout(left);
    auto *buttons = new QHBoxLayout;
    auto *all = new QPushButton(QStringLiteral("Select All"), left);
    auto *none = new QPushButton(QStringLiteral("Clear Selection"), left);
    connect(all, &QPushButton::clicked, this, [this] { select_all(); });
    connect(none, &QPushButton::clicked, this, [this] { clear_selection(); });
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch(1);
    left_layout->addLayout(buttons);
    const auto column = [](const char *id, int width) {
        toolkit::TreeColumn c;
        c.id = QString::fromLatin1(id);
        c.heading = c.id;
        c.width = width;
        return c;
    };
    table_ = new toolkit::TreeTable(
        {column("File", 430), column("Part", 70), column("Stones", 65), column("Moves", 60), column("Status", 105)},
        false, left);
    table_->set_select_mode(toolkit::SelectMode::Extended);
    for (int i = 0; i < rows_.size(); ++i) {
        const HorizontalSplit &p = rows_[i].part;
        table_->insert(QString(), -1, row_iid(i), QString(),
                       {rows_[i].path, p.name, QString::number(p.setup_count), QString::number(p.move_count),
                        split_part_status(p)});
    }
    left_layout->addWidget(table_, 1);
    panes->add(left, 3);

    auto *preview = new QGroupBox(QStringLiteral("Preview"), panes);
    auto *preview_layout = new QVBoxLayout(preview);
    canvas_ = new toolkit::TagCanvas(preview);
    canvas_->set_background(QColor(QStringLiteral("#d9a85d")));
    // The board is fitted to the canvas, never scrolled.
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Grid and stones are placed from the viewport size, so a resize needs a full repaint.
    canvas_->on_resize([this](QSize) { redraw(); });
    preview_layout->addWidget(canvas_, 1);
    legend_ = new QLabel(preview);
    legend_->setAlignment(Qt::AlignCenter);
    preview_layout->addWidget(legend_);
    panes->add(preview, 2);
    layout->addWidget(panes, 1);

    auto *classification = new QGroupBox(QStringLiteral("Classification"), central);
    auto *bottom = new QHBoxLayout(classification);
    auto *form = new QFormLayout;
    fields_.build(classification, form, problem_types, problem_goals);
    bottom->addLayout(form, 1);
    auto *import_button = new QPushButton(QStringLiteral("Import Selected"), classification);
    auto *cancel_button = new QPushButton(QStringLiteral("Cancel"), classification);
    connect(import_button, &QPushButton::clicked, this, [this] { import_selected(); });
    connect(cancel_button, &QPushButton::clicked, this, [this] { cancel(); });
    bottom->addWidget(import_button, 0, Qt::AlignBottom);
    bottom->addWidget(cancel_button, 0, Qt::AlignBottom);
    layout->addWidget(classification);
    setCentralWidget(central);

    // Connected once the rows are in. select_all() then draws the first preview itself, which
    // needs the canvas and legend to exist.
    table_->on_select(this, [this] { selection_changed(); });
    select_all();
}

// Sorts the indexes as numbers, so ids "10" and "9" come out as 9, 10. SplitChoice::rows promises
// this order, and selection_changed() relies on it to find the highest index.
QList<int> HorizontalSplitPreviewDialog::chosen() const {
    QList<int> out;
    for (const QString &iid : table_->selection()) out << iid.toInt();
    std::sort(out.begin(), out.end());
    return out;
}

// Selects without notifying, since selection_changed() would move the focus to the last row; here
// the preview shows the first part instead. With no rows, redraw() stops at its range check.
void HorizontalSplitPreviewDialog::select_all() {
    QStringList all;
    for (int i = 0; i < rows_.size(); ++i) all << row_iid(i);
    table_->selection_set(all, toolkit::Notify::No);
    focused_ = 0;
    redraw();
}

void HorizontalSplitPreviewDialog::clear_selection() { table_->selection_set({}); }

void HorizontalSplitPreviewDialog::selection_changed() {
    const QList<int> rows = chosen();
    // With rows 1, 4 and 2 selected the focus goes to 4, whichever was clicked last. An empty
    // selection keeps the former focus, so the preview does not go blank.
    if (!rows.isEmpty()) focused_ = rows.back();
    redraw();
}

void HorizontalSplitPreviewDialog::redraw() {
    canvas_->delete_items(QStringLiteral("all"));
    if (focused_ < 0 || focused_ >= rows_.size()) return;
    const HorizontalSplit &part = rows_[focused_].part;
    legend_->setText(QStringLiteral("%1: %2 setup stones, %3 answer moves")
                         .arg(part.name)
                         .arg(part.setup_count)
                         .arg(part.move_count));
    // The floor of 220 keeps the spacing positive in a tiny viewport: (220 - 48) / 18 is about 9.6
    // pixels.
    const double width = std::max(220, canvas_->viewport()->width());
    const double height = std::max(220, canvas_->viewport()->height());
    canvas_->set_scroll_region(QRectF(0, 0, width, height));
    const double margin = 24;
    // 19 lines leave 18 gaps, and the tighter side sets the spacing so that the board stays
    // square. A 600 x 500 viewport gives min(30.7, 25.1) = 25.1; the grid is then 452 wide, so x0
    // = 74 and y0 = 24.
    const double step = std::min((width - 2 * margin) / 18, (height - 2 * margin) / 18);
    const double x0 = (width - step * 18) / 2, y0 = (height - step * 18) / 2;
    const auto at = [&](int x, int y) { return QPointF(x0 + x * step, y0 + y * step); };
    toolkit::ItemStyle line;
    line.outline = QColor(QStringLiteral("#4b321c"));
    for (int i = 0; i < 19; ++i) {
        canvas_->create_line({at(i, 0), at(i, 18)}, line);
        canvas_->create_line({at(0, i), at(18, i)}, line);
    }
    toolkit::ItemStyle star;
    star.fill = star.outline = QColor(QStringLiteral("#342315"));
    const double r_star = std::max(2.0, 0.09 * step);
    for (int x : {3, 9, 15})
        for (int y : {3, 9, 15}) {
            const QPointF c = at(x, y);
            canvas_->create_oval(c.x() - r_star, c.y() - r_star, c.x() + r_star, c.y() + r_star, star);
        }
    const double r = 0.43 * step;
    const auto stone = [&](int x, int y, bool black, const QColor &outline, double outline_width) {
        toolkit::ItemStyle s;
        s.fill = black ? Qt::black : Qt::white;
        s.outline = outline;
        s.width = outline_width;
        s.tags = {QStringLiteral("stone")};
        const QPointF c = at(x, y);
        canvas_->create_oval(c.x() - r, c.y() - r, c.x() + r, c.y() + r, s);
    };
    for (const HalfPoint &p : part.black_setup) stone(p.x, p.y, true, QColor(QStringLiteral("#222")), 1);
    for (const HalfPoint &p : part.white_setup) stone(p.x, p.y, false, QColor(QStringLiteral("#222")), 1);
    int number = 0;
    // Moves are drawn over the setup stones in list order and numbered from 1. No captures are
    // worked out: every stone stays on the board, and a later move on the same point covers the
    // earlier one.
    for (const HalfMove &m : part.moves) {
        const bool black = m.color == u'B';
        stone(m.x, m.y, black, QColor(QStringLiteral("#b32020")), 2);
        toolkit::ItemStyle label;
        label.fill = black ? Qt::white : Qt::black;
        label.font.setBold(true);
        label.font.setPointSize(8);
        label.tags = {QStringLiteral("move_number")};
        canvas_->create_text(at(m.x, m.y), QString::number(++number), label);
    }
}

void HorizontalSplitPreviewDialog::import_selected() {
    const QList<int> rows = chosen();
    if (rows.isEmpty()) {
        toolkit::dialogs().show_warning(this, QStringLiteral("Split SGF"),
                                        QStringLiteral("Select at least one part to import."));
        return;
    }
    // One zero count in one selected part is enough to ask, and the question is put once for the
    // whole selection. Answering no leaves the dialog open.
    const bool incomplete = std::any_of(rows.begin(), rows.end(), [this](int i) {
        return rows_[i].part.setup_count == 0 || rows_[i].part.move_count == 0;
    });
    if (incomplete && !toolkit::dialogs().ask_yes_no(this, QStringLiteral("Split SGF"),
                                                     QStringLiteral("Some selected parts have no setup stones or no "
                                                                    "answer moves. Import them anyway?")))
        return;
    // The region is left automatic because it is inferred from each part at import.
    result_ = SplitChoice{rows, fields_.choice(AUTO_REGION)};
    destroy_window();
}

void HorizontalSplitPreviewDialog::cancel() {
    result_.reset();
    destroy_window();
}

} // namespace eklo::problems
