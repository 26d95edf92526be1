/*
 * Shows the page templates for one content unit in a list and draws the first page of the selected
 * one to scale. A selection runs selected(), which stores the id in chosen_, counts the issues and
 * calls redraw(). chosen_summary() links that id back to summaries_, which is filled once in the
 * constructor and not changed afterwards. Resizing the canvas also calls redraw(), since the scale
 * comes from the viewport. The use button passes chosen_ to the callback and closes the window.
 */
#include "eklo_book/layouts/widgets/layout_comparison.h"

#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace eklo::book::layouts {

namespace {

const std::array<QColor, 4> BLOCK_FILLS = {QColor(QStringLiteral("#d7b66c")), QColor(QStringLiteral("#dbe8df")),
                                           QColor(QStringLiteral("#d9e2ef")), QColor(QStringLiteral("#eadfd6"))};

// Breaks text at any character, not at spaces, since ids may have none. A line takes at least one
// character even if that is wider than the limit, so no empty line comes first. With 6 pixel
// characters and a width of 20, three fit (18) and a fourth does not (24), so "abcdefg" becomes
// "abc", "def" and "g".
QString wrapped(const QString &text, const QFont &font, double width) {
    const QFontMetricsF metrics(font);
    QStringList lines;
    QString current;
    for (const QChar c : text) {
        if (!current.isEmpty() && metrics.horizontalAdvance(current + c) > width) {
            lines << current;
            current.clear();
        }
        current += c;
    }
    lines << current;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

LayoutComparison::LayoutComparison(QWidget *parent, std::vector<LayoutVariantSummary> summaries,
                                   AcceptTemplate on_accept)
    : toolkit::TopWindow(parent), summaries_(std::move(summaries)), on_accept_(std::move(on_accept)) {
    setWindowTitle(QStringLiteral("Compare Page Layouts"));
    resize(1120, 700);
    set_min_size(820, 560);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(QStringLiteral("Compatible page templates"), central);
    QFont bold = heading->font();
    bold.setPointSize(11);
    bold.setBold(true);
    heading->setFont(bold);
    top->addWidget(heading);
    top->addStretch(1);
    top->addWidget(new QLabel(QStringLiteral("Select a variant to assign it to this content unit."), central));
    layout->addLayout(top);

    list_ = new toolkit::TreeTable({{QStringLiteral("name"), QStringLiteral("Name"), 330},
                                    {QStringLiteral("pages"), QStringLiteral("Pages"), 70},
                                    {QStringLiteral("fill"), QStringLiteral("Average fill"), 100},
                                    {QStringLiteral("issues"), QStringLiteral("Issues"), 70}},
                                   true, central);
    list_->set_heading(QStringLiteral("#0"), QStringLiteral("Template ID"));
    list_->setColumnWidth(0, 210);
    // Column 0 holds the template id, so the listed columns start at 1. Pages, average fill and
    // issues are 2 to 4 and get a fixed width; the name column is left out.
    for (int c = 2; c <= 4; ++c) list_->header()->setSectionResizeMode(c, QHeaderView::Fixed);
    list_->set_select_mode(toolkit::SelectMode::Browse);
    // The list keeps a fixed height of the header plus seven font heights and 14 pixels, so extra
    // window height goes to the canvas.
    list_->setFixedHeight(list_->header()->sizeHint().height() + 7 * list_->fontMetrics().height() + 14);
    for (const LayoutVariantSummary &s : summaries_)
        if (!list_->exists(s.template_id))
            list_->insert({}, -1, s.template_id, s.template_id,
                          {s.template_name, QString::number(s.page_count),
                           QStringLiteral("%1%").arg(std::lround(s.average_fill * 100)),
                           QString::number(s.issues.size())});
    layout->addWidget(list_);

    canvas_ = new toolkit::TagCanvas(central);
    canvas_->set_background(QColor(QStringLiteral("#d1cec4")));
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->on_resize([this](QSize) { redraw(); });
    layout->addWidget(canvas_, 1);
    auto *footer = new QHBoxLayout;
    detail_ = new QLabel(central);
    footer->addWidget(detail_);
    footer->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), central);
    use_ = new QPushButton(QStringLiteral("Use Selected Template"), central);
    footer->addWidget(cancel_);
    footer->addWidget(use_);
    layout->addLayout(footer);
    setCentralWidget(central);

