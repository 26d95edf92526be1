/*
 * Compares one book diagram with a list of DGR files and shows the scores, the grid overlay and
 * the differing cells. load() fills the diagram list, select_diagram() cuts the crop and fills the
 * geometry entries, start() freezes them in active_grid, and next() then compares one file per
 * timer tick in the window's own thread. Results belong to one combination of crop, entries and
 * candidates, so changes to these go through invalidate(), which stops the run and clears them.
 * Table ids are indexes into candidates_ and results_, which share their order.
 */
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_dialog.h"

#include "eklo_book/editor/dgr/mapping/dgr_batch_compare.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"
#include "eklo_book/editor/dgr/mapping/dgr_visual_match_entries.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/var_binders.h"
#include "eklo_recognition/board_geometry.h"
#include "eklo_recognition/dgr_arbitrary.h"

#include <opencv2/imgproc.hpp>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor {

namespace {

const QString TITLE = QStringLiteral("DGR Visual Match");
// The index order, columns before rows and from before to, is the same in range_entries_ and
// saved_ranges_; each label goes with the entry of its index.
const std::array<QString, 4> RANGE_LABELS{QStringLiteral("Column from"), QStringLiteral("Column to"),
                                          QStringLiteral("Row from"), QStringLiteral("Row to")};
// Left, top, right, bottom, the same order as corner_entries_ and the cv::Vec4d passed to
// normalize_crop().
const std::array<QString, 4> CORNER_LABELS{QStringLiteral("Grid left"), QStringLiteral("Grid top"),
                                           QStringLiteral("Grid right"), QStringLiteral("Grid bottom")};

// Takes grey, BGRA or BGR pixels. The QImage built on rgb only borrows its memory, so copy() is
// needed before rgb is released at the return. The row step is passed on because QImage would
// otherwise assume its own row alignment.
QImage to_image(const cv::Mat &image) {
    if (image.empty()) return {};
    cv::Mat rgb;
    if (image.channels() == 1) cv::cvtColor(image, rgb, cv::COLOR_GRAY2RGB);
    else if (image.channels() == 4) cv::cvtColor(image, rgb, cv::COLOR_BGRA2RGB);
    else cv::cvtColor(image, rgb, cv::COLOR_BGR2RGB);
    return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

QString one_decimal(double v) { return QString::number(v, 'f', 1); }

} // namespace

// The base class is initialized before the members, so viewer.window is read before viewer is
// moved from. From then on the body has to use viewer_ and args_, not the parameters.
DgrVisualMatchDialog::DgrVisualMatchDialog(VisualMatchViewer viewer, VisualMatchArgs args, QWidget *owner)
    : toolkit::TopWindow(owner ? owner : viewer.window), viewer_(std::move(viewer)), args_(std::move(args)),
      status_(QStringLiteral("Choose a book diagram and DGR files to compare.")) {
    if (!viewer_.save_placement) {
        // The book number is captured by value, so this fallback does not depend on the dialog.
        const qint64 book = viewer_.book_id;
        viewer_.save_placement = [book](Placement &record, const BoardView &view) {
            save_placement(book, record, view);
        };
    }
    candidates_ = dgr::unique_paths(args_.candidate_paths);
    // The reserve is derived from the candidates as passed in, so this has to come before they are
    // narrowed to the range below.
    reserve_ = args_.reserve_paths.isEmpty() ? dgr::working_reserve(candidates_)
                                             : dgr::unique_paths(args_.reserve_paths);
    range_scope_ = args_.range_candidate_paths ? dgr::unique_paths(*args_.range_candidate_paths) : candidates_;
    // The full scope always contains the range scope, even when the caller's full list lacks some
    // of its files. Switching the range filter off can therefore only add files.
    all_scope_ = dgr::unique_paths((args_.all_candidate_paths ? *args_.all_candidate_paths : candidates_) +
                                   range_scope_);
    // With a range given, the dialog opens in range scope, matching the initial state of the check
    // box in build().
    if (args_.range_candidate_paths) candidates_ = range_scope_;
    initial_position_ = args_.position;
    setWindowTitle(QStringLiteral("DGR Visual Match — Book %1").arg(viewer_.book_id));
    resize(1180, 850);
    set_min_size(980, 720);
    build();
    page_box_->setValue(std::clamp(args_.page.value_or(viewer_.current_page), 1, std::max(1, viewer_.page_count)));
    list_stale();
    on_close_request([this] { close_window(); });
    after_idle([this] { load(); });
}

DgrVisualMatchDialog::~DgrVisualMatchDialog() = default;

// Gives null for an unknown label.
QPushButton *DgrVisualMatchDialog::button(const QString &label) const { return buttons_.value(label); }
QImage DgrVisualMatchDialog::book_picture() const { return book_canvas_->picture(); }
QImage DgrVisualMatchDialog::candidate_picture() const { return candidate_canvas_->picture(); }

// The label is also the lookup key. start() and stop() find the compare button by its text, so a
// changed label has to be changed there as well.
QPushButton *DgrVisualMatchDialog::add_button(QWidget *parent, const QString &label, const std::function<void()> &fn) {
    auto *b = new QPushButton(label, parent);
    connect(b, &QPushButton::clicked, this, [fn] { fn(); });
    buttons_.insert(label, b);
    return b;
}

// Creates the widgets from top to bottom and connects them. The check boxes get their initial
// state before their signals are connected, so that no handler runs while later widgets are still
// null.
void DgrVisualMatchDialog::build() {
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    // 1.
    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Book page"), central));
    page_box_ = new QSpinBox(central);
    page_box_->setRange(1, std::max(1, viewer_.page_count));
    top->addWidget(page_box_);
    top->addWidget(add_button(central, QStringLiteral("Load page"), [this] { load(); }));
    top->addWidget(new QLabel(QStringLiteral("Diagram"), central));
    diagram_list_ = new QComboBox(central);
    diagram_list_->setEditable(false);
    // activated is emitted only when the user picks an item. load() sets the index from code and
    // therefore has to call select_diagram() itself.
    connect(diagram_list_, &QComboBox::activated, this, [this] { select_diagram(); });
    top->addWidget(diagram_list_);
    top->addWidget(add_button(central, QStringLiteral("Choose DGR files…"), [this] { choose(); }));
    top->addWidget(
        add_button(central, QStringLiteral("Add reserve DGR (%1)").arg(reserve_.size()), [this] { add_reserve(); }));
    top->addWidget(add_button(central, QStringLiteral("Compare selected"), [this] { start(); }));
    top->addWidget(add_button(central, QStringLiteral("Stop"), [this] { stop(); }));
    top->addStretch(1);
    layout->addLayout(top);
    // 2.
    if (args_.on_confirm || args_.on_skip) {
        auto *callbacks = new QHBoxLayout;
        if (args_.on_confirm)
            callbacks->addWidget(add_button(central, QStringLiteral("Confirm and continue"), [this] { confirm(); }));
        if (args_.on_skip)
            callbacks->addWidget(
                add_button(central, QStringLiteral("No match — skip frame and continue"), [this] { skip(); }));
        callbacks->addStretch(1);
        layout->addLayout(callbacks);
    }
    // 3.
    const QString note = !args_.confirmation_text.isEmpty() ? args_.confirmation_text
                         : args_.on_confirm ? QStringLiteral("Confirm the selected DGR for this PDF frame to continue "
                                                             "automatic repair in the working copy.")
                                            : QStringLiteral("Select only candidate DGR files (Ctrl/Shift). Files are "
                                                             "compared as static diagrams. Mapping and book data are "
                                                             "not modified.");
    auto *note_label = new QLabel(note, central);
    note_label->setWordWrap(true);
    layout->addWidget(note_label);
    // 4.
    scope_box_ = new QCheckBox(QStringLiteral("Only files in current range (off = all available files)"), central);
    scope_box_->setChecked(args_.range_candidate_paths.has_value());
    connect(scope_box_, &QCheckBox::toggled, this, [this] { scope_changed(); });
    layout->addWidget(scope_box_);
    // Adds a labelled entry to a row. textEdited reacts to typing but not to setText(), so values
    // filled in by code do not pass through settings_changed().
    const auto entry = [&](QHBoxLayout *row, const QString &label) {
        row->addWidget(new QLabel(label, central));
        auto *edit = new QLineEdit(central);
        edit->setMaximumWidth(80);
        connect(edit, &QLineEdit::textEdited, this, [this] { settings_changed(); });
        row->addWidget(edit);
        return edit;
    };
    // 5.
    auto *geometry = new QHBoxLayout;
    const std::array<QString, 4> range_titles{QStringLiteral("Column from"), QStringLiteral("to"),
                                              QStringLiteral("Row from (bottom)"), QStringLiteral("to")};
    for (int i = 0; i < 4; ++i) range_entries_[std::size_t(i)] = entry(geometry, range_titles[std::size_t(i)]);
    ratio_entry_ = entry(geometry, QStringLiteral("Stone diameter / grid step"));
    ratio_entry_->setText(QStringLiteral("0.90"));
    geometry->addWidget(add_button(central, QStringLiteral("Detect grid"), [this] { detect(true); }));
    update_db_box_ = new QCheckBox(QStringLiteral("Update line ranges in DB"), central);
    geometry->addWidget(update_db_box_);
    geometry->addStretch(1);
    layout->addLayout(geometry);
    // 6.
    auto *alignment = new QHBoxLayout;
    const std::array<QString, 4> corner_titles{QStringLiteral("Grid left"), QStringLiteral("top"),
                                               QStringLiteral("right"), QStringLiteral("bottom")};
    for (int i = 0; i < 4; ++i) corner_entries_[std::size_t(i)] = entry(alignment, corner_titles[std::size_t(i)]);
    alignment->addWidget(add_button(central, QStringLiteral("Set grid corners on image"), [this] { begin_corners(); }));
    alignment->addWidget(add_button(central, QStringLiteral("Show grid"), [this] { draw(); }));
    overlay_box_ = new QCheckBox(QStringLiteral("Grid overlay"), central);
    overlay_box_->setChecked(true);
    connect(overlay_box_, &QCheckBox::toggled, this, [this] { draw(); });
    alignment->addWidget(overlay_box_);
    alignment->addStretch(1);
    layout->addLayout(alignment);
    // 7.
    table_ = new toolkit::TreeTable({{"file", "Selected DGR", 290},
                                     {"score", "Similarity %", 95},
                                     {"stones", "Stones %", 85},
                                     {"details", "Details %", 85},
                                     {"result", "Result", 360}},
                                    false, central);
    table_->set_select_mode(toolkit::SelectMode::Browse);
    table_->setMinimumHeight(7 * 20);
    table_->on_select(this, [this] { select_result(); });
    layout->addWidget(table_);
    // 8., 9.
    auto *status_label = new QLabel(central);
    status_label->setWordWrap(true);
    toolkit::bind(status_, status_label);
    layout->addWidget(status_label);
    layout->addWidget(new QLabel(QStringLiteral("Similarity is an image score, not a probability. Red circles mark "
                                                "cells to review (shape, contour or label differences), not confirmed "
                                                "position errors."),
                                 central));
    // 10.
    auto *panes = new QGridLayout;
    panes->addWidget(new QLabel(QStringLiteral("Book diagram — grid overlay"), central), 0, 0);
    panes->addWidget(new QLabel(QStringLiteral("Selected DGR — static image"), central), 0, 1);
    book_canvas_ = new MappingCanvas(QColor("#cccccc"), central);
    candidate_canvas_ = new MappingCanvas(QColor("#cccccc"), central);
    for (MappingCanvas *c : {book_canvas_, candidate_canvas_}) {
        c->setMinimumSize(200, 200);
        // The picture is drawn at the size of the canvas. A resize therefore needs a new one, and
        // also a new scale and offset for corner_click().
        c->on_resize = [this] { draw(); };
    }
    book_canvas_->on_click = [this](const QPointF &p, Qt::MouseButton b) {
        if (b == Qt::LeftButton) corner_click(p);
    };
    panes->addWidget(book_canvas_, 1, 0);
    panes->addWidget(candidate_canvas_, 1, 1);
    panes->setColumnStretch(0, 1);
    panes->setColumnStretch(1, 1);
    layout->addLayout(panes, 1);
    setCentralWidget(central);
}

// Without a source name callback, the calibration is looked up with an empty name.
std::vector<double> DgrVisualMatchDialog::diameters() const {
    return dgr::calibration_diameters(viewer_.book_id, viewer_.pdf_source_name ? viewer_.pdf_source_name() : QString());
}

// Reads the placements of the chosen page and selects a diagram. Errors are shown in a message box
// and go no further.
void DgrVisualMatchDialog::load() {
    try {
        const int page = page_box_->value();
        // The spin box allows page 1 even for a book without pages, so the page count is checked
        // here.
        if (page < 1 || page > viewer_.page_count) throw core::ValueError(QStringLiteral("Page is outside the book"));
        page_placements_ = viewer_.placements ? viewer_.placements(page) : QList<Placement>{};
        diagram_list_->clear();
        // Placements without a position cannot be chosen. The position is stored as item data, and
        // select_diagram() uses it to find the placement again.
        for (const Placement &p : page_placements_)
            if (p.position) diagram_list_->addItem(QString::number(*p.position), *p.position);
        std::optional<int> chosen;
        // The position given by the caller is used up by the first load; later loads select the
        // first diagram of their page.
        if (initial_position_) chosen = std::exchange(initial_position_, std::nullopt);
        else if (diagram_list_->count() > 0) chosen = diagram_list_->itemData(0).toInt();
        if (chosen) {
            // If the position is not on the page, findData() gives -1. The box then has no current
            // item, and select_diagram() reports that there is no diagram.
            const int index = diagram_list_->findData(*chosen);
            diagram_list_->setCurrentIndex(index);
        }
        select_diagram();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

// Switches to the chosen diagram: drops the old state, cuts the crop, fills the entries, detects
// the grid and rebuilds the candidate list.
void DgrVisualMatchDialog::select_diagram() {
    // 1.
    invalidate();
    crop_.release();
    item_.reset();
    picking_ = false;
    corner_clicks_.clear();
    // 2.
    std::optional<Placement> found;
    const QVariant position = diagram_list_->currentData();
    if (position.isValid())
        for (const Placement &p : page_placements_)
            if (p.position == position.toInt()) {
                found = p;
                break;
            }
    if (!found) {
        status_.set(QStringLiteral("No marked diagrams on this page."));
        draw();
        return;
    }
    try {
        // 3.
        if (std::any_of(found->box.begin(), found->box.end(), [](const std::optional<int> &v) { return !v; }))
            throw core::ValueError(QStringLiteral("The diagram has no saved rectangle"));
        if (!viewer_.render_page_bgr) throw core::RuntimeError(QStringLiteral("No page renderer"));
        const cv::Mat page = viewer_.render_page_bgr(found->page);
        try {
            crop_ = dgr::frame_crop(page, found->box);
        } catch (const core::ValueError &) {
            // Replaces only the ValueError of the cropping with a text for the user; other errors
            // reach the outer handler unchanged.
            throw core::ValueError(QStringLiteral("The diagram rectangle is empty"));
        }
        // 4.
        board_size_ = dgr::placement_board_size(*found);
        // Set after the crop and the board size have succeeded, so a diagram that fails up to here
        // leaves item_ empty, and confirm() and save_line_ranges() have nothing to act on.
        item_ = found;
        const BoardView &stored = found->stored;
        saved_ranges_ = {stored.col_from(), stored.col_to(), stored.row_from(), stored.row_to()};
        filling_ = true;
        ratio_entry_->setText(QStringLiteral("0.90"));
        // Saved ranges go into the entries, while the corners are cleared, as those of the
        // previous diagram mean nothing in the new crop.
        for (std::size_t i = 0; i < 4; ++i) {
            range_entries_[i]->setText(saved_ranges_[i] ? QString::number(*saved_ranges_[i]) : QString());
            corner_entries_[i]->clear();
        }
        filling_ = false;
        // 5.
        if (viewer_.goto_page) viewer_.goto_page(found->page);
        // With false, detection adds corners and fills only the range entries that are still
        // empty, so saved ranges are kept.
        detect(false);
        // The previous diagram may have filtered candidates_, so the list starts again from the
        // full scope before it is filtered for this one.
        candidates_ = scope_box_->isChecked() ? range_scope_ : all_scope_;
        filter_arbitrary_paths();
        // The second call rebuilds the table, which still lists the candidates from before the
        // scope was applied.
        invalidate();
    } catch (const std::exception &e) {
        crop_.release();
        status_.set(QString::fromUtf8(e.what()));
    }
    draw();
}

// Fills the entries from the grid found in the crop. With replace set, detected ranges overwrite
// existing ones and are saved if the user ticked the box; without it, only blank range entries are
// filled. The corners are overwritten either way. A failed detection ends in the status text, so
// callers go on with whatever the entries hold.
void DgrVisualMatchDialog::detect(bool replace) {
    if (running_ || crop_.empty()) return;
    try {
        const recognition::GeometryResult g = recognition::detect_board_geometry(
            crop_, QStringLiteral("(;SZ[%1:%2])").arg(board_size_.width()).arg(board_size_.height()), diameters());
        if (g.columns.size() < 2 || g.rows.size() < 2)
            throw core::ValueError(QStringLiteral("No board grid found in the crop"));
        const std::array<double, 4> corners{g.columns.front(), g.rows.front(), g.columns.back(), g.rows.back()};
        for (std::size_t i = 0; i < 4; ++i) corner_entries_[i]->setText(one_decimal(corners[i]));
        const std::array<std::optional<int>, 4> view{g.view.col_from(), g.view.col_to(), g.view.row_from(),
                                                     g.view.row_to()};
        for (std::size_t i = 0; i < 4; ++i)
            if (view[i] && (replace || range_entries_[i]->text().trimmed().isEmpty()))
                range_entries_[i]->setText(QString::number(*view[i]));
        // Corners from 12 to 372 with 19 lines on each axis give a step of 20, so a diameter of 18
        // is entered as 0.900. The clamp keeps the value within what start() accepts. Without a
        // measured diameter the entry stays as it is.
        if (g.diameter && g.width > 1 && g.height > 1) {
            const double step = ((corners[2] - corners[0]) / (g.width - 1) +
                                 (corners[3] - corners[1]) / (g.height - 1)) /
                                2;
            if (step > 0) ratio_entry_->setText(QString::number(std::clamp(*g.diameter / step, 0.65, 1.1), 'f', 3));
        }
        QString text = QStringLiteral("Grid detected. Verify the overlay and visible ranges. ") +
                       g.reasons.join(QLatin1Char(' '));
        status_.set(text);
        if (replace) {
            // Saving has its own handler, so that a database or range error does not look like a
            // failed detection: corners and ranges stay in the entries.
            try {
                if (save_line_ranges()) status_.set(text + QStringLiteral(" Line ranges saved to DB."));
            } catch (const std::exception &e) {
                const QString error = QString::fromUtf8(e.what());
                status_.set(QStringLiteral("Grid detected, but line ranges were not saved: %1").arg(error));
                toolkit::dialogs().show_error(this, QStringLiteral("Save line ranges"), error);
            }
        }
    } catch (const std::exception &e) {
        status_.set(QStringLiteral("Grid needs manual alignment: %1. Enter visible ranges, then set grid corners on "
                                   "the image.")
                        .arg(QString::fromUtf8(e.what())));
    }
    draw();
}

// Gives false when saving is switched off or no diagram is loaded, and true when the entries match
// the database afterwards, even if there was nothing to write. Throws on entries that are not
// valid ranges.
bool DgrVisualMatchDialog::save_line_ranges() {
    if (!update_db_box_->isChecked() || !item_) return false;
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < 4; ++i)
        values[i] = int(dgr::geometry_number(range_entries_[i]->text(), RANGE_LABELS[i], true));
    const BoardView view(values[0], values[1], values[2], values[3], item_->stored.is_arbitrary());
    // Validation comes before the save, so invalid ranges never reach the database.
    view.validate(item_->sgf.isEmpty() ? QStringLiteral("(;SZ[19])") : item_->sgf);
    if (!(view == item_->stored)) {
        // The copies in memory change only after the save has returned; if it throws, they keep
        // the old view.
        viewer_.save_placement(*item_, view);
        item_->stored = view;
        // select_diagram() reads from page_placements_, so without this, choosing the diagram
        // again would bring back the old ranges.
        for (Placement &p : page_placements_)
            if (p.link_id == item_->link_id) p.stored = view;
    }
    saved_ranges_ = {values[0], values[1], values[2], values[3]};
    return true;
}

// Compares just the chosen files from now on, while also adding them to the full scope. Cancelling
// the file dialog changes nothing.
void DgrVisualMatchDialog::choose() {
    if (running_) return;
    toolkit::FileRequest request;
    request.title = QStringLiteral("Select candidate DGR files (Ctrl/Shift)");
    request.types = {{QStringLiteral("DGR diagrams"), QStringLiteral("*.dgr *.DGR")}};
    const QStringList chosen = dgr::unique_paths(toolkit::dialogs().ask_open_files(this, request));
    if (chosen.isEmpty()) return;
    candidates_ = chosen;
    all_scope_ = dgr::unique_paths(all_scope_ + chosen);
    {
        // Without the blocker, clearing the box would call scope_changed(), which would replace
        // the chosen files with the whole full scope.
        const QSignalBlocker quiet(scope_box_);
        scope_box_->setChecked(false);
    }
    // An empty range scope would leave nothing to compare once the box is ticked, so the chosen
    // files take its place.
    if (range_scope_.isEmpty()) range_scope_ = chosen;
    invalidate();
    status_.set(QStringLiteral("%1 DGR files selected. Verify the grid, then Compare selected.").arg(chosen.size()));
}

// Appends the reserve to the current candidates without duplicates. The box is cleared because the
// list is no longer limited to the range.
void DgrVisualMatchDialog::add_reserve() {
    if (running_) return;
    if (reserve_.isEmpty()) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Info, QStringLiteral("Reserve"),
                                        QStringLiteral("No reserve files found for this working copy."));
        return;
    }
    candidates_ = dgr::unique_paths(candidates_ + reserve_);
    all_scope_ = dgr::unique_paths(all_scope_ + candidates_);
    {
        // Blocked so that scope_changed() does not swap the list just put together for the full
        // scope.
        const QSignalBlocker quiet(scope_box_);
        scope_box_->setChecked(false);
    }
    invalidate();
    status_.set(QStringLiteral("Reserve included: %1 candidates. Click Compare selected.").arg(candidates_.size()));
}

