/*
 * Lays a page plan out as a scrolling grid of cards, with the selected page's details and the
 * plan's notices beside it. The constructor builds the widgets and leaves the first drawing to an
 * idle callback; after that a resize, a click on a card or a scroll past the drawn rows leads back
 * to redraw(). That method clears the canvas, derives the columns from the viewport width, draws
 * the cards near the visible part and refreshes the details. The selected index, the range of
 * drawn rows and the cache of wrapped card texts carry over between drawings, while the book,
 * definition and plan stay as they were given.
 */
#include "eklo_book/layouts/widgets/layout_plan_preview.h"

#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace eklo::book::layouts {

namespace {

const QColor CANVAS_BACKGROUND(QStringLiteral("#e7e3d8"));
const QColor CARD_FILL(QStringLiteral("#fffdf7"));
const QColor SELECTED_OUTLINE(QStringLiteral("#b9472f"));
const QColor OTHER_OUTLINE(QStringLiteral("#777269"));
const QColor HEADING_TEXT(QStringLiteral("#554f46"));
const QColor BODY_TEXT(QStringLiteral("#28251f"));
const QColor ERROR_TEXT(QStringLiteral("#9b1c1c"));
const QColor WARNING_TEXT(QStringLiteral("#8a5a00"));

// Distance from one card's edge to the same edge of the next: 230 + 18 = 248 down and, below, 178
// + 18 = 196 across. Drawing, the scroll region and the test for visible rows share these steps,
// so they must change together.
constexpr int ROW_STEP = LayoutPlanPreview::CARD_HEIGHT + LayoutPlanPreview::CARD_GAP;
constexpr int COLUMN_STEP = LayoutPlanPreview::CARD_WIDTH + LayoutPlanPreview::CARD_GAP;

QString or_dash(const QString &text) { return text.isEmpty() ? QStringLiteral("-") : text; }

// Rounds to the nearest percent without a cap: 0.876 gives 88, and an overfull 1.2 gives 120.
int whole_percent(double fill) { return int(std::lround(fill * 100.0)); }

// item_start counts from 0 and item_end is exclusive, so only the start is raised for display: 0
// and 5 read "1-5", and a following slice 5 and 8 reads "6-8".
QString item_range(const PageSlice &slice) {
    return QStringLiteral("%1-%2").arg(slice.item_start + 1).arg(slice.item_end);
}

// Word wrapping as a canvas text of a fixed width does it; a word wider than the width is broken.
QString wrapped(const QString &text, const QFont &font, double width) {
    const QFontMetricsF metrics(font);
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        QString current;
        for (const QString &word : line.split(QLatin1Char(' '))) {
            const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
            // A word is taken onto an empty line even when it is too wide; the loop below then
            // cuts it. Without the isEmpty() case an empty line would be put out before such a
            // word.
            if (metrics.horizontalAdvance(candidate) <= width || current.isEmpty()) {
                current = candidate;
            } else {
                out << current;
                current = word;
            }
            // Cuts an overlong word into pieces that fit. fit starts at 1, so each pass uses up at
            // least one character even if the width is smaller than a glyph, and the loop ends.
            // The whole text is too wide, so fit stops short of its size and a remainder is left
            // for the next word to join.
            while (metrics.horizontalAdvance(current) > width && current.size() > 1) {
                int fit = 1;
                while (fit < current.size() && metrics.horizontalAdvance(current.left(fit + 1)) <= width) ++fit;
                out << current.left(fit);
                current = current.mid(fit);
            }
        }
        // Also runs for an empty input line, which keeps the blank lines that card_text() puts
        // between its groups.
        out << current;
    }
    return out.join(QLatin1Char('\n'));
}

QFont default_font(int points, bool bold) {
    QFont font;
    font.setPointSize(points);
    font.setBold(bold);
    return font;
}

} // namespace

