/*
 * Lists the candidates and draws the selected one to scale on a canvas. Row ids are indexes into
 * the dialog's own candidate vector, which keeps its length and order after construction, so an
 * index stays good while other windows are open. Editing copies the selected candidate's block
 * rectangles into a geometry page; the editor's result comes back through a callback and replaces
 * that candidate in the vector. Saving passes the candidate in its current state to the opener and
 * leaves the dialog open, so several can be saved in turn.
 */
#include "eklo_book/layouts/widgets/template_extraction_dialog.h"

#include "eklo_book/layouts/page_sizes.h"
#include "eklo_book/layouts/widgets/visual_geometry_editor.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/split_pane.h"
#include "eklo_core/toolkit/tag_canvas.h"
#include "eklo_core/toolkit/tree_table.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace eklo::book::layouts {

namespace {

const QString TITLE = QStringLiteral("Extract Page Templates");
const QColor OUTLINE(QStringLiteral("#4b4740"));

// Reads a rectangle from an array of exactly four numbers and gives nothing for any other value. A
// missing key also ends here, since an undefined value converts to an empty array. Callers skip
// the block in that case.
std::optional<RectMM> rect_of(const QJsonValue &value) {
    const QJsonArray a = value.toArray();
    if (a.size() != 4) return std::nullopt;
    for (const QJsonValue &v : a)
        if (!v.isDouble()) return std::nullopt;
    return RectMM{a[0].toDouble(), a[1].toDouble(), a[2].toDouble(), a[3].toDouble()};
}

} // namespace

TemplateExtractionDialog::TemplateExtractionDialog(QWidget *parent, LayoutDefinition definition,
                                                   std::vector<ExtractedTemplateCandidate> candidates,
                                                   AcceptCandidate on_accept)
    : toolkit::TopWindow(parent), definition_(std::move(definition)), candidates_(std::move(candidates)),
      on_accept_(std::move(on_accept)) {
    setWindowTitle(TITLE);
    resize(960, 610);
    set_min_size(760, 480);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *split = new toolkit::SplitPane(Qt::Horizontal, central);
    list_ = new toolkit::TreeTable({{QStringLiteral("candidate"), QStringLiteral("Candidate"), 260},
                                    {QStringLiteral("pages"), QStringLiteral("Pages"), 220},
                                    {QStringLiteral("confidence"), QStringLiteral("Confidence"), 90}},
                                   false, split);
    list_->set_select_mode(toolkit::SelectMode::Browse);
    // The row id is the candidate's index, which selected_index turns back into a number.
    // Confidence is a fraction shown as a rounded percentage: 0.876 becomes 87.6 and then "88%".
    for (size_t i = 0; i < candidates_.size(); ++i) {
        const ExtractedTemplateCandidate &c = candidates_[i];
        list_->insert({}, -1, QString::number(i), {},
                      {c.page_template.name, pages_text(c.page_numbers),
                       QStringLiteral("%1%").arg(std::lround(c.confidence * 100))});
    }
    split->add(list_, 3);

    auto *side = new QWidget(split);
    auto *side_layout = new QVBoxLayout(side);
    side_layout->setContentsMargins(0, 0, 0, 0);
    canvas_ = new toolkit::TagCanvas(side);
    canvas_->set_background(QColor(QStringLiteral("#d8d3c8")));
    canvas_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    canvas_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scale depends on the viewport, so the drawing is made anew at each resize.
    canvas_->on_resize([this](QSize) { redraw(); });
    side_layout->addWidget(canvas_, 1);
    notes_ = new QLabel(side);
    notes_->setWordWrap(true);
    notes_->setMaximumWidth(300);
    side_layout->addWidget(notes_);
    auto *buttons = new QHBoxLayout;
    edit_ = new QPushButton(QStringLiteral("Edit Geometry..."), side);
    save_ = new QPushButton(QStringLiteral("Save Candidate"), side);
    close_ = new QPushButton(QStringLiteral("Close"), side);
    buttons->addWidget(edit_);
    buttons->addWidget(save_);
    buttons->addStretch(1);
    buttons->addWidget(close_);
    side_layout->addLayout(buttons);
    split->add(side, 2);
    // The panes' weights are 3 and 2, so 960 splits into 960 * 3/5 = 576 and 960 * 2/5 = 384.
    // Change these along with the window width or the weights.
    split->setSizes({576, 384}); // the weights' share of the window, not the panes' size hints
    layout->addWidget(split, 1);
    setCentralWidget(central);

    list_->on_select(this, [this] { redraw(); });
    connect(edit_, &QPushButton::clicked, this, [this] { edit_geometry(); });
    connect(save_, &QPushButton::clicked, this, &TemplateExtractionDialog::save_candidate);
    connect(close_, &QPushButton::clicked, this, [this] { destroy_window(); });
    if (!candidates_.empty()) list_->selection_set({QStringLiteral("0")});
    // Also brings the canvas and notes into their empty state when there are no candidates.
    redraw();
}