// Takes the list of the chosen scope and discards the scores, stopping a comparison that is still
// running.
void DgrVisualMatchDialog::scope_changed() {
    const bool range = scope_box_->isChecked();
    candidates_ = range ? range_scope_ : all_scope_;
    filter_arbitrary_paths();
    invalidate();
    status_.set(QStringLiteral("%1: %2 files. Click Compare selected to update the scores.")
                    .arg(range ? QStringLiteral("current range") : QStringLiteral("all available files"))
                    .arg(candidates_.size()));
}

// Applies only to diagrams stored as arbitrary; for others the list stays as it is. It shortens
// candidates_ but leaves range_scope_ and all_scope_ whole, so that start() can filter again from
// the full list when the ranges have changed. Without a view, the stored one decides.
void DgrVisualMatchDialog::filter_arbitrary_paths(const std::optional<BoardView> &view) {
    if (!item_ || !item_->stored.is_arbitrary()) return;
    std::map<QString, QString> by_path;
    // Each path serves as its own key, so the kept keys can be tested directly against the list,
    // whose order is preserved.
    for (const QString &p : candidates_) by_path.emplace(p, p);
    const std::map<QString, QString> kept = recognition::filter_candidates(by_path, view.value_or(item_->stored),
                                                                           board_size_);
    candidates_.removeIf([&](const QString &p) { return !kept.count(p); });
}