// The arguments are moved into the members, so the body must read book_, definition_ and plan_;
// the parameters no longer hold the data.
LayoutPlanPreview::LayoutPlanPreview(QWidget *parent, BookPlan book, LayoutDefinition definition, LayoutPlan plan)
    : toolkit::TopWindow(parent), book_(std::move(book)), definition_(std::move(definition)), plan_(std::move(plan)) {
    for (const PlannedPage &page : plan_.pages)
        if (!page.blank) definition_.page_template(page.template_id); // a missing one fails here, not in a redraw
    setWindowTitle(QStringLiteral("Book Layout Preview - %1").arg(book_.title));
    resize(1080, 720);
    set_min_size(760, 520);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *header = new QHBoxLayout;
    title_ = new QLabel(book_.title, central);
    title_->setFont(default_font(12, true));
    QString summary = QStringLiteral("%1 | %2 planned pages").arg(definition_.name).arg(plan_.pages.size());
    if (!plan_.issues.empty()) summary += QStringLiteral(" | %1 notices").arg(plan_.issues.size());
    summary_ = new QLabel(summary, central);
    header->addWidget(title_);
    header->addStretch(1);
    header->addWidget(summary_);
    layout->addLayout(header);

    auto *split = new toolkit::SplitPane(Qt::Horizontal, central);
    canvas_ = new toolkit::TagCanvas(split);
    canvas_->set_background(CANVAS_BACKGROUND);
    // A permanent bar keeps the viewport width independent of the number of rows. If it came and
    // went, its own width could change the column count, and with it the need for the bar.
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Wheel events arrive at the viewport rather than at the canvas widget, so the filter has to
    // sit there.
    canvas_->viewport()->installEventFilter(this);
    canvas_->on_resize([this](QSize) { redraw(); });
    // Dragging the bar and the wheel steps set in eventFilter() both change the bar's value, so
    // this one connection covers them.
    connect(canvas_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
    split->add(canvas_, 4);

    auto *side = new QWidget(split);
    auto *side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    notebook_ = new toolkit::Notebook(side);
    details_ = new QPlainTextEdit(notebook_);
    details_->setReadOnly(true);
    details_->setFrameShape(QFrame::NoFrame);
    details_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    details_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    details_->setMinimumWidth(toolkit::width_in_chars(details_->font(), 34));
    notebook_->add(details_, QStringLiteral("Page"));
    notices_ = new toolkit::TreeTable({{QStringLiteral("level"), QStringLiteral("Level"), 65},
                                       {QStringLiteral("location"), QStringLiteral("Location"), 110},
                                       {QStringLiteral("message"), QStringLiteral("Message"), 300, 20, true}},
                                      false, notebook_);
    // Rows below carry their level text as the tag, so these names must equal what
    // issue_level_value() returns for a notice to take its colour.
    notices_->tag_configure(QStringLiteral("error"), toolkit::RowStyle{ERROR_TEXT, {}, {}});
    notices_->tag_configure(QStringLiteral("warning"), toolkit::RowStyle{WARNING_TEXT, {}, {}});
    QList<toolkit::TreeTable::NewRow> rows;
    for (const LayoutIssue &issue : plan_.issues) {
        const QString level = issue_level_value(issue.level);
        rows.append({{}, {}, {level, notice_location(issue), issue.message}, {level}});
    }
    notices_->insert_rows({}, -1, rows);
    notebook_->add(notices_, QStringLiteral("Notices (%1)").arg(plan_.issues.size()));
    side_layout->addWidget(notebook_, 1);
    auto *buttons = new QHBoxLayout;
    close_ = new QPushButton(QStringLiteral("Close"), side);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    side_layout->addLayout(buttons);
    split->add(side, 2);
    split->setSizes({720, 360}); // the weights' share of the window, not the panes' size hints
    layout->addWidget(split, 1);
    setCentralWidget(central);

    connect(close_, &QPushButton::clicked, this, [this] { destroy_window(); });
    after_idle([this] { redraw(); });
}

// One gap stands left of the first card and one after each column. A width of 700 gives (700 - 18)
// / 196 = 3 columns, which take up 18 + 3 * 196 = 606. A canvas narrower than one column still
// gets 1, so callers can divide by the result.
int LayoutPlanPreview::column_count(int canvas_width) {
    const int available = std::max(canvas_width, COLUMN_STEP);
    return std::max(1, (available - CARD_GAP) / COLUMN_STEP);
}

// Empty ids are left out together with their slash: chapter "c1", no section and unit "u3" give
// "c1/u3". An issue without ids gives an empty text.
QString LayoutPlanPreview::notice_location(const LayoutIssue &issue) {
    QStringList parts;
    for (const QString &part : {issue.chapter_id, issue.section_id, issue.unit_id})
        if (!part.isEmpty()) parts << part;
    return parts.join(QLatin1Char('/'));
}

QString LayoutPlanPreview::card_text(const PlannedPage &page) {
    // A blank page returns early, so a chapter, template or slice it may carry does not show on
    // its card.
    if (page.blank) return QStringLiteral("Blank page\n\nChapter starts on recto");
    QStringList ranges;
    for (const PageSlice &slice : page.slices) ranges << item_range(slice);
    QStringList lines{page.template_id,
                      {},
                      QStringLiteral("Chapter"),
                      page.chapter_id,
                      {},
                      QStringLiteral("Section"),
                      page.section_id,
                      {},
                      QStringLiteral("Items"),
                      ranges.isEmpty() ? QStringLiteral("-") : ranges.join(QStringLiteral(", "))};
    // A pending measurement hides the estimate even when one is set, and a fill of exactly 0 adds
    // no line at all. detail_text() differs here: it gives the percentage in either case.
    if (page.requires_measurement) {
        lines << QString() << QStringLiteral("Final flow length pending");
    } else if (page.estimated_fill != 0.0) {
        lines << QString() << QStringLiteral("Estimated fill: %1%").arg(whole_percent(page.estimated_fill));
    }
    if (page.fragment_count > 1)
        lines << QStringLiteral("Continuation %1/%2").arg(page.fragment_index).arg(page.fragment_count);
    if (!page.selection_rule_id.isEmpty()) lines << QString() << QStringLiteral("Rule: %1").arg(page.selection_rule_id);
    return lines.join(QLatin1Char('\n'));
}

QString LayoutPlanPreview::detail_text(int index) const {
    // select_page() stores its index unchecked, so the range is tested here before the cast to
    // size_t; an index outside the plan gives an empty text.
    if (index < 0 || index >= int(plan_.pages.size())) return {};
    const PlannedPage &page = plan_.pages[size_t(index)];
    QStringList lines{
        QStringLiteral("Page: %1").arg(page.number),
        QStringLiteral("Chapter: %1").arg(or_dash(page.chapter_id)),
        QStringLiteral("Section: %1").arg(or_dash(page.section_id)),
        QStringLiteral("Template: %1").arg(page.template_id),
        QStringLiteral("Mode: %1").arg(layout_mode_value(page.mode)),
        QStringLiteral("Final measurement: %1")
            .arg(page.requires_measurement ? QStringLiteral("required") : QStringLiteral("not required"))};
    if (page.fragment_count > 1)
        lines << QStringLiteral("Continuation: %1/%2").arg(page.fragment_index).arg(page.fragment_count);
    lines << QStringLiteral("Estimated fill: %1%").arg(whole_percent(page.estimated_fill))
          << QStringLiteral("Measurement: %1").arg(or_dash(page.measurement_note))
          << QStringLiteral("Selection rule: %1").arg(or_dash(page.selection_rule_id))
          << QStringLiteral("Selection reason: %1").arg(or_dash(page.selection_reason)) << QString()
          << QStringLiteral("Content ranges:");
    for (const PageSlice &slice : page.slices)
        lines << QStringLiteral("  %1: %2 (%3)").arg(slice.unit_id, item_range(slice)).arg(slice.count());
    if (page.slices.empty()) lines << QStringLiteral("  none");
    // The constructor looks up the templates of non-blank pages only, so a blank page's template
    // id must not be looked up here.
    if (!page.blank) {
        lines << QString() << QStringLiteral("Blocks:");
        // The three-argument arg() fills its markers in a single pass, so a percent sign within an
        // id or source is not taken for another marker.
        for (const BlockTemplate &block : definition_.page_template(page.template_id).blocks)
            lines << QStringLiteral("  %1: %2 <- %3").arg(block.id, block.type, or_dash(block.source));
    }
    return lines.join(QLatin1Char('\n'));
}

// The index is not checked: one outside the plan outlines no card and empties the details.
void LayoutPlanPreview::select_page(int index) {
    selected_ = index;
    redraw();
}

void LayoutPlanPreview::redraw() {
    canvas_->delete_items(QStringLiteral("all"));
    const int available = std::max(canvas_->viewport()->width(), COLUMN_STEP);
    const int columns = column_count(available);
    const int count = int(plan_.pages.size());
    // Rounds up, so that a partly filled last row counts: 10 pages in 3 columns give (10 + 2) / 3
    // = 4 rows and a region 18 + 4 * 248 = 1010 high. An empty plan keeps the height of one row.
    const int rows = std::max(1, (count + columns - 1) / columns);
    canvas_->set_scroll_region(QRectF(0, 0, available, CARD_GAP + rows * ROW_STEP));
    // A plan may hold thousands of pages: only the rows from a screen above the visible part to a
    // screen below it are drawn, and scrolling past them draws again.
    const int top = std::max(0, int(canvas_->mapToScene(0, 0).y()));
    const int screen = std::max(canvas_->viewport()->height(), ROW_STEP);
    // With the view 600 high and scrolled to 1000, the first row is (1000 - 600) / 248 = 1 and the
    // last 2200 / 248 + 1 = 9. The last row may lie beyond the plan; the page count limits the
    // loop below instead.
    drawn_rows_ = {std::max(0, (top - screen) / ROW_STEP), (top + 2 * screen) / ROW_STEP + 1};
    // Exclusive end of the page indexes: rows 1 to 9 in 3 columns cover indexes 3 to 29, or fewer
    // if the plan ends earlier.
    const int last = std::min(count, (drawn_rows_.second + 1) * columns);
    for (int i = drawn_rows_.first * columns; i < last; ++i)
        draw_card(i, CARD_GAP + (i % columns) * COLUMN_STEP, CARD_GAP + (i / columns) * ROW_STEP);
    if (count > 0) details_->setPlainText(detail_text(selected_));
}

// Redraws only when the visible part reaches a row without cards. With rows 1 to 9 drawn and a
// view 600 high, scroll positions from 248 to 1879 need no drawing. The position and the minimum
// height must be computed as in redraw(), or the two would disagree about what is covered.
void LayoutPlanPreview::scrolled() {
    const int top = std::max(0, int(canvas_->mapToScene(0, 0).y()));
    const int bottom = top + std::max(canvas_->viewport()->height(), ROW_STEP);
    if (top / ROW_STEP < drawn_rows_.first || bottom / ROW_STEP > drawn_rows_.second) redraw();
}

void LayoutPlanPreview::draw_card(int index, double x, double y) {
    const PlannedPage &page = plan_.pages[size_t(index)];
    // The rectangle and both texts share this tag, so a press anywhere on the card reaches the one
    // handler bound below.
    const QString tag = QStringLiteral("page_%1").arg(index);
    const bool selected = index == selected_;
    toolkit::ItemStyle card;
    card.fill = CARD_FILL;
    card.outline = selected ? SELECTED_OUTLINE : OTHER_OUTLINE;
    card.width = selected ? 3 : 1;
    card.tags = {tag, QStringLiteral("card")};
    canvas_->create_rectangle(x, y, x + CARD_WIDTH, y + CARD_HEIGHT, card);

    toolkit::ItemStyle heading;
    heading.fill = HEADING_TEXT;
    heading.font = default_font(9, true);
    heading.anchor = Qt::AlignLeft | Qt::AlignTop;
    heading.tags = {tag, QStringLiteral("heading")};
    canvas_->create_text(QPointF(x + 10, y + 10), QStringLiteral("PAGE %1").arg(page.number), heading);

    toolkit::ItemStyle body = heading;
    body.fill = BODY_TEXT;
    body.font = default_font(9, false);
    body.tags = {tag, QStringLiteral("body")};
    // The card texts never change: wrapped once, so that a redraw after a click or resize stays quick.
    if (wrapped_cards_.size() != plan_.pages.size()) wrapped_cards_.assign(plan_.pages.size(), QString());
    QString &text = wrapped_cards_[size_t(index)];
    // A null string marks a card not wrapped yet, so text is measured only when its row is first
    // drawn. The width of 178 - 24 = 154 leaves 12 on both sides of text placed at x + 12. A
    // change of the body font or card width while the window lives would need this cache emptied.
    if (text.isNull()) text = wrapped(card_text(page), body.font, CARD_WIDTH - 24);
    canvas_->create_text(QPointF(x + 12, y + 38), text, body);

    canvas_->tag_bind(tag, toolkit::CanvasEvent::Press, [this, index](const toolkit::CanvasHit &hit) {
        if (hit.button == Qt::LeftButton) select_page(index);
    });
}

// Moves the bar one single step per wheel event, however large the angle, and returns true so that
// the canvas does not scroll a second time by itself. The new value reaches scrolled() through the
// bar's signal.
bool LayoutPlanPreview::eventFilter(QObject *watched, QEvent *event) {
    if (watched == canvas_->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        QScrollBar *bar = canvas_->verticalScrollBar();
        bar->setValue(bar->value() + (wheel->angleDelta().y() > 0 ? -bar->singleStep() : bar->singleStep()));
        return true;
    }
    return toolkit::TopWindow::eventFilter(watched, event);
}

// The constructor takes its data by value, so the window works on copies and the caller's plan may
// change or go away afterwards.
LayoutPlanPreview *show_layout_plan_preview(QWidget *parent, const BookPlan &book, const LayoutDefinition &definition,
                                            const LayoutPlan &plan) {
    auto *window = new LayoutPlanPreview(parent, book, definition, plan);
    window->show();
    return window;
}

} // namespace eklo::book::layouts
