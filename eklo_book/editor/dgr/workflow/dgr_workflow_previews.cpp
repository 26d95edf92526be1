/*
 * Produces the pictures for the preview pane and keeps them for reuse. A source path becomes SGF
 * text in source_preview_sgf, and render_source_preview draws that text, while
 * render_frame_preview checks a marked box against its page and renders only what lies on it.
 * Callers pass the full-size result through fit_preview for display and store the unfitted image
 * in PreviewCache. A source picture is found again only while its FileStamp still matches, and a
 * frame picture by document address, page and box.
 */
#include "eklo_book/editor/dgr/workflow/dgr_workflow_previews.h"

#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/dgr_family_sgf.h"
#include "eklo_shared/preview/render_sgf_preview.h"
#include "eklo_shared/sgf/sgf_charset.h"

#include <QFile>
#include <QFileInfo>
#include <QRectF>

#include <cmath>

namespace eklo::book::editor::dgr_workflows {

QString source_preview_sgf(const QString &path) {
    if (path.endsWith(QLatin1String(".sgf"), Qt::CaseInsensitive)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw core::ValueError(QStringLiteral("Cannot read %1").arg(QFileInfo(path).fileName()));
        return shared::decode_sgf_bytes(file.readAll()).text;
    }
    problems::dgr::DgrFamily family;
    family.key = path;
    family.files = {path};
    return problems::dgr::dgr_family_to_sgf(family);
}

QImage render_source_preview(const QString &path) {
    return shared::render_sgf_preview(source_preview_sgf(path), SOURCE_PREVIEW_SIZE, true, std::nullopt, std::nullopt,
                                      true);
}

QImage render_frame_preview(const PdfDocument &doc, int page, const FrameBox &box) {
    if (!box[0] || !box[1] || !box[2] || !box[3])
        throw core::ValueError(QStringLiteral("Invalid PDF frame coordinates"));
    const int index = page - 1;
    if (index < 0 || index >= doc.page_count()) throw core::ValueError(QStringLiteral("Invalid PDF frame coordinates"));
    const QSizeF size = doc.page_size(index);
    // normalized() lets the corners come in either order: (300, 200) to (100, 50) becomes x 100 to
    // 300 and y 50 to 200. The intersection then drops whatever hangs over the page edge.
    const QRectF clip = QRectF(QPointF(*box[0], *box[1]), QPointF(*box[2], *box[3]))
                            .normalized()
                            .intersected(QRectF(QPointF(0, 0), size));
    // At scale 3 one pixel covers a third of a point, so a narrower clip could not fill a pixel.
    // This also catches a box wholly off the page, whose intersection is empty.
    if (clip.width() < 1.0 / FRAME_PREVIEW_SCALE || clip.height() < 1.0 / FRAME_PREVIEW_SCALE)
        throw core::ValueError(QStringLiteral("Invalid PDF frame coordinates"));
    if (const auto *mupdf = dynamic_cast<const MuPdfDocument *>(&doc))
        return mupdf->render_clip(index, clip, FRAME_PREVIEW_SCALE).convertToFormat(QImage::Format_RGB888);
    const QImage whole = doc.render(index, FRAME_PREVIEW_SCALE).convertToFormat(QImage::Format_RGB888);
    // Edges round outwards so partly covered pixels are kept, and the 1 is subtracted because
    // QRect's second corner is inclusive. A clip from 10.5 to 20.5 points spans 31.5 to 61.5
    // pixels, which gives columns 31 to 61.
    const QRect cut = QRect(QPoint(int(std::floor(clip.left() * FRAME_PREVIEW_SCALE)),
                                   int(std::floor(clip.top() * FRAME_PREVIEW_SCALE))),
                            QPoint(int(std::ceil(clip.right() * FRAME_PREVIEW_SCALE)) - 1,
                                   int(std::ceil(clip.bottom() * FRAME_PREVIEW_SCALE)) - 1))
                          .intersected(whole.rect());
    if (cut.isEmpty()) throw core::ValueError(QStringLiteral("Invalid PDF frame coordinates"));
    return whole.copy(cut);
}

QImage fit_preview(const QImage &image, const QSize &area) {
    if (image.isNull()) return image;
    // An area of 500 by 380 leaves 484 by 354, and one of 90 by 90 is raised to 100 by 100.
    const QSize room = (area - QSize(16, 26)).expandedTo(QSize(100, 100));
    if (image.width() <= room.width() && image.height() <= room.height()) return image;
    return image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

FileStamp file_stamp(const QString &path) {
    const QFileInfo info(path);
    // A missing file gets size -1, which keeps it distinct from an empty one.
    return {info.absoluteFilePath(), info.lastModified(), info.exists() ? info.size() : -1};
}

std::optional<QImage> PreviewCache::source(const FileStamp &stamp) const {
    const auto found = sources_.constFind(stamp.path);
    // Entries are keyed by path alone, so a changed time or size is a miss here and put_source
    // then overwrites the old state.
    if (found == sources_.constEnd() || !(found->first == stamp)) return std::nullopt;
    return found->second;
}

void PreviewCache::put_source(const FileStamp &stamp, const QImage &image) {
    sources_.insert(stamp.path, {stamp, image});
}

PreviewCache::FrameKey PreviewCache::frame_key(const void *doc, int page, const FrameBox &box) {
    return {doc, page, box[0].value_or(-1.0), box[1].value_or(-1.0), box[2].value_or(-1.0), box[3].value_or(-1.0)};
}

std::optional<QImage> PreviewCache::frame(const void *doc, int page, const FrameBox &box) const {
    const auto found = frames_.find(frame_key(doc, page, box));
    if (found == frames_.end()) return std::nullopt;
    return found->second;
}

void PreviewCache::put_frame(const void *doc, int page, const FrameBox &box, const QImage &image) {
    frames_[frame_key(doc, page, box)] = image;
}

void PreviewCache::clear() {
    sources_.clear();
    frames_.clear();
}

} // namespace eklo::book::editor::dgr_workflows