// The row id is the index in candidates_. next() adds one result per candidate in the same order,
// so the id also finds the result later.
void DgrVisualMatchDialog::list_stale() {
    table_->clear_rows();
    for (int i = 0; i < candidates_.size(); ++i)
        table_->insert("", -1, QString::number(i), QString(),
                       {QFileInfo(candidates_[i]).fileName(), QStringLiteral("—"), QStringLiteral("—"),
                        QStringLiteral("—"), QStringLiteral("Not compared")});
}

// Must follow every change of candidates_, since the table is rebuilt from it. stop() comes first
// so that no pending tick adds a result to the cleared list.
void DgrVisualMatchDialog::invalidate() {
    stop();
    results_.clear();
    candidate_image_ = QImage();
    list_stale();
}

// With no results and no run there is nothing out of date, so typing then leaves the table and the
// status text alone. filling_ marks changes made by the dialog itself.
void DgrVisualMatchDialog::settings_changed() {
    if (filling_ || (results_.empty() && !running_)) return;
    invalidate();
    status_.set(QStringLiteral("Comparison settings changed. Compare again to update the scores."));
    draw();
}

// Starts a fresh pair of clicks; a half-finished earlier pair is dropped.
void DgrVisualMatchDialog::begin_corners() {
    if (running_ || crop_.empty()) return;
    picking_ = true;
    corner_clicks_.clear();
    status_.set(QStringLiteral("Click the top-left grid intersection, then the bottom-right grid intersection in the "
                               "book image."));
}