QString TemplateExtractionDialog::pages_text(const std::vector<int> &pages) {
    QStringList numbers;
    // Twelve pages are listed in full without dots; the thirteenth brings them in.
    for (size_t i = 0; i < pages.size() && i < 12; ++i) numbers << QString::number(pages[i]);
    QString text = numbers.join(QStringLiteral(", "));
    if (pages.size() > 12) text += QStringLiteral(", ...");
    return text;
}

// The index into candidates_, or -1 without a selection; callers test for a negative value before
// indexing.
int TemplateExtractionDialog::selected_index() const {
    const QStringList selected = list_->selection();
    return selected.isEmpty() ? -1 : selected.first().toInt();
}

// Rebuilds the whole drawing from the selected candidate, so it can be called after any change of
// selection, size or geometry.
void TemplateExtractionDialog::redraw() {
    canvas_->delete_items(QStringLiteral("all"));
    const int index = selected_index();
    if (index < 0) {
        notes_->clear();
        return;
    }
    const ExtractedTemplateCandidate &c = candidates_[size_t(index)];
    notes_->setText(c.notes.join(QLatin1Char('\n')));
    const PageSizeMM page = page_size_mm(definition_.page.format, definition_.page.orientation);
    const QSize size = canvas_->viewport()->size();
    // The smaller ratio makes the page fit both ways with 15 pixels on each side. A 210 x 297 mm
    // page in a 330 x 400 viewport gives 300/210 = 1.43 and 370/297 = 1.25, so 1.25 is used. The
    // floor of 0.1 keeps the scale positive when the viewport is smaller than the margins.
    const double scale = std::min(std::max(0.1, (size.width() - 30) / page.width),
                                  std::max(0.1, (size.height() - 30) / page.height));
    // Centred across, but never closer than 15 pixels to the left edge; the top margin is fixed.
    // In the example above the page is about 262 pixels wide, so it starts near 34.
    const double x0 = std::max(15.0, (size.width() - page.width * scale) / 2);
    const double y0 = 15;
    toolkit::ItemStyle sheet;
    sheet.fill = QColor(QStringLiteral("#fffdf7"));
    sheet.outline = OUTLINE;
    sheet.tags = {QStringLiteral("page")};
    canvas_->create_rectangle(x0, y0, x0 + page.width * scale, y0 + page.height * scale, sheet);
    // Rectangles are stored apart from the blocks, in the template's rules, keyed by block id and
    // measured in millimetres.
    const QJsonObject rects = c.page_template.rules.value(QStringLiteral("block_rects_mm")).toObject();
    for (const BlockTemplate &block : c.page_template.blocks) {
        const std::optional<RectMM> r = rect_of(rects.value(block.id));
        // A block without a usable rectangle is not drawn; the others still are.
        if (!r) continue;
        toolkit::ItemStyle style;
        style.fill = QColor(block.type == QLatin1String("go_diagram") ? QStringLiteral("#d4e3d0")
                                                                      : QStringLiteral("#f1dfb5"));
        style.outline = OUTLINE;
        // The second tag carries the block's id, so a single block's rectangle can be addressed on
        // the canvas.
        style.tags = {QStringLiteral("block"), QStringLiteral("block_") + block.id};
        canvas_->create_rectangle(x0 + r->x * scale, y0 + r->y * scale, x0 + r->right() * scale,
                                  y0 + r->bottom() * scale, style);
        toolkit::ItemStyle label;
        label.tags = {QStringLiteral("label")};
        // Placed at the middle of the block's rectangle, converted to pixels like its corners.
        canvas_->create_text(QPointF(x0 + (r->x + r->width / 2) * scale, y0 + (r->y + r->height / 2) * scale), block.id,
                             label);
    }
}