    // Connected before the first row is selected below, so that selection can reach selected().
    list_->on_select(this, [this] { selected(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { destroy_window(); });
    connect(use_, &QPushButton::clicked, this, [this] {
        // With nothing chosen the window closes without a callback, just as Cancel does.
        if (!chosen_.isEmpty() && on_accept_) on_accept_(chosen_);
        destroy_window();
    });
    if (!summaries_.empty()) list_->selection_set({summaries_.front().template_id});
    // Needed for an empty list, where no selection triggers drawing and the canvas would stay
    // blank instead of showing its message.
    redraw();
}

const LayoutVariantSummary *LayoutComparison::chosen_summary() const {
    for (const LayoutVariantSummary &s : summaries_)
        if (s.template_id == chosen_) return &s;
    return nullptr;
}

// An empty selection returns early, so the last chosen id and its drawing stay. Issues of other
// levels count in the list's issue column but not in this text: one error, one warning and one
// other show 3 there and "1 errors, 1 warnings" here.
void LayoutComparison::selected() {
    const QStringList selection = list_->selection();
    if (selection.isEmpty()) return;
    chosen_ = selection.first();
    int errors = 0, warnings = 0;
    if (const LayoutVariantSummary *s = chosen_summary())
        for (const GeometryIssue &issue : s->issues) {
            if (issue.level == QLatin1String("error")) ++errors;
            else if (issue.level == QLatin1String("warning")) ++warnings;
        }
    detail_->setText(QStringLiteral("%1 errors, %2 warnings").arg(errors).arg(warnings));
    redraw();
}

void LayoutComparison::redraw() {
    canvas_->delete_items(QStringLiteral("all"));
    const LayoutVariantSummary *s = chosen_summary();
    // Besides a missing page, this stops sizes of zero or less before they are used as divisors
    // below.
    if (!s || !s->first_page || s->first_page->width_mm <= 0 || s->first_page->height_mm <= 0) {
        toolkit::ItemStyle text;
        text.anchor = Qt::AlignLeft | Qt::AlignTop;
        text.tags = {QStringLiteral("empty")};
        canvas_->create_text(QPointF(20, 20), QStringLiteral("This variant has no generated page."), text);
        return;
    }
    const GeometryPage &page = *s->first_page;
    const QSize size = canvas_->viewport()->size();
    // The smaller ratio makes the page fit both ways, with 30 pixels free on each side. For a
    // viewport of 860 by 660 and a page of 200 by 300 mm the ratios are 4 and 2, so the scale is
    // 2, the page 400 by 600 pixels and its corner at (230, 30). The floor of 100 keeps the scale
    // positive in a tiny viewport.
    const double scale = std::min(std::max(100, size.width() - 60) / page.width_mm,
                                  std::max(100, size.height() - 60) / page.height_mm);
    const double w = page.width_mm * scale, h = page.height_mm * scale;
    const QPointF corner((size.width() - w) / 2, (size.height() - h) / 2);
    toolkit::ItemStyle sheet;
    sheet.fill = QColor(QStringLiteral("#fffdf7"));
    sheet.outline = QColor(QStringLiteral("#4e4a43"));
    sheet.width = 2;
    sheet.tags = {QStringLiteral("page")};
    canvas_->create_rectangle(corner.x(), corner.y(), corner.x() + w, corner.y() + h, sheet);
    QFont label_font;
    label_font.setPointSize(8);
    for (size_t i = 0; i < page.blocks.size(); ++i) {
        const RectMM &r = page.blocks[i].rect;
        // Block positions are millimetres from the page corner: at scale 2 and a corner x of 230,
        // a block at 10 mm starts at pixel 250.
        const QRectF px(corner.x() + r.x * scale, corner.y() + r.y * scale, r.width * scale, r.height * scale);
        toolkit::ItemStyle style;
        // The four fills repeat, so the fifth block has the colour of the first.
        style.fill = BLOCK_FILLS[i % BLOCK_FILLS.size()];
        style.outline = QColor(QStringLiteral("#686158"));
        style.tags = {QStringLiteral("block"), QStringLiteral("block_%1").arg(i)};
        canvas_->create_rectangle(px.left(), px.top(), px.right(), px.bottom(), style);
        toolkit::ItemStyle label;
        label.font = label_font;
        label.anchor = Qt::AlignLeft | Qt::AlignTop;
        label.tags = {QStringLiteral("label")};
        // The text is measured with the font it is drawn in, or the breaks would not fit. A 4
        // pixel inset on both sides leaves 92 of 100 pixels; below 28 the limit stays at 20, so a
        // label may reach past a very narrow block.
        canvas_->create_text(px.topLeft() + QPointF(4, 4),
                             wrapped(page.blocks[i].block_id, label_font, std::max(20.0, px.width() - 8)), label);
    }
}

LayoutComparison *show_layout_comparison(QWidget *parent, const std::vector<LayoutVariantSummary> &summaries,
                                         LayoutComparison::AcceptTemplate on_accept) {
    auto *window = new LayoutComparison(parent, summaries, std::move(on_accept));
    window->show();
    return window;
}

} // namespace eklo::book::layouts