void DgrVisualMatchDialog::corner_click(const QPointF &point) {
    // A canvas too small to show the crop has no transform to undo: the click is ignored.
    if (!picking_ || crop_.empty() || !(display_scale_ > 0) || !std::isfinite(display_scale_)) return;
    // Undoes the scaling and centring done in draw(). At scale 0.5 and offset (30, 0), a click at
    // (130, 50) is the crop point (200, 100).
    const QPointF at = (point - display_offset_) / display_scale_;
    // A click on the margin around the picture does not count towards the two corners, so the user
    // can simply click again.
    if (at.x() < 0 || at.y() < 0 || at.x() > crop_.cols || at.y() > crop_.rows) return;
    corner_clicks_.push_back(at);
    if (corner_clicks_.size() == 1) {
        status_.set(QStringLiteral("Now click the bottom-right grid intersection."));
        return;
    }
    const QPointF a = corner_clicks_[0], b = corner_clicks_[1];
    filling_ = true;
    corner_entries_[0]->setText(one_decimal(a.x()));
    corner_entries_[1]->setText(one_decimal(a.y()));
    corner_entries_[2]->setText(one_decimal(b.x()));
    corner_entries_[3]->setText(one_decimal(b.y()));
    filling_ = false;
    picking_ = false;
    corner_clicks_.clear();
    // Scores computed with the old corners no longer match the grid on show.
    invalidate();
    draw();
    status_.set(QStringLiteral("Manual grid corners set. Check the overlay and compare."));
}

