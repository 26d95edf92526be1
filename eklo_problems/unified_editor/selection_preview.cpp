/*
 * Turns the selection in the problems list into board images in a floating window. A selection
 * change restarts a timer; when it fires, update picks one problem, opens the window if needed,
 * reads the record through the editor's repository and renders the images that choice_ asks for.
 * choice_ also decides which groups are visible, and with neither switched on the window is
 * closed. The window can go away between updates, so window_ is a QPointer that is tested before
 * use or refilled by ensure_window.
 */
#include "eklo_problems/unified_editor/selection_preview.h"

#include "eklo_problems/unified_editor/preview_layout.h"
#include "eklo_problems/unified_editor/unified_problems_editor.h"
#include "eklo_shared/preview/render_sgf_preview.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace eklo::problems {

namespace {

QLabel *centred_label(QWidget *parent) {
    auto *label = new QLabel(QStringLiteral("Select a problem"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A QLabel shows either text or a pixmap and the later call replaces the earlier, so the text is
// cleared first; the other way round the label would end up blank.
void show_image(QLabel *label, const QImage &image) {
    label->setText(QString());
    label->setPixmap(QPixmap::fromImage(image));
}

// The text goes last here, for the same reason as in show_image.
void show_text(QLabel *label, const QString &text) {
    label->setPixmap(QPixmap());
    label->setText(text);
}

} // namespace

ProblemPreviewWindow::ProblemPreviewWindow(QWidget *owner) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Problem Position Preview"));
    set_min_size(PREVIEW_MIN_SIZE.width(), PREVIEW_MIN_SIZE.height());
    auto *central = new QWidget(this);
    row = new QHBoxLayout(central);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(4);
    // Makes a titled box and hands its label back through the reference. The boxes are only
    // children of central at this point; arrange puts them into the row.
    const auto group = [central](const QString &title, QLabel *&label) {
        auto *box = new QGroupBox(title, central);
        auto *inner = new QVBoxLayout(box);
        label = centred_label(box);
        inner->addWidget(label);
        return box;
    };
    position_group = group(QStringLiteral("Initial Position"), position_label);
    variation_group = group(QStringLiteral("First Solution Variation"), variation_label);
    setCentralWidget(central);
}

SelectionPreview::SelectionPreview(UnifiedProblemsEditor *editor) : QObject(editor), editor_(editor) {}

// The pending callback captures this, so it must not run after the object is gone.
SelectionPreview::~SelectionPreview() { toolkit::scheduler().cancel(timer_); }

void SelectionPreview::selection_changed() {
    toolkit::scheduler().cancel(timer_);
    timer_ = toolkit::scheduler().after(this, PREVIEW_DELAY_MS, [this] { update(); });
}

void SelectionPreview::update() {
    // Cleared before anything else, so that update_pending is false after each of the early
    // returns too.
    timer_ = 0;
    if (images_on() == 0) return;
    const QList<qint64> selection = editor_->selected_problem_ids();
    // With nothing selected, an open window keeps showing the last problem.
    if (selection.isEmpty()) return;
    const auto focused = editor_->table()->current_key();
    // The focused row counts only while it is selected: with 4 and 7 selected and the focus on 9,
    // problem 4 is shown.
    const qint64 id = focused && selection.contains(*focused) ? *focused : selection.first();
    try {
        // Opened before the record is read, so that a missing record, an empty SGF or a failed
        // rendering has labels to report in, and image_side has a window size to work from.
        ProblemPreviewWindow *window = ensure_window();
        window->setWindowTitle(QStringLiteral("Problem #%1 — Position Preview").arg(id));
        const auto record = editor_->repository().get_problem(id);
        if (!record) {
            clear_labels(QStringLiteral("Problem not found"));
            return;
        }
        const QString sgf = record->value(QStringLiteral("canonical_sgf")).toString();
        if (sgf.trimmed().isEmpty()) {
            clear_labels(QStringLiteral("No SGF"));
            return;
        }
        const int side = image_side();
        if (choice_.show_position) {
            position_image_ = shared::render_sgf_preview(sgf, side, false);
            show_image(window->position_label, position_image_);
        }
        if (choice_.show_first_variation) {
            // A missing count reads as 0 and gives the text as well.
            if (record->value(QStringLiteral("solution_variations_count")).toInt() <= 0) {
                variation_image_ = QImage();
                show_text(window->variation_label, QStringLiteral("No solution variation"));
            } else {
                variation_image_ = shared::render_sgf_preview(sgf, side, true);
                show_image(window->variation_label, variation_image_);
            }
        }
    } catch (const std::exception &e) {
        show_failure(QString::fromUtf8(e.what()));
    }
}

// Drops both images, even if the first had rendered before the second threw, so the accessors do
// not return a picture beside an error text.
void SelectionPreview::show_failure(const QString &error) {
    position_image_ = QImage();
    variation_image_ = QImage();
    ProblemPreviewWindow *window = window_.data();
    if (!window) return;
    const QString text = QStringLiteral("Cannot render SGF:\n") + error;
    if (choice_.show_position) show_text(window->position_label, text);
    if (choice_.show_first_variation) show_text(window->variation_label, text);
}

// Fills both labels, including that of a hidden group, so a group switched on later does not
// appear with an old image.
void SelectionPreview::clear_labels(const QString &text) {
    position_image_ = QImage();
    variation_image_ = QImage();
    ProblemPreviewWindow *window = window_.data();
    if (!window) return;
    show_text(window->position_label, text);
    show_text(window->variation_label, text);
}

int SelectionPreview::image_side() const {
    const ProblemPreviewWindow *window = window_.data();
    return preview_image_side(images_on(), window ? window->size() : QSize());
}

ProblemPreviewWindow *SelectionPreview::ensure_window() {
    // The object can still exist after its window was destroyed, so a non-null pointer alone is
    // not enough to reuse it.
    if (ProblemPreviewWindow *open = window_.data(); open && !open->is_destroyed()) return open;
    auto *window = new ProblemPreviewWindow(editor_);
    // Must be set before arrange, which reads window_ and would return at once without it.
    window_ = window;
    // The close button takes the same path as closing from code, so the images and the pointer are
    // dropped and the next update opens a new window.
    window->on_close_request([this] { destroy_window(); });
    window->resize(preview_window_size(images_on()));
    arrange();
    window->show();
    return window;
}

void SelectionPreview::arrange() {
    ProblemPreviewWindow *window = window_.data();
    if (!window) return;
    // Both groups leave the row before the visible ones are added again, which keeps the position
    // ahead of the variation whichever was switched on first.
    window->row->removeWidget(window->position_group);
    window->row->removeWidget(window->variation_group);
    window->position_group->setVisible(choice_.show_position);
    window->variation_group->setVisible(choice_.show_first_variation);
    if (choice_.show_position) window->row->addWidget(window->position_group, 1);
    if (choice_.show_first_variation) window->row->addWidget(window->variation_group, 1);
    // Widens a narrow window when both images are on, keeping its height but at least 420: 380
    // becomes 420, 500 stays. Going back to one image does not shrink it.
    if (images_on() == 2 && window->width() < PREVIEW_WIDEN_BELOW)
        window->resize(preview_window_size(2).width(), std::max(420, window->height()));
    place_bottom_right(window);
}

void SelectionPreview::place_bottom_right(ProblemPreviewWindow *window) {
    // Makes the layout take in the groups just shown, hidden or moved before sizeHint is read.
    window->row->activate();
    const QSize least = preview_window_size(images_on());
    const QSize hint = window->sizeHint();
    // The corner is computed for the largest of the three sizes in each direction: widths of 400,
    // 450 and 420 place the window as if it were 450 wide.
    const QSize size(std::max({window->width(), hint.width(), least.width()}),
                     std::max({window->height(), hint.height(), least.height()}));
    const QScreen *screen = editor_->screen();
    if (!screen) return;
    window->move(preview_origin(screen->availableGeometry(), size));
}

void SelectionPreview::destroy_window() {
    position_image_ = QImage();
    variation_image_ = QImage();
    ProblemPreviewWindow *window = window_.data();
    // Forgotten before it is destroyed, so a call that comes back here during the destruction
    // finds no window.
    window_ = nullptr;
    if (window) window->destroy_window();
}

void SelectionPreview::apply(const PreviewChoice &choice) {
    // Set first, as images_on, arrange and the later update all read it.
    choice_ = choice;
    editor_->save_ui_settings({{QStringLiteral("problems_show_position_preview"), choice.show_position},
                               {QStringLiteral("problems_show_first_variation_preview"), choice.show_first_variation}});
    if (images_on() == 0) destroy_window();
    else arrange();
    // Also opens the window when images were just switched on, since arrange does nothing without
    // one. With none switched on, the update returns at once.
    selection_changed();
}

} // namespace eklo::problems
