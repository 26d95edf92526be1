/*
 * Proposes where the board frames and their Japanese text lie on scanned book pages and writes the
 * proposals as JSON to be reviewed by a person. A run starts from a page map whose row for a page
 * stands at index page - 1; a scan is loaded as RGB and matched to a page template, and each slot
 * of that template becomes a detected frame or an unresolved entry. run_pilot does this for chosen
 * pages, with optional OCR, and reuses proposals it finds in the output folder. audit_layouts
 * matches templates for the whole map without OCR, and refine_layout_audit, which needs a complete
 * audit, repeats the matching for unclassified pages. The files in the output folder are the state
 * that passes from one run to the next.
 */
#include "eklo_book/book_workflows/japanese_book_pilot.h"

#include "eklo_book/editor/pdf/pdf_document.h"
#include "eklo_book/text/text_ocr.h"
#include "eklo_core/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>

namespace eklo::book::workflows {

using core::OrderedJson;

namespace {

// In scan pixels. A text area narrower or lower than this is treated as no area, so it is not
// read.
constexpr int MIN_AREA_SIDE = 30;
// The limit for one text area, not for a page.
constexpr int OCR_SECONDS = 30;
const QString OCR_MISSING = QStringLiteral("Japanese vertical OCR needs Tesseract and bundled jpn_vert.traineddata");

int whole(double v) { return static_cast<int>(std::nearbyint(v)); } // halves to the even neighbour

double places(double v, int n) {
    const double f = std::pow(10.0, n);
    return std::nearbyint(v * f) / f;
}

// Both corners are rounded on their own instead of rounding the size: x 10.4 with width 10.2 gives
// 10 and 21. The stored edge thus stays within half a pixel of the real one.
OrderedJson xyxy(const QRectF &b) {
    return OrderedJson::make_array(
        {whole(b.left()), whole(b.top()), whole(b.left() + b.width()), whole(b.top() + b.height())});
}

// The far corner is computed from the size because QRect::right() and bottom() are one pixel short
// of it: left 10 and width 20 give 30 here, while right() is 29. No area is written as null, which
// annotate skips.
OrderedJson xyxy(const std::optional<QRect> &b) {
    if (!b) return OrderedJson(QJsonValue());
    return OrderedJson::make_array({b->left(), b->top(), b->left() + b->width(), b->top() + b->height()});
}

OrderedJson strings(const QStringList &list) {
    QList<OrderedJson> items;
    for (const QString &s : list) items << OrderedJson(s);
    return OrderedJson::make_array(items);
}

// The file is read through the hash as a stream, not loaded whole. The result is lower-case hex,
// the form stored in a proposal and compared by run_pilot.
QByteArray file_sha256(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read ") + path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// QSaveFile writes to a temporary file and puts it in place on commit, so a failed write leaves an
// earlier file at this path as it was.
void write_text(const QString &path, const QByteArray &bytes) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw core::OSError(QStringLiteral("Cannot write ") + path);
}

OrderedJson read_json_file(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read ") + path);
    return core::parse_ordered_json(f.readAll(), path);
}

// Zero-padded to four digits so that names sort in page order: page 7 with "json" gives
// page_0007.json.
QString page_name(int page, const char *extension) {
    return QStringLiteral("page_%1.%2").arg(page, 4, 10, QLatin1Char('0')).arg(QString::fromLatin1(extension));
}

// One line of the audit files: compact, ", " between items and ": " after keys.
QByteArray line_text(const OrderedJson &value) {
    // Objects and arrays recurse, anything else is a scalar. No line break is put between parts,
    // which matters because refine_layout_audit splits the audit file at newlines.
    if (value.object) {
        QByteArray out = "{";
        for (qsizetype i = 0; i < value.members.size(); ++i)
            out += (i ? ", " : "") + core::json_scalar_text(value.members[i].first) + ": " +
                   line_text(value.members[i].second);
        return out + "}";
    }
    if (value.array) {
        QByteArray out = "[";
        for (qsizetype i = 0; i < value.items.size(); ++i) out += (i ? ", " : "") + line_text(value.items[i]);
        return out + "]";
    }
    return core::json_scalar_text(value.scalar);
}

// The matrix is first laid over the image's own memory, with Qt's bytes per line as the step,
// since Qt pads rows to four bytes: 101 RGB pixels take 303 bytes but the row takes 304. The clone
// then owns its pixels, so the image may be a temporary. The channels stay in RGB order.
cv::Mat as_mat(const QImage &rgb) {
    return cv::Mat(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                   static_cast<size_t>(rgb.bytesPerLine()))
        .clone();
}

QString read_area(const std::optional<TextReader> &reader, const QImage &grey, const std::optional<QRect> &area,
                  QJsonValue &error) {
    // The error is reset first, so an empty text with a null error means that nothing was read,
    // for want of a reader or an area, or that the reader found no text.
    error = QJsonValue();
    if (!reader || !area) return {};
    try {
        QImage cut = grey.copy(*area).convertToFormat(QImage::Format_Grayscale8);
        // Stretches the contrast so that the darkest pixel becomes 0 and the brightest 255. With
        // values from 50 to 200, a pixel of 125 becomes 75 * 255 / 150 = 127. An area of one even
        // tone is left alone, as the division would be by zero.
        uchar lo = 255, hi = 0;
        for (int y = 0; y < cut.height(); ++y) {
            const uchar *line = cut.constScanLine(y);
            for (int x = 0; x < cut.width(); ++x) lo = std::min(lo, line[x]), hi = std::max(hi, line[x]);
        }
        if (hi > lo)
            for (int y = 0; y < cut.height(); ++y) {
                uchar *line = cut.scanLine(y);
                for (int x = 0; x < cut.width(); ++x) line[x] = static_cast<uchar>((line[x] - lo) * 255 / (hi - lo));
            }
        return (*reader)(cut).trimmed();
    } catch (const core::Error &e) {
        // A failed reading becomes a message stored with its slot, so one bad area does not end
        // the inspection of the page.
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    return {};
}

// The unresolved count is slots minus confirmed, so the three numbers agree. refine_layout_audit
// copies six of these members by name, and a renamed key has to be changed there too.
OrderedJson audit_record(const PageMapRow &row, const TemplateMatch &m, double angle) {
    return OrderedJson::make_object(
        {{QStringLiteral("pdf_page"), row.pdf_page},
         {QStringLiteral("source_order_key"), row.order_key},
         {QStringLiteral("template"), m.name},
         {QStringLiteral("slots"), static_cast<int>(m.slot_list.size())},
         {QStringLiteral("confirmed"), m.confirmed()},
         {QStringLiteral("unresolved"), static_cast<int>(m.slot_list.size()) - m.confirmed()},
         {QStringLiteral("deskew_angle"), places(angle, 3)},
         {QStringLiteral("warnings"), strings(m.warnings)}});
}

OrderedJson audit_summary(const QList<OrderedJson> &records) {
    // Counts from the records alone, so it serves both records just made and those read back from
    // an audit file.
    OrderedJson templates = OrderedJson::make_object();
    QList<OrderedJson> unclassified;
    int unresolved = 0;
    for (const OrderedJson &r : records) {
        const QString name = r.value(QStringLiteral("template")).scalar.toString();
        // A template met for the first time has no count yet and starts from 0.
        templates.set(name, templates.value(name).scalar.toInt() + 1);
        if (name == u"unclassified") unclassified << r.value(QStringLiteral("pdf_page"));
        unresolved += r.value(QStringLiteral("unresolved")).scalar.toInt();
    }
    std::sort(unclassified.begin(), unclassified.end(),
              [](const OrderedJson &a, const OrderedJson &b) { return a.scalar.toInt() < b.scalar.toInt(); });
    return OrderedJson::make_object({{QStringLiteral("pages"), static_cast<int>(records.size())},
                                     {QStringLiteral("templates"), templates},
                                     {QStringLiteral("unclassified_pages"), OrderedJson::make_array(unclassified)},
                                     {QStringLiteral("unresolved_slots"), unresolved}});
}

} // namespace

// ---- the page map and the text areas

PageMap load_page_map(const QString &path) {
    // The checks build on one another: positions first, then unique scan names, rising order keys
    // and plain file names, and last the gaps between keys. The first violation throws, so a
    // returned map satisfies them all.
    const OrderedJson map = read_json_file(path);
    if (!map.array || map.items.isEmpty()) throw core::ValueError(QStringLiteral("Page map is empty"));
    PageMap out;
    QSet<QString> names;
    for (qsizetype i = 0; i < map.items.size(); ++i) {
        const OrderedJson &item = map.items[i];
        PageMapRow row{item.value(QStringLiteral("pdf_page")).scalar.toInt(),
                       item.value(QStringLiteral("jpg")).scalar.toString(),
                       item.value(QStringLiteral("order_key")).scalar.toInt()};
        // Row i must describe page i + 1. The runs index the rows by page number minus one and
        // rely on this.
        if (row.pdf_page != i + 1)
            throw core::ValueError(QStringLiteral("PDF page numbers in the source map are not contiguous"));
        out.rows << row;
    }
    for (const PageMapRow &row : out.rows) {
        if (names.contains(row.jpg))
            throw core::ValueError(QStringLiteral("The source map contains duplicate JPG names"));
        names.insert(row.jpg);
    }
    // Strictly rising keys also make the first and last rows the smallest and largest, which the
    // search for gaps below uses as its limits.
    for (qsizetype i = 1; i < out.rows.size(); ++i)
        if (out.rows[i].order_key <= out.rows[i - 1].order_key)
            throw core::ValueError(QStringLiteral("Source order keys must be strictly increasing"));
    // A scan is joined to the scan folder: only a bare file name stays inside it.
    for (const PageMapRow &row : out.rows)
        if (row.jpg.isEmpty() || row.jpg != QFileInfo(row.jpg).fileName() || row.jpg == u".." || row.jpg == u"." ||
            row.jpg.contains(u'\\'))
            throw core::ValueError(QStringLiteral("Page %1: the scan must be a file name in the scan folder: %2")
                                       .arg(row.pdf_page)
                                       .arg(row.jpg));
    QSet<int> keys;
    for (const PageMapRow &row : out.rows) keys.insert(row.order_key);
    // Keys 1, 2, 5 give the gaps 3 and 4. A gap is reported to the caller, not treated as an
    // error.
    for (int k = out.rows.front().order_key; k <= out.rows.back().order_key; ++k)
        if (!keys.contains(k)) out.missing_order_keys << k;
    return out;
}

// The strip below a frame, 12 pixels wider on each side, ending 12 above the highest frame of the
// next row or 45 above the page's lower edge, whichever comes first. On a 1000 by 1500 page, a
// frame at (100, 200) sized 300 by 300 with the next row at 800 gives left 88, right 412, top 504
// and bottom 788.
std::optional<QRect> text_box(const QRectF &r, const std::optional<QList<QRectF>> &next_row, double width,
                              double height) {
    const int left = std::max(0, whole(r.x() - 12));
    const int right = std::min(whole(width), whole(r.x() + r.width() + 12));
    const int top = std::max(0, whole(r.y() + r.height() + 4));
    int bottom = whole(height - 45);
    if (next_row && !next_row->isEmpty()) {
        double next_top = next_row->front().y();
        for (const QRectF &b : *next_row) next_top = std::min(next_top, b.y());
        bottom = std::min(bottom, whole(next_top - 12));
    }
    // Also catches a right or bottom edge that lies before its opposite, where the difference is
    // negative; a returned area has a positive size.
    if (right - left < MIN_AREA_SIDE || bottom - top < MIN_AREA_SIDE) return std::nullopt;
    return QRect(left, top, right - left, bottom - top);
}

// The area to the right of a frame and as high as the frame. extra_width counts from the frame's
// right edge and includes the 12 pixel gap: an edge at 400 with 820 gives 412 to 1220, unless the
// 80 pixel page margin cuts it shorter.
std::optional<QRect> lead_text_box(const QRectF &b, double width, double height, double extra_width) {
    const int left = std::max(0, whole(b.x() + b.width() + 12));
    const int top = std::max(0, whole(b.y()));
    const int right = std::min(whole(width - 80), whole(b.x() + b.width() + extra_width));
    const int bottom = std::min(whole(height), whole(b.y() + b.height()));
    if (right - left < MIN_AREA_SIDE || bottom - top < MIN_AREA_SIDE) return std::nullopt;
    return QRect(left, top, right - left, bottom - top);
}

QList<QList<GridProposal>> grid_rows(const QList<GridProposal> &regions, double image_height) {
    if (regions.isEmpty()) return {};
    QList<double> heights;
    for (const GridProposal &r : regions) heights << r.box.height();
    std::sort(heights.begin(), heights.end());
    // The middle height, the upper of the two middle ones for an even count, so one badly detected
    // box hardly moves the tolerance.
    const double typical = heights[heights.size() / 2];
    // With a typical height of 300 on an image 2000 high, the limits are 105 and 160, so tops up
    // to 105 pixels apart share a row. The floor of 20 keeps very small boxes from splitting a row
    // over slight tilt.
    const double tolerance = std::max(20.0, std::min(0.35 * typical, 0.08 * image_height));
    QList<GridProposal> by_top = regions;
    std::stable_sort(by_top.begin(), by_top.end(),
                     [](const GridProposal &a, const GridProposal &b) { return a.box.y() < b.box.y(); });
    QList<QList<GridProposal>> rows;
    for (const GridProposal &r : by_top) {
        // Compared with the topmost box of the row, not with the latest one, so a row cannot creep
        // down the page. With a tolerance of 105, tops at 100 and 190 share a row and 250 opens a
        // new one, though it is only 60 below 190.
        if (!rows.isEmpty() && std::abs(r.box.y() - rows.back().front().box.y()) <= tolerance) rows.back() << r;
        else rows.append(QList<GridProposal>{r});
    }
    // Within a row the boxes go from right to left, the reading order of a vertically set Japanese
    // page.
    for (QList<GridProposal> &row : rows)
        std::stable_sort(row.begin(), row.end(),
                         [](const GridProposal &a, const GridProposal &b) { return a.box.x() > b.box.x(); });
    return rows;
}

// ---- OCR and scans

TextReader japanese_vertical_ocr() {
    // The model file is tested before the engine starts, so a missing model and a failed start
    // give the same message.
    const QString tessdata = text_ocr::project_tessdata();
    if (tessdata.isEmpty() || !QFile::exists(tessdata + QStringLiteral("/jpn_vert.traineddata")))
        throw core::RuntimeError(OCR_MISSING);
    // The returned reader holds the engine, and copies of the reader share it along with the image
    // set on it. Calls must therefore not overlap.
    auto api = std::make_shared<tesseract::TessBaseAPI>();
    if (api->Init(QDir::fromNativeSeparators(tessdata).toUtf8().constData(), "jpn_vert", tesseract::OEM_LSTM_ONLY) != 0)
        throw core::RuntimeError(OCR_MISSING);
    api->SetPageSegMode(tesseract::PSM_SINGLE_BLOCK_VERT_TEXT);
    return [api](const QImage &area) {
        const QImage grey = area.convertToFormat(QImage::Format_Grayscale8);
        // One byte per pixel, with Qt's padded bytes per line as the row length; the plain width
        // would shear the picture when it is not a multiple of four.
        api->SetImage(grey.constBits(), grey.width(), grey.height(), 1, static_cast<int>(grey.bytesPerLine()));
        // A new monitor for each area gives each its full 30000 milliseconds; the deadline counts
        // from when it is set.
        tesseract::ETEXT_DESC monitor;
        monitor.set_deadline_msecs(OCR_SECONDS * 1000);
        if (api->Recognize(&monitor) != 0) throw core::TimeoutError(QStringLiteral("Tesseract gave no result in time"));
        // Tesseract hands over an array allocated with new[], which the caller must delete; the
        // array form of unique_ptr does so.
        std::unique_ptr<char[]> text(api->GetUTF8Text());
        return text ? QString::fromUtf8(text.get()) : QString();
    };
}

QImage load_scan(const QString &path) {
    QImageReader reader(path);
    // Applies the orientation stored in the image file, so width, height and box coordinates refer
    // to the upright page.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) throw core::OSError(QStringLiteral("Cannot read %1: %2").arg(path, reader.errorString()));
    // as_mat takes three bytes per pixel for granted, so the conversion must stay.
    return image.convertToFormat(QImage::Format_RGB888);
}

// ---- a page

std::pair<OrderedJson, QImage> inspect_page(const PageMapRow &row, const QString &jpg_dir, const QSizeF &pdf_size,
                                            const std::optional<TextReader> &reader,
                                            const TemplateDetectors &detectors) {
    const QString path = QDir(jpg_dir).filePath(row.jpg);
    const QImage image = load_scan(path);
    const double width = image.width(), height = image.height();
    const auto [match, angle] = detect_page_template(as_mat(image), row.pdf_page, detectors);
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // Slots on index pages get no text area, hence no OCR; the page gets a flag for the pending
    // captions further down.
    const bool index = match.name.startsWith(QLatin1String("index_"));
    // Where the detector confirmed a frame its measured box counts; otherwise the place the
    // template expects. Text areas can so be worked out for unconfirmed slots too.
    const auto box_of = [](const TemplateSlot &s) { return s.region ? s.region->box : s.expected_box; };
    QList<OrderedJson> frames, unresolved;
    for (qsizetype i = 0; i < match.slot_list.size(); ++i) {
        const TemplateSlot &slot = match.slot_list[i];
        const QRectF box = box_of(slot);
        std::optional<QRect> area;
        if (!index) {
            // Lead slots and the slots of article_1x3 have their text to the right of the frame,
            // with different reach; the others have it below.
            if (slot.lead) area = lead_text_box(box, width, height, 820);
            else if (match.name == u"article_1x3") area = lead_text_box(box, width, height, 1100);
            else {
                // The boxes of the next row limit the text from below. With none, as on the last
                // row, the area runs down to the page margin.
                QList<QRectF> next;
                for (const TemplateSlot &s : match.slot_list)
                    if (!s.lead && s.row == slot.row + 1) next << box_of(s);
                area = text_box(box, next.isEmpty() ? std::nullopt : std::optional(next), width, height);
            }
        }
        QJsonValue error;
        const QString text = read_area(reader, grey, area, error);
        // A slot with a region goes to the frames, one without to the unresolved slots. Both use
        // the slot's place in the template as reading order, so numbers do not clash between the
        // lists: if slot 2 of 3 is unconfirmed, the frames are 1 and 3.
        if (slot.region) {
            const GridProposal &g = *slot.region;
            // Each axis has its own factor from pixels to PDF units. A scan 2000 wide on a PDF
            // page 500 wide gives 0.25, so an edge at 400 lands at 100.
            const double sx = pdf_size.width() / width, sy = pdf_size.height() / height;
            frames << OrderedJson::make_object(
                {{QStringLiteral("reading_order"), static_cast<int>(i + 1)},
                 {QStringLiteral("row"), slot.row},
                 {QStringLiteral("column_from_right"), slot.column_from_right},
                 {QStringLiteral("grid_jpg_xyxy"), xyxy(g.box)},
                 {QStringLiteral("grid_pdf_xyxy"),
                  OrderedJson::make_array({places(g.box.left() * sx, 2), places(g.box.top() * sy, 2),
                                           places((g.box.left() + g.box.width()) * sx, 2),
                                           places((g.box.top() + g.box.height()) * sy, 2)})},
                 {QStringLiteral("text_jpg_xyxy"), xyxy(area)},
                 {QStringLiteral("japanese_ocr"), text},
                 {QStringLiteral("grid_rows"), g.rows},
                 {QStringLiteral("grid_columns"), g.columns},
                 {QStringLiteral("grid_confidence"), places(g.confidence, 3)},
                 {QStringLiteral("review_flags"), strings(error.isNull() ? QStringList() : QStringList{"ocr_error"})},
                 {QStringLiteral("ocr_error"), OrderedJson(error)},
                 {QStringLiteral("status"), QStringLiteral("unreviewed")}});
        } else {
            QList<OrderedJson> weak;
            // These boxes are written as x, y, width and height, unlike the members whose names
            // end in xyxy, which hold two corners.
            for (const GridProposal &w : slot.weak_regions)
                weak << OrderedJson::make_array({w.box.x(), w.box.y(), w.box.width(), w.box.height()});
            unresolved << OrderedJson::make_object({{QStringLiteral("reading_order"), static_cast<int>(i + 1)},
                                                    {QStringLiteral("row"), slot.row},
                                                    {QStringLiteral("column_from_right"), slot.column_from_right},
                                                    {QStringLiteral("expected_jpg_xyxy"), xyxy(slot.expected_box)},
                                                    {QStringLiteral("weak_evidence"), OrderedJson::make_array(weak)},
                                                    {QStringLiteral("text_jpg_xyxy"), xyxy(area)},
                                                    {QStringLiteral("japanese_ocr"), text},
                                                    {QStringLiteral("ocr_error"), OrderedJson(error)},
                                                    {QStringLiteral("status"), QStringLiteral("needs_frame_review")}});
        }
    }
    QList<OrderedJson> rejected;
    for (const GridProposal &r : match.rejected_regions) rejected << xyxy(r.box);
    QStringList flags = match.warnings;
    if (index) flags << QStringLiteral("index_caption_ocr_pending");
    // The hash of the scan and the PDF page size let run_pilot notice that a stored proposal no
    // longer fits its source, and the status tells it whether a forced run may replace the
    // proposal.
    OrderedJson proposal = OrderedJson::make_object(
        {{QStringLiteral("pdf_page"), row.pdf_page},
         {QStringLiteral("source_order_key"), row.order_key},
         {QStringLiteral("jpg"), row.jpg},
         {QStringLiteral("jpg_sha256"), QString::fromLatin1(file_sha256(path))},
         {QStringLiteral("jpg_size"), OrderedJson::make_array({image.width(), image.height()})},
         {QStringLiteral("pdf_size"), OrderedJson::make_array({pdf_size.width(), pdf_size.height()})},
         {QStringLiteral("page_template"), match.name},
         {QStringLiteral("deskew_angle"), places(angle, 3)},
         {QStringLiteral("template_slots"), static_cast<int>(match.slot_list.size())},
         {QStringLiteral("detected_frames"), match.confirmed()},
         {QStringLiteral("unresolved_slots"), OrderedJson::make_array(unresolved)},
         {QStringLiteral("frames"), OrderedJson::make_array(frames)},
         {QStringLiteral("rejected_detections_jpg_xyxy"), OrderedJson::make_array(rejected)},
         {QStringLiteral("review_flags"), strings(flags)},
         {QStringLiteral("status"), QStringLiteral("unreviewed")}});
    return {proposal, image};
}

void annotate(const QImage &image, const OrderedJson &proposal, const QString &output) {
    // Draws from the proposal's JSON alone, so the preview shows the rounded boxes that are
    // stored. The conversion gives a canvas of its own; the caller's image is not painted on.
    QImage canvas = image.convertToFormat(QImage::Format_RGB888);
    QPainter p(&canvas);
    // Anything but an array of four, such as the null of an absent text area, becomes a null
    // rectangle, which outline leaves undrawn.
    const auto rect = [](const OrderedJson &box) {
        if (!box.array || box.items.size() != 4) return QRectF();
        const double x0 = box.items[0].scalar.toDouble(), y0 = box.items[1].scalar.toDouble();
        return QRectF(x0, y0, box.items[2].scalar.toDouble() - x0, box.items[3].scalar.toDouble() - y0);
    };
    const auto outline = [&p](const QRectF &r, const QColor &colour, int width) {
        if (r.isNull()) return;
        p.setPen(QPen(colour, width));
        p.setBrush(Qt::NoBrush);
        p.drawRect(r);
    };
    // Lettering needs the font database of a GUI application (offscreen will do); without one the
    // preview keeps its outlines only.
    const bool lettering = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    const auto label = [&p, lettering](const QPointF &at, const QString &text, const QColor &colour) {
        if (!lettering) return;
        QPainterPath path;
        // addText places the baseline at the given point, so the ascent is added to bring the top
        // of the text about 6 pixels below the corner. As a path, the number gets a white edge
        // that keeps it readable on dark print.
        path.addText(at + QPointF(6, 6 + p.fontMetrics().ascent()), p.font(), text);
        p.setPen(QPen(Qt::white, 2));
        p.setBrush(colour);
        p.drawPath(path);
    };
    for (const OrderedJson &f : proposal.value(QStringLiteral("frames")).items) {
        const QRectF board = rect(f.value(QStringLiteral("grid_jpg_xyxy")));
        const bool flagged = !f.value(QStringLiteral("review_flags")).items.isEmpty();
        // Green marks a frame without flags and red a flagged one; blue is a text area, orange an
        // unresolved slot with a question mark after its number, and thin red a rejected
        // detection.
        outline(board, flagged ? QColor(255, 0, 0) : QColor(0, 255, 0), 7);
        outline(rect(f.value(QStringLiteral("text_jpg_xyxy"))), QColor(0, 0, 255), 4);
        label(board.topLeft(), QString::number(f.value(QStringLiteral("reading_order")).scalar.toInt()),
              QColor(255, 0, 0));
    }
    for (const OrderedJson &u : proposal.value(QStringLiteral("unresolved_slots")).items) {
        const QRectF box = rect(u.value(QStringLiteral("expected_jpg_xyxy")));
        outline(box, QColor(255, 165, 0), 7);
        outline(rect(u.value(QStringLiteral("text_jpg_xyxy"))), QColor(0, 0, 255), 4);
        label(box.topLeft(), QString::number(u.value(QStringLiteral("reading_order")).scalar.toInt()) + u'?',
              QColor(255, 165, 0));
    }
    for (const OrderedJson &r : proposal.value(QStringLiteral("rejected_detections_jpg_xyxy")).items)
        outline(rect(r), QColor(255, 0, 0), 4);
    // The painter must let go of the canvas before it is replaced or saved.
    p.end();
    // Fits the preview into 1200 by 1800 with its proportions kept: 2400 by 3000 becomes 1200 by
    // 1500. Scaling comes after drawing because the boxes are in scan pixels.
    if (canvas.width() > 1200 || canvas.height() > 1800)
        canvas = canvas.scaled(1200, 1800, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (!canvas.save(output, "JPEG", 90)) throw core::OSError(QStringLiteral("Cannot write ") + output);
}

// ---- runs

OrderedJson run_pilot(const QString &source, const QString &output, const QList<int> &pages,
                      const PilotOptions &options) {
    // All checks on the map, the page list and the PDF come before the output folder is made, so a
    // refused run leaves nothing behind.
    const PageMap map = load_page_map(QDir(source).filePath(QString::fromLatin1(PAGE_MAP)));
    const int n = static_cast<int>(map.rows.size());
    if (pages.isEmpty())
        throw core::ValueError(
            QStringLiteral("Specify pilot pages with --pages; full-book OCR must be run in reviewed batches"));
    if (QSet<int>(pages.begin(), pages.end()).size() != pages.size())
        throw core::ValueError(QStringLiteral("Pilot page numbers must be unique"));
    for (int p : pages)
        if (p < 1 || p > n)
            throw core::ValueError(QStringLiteral("Pilot page numbers must be between 1 and %1").arg(n));
    const QString pdf_path = QDir(source).filePath(QString::fromLatin1(BOOK_PDF));
    const std::unique_ptr<MuPdfDocument> pdf = MuPdfDocument::open(pdf_path);
    // Equal counts allow the same index, page - 1, to be used for the map row and the PDF page in
    // the loop below.
    if (pdf->page_count() != n)
        throw core::ValueError(QStringLiteral("PDF has %1 pages; source map has %2").arg(pdf->page_count()).arg(n));
    QDir().mkpath(output);
    const QString jpg_dir = QDir(source).filePath(QString::fromLatin1(SCAN_FOLDER));
    QList<OrderedJson> rows;
    for (int page : pages) {
        const PageMapRow &row = map.rows[page - 1];
        const QSizeF size = pdf->page_size(page - 1);
        const QString json_path = QDir(output).filePath(page_name(page, "json"));
        std::optional<OrderedJson> proposal;
        // A stored proposal is first checked against the present scan and PDF page size, with or
        // without force. A mismatch stops the run, because the stored boxes belong to a different
        // picture.
        if (QFile::exists(json_path)) {
            const OrderedJson old = read_json_file(json_path);
            const OrderedJson old_size = old.value(QStringLiteral("pdf_size"));
            const bool same_size = old_size.items.size() == 2 && old_size.items[0].scalar.toDouble() == size.width() &&
                                   old_size.items[1].scalar.toDouble() == size.height();
            if (QString::fromLatin1(file_sha256(QDir(jpg_dir).filePath(row.jpg))) !=
                    old.value(QStringLiteral("jpg_sha256")).scalar.toString() ||
                !same_size)
                throw core::ValueError(
                    QStringLiteral(
                        "Page %1: source changed; inspect and archive the previous proposal before rerunning")
                        .arg(page));
            // Force recomputes only proposals whose status is still "unreviewed", so a person's
            // corrections are not lost. Without force the stored proposal is used as it is,
            // reviewed or not.
            if (options.force && old.value(QStringLiteral("status")).scalar.toString() != u"unreviewed")
                throw core::ValueError(QStringLiteral("Page %1: reviewed result cannot be overwritten").arg(page));
            if (!options.force) proposal = old;
        }
        if (!proposal) {
            // The reader is made only for a page that is really inspected; a run whose pages are
            // all stored already needs no OCR model.
            const std::optional<TextReader> reader = options.ocr ? std::optional(options.make_reader()) : std::nullopt;
            auto [fresh, image] = inspect_page(row, jpg_dir, size, reader, options.detectors);
            write_text(json_path, fresh.to_text(2));
            annotate(image, fresh, QDir(output).filePath(page_name(page, "jpg")));
            proposal = fresh;
        }
        int flagged = 0;
        for (const OrderedJson &f : proposal->value(QStringLiteral("frames")).items)
            if (!f.value(QStringLiteral("review_flags")).items.isEmpty()) ++flagged;
        // find() tells an absent member from an empty one, so a stored proposal without a template
        // name is listed under a name of its own, and one without page flags gets an empty list.
        const OrderedJson *name = proposal->find(QStringLiteral("page_template"));
        const OrderedJson *flags = proposal->find(QStringLiteral("review_flags"));
        rows << OrderedJson::make_object(
            {{QStringLiteral("pdf_page"), page},
             {QStringLiteral("frames"), proposal->value(QStringLiteral("detected_frames")).scalar.toInt()},
             {QStringLiteral("template"), name ? *name : OrderedJson(QStringLiteral("legacy_free_detection"))},
             {QStringLiteral("unresolved"),
              static_cast<int>(proposal->value(QStringLiteral("unresolved_slots")).items.size())},
             {QStringLiteral("flagged"), flagged},
             {QStringLiteral("page_flags"), flags ? *flags : OrderedJson::make_array()}});
    }
    QList<OrderedJson> missing_keys, missing_printed;
    for (int k : map.missing_order_keys) missing_keys << k;
    QFile report(QDir(source).filePath(QString::fromLatin1(SCAN_REPORT)));
    // The scan report is optional: if it cannot be opened, the list of missing printed pages stays
    // empty.
    if (report.open(QIODevice::ReadOnly)) {
        // Matches the report's Russian wording for "Printed page N is missing" and captures N, so
        // the phrase must stay exactly as the report writes it.
        static const QRegularExpression missing(QStringLiteral("Отсутствует печатная страница\\s+(\\d+)"),
                                                QRegularExpression::UseUnicodePropertiesOption);
        const QString text = QString::fromUtf8(report.readAll());
        for (auto it = missing.globalMatch(text); it.hasNext();) missing_printed << it.next().captured(1).toInt();
    }
    OrderedJson summary = OrderedJson::make_object(
        {{QStringLiteral("source_pages"), n},
         {QStringLiteral("missing_source_order_keys"), OrderedJson::make_array(missing_keys)},
         {QStringLiteral("missing_printed_pages"), OrderedJson::make_array(missing_printed)},
         {QStringLiteral("pilot_pages"), OrderedJson::make_array(rows)},
         {QStringLiteral("source_pdf"), pdf_path},
         {QStringLiteral("note"),
          QStringLiteral(
              "OCR and detected frames are unreviewed proposals; nothing was saved to the book database.")}});
    write_text(QDir(output).filePath(QStringLiteral("summary.json")), summary.to_text(2));
    return summary;
}

OrderedJson audit_layouts(const QString &source, const QString &output, const TemplateDetectors &detectors) {
    const PageMap map = load_page_map(QDir(source).filePath(QString::fromLatin1(PAGE_MAP)));
    QDir().mkpath(output);
    // Written line by line, not through write_text, so that the pages done so far can be read
    // while a long audit runs or after it stops. An earlier audit is emptied on opening.
    QFile lines(QDir(output).filePath(QStringLiteral("layout_audit.jsonl")));
    if (!lines.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw core::OSError(QStringLiteral("Cannot write ") + lines.fileName());
    const QString jpg_dir = QDir(source).filePath(QString::fromLatin1(SCAN_FOLDER));
    QList<OrderedJson> records;
    QTextStream out(stdout);
    for (const PageMapRow &row : map.rows) {
        const QImage image = load_scan(QDir(jpg_dir).filePath(row.jpg));
        const auto [match, angle] = detect_page_template(as_mat(image), row.pdf_page, detectors);
        records << audit_record(row, match, angle);
        lines.write(line_text(records.back()) + "\n");
        // Flushed after every page, so an interruption loses at most the page in work.
        // refine_layout_audit refuses such a partial file by its record count.
        lines.flush();
        if (records.size() % 100 == 0)
            out << "Audited " << records.size() << '/' << map.rows.size() << " pages" << Qt::endl;
    }
    lines.close();
    const OrderedJson summary = audit_summary(records);
    write_text(QDir(output).filePath(QStringLiteral("layout_audit_summary.json")), summary.to_text(2));
    return summary;
}

OrderedJson refine_layout_audit(const QString &source, const QString &output, const TemplateDetectors &detectors) {
    const PageMap map = load_page_map(QDir(source).filePath(QString::fromLatin1(PAGE_MAP)));
    const QString refined = QDir(output).filePath(QStringLiteral("layout_audit_refined.jsonl"));
    // Starts from the last refined audit if there is one, so repeated runs build on each other;
    // the first run reads the file of audit_layouts.
    QFile previous(QFile::exists(refined) ? refined : QDir(output).filePath(QStringLiteral("layout_audit.jsonl")));
    if (!previous.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read ") + previous.fileName());
    QList<OrderedJson> records;
    // The newline that ends the last record leaves an empty piece after the split, which is
    // skipped.
    for (const QByteArray &line : previous.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) records << core::parse_ordered_json(line, previous.fileName());
    // Closed before the end of the run, because write_text may replace this very file and Windows
    // does not replace a file that is open.
    previous.close();
    // Record i is paired with map row i purely by position, so the counts must be equal.
    if (records.size() != map.rows.size())
        throw core::ValueError(QStringLiteral("The previous layout audit is incomplete"));
    const QString jpg_dir = QDir(source).filePath(QString::fromLatin1(SCAN_FOLDER));
    QTextStream out(stdout);
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Pages that already have a template keep their record; only the unclassified ones are
        // loaded and matched again.
        if (records[i].value(QStringLiteral("template")).scalar.toString() != u"unclassified") continue;
        const PageMapRow &row = map.rows[i];
        const auto [match, angle] = detect_page_template(as_mat(load_scan(QDir(jpg_dir).filePath(row.jpg))),
                                                         row.pdf_page, detectors);
        const OrderedJson fresh = audit_record(row, match, angle);
        // Only what detection produces is replaced. The page number and order key stay as they
        // were read, and so does any further member of the record.
        for (const char *key : {"template", "slots", "confirmed", "unresolved", "deskew_angle", "warnings"})
            records[i].set(QString::fromLatin1(key), fresh.value(QString::fromLatin1(key)));
        if (row.pdf_page % 100 == 0) out << "Refined through page " << row.pdf_page << Qt::endl;
    }
    // The refined file is written in one go after the last page, so a run that stops early leaves
    // the previous one in place. The first audit file is not modified.
    QByteArray all;
    for (const OrderedJson &r : records) all += line_text(r) + "\n";
    write_text(refined, all);
    // Counted over all records, the untouched ones included, so the figures describe the whole
    // book and can be set beside those of the first audit.
    const OrderedJson summary = audit_summary(records);
    write_text(QDir(output).filePath(QStringLiteral("layout_audit_refined_summary.json")), summary.to_text(2));
    return summary;
}

} // namespace eklo::book::workflows