// Checks all entries, freezes them in active_grid and starts the comparison. Old results are
// discarded only after every check and the save have succeeded, so a refused start leaves the
// previous table readable.
void DgrVisualMatchDialog::start() {
    if (running_) return;
    try {
        // 1.
        if (crop_.empty() || candidates_.isEmpty())
            throw core::ValueError(QStringLiteral("Choose a book diagram and candidate DGR files first"));
        // 2.
        if (std::all_of(corner_entries_.begin(), corner_entries_.end(),
                        [](QLineEdit *e) { return e->text().trimmed().isEmpty(); }))
            detect(false);
        // 3.
        std::array<int, 4> r{};
        for (std::size_t i = 0; i < 4; ++i)
            r[i] = int(dgr::geometry_number(range_entries_[i]->text(), RANGE_LABELS[i], true));
        // Each axis needs two different lines inside the board, because a span is divided by the
        // number of lines minus one. Columns 5 to 5 are refused, 5 to 6 accepted.
        if (!(1 <= r[0] && r[0] < r[1] && r[1] <= board_size_.width() && 1 <= r[2] && r[2] < r[3] &&
              r[3] <= board_size_.height()))
            throw core::ValueError(QStringLiteral("Enter valid visible line ranges (at least 2 x 2)"));
        // 4.
        const double ratio = dgr::geometry_number(ratio_entry_->text(), QStringLiteral("Stone diameter / grid step"));
        if (!(0.65 <= ratio && ratio <= 1.1))
            throw core::ValueError(QStringLiteral("Stone diameter / grid step must be between 0.65 and 1.10"));
        // 5.
        std::array<double, 4> corners{};
        for (std::size_t i = 0; i < 4; ++i)
            corners[i] = dgr::geometry_number(corner_entries_[i]->text(), CORNER_LABELS[i]);
        // 6.
        const recognition::BoardRanges ranges{r[0], r[1], r[2], r[3]};
        const cv::Mat normalized = recognition::normalize_crop(
            crop_, cv::Vec4d(corners[0], corners[1], corners[2], corners[3]), ranges.columns(), ranges.rows(),
            recognition::NORMALIZED_STEP);
        // 7.
        save_line_ranges();
        // 8.
        if (item_ && item_->stored.is_arbitrary()) {
            // The current list was filtered with the stored ranges, and the entries may differ
            // from them. Starting from the whole scope brings back files that fit only the new
            // ranges.
            candidates_ = scope_box_->isChecked() ? range_scope_ : all_scope_;
            filter_arbitrary_paths(BoardView(r[0], r[1], r[2], r[3], true));
        }
        // 9.
        invalidate();
        // Each candidate is compared against this one copy, and the reference is prepared once for
        // all of them. draw() later takes the ranges from here to place the circles.
        active_grid = ActiveGrid{ranges,
                                 ratio,
                                 normalized,
                                 corners,
                                 board_size_,
                                 crop_.clone(),
                                 recognition::prepare_reference(normalized, ratio)};
        running_ = true;
        buttons_.value(QStringLiteral("Compare selected"))->setEnabled(false);
        // The first file is compared within this call; the others follow on the timer.
        next();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, TITLE, QString::fromUtf8(e.what()));
    }
}