// Presents the template as a single page numbered 1, with a placement for each block that has a
// usable rectangle. Blocks without one do not appear in the editor.
VisualGeometryEditor *TemplateExtractionDialog::edit_geometry() {
    const int index = selected_index();
    if (index < 0) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select a candidate first."));
        return nullptr;
    }
    const ExtractedTemplateCandidate &c = candidates_[size_t(index)];
    const PageSizeMM size = page_size_mm(definition_.page.format, definition_.page.orientation);
    GeometryPage page{.number = 1, .width_mm = size.width, .height_mm = size.height, .template_id = c.page_template.id};
    const QJsonObject rects = c.page_template.rules.value(QStringLiteral("block_rects_mm")).toObject();
    for (const BlockTemplate &block : c.page_template.blocks) {
        const std::optional<RectMM> r = rect_of(rects.value(block.id));
        if (!r) continue;
        const QString style = block.options.value(QStringLiteral("style")).toString();
        // Designated initializers must follow the declaration order of the members, so keep it
        // when adding one.
        page.blocks.push_back(BlockPlacement{.page_number = 1,
                                             .block_id = block.id,
                                             .block_type = block.type,
                                             .source = block.source,
                                             .rect = *r,
                                             .unit_id = QStringLiteral("extracted-template"),
                                             .style = style.isEmpty() ? QStringLiteral("body") : style});
    }
    // The editor may deliver its result after this dialog is gone; the QPointer is null by then
    // and the result is dropped. The index is captured rather than read again, so the result goes
    // to the candidate that was opened even if another row has been selected since.
    QPointer<TemplateExtractionDialog> self(this);
    return show_visual_geometry_editor(this, page, [self, index](const QJsonObject &result) {
        if (self) self->geometry_accepted(index, result);
    });
}

// Replaces the candidate's whole rectangle object with the editor's result; nothing is merged with
// the earlier one.
void TemplateExtractionDialog::geometry_accepted(int index, const QJsonObject &rects) {
    if (index < 0 || size_t(index) >= candidates_.size()) return;
    ExtractedTemplateCandidate edited = candidates_[size_t(index)];
    edited.page_template.rules[QStringLiteral("block_rects_mm")] = rects;
    // One line is added per accepted edit, so two edits leave two such lines in the notes.
    edited.notes << QStringLiteral("Geometry reviewed manually.");
    candidates_[size_t(index)] = edited;
    // Draws the selected candidate, which need not be the edited one.
    redraw();
}

void TemplateExtractionDialog::save_candidate() {
    const int index = selected_index();
    if (index < 0) {
        toolkit::dialogs().show_warning(this, TITLE, QStringLiteral("Select a candidate first."));
        return;
    }
    // Passes a reference into candidates_, with any accepted geometry included.
    if (on_accept_) on_accept_(candidates_[size_t(index)]);
}

// The dialog holds copies, so geometry edits do not touch the opener's candidates.
TemplateExtractionDialog *show_template_extraction(QWidget *parent, const LayoutDefinition &definition,
                                                   const std::vector<ExtractedTemplateCandidate> &candidates,
                                                   TemplateExtractionDialog::AcceptCandidate on_accept) {
    auto *dialog = new TemplateExtractionDialog(parent, definition, candidates, std::move(on_accept));
    dialog->show();
    return dialog;
}

} // namespace eklo::book::layouts
