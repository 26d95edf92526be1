// The board geometry window's runs: analysis of many placements and the calibration of the book's
// stone diameters as chains of timer steps, the geometry profile, and the way through the Lab.
#include "eklo_book/editor/recognition/board_geometry_dialog.h"

#include "eklo_book/editor/recognition/lab_board_geometry.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_recognition/geometry_calibration.h"
#include "eklo_recognition/recognition_settings.h"
#include "eklo_recognition/windows/recognition_lab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <set>

namespace eklo::book {

namespace {

// Title shared by the error boxes of the runs and of the Lab's return button.
const QString BOX_TITLE = QStringLiteral("Board geometry");
// Stands in for the SGF in apply_lab_return when a placement has none, so that geometry_from_lab
// still gets a 19×19 board to place the grid on.
const QString EMPTY_BOARD = QStringLiteral("(;GM[1]FF[4]SZ[19])");
// Object name of the bar put into the Lab. _install_geometry_return finds an earlier bar by it, so
// setting and searching must use the same text.
const char *const RETURN_BAR = "board_geometry_return";
// Pause between two steps of a run. Each step hands control back to the event loop, which is what
// lets the window repaint and _stop be called during a run.
constexpr int STEP_MS = 10;
constexpr int MAX_SAMPLES = 36;
// Cap on what one diagram adds to the calibration, so a crowded board cannot outweigh the rest.
// With 36 samples at most 1440 diameters are collected.
constexpr int DIAMETERS_PER_SAMPLE = 40;

// One known end is enough to count as saved, so a partly filled range is protected as well.
bool has_saved_geometry(const Placement &p) {
    return p.stored.col_from() || p.stored.col_to() || p.stored.row_from() || p.stored.row_to();
}

// All four ends are needed, because board_geometry_crop_rect refuses a box with a missing one.
bool has_box(const Placement &p) { return p.box[0] && p.box[1] && p.box[2] && p.box[3]; }

QString position_text(const Placement &p) { return p.position ? QString::number(*p.position) : QStringLiteral("?"); }

// Size and type are compared first, since cv::compare needs matching matrices. Two empty images of
// the same type count as equal.
bool same_pixels(const cv::Mat &a, const cv::Mat &b) {
    if (a.size() != b.size() || a.type() != b.type()) return false;
    if (a.empty()) return true;
    cv::Mat diff;
    cv::compare(a, b, diff, cv::CMP_NE);
    // countNonZero accepts a single channel only, so the mask of a colour image is viewed as one
    // wide channel before counting.
    return cv::countNonZero(diff.reshape(1)) == 0;
}

} // namespace

// Spreads at most MAX_SAMPLES row indices evenly over the table, in rising order and with both the
// first and the last row. For 100 rows the step is 99/35, so k = 1 gives 2, k = 2 gives 5 and k =
// 35 gives 99. Up to 36 rows are all taken, and a count of zero or less gives an empty list.
QList<int> BoardGeometryDialog::calibration_samples(int count) {
    QList<int> out;
    if (count <= 0) return out;
    if (count <= MAX_SAMPLES) {
        for (int i = 0; i < count; ++i) out.append(i);
        return out;
    }
    std::set<int> seen;
    for (int k = 0; k < MAX_SAMPLES; ++k) {
        const int index = int(double(k) * (count - 1) / (MAX_SAMPLES - 1));
        if (seen.insert(index).second) out.append(index);
    }
    return out;
}

// Prepares a run and queues its first step; the measuring itself happens later in calibrate_next
// and next. `calibrate` asks for the book's stone diameters only, `selected_only` limits the
// analysis to the selected rows and passes over the protection of saved geometry.
void BoardGeometryDialog::_start(bool calibrate, bool selected_only) {
    if (running_) return;
    // An anchor changed in the box but not yet remembered is stored before the range is loaded
    // again.
    if (const std::optional<int> shown = shown_index(); shown && anchor_box->currentText() != quick_.anchor)
        remember_anchor_for(*shown, anchor_box->currentText());
    // The selection is kept as link ids, because row indices may mean other placements once the
    // range has been reloaded.
    QList<qint64> selected_links;
    for (int i : selected_items()) selected_links.append(items_[i].placement.link_id);
    if (selected_only && selected_links.isEmpty()) {
        set_status(QStringLiteral("Select diagrams to redefine first."));
        return;
    }
    std::vector<double> diameters;
    int v_margin = 1, h_margin = 1;
    // The fields are read before the range is loaded, so a mistyped diameter or margin ends here
    // with the loaded rows as they were.
    try {
        diameters = _read_sizes();
        std::tie(v_margin, h_margin) = position_margins(v_margin_edit->text(), h_margin_edit->text());
    } catch (const std::exception &e) {
        show_error_box(BOX_TITLE, core::error_text(e));
        return;
    }
    const std::optional<qint64> old_source = source_;
    if (!_load_range()) return;
    reselect(selected_links, old_source);
    _select(true);

    // Without a selection every loaded row is a target, except those with saved geometry while the
    // protection box is ticked.
    QList<int> targets;
    if (selected_only) {
        targets = selected_items();
    } else {
        for (int i = 0; i < items_.size(); ++i)
            if (!protect_saved_check->isChecked() || !has_saved_geometry(items_[i].placement)) targets.append(i);
    }
    // Candidates belong to one run and are dropped even when only calibrating. Placements without
    // an SGF or with an anchor chosen by hand get none.
    candidates_.clear();
    if (!calibrate) {
        for (int i : targets) {
            const Placement &p = items_[i].placement;
            if (p.sgf.isEmpty() || manual_anchors_.contains(p.link_id)) continue;
            // A position that cannot be cropped with these margins simply has no candidate; the
            // placement stays a target and is still measured.
            try {
                candidates_.insert(p.link_id, crop_position(p.sgf, p.n_var, v_margin, h_margin));
            } catch (const core::ValueError &) {
            }
        }
    }
    if (selected_only) select_items(targets);
    // Rows left out of the run say why in their message. The targets keep their old message until
    // their own step.
    const std::set<int> chosen(targets.begin(), targets.end());
    for (int i = 0; i < items_.size(); ++i) {
        if (chosen.count(i)) continue;
        items_[i].message = has_saved_geometry(items_[i].placement) ? QStringLiteral("Saved geometry protected")
                                                                    : QStringLiteral("Not selected");
        refresh_row(i);
    }

    // A fresh state resets the sample and target counters and the collected diameters of the run
    // before.
    run_ = RunState{};
    run_.targets = targets;
    run_.auto_save = auto_save_check->isChecked();
    run_.diameters = diameters;
    run_.calibrate_only = calibrate;
    running_ = true;
    // Each queued step carries this number and does nothing once it is out of date, so a timer
    // left over from a stopped run cannot continue in a new one.
    const quint64 generation = ++run_generation_;
    update_crop_button();
    if (!calibrate && targets.isEmpty()) {
        finish_run(QStringLiteral(
            "No diagrams to analyse. Saved geometry is protected; use Analyse selected to redefine it."));
        return;
    }
    // Calibration comes first when it was asked for, or when there are targets but neither typed
    // diameters nor learned grid steps to measure with.
    if (!items_.isEmpty() && (calibrate || (!targets.isEmpty() && diameters.empty() && grid_steps_.empty()))) {
        run_.samples = calibration_samples(int(items_.size()));
        after_idle([this, generation] { calibrate_next(generation); });
    } else {
        // A calibration asked for on an empty table also lands here; with the flag cleared, next
        // finds no targets and finishes at once with 0 placements checked.
        run_.calibrate_only = false;
        after_idle([this, generation] { next(generation); });
    }
}

// Measures one sample per call and queues itself for the next. When the samples are used up, it
// turns the collected diameters into modes, saves them, and either ends the run or passes on to
// next.
void BoardGeometryDialog::calibrate_next(quint64 generation) {
    if (!running_ || generation != run_generation_) return;
    if (run_.sample_index < run_.samples.size()) {
        const int n = int(run_.samples.size());
        // The counter moves on before the measuring, so a failing sample is not tried again and
        // the status below shows a number starting at 1.
        const int index = run_.samples[run_.sample_index++];
        const Placement &p = items_[index].placement;
        set_status(QStringLiteral("Calibrating book profile: sample %1/%2; page %3")
                       .arg(run_.sample_index)
                       .arg(n)
                       .arg(p.page));
        try {
            const std::vector<double> found = recognition::stone_diameters(crop_of(p));
            const size_t keep = std::min<size_t>(found.size(), DIAMETERS_PER_SAMPLE);
            run_.collected.insert(run_.collected.end(), found.begin(), found.begin() + std::ptrdiff_t(keep));
        } catch (const std::exception &) {
            // A sample that cannot be cut or measured is skipped.
        }
        after(STEP_MS, [this, generation] { calibrate_next(generation); });
        return;
    }
    const std::optional<std::vector<double>> modes = recognition::diameter_modes(run_.collected);
    const bool found = modes && !modes->empty();
    // The profile is written before the run and the field take over the new diameters. If writing
    // fails the run ends and the field keeps its text. Without a profile path the diameters serve
    // this window only.
    if (found) {
        if (!host_.profile_path.isEmpty()) {
            try {
                recognition::save_profile(host_.profile_path, *modes, grid_steps_);
            } catch (const std::exception &e) {
                finish_run(QStringLiteral("Could not save book profile: %1").arg(core::error_text(e)));
                return;
            }
        }
        run_.diameters = *modes;
        diameters_edit->setText(stone_diameters_text(*modes));
    }
    if (run_.calibrate_only) {
        finish_run(found ? QStringLiteral("Profile calibrated. Click Analyse to measure geometry.")
                         : QStringLiteral("No reliable stone sizes found. Enter diameters manually or inspect a "
                                          "crop in Grid Lab."));
        return;
    }
    // An analysis goes on even when no modes were found; the measuring then gets an empty list of
    // diameters.
    after(STEP_MS, [this, generation] { next(generation); });
}

// Measures one target per call and queues itself for the next. An error stays in its row as the
// message and does not end the run.
void BoardGeometryDialog::next(quint64 generation) {
    if (!running_ || generation != run_generation_) return;
    if (run_.next >= run_.targets.size()) {
        finish_run(QStringLiteral("Complete: %1 placements checked. Click a row to review or edit its range.")
                       .arg(run_.targets.size()));
        _select(true);
        return;
    }
    const int index = run_.targets[run_.next++];
    GeometryRow &row = items_[index];
    set_status(
        QStringLiteral("Page %1, diagram %2 — measuring…").arg(row.placement.page).arg(position_text(row.placement)));
    try {
        const recognition::GeometryResult r = _measure_geometry(row, run_.diameters);
        // The result is stored before the automatic save, so if saving fails the row still holds
        // its measured proposal and only the message becomes the error.
        row.result = r;
        row.proposed = r.view;
        row.message = r.reasons.isEmpty() ? QStringLiteral("Ready for confirmation")
                                          : r.reasons.join(QStringLiteral("; "));
        if (run_.auto_save && r.auto_safe) {
            host_.save_placements({{&row.placement, r.view}});
            row.message = QStringLiteral("Saved automatically");
        }
    } catch (const std::exception &e) {
        row.message = core::error_text(e);
        // A failed measurement does not wipe an earlier proposal; the stored range is offered only
        // where there was none.
        if (!row.proposed) row.proposed = row.placement.stored;
    }
    refresh_row(index);
    // The edit fields follow the run only while this placement is the one shown.
    if (source_ == row.placement.link_id) show_fields(row.proposal(), row);
    after(STEP_MS, [this, generation] { next(generation); });
}

// Common end of every run, whether complete, stopped or failed. Raising the generation here makes
// steps that are already queued return without effect.
void BoardGeometryDialog::finish_run(const QString &message) {
    running_ = false;
    ++run_generation_;
    update_crop_button();
    set_status(message);
}

// Rows measured so far keep their results and proposals, and so do the automatic saves already
// made. Does nothing when no run is active.
void BoardGeometryDialog::_stop() {
    if (!running_) return;
    finish_run(QStringLiteral("Stopped. Analysed placements remain available for review."));
}

void BoardGeometryDialog::_save_profile() {
    if (running_) return;
    try {
        const std::vector<double> diameters = _read_sizes();
        // Thrown inside the own try block, so a missing profile path is reported in the status
        // line like a failed write.
        if (host_.profile_path.isEmpty())
            throw core::OSError(QStringLiteral("No book geometry profile for this window."));
        recognition::save_profile(host_.profile_path, diameters, grid_steps_);
        set_status(QStringLiteral("Saved book geometry profile: %1").arg(QFileInfo(host_.profile_path).fileName()));
    } catch (const std::exception &e) {
        set_status(core::error_text(e));
    }
}

// Opens the shown diagram in the Lab, or else the first one in the table with a complete box. An
// empty table is filled from the page fields first. The Lab gets a profile named after the book's
// profile file and a bar for sending the grid back.
void BoardGeometryDialog::_open_lab() {
    if (running_) {
        set_status(QStringLiteral("Stop analysis before opening Grid Lab."));
        return;
    }
    std::optional<int> sample = shown_index();
    if (!sample) {
        if (items_.isEmpty()) {
            try {
                const auto [first, last] = board_geometry_page_range(start->value(), end->value(), host_.page_count());
                // The records are fetched before the table is cleared, so a failed load leaves the
                // rows alone.
                const QList<Placement> records = host_.load_placements(first, last);
                items_.clear();
                for (const Placement &p : records) items_.append(GeometryRow{p, std::nullopt, std::nullopt, QString()});
                // Marks Lab bars installed before this load as outdated; apply_lab_return compares
                // the number.
                ++load_generation_;
                fill_table();
            } catch (const std::exception &e) {
                show_error_box(BOX_TITLE, core::error_text(e));
                return;
            }
        }
        for (int i = 0; i < items_.size() && !sample; ++i)
            if (has_box(items_[i].placement)) sample = i;
    }
    if (!sample) {
        set_status(QStringLiteral("No marked diagram is available in the range"));
        return;
    }
    const GeometryRow &row = items_[*sample];
    try {
        const std::vector<double> diameters = _read_sizes();
        if (!host_.open_lab) throw core::RuntimeError(QStringLiteral("The recognition Lab is not available."));
        RecognitionItem item;
        item.image = crop_of(row.placement);
        item.page = row.placement.page;
        item.index = row.placement.position.value_or(0);
        item.dia_id = row.placement.diagram_id;
        item.n_var = row.placement.n_var;
        item.name = QStringLiteral("Book %1 geometry sample")
                        .arg(host_.book_id ? QString::number(*host_.book_id) : QString());
        item.deskew_processed = true;
        recognition::RecognitionLab *lab = host_.open_lab({item});
        if (!lab) throw core::RuntimeError(QStringLiteral("The recognition Lab is not available."));

        // The name comes from the profile file without its last suffix, so a file "sample.json"
        // gives "sample — geometry".
        const QString name = QFileInfo(host_.profile_path).completeBaseName() + QStringLiteral(" — geometry");
        const bool known = lab->profiles.contains(name);
        // A profile the Lab already knows keeps its other settings; only the name and the stone
        // diameter are renewed from this window.
        QVariantMap settings = known ? lab->profiles.value(name) : recognition::RecognitionSettings::DEFAULTS;
        settings.insert(QStringLiteral("_profile_name"), name);
        // The Lab takes one diameter, so only the first of the field is used. An empty field gives
        // 0 with the mode "auto".
        settings.insert(QStringLiteral("stone_diameter_px"), diameters.empty() ? 0.0 : diameters.front());
        settings.insert(QStringLiteral("stone_diameter_mode"),
                        diameters.empty() ? QStringLiteral("auto") : QStringLiteral("fixed"));
        // The measured size only fills a new profile, so board settings already held in a known
        // one are not overwritten.
        if (row.result && !known) {
            settings.insert(QStringLiteral("board_size"), QStringLiteral("arbitrary"));
            settings.insert(QStringLiteral("board_width"), row.result->width);
            settings.insert(QStringLiteral("region_width"), row.result->width);
            settings.insert(QStringLiteral("board_height"), row.result->height);
            settings.insert(QStringLiteral("region_height"), row.result->height);
            settings.insert(QStringLiteral("board_type"), QStringLiteral("internal"));
        }
        lab->profiles.insert(name, settings);
        lab->_apply_profile(name);

        // Comes after the profile is applied, because the bar records the diagram and image the
        // Lab holds at that moment.
        _install_geometry_return(lab, row);
        set_status(QStringLiteral("Detect Grid in Lab, then click Apply to Board Geometry to review the result here."));
    } catch (const std::exception &e) {
        show_error_box(BOX_TITLE, core::error_text(e));
    }
}

// Puts the return bar on top of the Lab and records what it belongs to. An older bar is removed
// first, so the Lab carries one such bar, tied to the latest placement.
void BoardGeometryDialog::_install_geometry_return(recognition::RecognitionLab *lab, const GeometryRow &record) {
    if (QWidget *old = lab->findChild<QWidget *>(QString::fromLatin1(RETURN_BAR))) {
        lab->top_bars()->removeWidget(old);
        delete old;
    }
    auto *bar = new QWidget(lab);
    bar->setObjectName(QString::fromLatin1(RETURN_BAR));
    auto *bar_layout = new QHBoxLayout(bar);
    auto *apply = new QPushButton(QStringLiteral("Apply to Board Geometry"), bar);
    bar_layout->addWidget(apply);
    bar_layout->addWidget(
        new QLabel(QStringLiteral("Return the detected grid for review; save line ranges in Board geometry."), bar));
    bar_layout->addStretch();
    lab->top_bars()->insertWidget(0, bar);

    // What apply_lab_return checks on the click: the placement, the load it came from, and the
    // Lab's diagram and image.
    LabReturn kept;
    kept.link_id = record.placement.link_id;
    kept.load = load_generation_;
    if (const recognition::LabDiagram *diagram = lab->current_diagram()) {
        kept.record = diagram->record;
        kept.name = diagram->name;
    }
    // Copying a cv::Mat shares its pixels. Without the clone, an edit made in place would change
    // both sides and the later comparison would find no difference.
    kept.image = lab->current_image.clone();
    // Either window can be gone when the button is clicked, so the handler holds guarded pointers
    // and tests both.
    QPointer<BoardGeometryDialog> self(this);
    QPointer<recognition::RecognitionLab> lab_ref(lab);
    connect(apply, &QPushButton::clicked, bar, [self, lab_ref, kept] {
        if (!lab_ref) return;
        if (!self) {
            toolkit::dialogs().show_error(
                lab_ref, BOX_TITLE,
                QStringLiteral("The Board geometry window was closed. Open Grid Lab from it again."));
            return;
        }
        self->apply_lab_return(lab_ref, kept);
    });
}

// Takes the Lab's grid back as a proposal for the placement; nothing is saved to the book here. It
// refuses if the Lab's diagram or pixels changed, if a run is active, or if the table was loaded
// anew since the bar was installed.
void BoardGeometryDialog::apply_lab_return(recognition::RecognitionLab *lab, const LabReturn &kept) {
    const auto refuse = [this, lab](const QString &text) { show_error_box(BOX_TITLE, text, lab); };
    const recognition::LabDiagram *diagram = lab->current_diagram();
    if (!diagram || diagram->record != kept.record || diagram->name != kept.name) {
        refuse(QStringLiteral("The Lab diagram has changed. Open Grid Lab from Board geometry again."));
        return;
    }
    if (!same_pixels(lab->current_image, kept.image)) {
        refuse(QStringLiteral("The Lab image has changed. Open Grid Lab from Board geometry again."));
        return;
    }
    const int index = index_of_link(kept.link_id);
    if (running_ || index < 0 || kept.load != load_generation_) {
        refuse(QStringLiteral("The geometry selection has changed. Open Grid Lab again."));
        return;
    }
    GeometryRow &row = items_[index];
    try {
        // An absent or empty Lab grid is passed on as no grid, leaving it to geometry_from_lab to
        // decide.
        std::optional<LabGrid> grid;
        if (lab->grid_info && !lab->grid_info->empty())
            grid = LabGrid{lab->grid_info->grid_size, lab->grid_info->intersections(), QString()};
        const QString sgf = row.placement.sgf.isEmpty() ? EMPTY_BOARD : row.placement.sgf;
        const recognition::GeometryResult r = geometry_from_lab(grid, lab->current_profile_settings, sgf,
                                                                row.proposal());
        // The learned spacing changes only this window's steps; the profile file keeps the old
        // ones until a profile is saved. This comes after geometry_from_lab, so a grid it rejects
        // teaches nothing.
        if (const auto spacing = grid_spacing(r)) {
            grid_steps_ = learn_grid_step(grid_steps_, *spacing);
            grid_scale_label->setText(_grid_scale_text());
        }
        row.result = r;
        row.proposed = r.view;
        row.message = QStringLiteral("Grid and book scale received from Lab. Save profile to keep the calibration. ") +
                      r.reasons.join(u' ');
        refresh_row(index);
        select_items({index});
        _select(true);
        lab->hide();
        raise();
        activateWindow();
    } catch (const std::exception &e) {
        refuse(core::error_text(e));
    }
}

} // namespace eklo::book