// Needs the result to be stored already, and a table row whose id is the same index. A failed file
// shows its error instead of scores.
void DgrVisualMatchDialog::show_row(std::size_t index) {
    const Result &r = results_[index];
    const QString id = QString::number(index);
    const QString name = QFileInfo(r.path).fileName();
    QStringList values;
    if (r.result) {
        values = {name, one_decimal(r.result->score), one_decimal(r.result->structure * 100.0),
                  std::isfinite(r.result->detail) ? one_decimal(r.result->detail * 100.0) : QStringLiteral("—"),
                  dgr::difference_note(int(r.result->differences.size()), r.shift)};
    } else {
        values = {name, QStringLiteral("—"), QStringLiteral("—"), QStringLiteral("—"), r.error};
    }
    const QStringList columns{"file", "score", "stones", "details", "result"};
    for (int c = 0; c < columns.size(); ++c) table_->set_value(id, columns[c], values[c]);
}

// Compares the file whose index equals the number of results so far. One file per tick leaves the
// window free to handle Stop and other input between files. When all files are done, it ranks the
// table instead.
void DgrVisualMatchDialog::next() {
    pending_.reset();
    if (!running_ || !active_grid) return;
    // 1.
    if (results_.size() >= std::size_t(candidates_.size())) {
        // Ends the run first, because confirm() refuses to act while running_ is set.
        stop();
        std::vector<recognition::NamedResult> named;
        // Failed files are passed on with an empty result and their error text, so the conclusion
        // gets an entry for every candidate.
        for (const Result &r : results_)
            named.push_back({QFileInfo(r.path).fileName(), r.result.value_or(recognition::CompareResult{}),
                             r.result ? QString() : r.error});
        status_.set(recognition::conclusion(named));
        std::vector<std::size_t> order(results_.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        // Failed files count as -1 and sink below the scored ones, and equal scores keep their
        // order. Scores of 71, failed and 88 give the order 2, 0, 1.
        const auto score = [this](std::size_t i) { return results_[i].result ? results_[i].result->score : -1.0; };
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return score(a) > score(b); });
        // Only the table rows move. results_ keeps its order, so the ids still lead to the right
        // results.
        for (int k = 0; k < int(order.size()); ++k) table_->move(QString::number(order[std::size_t(k)]), "", k);
        if (!order.empty()) {
            const QString best = QString::number(order.front());
            // Selecting without a notification and then calling select_result() directly makes
            // sure the handler runs exactly once here.
            table_->selection_set({best}, toolkit::Notify::No);
            select_result();
        }
        return;
    }
    // 2.
    const std::size_t index = results_.size();
    Result r;
    r.path = candidates_[qsizetype(index)];
    try {
        // Read for both kinds of diagram, so a file whose visible part cannot be read becomes an
        // error row in either case.
        const recognition::VisibleCells cells = recognition::read_visible(r.path, active_grid->ranges,
                                                                          active_grid->size);
        if (item_ && item_->stored.is_arbitrary()) {
            const BoardView view(active_grid->ranges.col_from, active_grid->ranges.col_to, active_grid->ranges.row_from,
                                 active_grid->ranges.row_to, true);
            // An arbitrary diagram is compared with shifts allowed, and the shift found is kept
            // for the note in the result column.
            const recognition::ShiftedResult shifted = recognition::compare_shifted(
                active_grid->normalized, r.path, view, active_grid->size, active_grid->diameter);
            r.result = shifted.result;
            r.shift = shifted.shift;
        } else {
            r.result = recognition::compare(active_grid->normalized, cells, active_grid->diameter,
                                            active_grid->reference);
        }
    } catch (const std::exception &e) {
        // One unreadable file costs only its own row. It still has to be stored, because the size
        // of results_ drives the run forward.
        r.result.reset();
        r.error = QString::fromUtf8(e.what());
    }
    results_.push_back(std::move(r));
    show_row(index);
    status_.set(QStringLiteral("Compared %1 / %2 files.").arg(results_.size()).arg(candidates_.size()));
    pending_ = after(10, [this] { next(); });
}

