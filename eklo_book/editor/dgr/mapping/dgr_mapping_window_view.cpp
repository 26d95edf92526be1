// Drawing of the page and the previews, showing pages, selection and navigation.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"
#include "eklo_book/editor/dgr/mapping/dgr_mapping_window.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"
#include "eklo_problems/ingest/dgr/sequence_tree.h"
#include "eklo_problems/ingest/sgf_diagram_frame.h"
#include "eklo_recognition/dgr_visual_match.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/sgf/sgf_charset.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_writer.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

namespace eklo::book::editor {

using dgr_workflows::Slot;

namespace {

// Converts frame box units to pixels of page_image_, both for the outlines and for the crop. The
// picture from viewer.render_page has to be rendered at this same scale, or the outlines and the
// crop drift away from the diagrams.
constexpr double PAGE_SCALE = 1.5;

// The visible grid of a source file in lines (width, height): an SGF diagram's cells, a DGR
// file's grid.
QSize visible_cells(const QString &path) {
    // The suffix test ignores case, so "A.SGF" is measured as an SGF diagram too; any other suffix
    // goes to the DGR frame reader.
    if (QFileInfo(path).suffix().compare(u"sgf", Qt::CaseInsensitive) == 0) {
        const problems::VisibleCells cells = problems::visible_cells(path);
        return {cells.width, cells.height};
    }
    const problems::dgr::Frame grid = problems::dgr::frame(path);
    return {grid.width, grid.height};
}

} // namespace

// Builds a new node from the root's properties alone, so setup stones stored in the root stay
// while every later move and variation is dropped. Text that yields no tree throws ValueError.
QString root_only_sgf(const QString &sgf) {
    const std::unique_ptr<shared::SGFNode> root = shared::SGFParser().parse_tree(sgf);
    if (!root) throw core::ValueError(QStringLiteral("Invalid SGF"));
    return shared::write_sgf(shared::SGFNode(root->properties));
}

namespace {

// Accepts single-channel images only. The QImage constructor merely wraps the matrix buffer, so
// copy() is needed to let the result outlive mat; passing the step keeps rows aligned when they
// are padded.
QImage gray_image(const cv::Mat &mat) {
    cv::Mat gray = mat;
    if (mat.channels() != 1) throw core::RuntimeError(QStringLiteral("Unexpected preview image"));
    return QImage(gray.data, gray.cols, gray.rows, int(gray.step), QImage::Format_Grayscale8).copy();
}

// The picture shrunk (never enlarged) to fit the size, centred on an image of that size.
QImage fitted(const QImage &image, QSize size, const QColor &background) {
    // A widget without a layout yet can report a zero size. At least one pixel is kept so that the
    // image is not null and can be painted on.
    size = size.expandedTo(QSize(1, 1));
    QImage out(size, QImage::Format_RGB32);
    out.fill(background);
    // A null picture gives a plain background, which callers use to blank a canvas.
    if (image.isNull()) return out;
    QImage scaled = image;
    if (image.width() > size.width() || image.height() > size.height())
        scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // A 600x600 picture in a 300x200 area is first scaled to 200x200, then drawn at x = (300 -
    // 200) / 2 = 50, y = 0.
    QPainter painter(&out);
    painter.drawImage((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2, scaled);
    return out;
}

// Both ends belong to the range.
bool contains(const std::pair<int, int> &bounds, int page) { return page >= bounds.first && page <= bounds.second; }

} // namespace

QImage DgrMappingDialog::page_picture() const { return page_canvas_->picture(); }
QImage DgrMappingDialog::crop_picture() const { return crop_canvas_->picture(); }
QImage DgrMappingDialog::source_picture() const { return source_canvas_->picture(); }
QString DgrMappingDialog::preview_caption() const { return preview_label_->text(); }

// Each call cancels the pending redraw and starts the 80 ms wait again, so a burst of calls ends
// in a single draw.
void DgrMappingDialog::schedule_draw() {
    if (redraw_) toolkit::scheduler().cancel(*redraw_);
    redraw_ = after(80, [this] {
        // The handle is dropped before draw() runs; otherwise draw() would try to cancel the very
        // timer that is calling it.
        redraw_.reset();
        draw();
    });
}

// Repaints the page with its frames, then the crop, then the source preview. A direct call makes a
// scheduled redraw pointless, so that one is cancelled first.
void DgrMappingDialog::draw() {
    if (redraw_) {
        toolkit::scheduler().cancel(*redraw_);
        redraw_.reset();
    }
    const QSize size = page_canvas_->size().expandedTo(QSize(1, 1));
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(page_canvas_->background());
    // Rebuilt together with the picture, so clicks are tested against what is on screen. Without a
    // page image the list stays empty and frame_at finds nothing.
    hit_boxes.clear();
    if (!page_image_.isNull()) {
        // The smaller ratio keeps the whole page visible, and unlike fitted() it may enlarge. A
        // 900x1200 image on a 600x600 canvas gives min(0.67, 0.5) = 0.5, so it is drawn as 450x600
        // with ox = 75 and oy = 0.
        const double ratio = std::min(double(size.width()) / page_image_.width(),
                                      double(size.height()) / page_image_.height());
        const int width = std::max(1, int(std::lround(page_image_.width() * ratio)));
        const int height = std::max(1, int(std::lround(page_image_.height() * ratio)));
        const double ox = (size.width() - width) / 2.0, oy = (size.height() - height) / 2.0;
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(ox, oy, width, height), page_image_);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        for (const auto &[slot, target] : model_->frame_slots) {
            if (slot.first != rendered_page_ || !target.has_box()) continue;
            // Box units go to image pixels and then to canvas pixels. With ratio 0.5, k is 0.75,
            // so a box edge at 100 lands at ox + 75.
            const double k = PAGE_SCALE * ratio;
            const QRectF rect(QPointF(ox + *target.box[0] * k, oy + *target.box[1] * k),
                              QPointF(ox + *target.box[2] * k, oy + *target.box[3] * k));
            const bool owned = !owners(slot).isEmpty();
            // Selection wins over ownership: the selected frame is blue even when it has an owner,
            // other owned frames are green and free ones red. The tick in the label still shows
            // ownership on a selected frame.
            const QColor colour = selected_slot_ == slot ? QColor("#00bfff")
                                  : owned                ? QColor("#20be40")
                                                         : QColor("#ff5050");
            painter.setPen(QPen(colour, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.normalized());
            const QString label = QStringLiteral("#%1").arg(slot.second) + (owned ? QStringLiteral(" ✓") : QString());
            painter.drawText(QRectF(rect.normalized().topLeft() + QPointF(3, 3), QSizeF(200, 20)),
                             Qt::AlignLeft | Qt::AlignTop, label);
            // Stored in canvas coordinates, so frame_at needs points in those coordinates as well.
            hit_boxes.emplace_back(rect.normalized(), slot);
        }
    }
    page_canvas_->set_picture(canvas);

    QImage crop;
    // The crop is shown only while the selected frame lies on the rendered page; in other cases
    // crop stays null and its canvas goes blank.
    if (!page_image_.isNull() && selected_slot_ && selected_slot_->first == rendered_page_) {
        const auto found = model_->frame_slots.find(*selected_slot_);
        if (found != model_->frame_slots.end() && found->second.has_box()) {
            const auto &box = found->second.box;
            // A QRect built from two points includes both corners, hence the -1 on the far one.
            // Edges 10 and 50 become pixels 15 to 74, a width of 60 = 40 * 1.5. Clipping to the
            // image keeps copy() from adding pixels beyond the page.
            const QRect cut = QRect(QPoint(int(std::lround(*box[0] * PAGE_SCALE)),
                                           int(std::lround(*box[1] * PAGE_SCALE))),
                                    QPoint(int(std::lround(*box[2] * PAGE_SCALE)) - 1,
                                           int(std::lround(*box[3] * PAGE_SCALE)) - 1))
                                  .normalized()
                                  .intersected(page_image_.rect());
            if (!cut.isEmpty()) crop = page_image_.copy(cut);
        }
    }
    crop_canvas_->set_picture(fitted(crop, crop_canvas_->size(), crop_canvas_->background()));
    draw_source();
}

// Returns the cached picture or renders a new one: the root position of the file's tree when
// initial is set, otherwise the source itself. Failures are thrown, and draw_source turns them
// into a status message.
QImage DgrMappingDialog::source_preview(const QString &name, bool initial) {
    // The selected frame is part of the key because its placement decides which part of the board
    // the cells are read as. The initial position does not depend on the frame, so one entry per
    // name is enough.
    const CacheKey key{name, initial          ? QStringLiteral("initial")
                             : selected_slot_ ? frame_row_id(*selected_slot_)
                                              : QString()};
    const auto cached = dgr_cache.find(key);
    if (cached != dgr_cache.end()) return cached->second;
    QImage image;
    if (initial) {
        const auto tree = source_tree(name);
        if (!tree) throw core::ValueError(QStringLiteral("No tree holds %1").arg(name));
        image = shared::render_sgf_preview(root_only_sgf(tree->sgf()), 600);
    } else {
        if (!files_.contains(name)) throw core::ValueError(QStringLiteral("Unknown DGR source"));
        const QString file = std::get<2>(files_.value(name));
        const QSize cells = visible_cells(file);
        // Without placement data the visible grid is taken as a whole board: a 10x8 grid means
        // columns 1 to 10 and rows 1 to 8 on a 10x8 board.
        recognition::BoardRanges range{1, cells.width(), 1, cells.height()};
        QSize board = cells;
        if (selected_slot_ && viewer.placements) {
            try {
                for (const Placement &p : viewer.placements(selected_slot_->first)) {
                    if (p.position != selected_slot_->second) continue;
                    const auto &v = p.stored;
                    // The stored bounds are used only when all four are present. The loop stops at
                    // the first placement for this position either way, so incomplete bounds leave
                    // the defaults in force.
                    if (v.col_from() && v.col_to() && v.row_from() && v.row_to()) {
                        const auto [w,
                                    h] = shared::sgf_dimensions(p.sgf.isEmpty() ? QStringLiteral("(;SZ[19])") : p.sgf);
                        range = {*v.col_from(), *v.col_to(), *v.row_from(), *v.row_to()};
                        board = QSize(w, h);
                    }
                    break;
                }
            } catch (const std::exception &) {
                // Failing to get placements does not stop the preview. Range and board are reset
                // together because they must describe the same board.
                range = {1, cells.width(), 1, cells.height()};
                board = cells;
            }
        }
        if (file.endsWith(QLatin1String(".sgf"), Qt::CaseInsensitive)) {
            // SGF sources are drawn from their own text; the cell reader reads DGR grids only.
            QFile in(file);
            if (!in.open(QIODevice::ReadOnly)) throw core::ValueError(QStringLiteral("Cannot read %1").arg(name));
            image = shared::render_sgf_preview(shared::decode_sgf_bytes(in.readAll()).text, 600);
        } else {
            image = gray_image(recognition::render_cells(recognition::read_visible(file, range, board)));
        }
    }
    // Reached only after a successful render, so a source that failed is tried again on the next
    // draw.
    dgr_cache[key] = image;
    return image;
}

void DgrMappingDialog::draw_source() {
    // Both buttons must be registered in buttons_ under exactly these texts: value() gives a null
    // pointer for an unknown key, and the pointers are used below without a test.
    QPushButton *diagram = buttons_.value(QStringLiteral("Diagram (1)"));
    QPushButton *initial_button = buttons_.value(QStringLiteral("Initial (0)"));
    if (selected_name.isEmpty()) {
        preview_label_->setText(QStringLiteral("Preview: no DGR assigned"));
        diagram->setEnabled(false);
        initial_button->setEnabled(false);
        source_canvas_->set_picture(fitted(QImage(), source_canvas_->size(), source_canvas_->background()));
        return;
    }
    // preview_initial counts only while a frame with an initial position is in focus; a leftover
    // flag has no effect without initial_focus.
    const bool initial = initial_focus && preview_initial;
    preview_label_->setText(initial         ? QStringLiteral("Preview: Initial (0), before move 1")
                            : initial_focus ? QStringLiteral("Preview: Diagram (1)")
                                            : QStringLiteral("Preview: source DGR"));
    diagram->setEnabled(bool(initial_focus));
    initial_button->setEnabled(bool(initial_focus));
    QImage image;
    try {
        // When this throws, image stays null, so the canvas is blanked instead of keeping the
        // previous file's picture, and the reason goes to the status line.
        image = source_preview(selected_name, initial);
    } catch (const std::exception &e) {
        status_.set(QStringLiteral("%1: %2").arg(selected_name, QString::fromUtf8(e.what())));
    }
    source_canvas_->set_picture(fitted(image, source_canvas_->size(), source_canvas_->background()));
}

// Renders only when the page number changed or no image is held yet; otherwise the existing image
// is just redrawn. Errors end up in the status line and are not passed on.
void DgrMappingDialog::show_page() {
    const int wanted = page();
    if (!contains(page_bounds, wanted)) {
        status_.set(QStringLiteral("Page outside the selected range"));
        return;
    }
    try {
        if (wanted != rendered_page_ || page_image_.isNull()) {
            if (!viewer.render_page) throw core::RuntimeError(QStringLiteral("No page renderer"));
            page_image_ = viewer.render_page(wanted).convertToFormat(QImage::Format_RGB888);
            // Set after the render succeeded, so the number keeps matching page_image_. If the
            // renderer throws, the old image and its number both stay.
            rendered_page_ = wanted;
        }
        draw();
    } catch (const std::exception &e) {
        status_.set(QString::fromUtf8(e.what()));
    }
}

void DgrMappingDialog::turn(int step) {
    // Turning past an end stays on the last allowed page: with bounds 10 to 20, a step of 1 from
    // page 20 gives 20 again.
    set_page(std::clamp(page() + step, page_bounds.first, page_bounds.second));
    show_page();
}

// Among frames that contain the point the smallest area wins, so a 50x50 frame inside a 200x200
// one can still be clicked. With equal areas the one drawn first is kept.
std::optional<dgr_workflows::Slot> DgrMappingDialog::frame_at(const QPointF &point) const {
    const std::pair<QRectF, Slot> *best = nullptr;
    for (const auto &hit : hit_boxes) {
        if (!hit.first.contains(point)) continue;
        if (!best || hit.first.width() * hit.first.height() < best->first.width() * best->first.height()) best = &hit;
    }
    if (!best) return std::nullopt;
    return best->second;
}

void DgrMappingDialog::click_frame(const QPointF &point) {
    clear_pdf_selection();
    const auto found = frame_at(point);
    if (!found) return;
    const Slot slot = *found;
    selected_slot_ = slot;
    sync_book_selection();
    // For a frame with a known source this call also does the page change, drawing and status
    // through select_dgr. The lines below serve only frames without one.
    if (select_frame_assignment(slot)) return;
    status_.set(QStringLiteral("Selected frame: page %1, position %2. Click Assign.").arg(slot.first).arg(slot.second));
    draw();
}

// Looks for the source of a frame, first among the initial positions and then among the entries,
// so an initial position takes precedence. Returns false before changing any selection state,
// which lets the callers treat the frame as free.
bool DgrMappingDialog::select_frame_assignment(Slot slot) {
    QString source;
    bool initial = false;
    for (const dgr::InitialPosition &item : model_->initial_positions)
        if (item.page == slot.first && item.position == slot.second) {
            source = item.source_file;
            initial = true;
            break;
        }
    if (source.isEmpty())
        for (const auto &[name, at] : model_->entries)
            if (at == slot) {
                source = name;
                break;
            }
    if (source.isEmpty() || !files_.contains(source)) return false;
    QString shown = source;
    QString failure;
    if (initial) {
        try {
            const auto tree = source_tree(source);
            if (!tree || tree->files.isEmpty()) throw core::ValueError(QStringLiteral("no tree holds %1").arg(source));
            // An initial position belongs to a whole tree, so the file selected is the first one
            // of that tree, which may differ from the source file recorded for the frame.
            shown = QFileInfo(tree->files.first()).fileName();
        } catch (const std::exception &e) {
            // Kept until the end because select_dgr writes its own status and would overwrite the
            // message. The recorded source file remains the one shown.
            failure = QStringLiteral("Cannot locate Variant 1: %1").arg(QString::fromUtf8(e.what()));
        }
    }
    // These fields have to be set before select_dgr, which takes the frame from pdf_selection when
    // the names match.
    initial_focus = initial ? std::optional<Slot>(slot) : std::nullopt;
    preview_initial = initial;
    pdf_selection = PdfSelection{shown, slot, initial};
    selected_name = shown;
    problems_only = false;
    if (files_.contains(shown)) scope_chapters.insert(std::get<0>(files_.value(shown)));
    chapter = QStringLiteral("All");
    refresh_lists();
    sync_book_selection();
    select_dgr();
    if (!failure.isEmpty()) status_.set(failure);
    return true;
}

// Row ids have the form page:position, so "12:3" selects position 3 on page 12. An empty selection
// or a row without a colon is ignored.
void DgrMappingDialog::select_book_diagram() {
    const QString row = book_list_->selection().value(0);
    const qsizetype colon = row.indexOf(QLatin1Char(':'));
    if (colon < 0) return;
    const Slot slot{row.left(colon).toInt(), row.mid(colon + 1).toInt()};
    QString owner;
    for (const auto &[name, at] : model_->entries)
        if (at == slot) {
            owner = name;
            break;
        }
    std::optional<Slot> root;
    for (const dgr::InitialPosition &item : model_->initial_positions)
        if (item.page == slot.first && item.position == slot.second) root = slot;
    const bool name_unassigned = selected_name.isEmpty() || !model_->entries.count(selected_name);
    // Stops when the chosen row is already what the window shows: a free frame with no mapped file
    // selected, an initial position already in focus, or an owner already selected.
    if (selected_slot_ == slot) {
        if (owner.isEmpty() && !root && name_unassigned) return;
        if (root && initial_focus == root) return;
        if (!root && !owner.isEmpty() && owner == selected_name) return;
    }
    // A selected file with neither an entry nor an initial position is remembered, so it stays
    // selected when the new frame turns out to be free and Assign can join the two.
    const QString candidate = !selected_name.isEmpty() && !model_->entries.count(selected_name) &&
                                      !initial_item_of(selected_name)
                                  ? selected_name
                                  : QString();
    clear_pdf_selection();
    selected_slot_ = slot;
    // Comes before the page is shown, since show_page refuses pages outside page_bounds and
    // select_dgr clamps to them.
    widen_to_page(slot.first);
    set_page(slot.first);
    if (!select_frame_assignment(slot)) {
        selected_name = candidate;
        show_page();
        status_.set(QStringLiteral("Unmapped PDF frame: page %1, frame %2. ").arg(slot.first).arg(slot.second) +
                    (candidate.isEmpty() ? QStringLiteral("Choose a file in the Unlinked DGR list and click Связать.")
                                         : QStringLiteral("Selected DGR: %1. Click Assign.").arg(candidate)));
    }
    if (viewer.goto_page) viewer.goto_page(slot.first);
}

void DgrMappingDialog::select_unassigned_file() {
    const QString row = file_list_->selection().value(0);
    if (!row.startsWith(QLatin1String("file:"))) return;
    // Strips the five characters of the "file:" prefix, so "file:a.dgr" becomes "a.dgr".
    const QString name = row.mid(5);
    if (name == selected_name) return;
    clear_pdf_selection();
    selected_name = name;
    draw();
    status_.set(QStringLiteral("Selected DGR: %1. Select a PDF frame and click Связать.").arg(name));
}

void DgrMappingDialog::select_source_row(const QString &name) {
    const QString row = source_row(name);
    if (row.startsWith(QLatin1String("file:"))) {
        if (!file_list_->exists(row)) return;
        // Selected without notification because the handler is called directly below; with both,
        // it would run twice.
        file_list_->selection_set({row}, toolkit::Notify::No);
        file_list_->see(row);
        select_unassigned_file();
    } else {
        if (!book_list_->exists(row)) return;
        book_list_->selection_set({row}, toolkit::Notify::No);
        book_list_->see(row);
        // With no name selected, an owned frame cannot look already shown in select_book_diagram,
        // and no unassigned file is carried over as a candidate.
        selected_name.clear();
        select_book_diagram();
    }
}

// Finds the frame of the selected file from the PDF selection, the focused initial position or the
// entries, in that order. Without a frame it only guesses a page nearby and asks the user to pick.
void DgrMappingDialog::select_dgr() {
    if (selected_name.isEmpty()) return;
    const QString name = selected_name;
    std::optional<Slot> frame;
    if (pdf_selection && pdf_selection->name == name) {
        frame = pdf_selection->slot;
    } else {
        const auto initial_here =
            initial_focus
                ? std::find_if(model_->initial_positions.begin(), model_->initial_positions.end(),
                               [&](const dgr::InitialPosition &item) {
                                   return Slot{item.page, item.position} == *initial_focus && item.source_file == name;
                               })
                : model_->initial_positions.end();
        if (initial_here != model_->initial_positions.end()) {
            frame = initial_focus;
        } else {
            const auto it = model_->entries.find(name);
            if (it != model_->entries.end()) frame = it->second;
            // The file has no part in the focused initial position, so that focus is dropped;
            // otherwise the preview would go on offering an initial position for it.
            pdf_selection.reset();
            initial_focus.reset();
        }
    }
    int target_page = page();
    if (frame) {
        target_page = frame->first;
    } else if (files_.contains(name)) {
        const auto [chapter_number, number, file_path] = files_.value(name);
        Q_UNUSED(file_path);
        struct Near {
            qint64 distance;
            QString name;
            int page;
        };
        std::optional<Near> best;
        // Looks in the same chapter for the closest file whose page is known from an entry or,
        // failing that, a suggestion. For file number 14 with neighbours 12 and 15 the distances
        // are 2 and 1, so the page of 15 is used.
        for (auto it = files_.begin(); it != files_.end(); ++it) {
            if (it.key() == name || std::get<0>(it.value()) != chapter_number) continue;
            std::optional<Slot> at;
            const auto entry = model_->entries.find(it.key());
            if (entry != model_->entries.end()) at = entry->second;
            else if (suggestions.contains(it.key())) at = suggestions.value(it.key());
            if (!at || !contains(page_bounds, at->first)) continue;
            const int other = std::get<1>(it.value());
            // A negative number means the files cannot be compared by number, so the distance in
            // pages from the current page is used instead.
            const qint64 distance = number >= 0 && other >= 0 ? std::abs(other - number) : std::abs(at->first - page());
            const Near near{distance, it.key(), at->first};
            if (!best ||
                std::tie(near.distance, near.name, near.page) < std::tie(best->distance, best->name, best->page))
                best = near;
        }
        // The fallbacks go from a neighbour's page to the chapter's anchor and then its start
        // page. If none exists, target_page is still the current page.
        if (best) target_page = best->page;
        else if (model_->anchors.count(chapter_number)) target_page = model_->anchors.at(chapter_number).first;
        else if (starts_.contains(chapter_number)) target_page = starts_.value(chapter_number);
    }
    target_page = std::clamp(target_page, page_bounds.first, page_bounds.second);
    set_page(target_page);
    // A frame whose page was clamped away is not on the page shown, so it is not selected: with
    // bounds 10 to 20, a frame on page 25 shows page 20 with no selection.
    selected_slot_ = frame && frame->first == target_page ? frame : std::nullopt;
    show_page();
    if (!frame)
        status_.set(QStringLiteral("No exact page mapping for %1. Showing nearby page %2; select the correct frame and "
                                   "click Assign.")
                        .arg(name)
                        .arg(target_page));
    draw();
    sync_book_selection();
    if (pdf_selection) {
        const QString label = pdf_selection->initial
                                  ? QStringLiteral("PDF: Variant 0 (initial position); list: Variant 1")
                                  : QStringLiteral("Assigned diagram");
        status_.set(QStringLiteral("%1: %2. PDF frame %3 / %4.")
                        .arg(label, name)
                        .arg(pdf_selection->slot.first)
                        .arg(pdf_selection->slot.second));
    }
}

void DgrMappingDialog::next_missing() {
    const QStringList rows = book_list_->children();
    if (rows.isEmpty()) {
        status_.set(QStringLiteral("No unassigned frames or files."));
        return;
    }
    const QString current = book_list_->selection().value(0);
    // Starts after the current row and wraps round, testing the current row last. With five rows
    // and index 3 selected the order is 4, 0, 1, 2, 3. A row no longer in the list gives -1 + 1 =
    // 0.
    const int from = current.isEmpty() ? 0 : int(rows.indexOf(current)) + 1;
    for (int k = 0; k < rows.size(); ++k) {
        const QString row = rows[(from + k) % rows.size()];
        const QString state = book_list_->value(row, QStringLiteral("status"));
        if (state != QLatin1String("Unmapped") && state != QLatin1String("Conflict")) continue;
        // The search came back to the row it started from. Clearing the selection gets past the
        // early returns in select_book_diagram, so the row is loaded again.
        if (row == current) {
            selected_name.clear();
            selected_slot_.reset();
        }
        book_list_->selection_set({row}, toolkit::Notify::No);
        book_list_->see(row);
        select_book_diagram();
        return;
    }
    status_.set(QStringLiteral("No unassigned frames or files."));
}

void DgrMappingDialog::show_unassigned_files() {
    const QStringList names = unassigned_files();
    if (!names.isEmpty()) {
        select_source_row(names.first());
        file_list_->setFocus();
    }
    // Written after select_source_row, which sets a status of its own. With nothing left to link
    // the message reports 0.
    status_.set(QStringLiteral("Несвязанные DGR: %1. Выберите файл и рамку, затем Связать.").arg(names.size()));
}

} // namespace eklo::book::editor
