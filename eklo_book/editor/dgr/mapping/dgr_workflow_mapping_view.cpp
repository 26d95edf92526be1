// The page of the workflow mapping window with its frames, and the preview of the selected source.
#include "eklo_book/editor/dgr/mapping/dgr_mapping_canvas.h"
#include "eklo_book/editor/dgr/mapping/dgr_workflow_mapping.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace eklo::book::editor {

namespace {

// Box coordinates times this give pixels of the page image, so it has to agree with the scale
// render_page draws at. If the two differ, the frames slide off their diagrams.
constexpr double PAGE_SCALE = 1.5;
constexpr int PREVIEW_SIZE = 420;

} // namespace

QImage WorkflowMappingDialog::page_picture() const { return canvas_->picture(); }
QImage WorkflowMappingDialog::preview_picture() const { return preview_; }
QString WorkflowMappingDialog::preview_caption() const { return preview_label_->text(); }

// page_loaded moves only once an image is in hand, so after a failed render the earlier page stays
// on screen with its own frames while the status line tells why. draw_pdf runs either way.
void WorkflowMappingDialog::show_page() {
    const int wanted = chosen_page();
    try {
        if (wanted != page_loaded || page_image.isNull()) {
            const auto kept = rendered_pages.find(wanted);
            if (kept != rendered_pages.end()) {
                page_image = kept->second;
            } else {
                if (!viewer.render_page) throw core::RuntimeError(QStringLiteral("no PDF is open"));
                const QImage image = viewer.render_page(wanted);
                // A null image is refused before it reaches rendered_pages, so the next visit
                // tries to render the page again.
                if (image.isNull())
                    throw core::RuntimeError(QStringLiteral("page %1 could not be rendered").arg(wanted));
                page_image = image;
                rendered_pages.emplace(wanted, image);
            }
            page_loaded = wanted;
        }
    } catch (const std::exception &e) {
        status_.set(QStringLiteral("Cannot display PDF: %1").arg(QString::fromUtf8(e.what())));
    }
    draw_pdf();
}

void WorkflowMappingDialog::draw_pdf() {
    // A canvas of zero size would give a null image, which QPainter cannot paint on.
    const QSize size = canvas_->size().expandedTo(QSize(1, 1));
    QImage canvas(size, QImage::Format_RGB32);
    canvas.fill(canvas_->background());
    // Rebuilt in the same pass as the drawing, so the hit boxes and the visible frames share the
    // canvas's pixel coordinates.
    hit_boxes.clear();
    if (!page_image.isNull()) {
        // The cap at 1.0 keeps a small page from being enlarged. A 900 x 1200 page on a 600 x 600
        // canvas gets min(1, 0.67, 0.5) = 0.5, so it is drawn 450 x 600 with ox = 75 and oy = 0.
        const double ratio = std::min(
            {1.0, double(size.width()) / page_image.width(), double(size.height()) / page_image.height()});
        const double width = page_image.width() * ratio, height = page_image.height() * ratio;
        const double ox = (size.width() - width) / 2.0, oy = (size.height() - height) / 2.0;
        QPainter painter(&canvas);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(ox, oy, width, height), page_image);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        const double k = PAGE_SCALE * ratio;
        // Targets are ordered by page, then position, so the loop starts at the page's first slot
        // and ends at the first slot of another page.
        for (auto it = targets.lower_bound({page_loaded, 0}); it != targets.end() && it->first.first == page_loaded;
             ++it) {
            const BookTarget &target = it->second;
            if (!target.has_box()) continue;
            const QRectF rect = QRectF(QPointF(ox + *target.box[0] * k, oy + *target.box[1] * k),
                                       QPointF(ox + *target.box[2] * k, oy + *target.box[3] * k))
                                    .normalized();
            // Selection wins over ownership: blue for the chosen slot, then green for a slot with
            // a source of its own, red for one without.
            const QColor colour = selected_slot_ == it->first        ? QColor("#00bfff")
                                  : !own_owners(it->first).isEmpty() ? QColor("#20be40")
                                                                     : QColor("#ff5050");
            painter.setPen(QPen(colour, 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect);
            painter.drawText(QRectF(rect.topLeft() + QPointF(3, 3), QSizeF(200, 20)), Qt::AlignLeft | Qt::AlignTop,
                             QStringLiteral("#%1").arg(it->first.second));
            hit_boxes.emplace_back(rect, it->first);
        }
    }
    canvas_->set_picture(canvas);
}

// Whatever does not end in .sgf is handled as a DGR family of one file. Failures are thrown for
// preview_source to show.
QImage WorkflowMappingDialog::source_preview(const QString &name) const {
    const QString file = sources_.value(name).path;
    QString sgf;
    if (QFileInfo(file).suffix().compare(QLatin1String("sgf"), Qt::CaseInsensitive) == 0) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) throw core::ValueError(QStringLiteral("Cannot read %1").arg(name));
        sgf = shared::decode_sgf_bytes(in.readAll()).text;
    } else {
        problems::dgr::DgrFamily family;
        family.key = file;
        family.files = {file};
        sgf = problems::dgr::dgr_family_to_sgf(family);
    }
    return shared::render_sgf_preview(sgf, PREVIEW_SIZE);
}

void WorkflowMappingDialog::preview_source(const QString &name) {
    preview_label_->setText(name);
    // Emptied before the attempt, so after a failure preview_picture() gives a null image and not
    // the source shown before.
    preview_ = QImage();
    try {
        preview_ = source_preview(name);
    } catch (const std::exception &e) {
        preview_image_->clear();
        status_.set(QString::fromUtf8(e.what()));
        return;
    }
    // The label's size less a margin, but at least 150 each way: a 200 x 170 label gives 190 x
    // 150. The image is only ever shrunk to it, and preview_ keeps its full size.
    const QSize room = QSize(preview_image_->width() - 10, preview_image_->height() - 30).expandedTo(QSize(150, 150));
    QImage shown = preview_;
    if (shown.width() > room.width() || shown.height() > room.height())
        shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    preview_image_->setPixmap(QPixmap::fromImage(shown));
}

} // namespace eklo::book::editor