// Takes the picture of the selected result. Rows not yet compared, or failed, leave the right pane
// empty.
void DgrVisualMatchDialog::select_result() {
    const QStringList chosen = table_->selection();
    candidate_image_ = QImage();
    if (!chosen.isEmpty()) {
        bool ok = false;
        const int index = chosen.first().toInt(&ok);
        if (ok && index >= 0 && std::size_t(index) < results_.size() && results_[std::size_t(index)].result)
            candidate_image_ = to_image(results_[std::size_t(index)].result->image);
    }
    draw();
}

// Passes the selected file with its page, position and score to the caller. The window closes only
// if the callback returns normally; if it throws, the message is shown and the selection stays for
// another try.
void DgrVisualMatchDialog::confirm() {
    try {
        if (running_) throw core::ValueError(QStringLiteral("Wait for comparison to finish or stop it first."));
        const QStringList chosen = table_->selection();
        bool ok = false;
        // With no selection ok stays false, so the check below covers an empty selection and an id
        // that is no number alike.
        const int index = chosen.isEmpty() ? -1 : chosen.first().toInt(&ok);
        if (!ok || index < 0 || std::size_t(index) >= results_.size() || !item_)
            throw core::ValueError(QStringLiteral("Compare and select a DGR result first."));
        const Result &r = results_[std::size_t(index)];
        if (!r.result)
            throw core::ValueError(QStringLiteral("This candidate could not be compared. Check its geometry first."));
        args_.on_confirm(r.path, item_->page, item_->position.value_or(0), r.result->score);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Confirm DGR match"), QString::fromUtf8(e.what()));
        return;
    }
    close_window();
}

// Stops a running comparison at once, even if the callback then refuses. As in confirm(), an error
// keeps the window open.
void DgrVisualMatchDialog::skip() {
    stop();
    try {
        const QVariant position = diagram_list_->currentData();
        if (!position.isValid()) throw core::ValueError(QStringLiteral("No diagram is chosen"));
        args_.on_skip(page_box_->value(), position.toInt());
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Skip PDF frame"), QString::fromUtf8(e.what()));
        return;
    }
    close_window();
}

