/*
 * Works out a clip rectangle for each page and writes the cropped copy in two passes. Planning
 * starts from the page rectangle or from the measured ink, applies the margins and drops clips
 * that are too small; a page without a clip stays in the plan as an empty entry. The writing pass
 * comes only after the whole plan, because a uniform page size depends on every clip. Pages keep
 * their order, and rectangles are in points with the top edge at the smaller y.
 */
#include "eklo_book/pdf_viewer/page_crop.h"

#include "eklo_book/pdf_viewer/page_operations.h"
#include "eklo_book/pdf_viewer/page_orders.h"

#include <algorithm>
#include <vector>

namespace eklo::book::pdf_viewer {

double mm_to_points(double millimetres) { return millimetres * 72.0 / 25.4; }

// Counts the ink pixels of each row and column, then takes the first and last that reach the
// threshold. Gaps between them do not matter. A null image has no rows or columns and gives
// nothing.
std::optional<QRectF> content_rect_of_grey(const QImage &image, const QPointF &origin) {
    const QImage grey = image.format() == QImage::Format_Grayscale8 ? image
                                                                    : image.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    std::vector<int> rows(size_t(std::max(h, 0)), 0), columns(size_t(std::max(w, 0)), 0);
    for (int y = 0; y < h; ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < w; ++x)
            if (line[x] < INK_BELOW) {
                ++rows[size_t(y)];
                ++columns[size_t(x)];
            }
    }
    // Integer division keeps both thresholds at 3 until a side reaches 4000 pixels: a 595 x 842
    // render uses 3 and 3, so a lone speck two pixels wide and high is ignored.
    const int row_threshold = std::max(3, w / 1000), column_threshold = std::max(3, h / 1000);
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < h; ++y)
        if (rows[size_t(y)] >= row_threshold) {
            if (top < 0) top = y;
            bottom = y;
        }
    for (int x = 0; x < w; ++x)
        if (columns[size_t(x)] >= column_threshold) {
            if (left < 0) left = x;
            right = x;
        }
    if (top < 0 || left < 0) return std::nullopt;
    // The added 1 turns the index of the last ink pixel into an edge: columns 10 to 19 give 10 to
    // 20, a width of 10.
    return QRectF(QPointF(origin.x() + left, origin.y() + top),
                  QPointF(origin.x() + right + 1, origin.y() + bottom + 1));
}

std::optional<QRectF> _get_visible_content_rect(const MuPdfDocument &document, int index) {
    // Scale 1.0 makes one pixel one point, which is why pixel indexes can be added directly to the
    // page corner.
    return content_rect_of_grey(document.render_grey(index, 1.0), document.page_rect(index).topLeft());
}

QRectF crop_clip(CropMode mode, const QRectF &base, const QRectF &page, const CropMargins &margins) {
    const double top = mm_to_points(margins.top), bottom = mm_to_points(margins.bottom);
    const double left = mm_to_points(margins.left), right = mm_to_points(margins.right);
    double x0, y0, x1, y1;
    if (mode == CropMode::Manual) {
        // Margins of 10 mm are about 28.35 points: a page from 0 to 595 is cut to 28.35 to 566.65,
        // whereas in the other branch content from 100 to 400 grows to 71.65 to 428.35.
        x0 = base.left() + left, y0 = base.top() + top, x1 = base.right() - right, y1 = base.bottom() - bottom;
    } else {
        x0 = base.left() - left, y0 = base.top() - top, x1 = base.right() + right, y1 = base.bottom() + bottom;
    }
    x0 = std::max(x0, page.left());
    y0 = std::max(y0, page.top());
    x1 = std::min(x1, page.right());
    y1 = std::min(y1, page.bottom());
    // QRectF from corners keeps an inverted rectangle inverted (negative width), which the
    // usability test refuses.
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

// Margins that meet or cross fail here: 105 mm on both sides of a 595 point page leave a width of
// about -0.28.
bool is_usable_clip(const QRectF &clip) { return clip.width() > 1.0 && clip.height() > 1.0; }

// The two maxima may come from different pages: clips of 300 x 400 and 200 x 500 give 300 x 500.
// Without a usable clip the result is 0 x 0, which crop_pdf() then never applies, as it clips no
// page.
QSizeF uniform_page_size(const QList<std::optional<QRectF>> &clips) {
    double width = 0, height = 0;
    for (const auto &clip : clips)
        if (clip && is_usable_clip(*clip)) {
            width = std::max(width, clip->width());
            height = std::max(height, clip->height());
        }
    return {width, height};
}

QList<std::optional<QRectF>> plan_crop(const MuPdfDocument &document, const CropSettings &settings,
                                       const std::function<void(int page, int count)> &progress) {
    const int n = document.page_count();
    QList<std::optional<QRectF>> clips;
    for (int i = 0; i < n; ++i) {
        if (progress) progress(i + 1, n);
        const QRectF page = document.page_rect(i);
        std::optional<QRectF> base = page;
        if (settings.mode == CropMode::Auto) base = _get_visible_content_rect(document, i);
        if (!base) {
            // The empty entry keeps the list aligned, so that clips[i] belongs to page i.
            clips << std::nullopt;
            continue;
        }
        const QRectF clip = crop_clip(settings.mode, *base, page, settings.margins);
        clips << (is_usable_clip(clip) ? std::optional<QRectF>(clip) : std::nullopt);
    }
    return clips;
}

CropCounts crop_pdf(const MuPdfDocument &document, const QString &output_path, const CropSettings &settings,
                    const CropProgress &progress) {
    _ensure_new_output_path(output_path, {document.path()}, OVER_THE_SOURCE_MESSAGE);
    const int n = document.page_count();
    const auto report = [&](const QString &text, int value) {
        if (progress) progress(text, value);
    };
    report(QStringLiteral("Preparing crop..."), 0);
    const QList<std::optional<QRectF>> clips = plan_crop(document, settings, [&](int page, int count) {
        // Pages are reported from 1, values from 0. For 3 pages, analysis gives 0 to 2, writing 3
        // to 5, saving 6 and the end 7.
        report(QStringLiteral("Analyzing page %1/%2...").arg(page).arg(count), page - 1);
    });
    const std::optional<QSizeF> target = settings.uniform_size ? std::optional<QSizeF>(uniform_page_size(clips))
                                                               : std::nullopt;
    std::unique_ptr<MuPdfDocument> result = MuPdfDocument::create(&document);
    CropCounts counts;
    {
        MuPdfPageCopier copier(*result);
        for (int i = 0; i < n; ++i) {
            report(QStringLiteral("Writing page %1/%2...").arg(i + 1).arg(n), n + i);
            if (!clips[i]) {
                copier.copy_page(document, i);
                ++counts.skipped;
                continue;
            }
            copier.add_clipped_page(document, i, *clips[i], target);
            ++counts.cropped;
        }
    }
    report(QStringLiteral("Saving cropped PDF..."), 2 * n);
    _save_pdf_doc_as(*result, output_path);
    report(QStringLiteral("Done."), 2 * n + 1);
    return counts;
}

} // namespace eklo::book::pdf_viewer