// Builds both panes anew from the crop, the entries and the selected result. It paints on copies,
// so neither crop_ nor candidate_image_ picks up lines or circles. For the book pane it also
// stores the scale and offset that corner_click() needs.
void DgrVisualMatchDialog::draw() {
    QImage left = to_image(crop_);
    QImage right = candidate_image_.copy();
    const auto number = [](QLineEdit *e, bool integer) {
        return dgr::geometry_number(e->text(), QStringLiteral("value"), integer);
    };
    std::optional<std::array<double, 4>> corners;
    std::optional<std::array<int, 4>> ranges;
    try {
        std::array<double, 4> c{};
        std::array<int, 4> r{};
        for (std::size_t i = 0; i < 4; ++i) {
            c[i] = number(corner_entries_[i], false);
            r[i] = int(number(range_entries_[i], true));
        }
        // Both are set only after all eight entries have parsed, so half-typed input gives a plain
        // picture rather than a partly wrong grid.
        corners = c;
        ranges = r;
    } catch (const std::exception &) {
        // an entry that does not parse leaves the overlay out
    }
    if (!left.isNull() && overlay_box_->isChecked() && corners && ranges) {
        const auto &[l, t, rr, b] = *corners;
        const int columns = (*ranges)[1] - (*ranges)[0] + 1, rows = (*ranges)[3] - (*ranges)[2] + 1;
        QPainter painter(&left);
        painter.setPen(QPen(QColor("#0088cc"), 1));
        for (int i = 0; i < columns && columns > 1; ++i) {
            const double x = l + (rr - l) * i / (columns - 1);
            painter.drawLine(QPointF(x, t), QPointF(x, b));
        }
        for (int j = 0; j < rows && rows > 1; ++j) {
            const double y = t + (b - t) * j / (rows - 1);
            painter.drawLine(QPointF(l, y), QPointF(rr, y));
        }
    }
    // the differing cells of the selected result
    const QStringList chosen = table_->selection();
    bool ok = false;
    const int index = chosen.isEmpty() ? -1 : chosen.first().toInt(&ok);
    // The circles need a result with a picture, the frozen grid and readable corners. They do not
    // depend on the overlay box, so hiding the grid leaves them visible.
    if (ok && index >= 0 && std::size_t(index) < results_.size() && results_[std::size_t(index)].result &&
        !right.isNull() && active_grid && corners) {
        const recognition::BoardRanges &g = active_grid->ranges;
        const auto &[l, t, rr, b] = *corners;
        // The cell counts come from the frozen grid, because the differences were found on it,
        // while the position on the crop follows the corner entries.
        const double sx = g.col_to > g.col_from ? (rr - l) / (g.col_to - g.col_from) : 0;
        const double sy = g.row_to > g.row_from ? (b - t) / (g.row_to - g.row_from) : 0;
        // These painters live only inside this block, so they have finished before show() reads
        // the two images.
        QPainter on_crop(&left), on_candidate(&right);
        for (QPainter *p : {&on_crop, &on_candidate}) {
            p->setPen(QPen(QColor("#e03030"), 2));
            p->setBrush(Qt::NoBrush);
        }
        for (const auto &[i, j] : results_[std::size_t(index)].result->differences) {
            if (!left.isNull()) on_crop.drawEllipse(QPointF(l + i * sx, t + j * sy), 0.48 * sx, 0.48 * sy);
            // The candidate picture has cells of 40 pixels with their centres at 20 + 40 * i, so
            // column 2 is at x = 100. The radius of 0.48 cells keeps neighbouring circles apart.
            on_candidate.drawEllipse(QPointF(20 + 40 * i, 20 + 40 * j), 0.48 * 40, 0.48 * 40);
        }
    }
    // Fits an image into the canvas with its proportions kept and centres it. A 200 x 300 image on
    // a 400 x 300 canvas has factor 1 and starts at x = 100. Without an image the factor stays 0,
    // which corner_click() takes as nothing to click on.
    const auto show = [](MappingCanvas *canvas, const QImage &image, double *scale, QPointF *offset) {
        // At least one pixel each way, because a QImage of size zero is null and cannot be painted
        // on.
        const QSize size = canvas->size().expandedTo(QSize(1, 1));
        QImage out(size, QImage::Format_RGB32);
        out.fill(canvas->background());
        double factor = 0;
        QPointF at;
        if (!image.isNull()) {
            factor = std::min(double(size.width()) / image.width(), double(size.height()) / image.height());
            const int w = std::max(1, int(std::lround(image.width() * factor)));
            const int h = std::max(1, int(std::lround(image.height() * factor)));
            at = QPointF((size.width() - w) / 2.0, (size.height() - h) / 2.0);
            QPainter painter(&out);
            painter.drawImage(QRectF(at, QSizeF(w, h)), image);
        }
        if (scale) *scale = factor;
        if (offset) *offset = at;
        canvas->set_picture(out);
    };
    show(book_canvas_, left, &display_scale_, &display_offset_);
    show(candidate_canvas_, right, nullptr, nullptr);
}

// Can be called at any time, also when nothing is running. Cancelling the timer matters because a
// tick left over from this run could otherwise act on a later one. Results already computed stay;
// clearing them is the task of invalidate().
void DgrVisualMatchDialog::stop() {
    running_ = false;
    if (pending_) {
        toolkit::scheduler().cancel(*pending_);
        pending_.reset();
    }
    if (QPushButton *b = buttons_.value(QStringLiteral("Compare selected"))) b->setEnabled(true);
}

void DgrVisualMatchDialog::close_window() {
    stop();
    destroy_window();
}

// Keeps one window per slot. An open one is brought to the front with the viewer it was created
// with, so the viewer passed here is used only for a new window. The QPointer becomes null when
// its widget is deleted, and is_destroyed() rules out a window that is already closed but not yet
// deleted.
DgrVisualMatchDialog *open_dgr_visual_match(const VisualMatchViewer &viewer, QPointer<QWidget> &slot) {
    if (auto *kept = dynamic_cast<DgrVisualMatchDialog *>(slot.data()); kept && !kept->is_destroyed()) {
        kept->show();
        kept->raise();
        kept->activateWindow();
        return kept;
    }
    auto *window = new DgrVisualMatchDialog(viewer);
    window->show();
    slot = window;
    return window;
}

} // namespace eklo::book::editor
