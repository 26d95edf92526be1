#include "eklo_book/editor/recognition/recognition_items.h"

#include "eklo_book/editor/recognition/recognition_scale.h"
#include "eklo_recognition/board_flattening.h"
#include "eklo_recognition/grid_detection.h"
#include "eklo_recognition/page_turn.h"
#include "eklo_recognition/stone_recognition.h"

#include "eklo_core/logging.h"
#include "eklo_recognition/preprocessing_utils.h"

#include <opencv2/imgproc.hpp>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.recognition_items"));
    return logger;
}

// A whole number given as a number or a text of digits; nothing for anything else.
std::optional<qint64> whole_number(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: return value.toLongLong();
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (!std::isfinite(d)) return std::nullopt;
        return static_cast<qint64>(d); // a real counts by its integer part
    }
    case QMetaType::QString: {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

double setting_angle(const QVariantMap &settings, const QString &key, double fallback, bool &invalid) {
    const QVariant v = settings.value(key);
    if (!v.isValid() || v.isNull()) return fallback;
    if (v.typeId() == QMetaType::QString && v.toString().isEmpty()) return fallback;
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) {
        invalid = true;
        return fallback;
    }
    return d == 0.0 ? fallback : d;
}

bool setting_on(const QVariant &v, bool fallback) {
    if (!v.isValid() || v.isNull()) return fallback;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return !(s.isEmpty() || s == "0" || s == "false" || s == "no" || s == "off");
    }
    return v.toBool();
}

} // namespace

QString recognition_item_name(const std::optional<qint64> &book_id, int page, int number) {
    return QStringLiteral("book_%1_p%2_%3")
        .arg(book_id ? QString::number(*book_id) : QStringLiteral("pdf"))
        .arg(page, 3, 10, QChar('0'))
        .arg(number, 2, 10, QChar('0'));
}

QList<FrameEntry> _select_diagram_entries(const QList<FrameEntry> &entries, const std::optional<QVariant> &selection) {
    if (!selection || !selection->isValid() || selection->isNull()) return entries;
    qint64 from = 0, to = 0;
    if (selection->canConvert<QVariantList>() && selection->typeId() != QMetaType::QString) {
        const QVariantList pair = selection->toList();
        if (pair.size() != 2) return {};
        const auto a = whole_number(pair[0]);
        const auto b = whole_number(pair[1]);
        if (!a || !b) return {};
        from = std::max<qint64>(1, *a);
        to = std::max<qint64>(1, *b);
        if (from > to) std::swap(from, to);
    } else {
        const auto n = whole_number(*selection);
        if (!n) return {};
        from = to = std::max<qint64>(1, *n);
    }
    QList<FrameEntry> kept;
    for (qint64 i = from; i <= to && i <= entries.size(); ++i) kept.append(entries[i - 1]);
    return kept;
}

QList<FrameEntry> _filter_diagram_entries_by_pixel_size(const QList<FrameEntry> &entries,
                                                        const std::optional<QVariantList> &pixel_size_range) {
    if (!pixel_size_range) return entries;
    if (pixel_size_range->size() != 4) return {};
    std::array<double, 4> limits{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const double d = (*pixel_size_range)[i].toDouble(&ok);
        if (!ok || !std::isfinite(d) || (*pixel_size_range)[i].typeId() == QMetaType::Bool) return {};
        limits[i] = std::max<qint64>(1, static_cast<qint64>(d));
    }
    const auto [min_w, max_w, min_h, max_h] = limits;
    if (min_w > max_w || min_h > max_h) return {};
    QList<FrameEntry> kept;
    for (const FrameEntry &e : entries) {
        if (!e.box) continue;
        // The limits are pixels of the crop, as the dialog labels them; boxes are in points.
        const double w = e.box->width() * RECOGNITION_RENDER_SCALE, h = e.box->height() * RECOGNITION_RENDER_SCALE;
        if (min_w <= w && w <= max_w && min_h <= h && h <= max_h) kept.append(e);
    }
    return kept;
}

bool _diagram_has_position(const QString &sgf) {
    if (sgf.trimmed().isEmpty()) return false;
    static const QRegularExpression move(QStringLiteral(R"([;\]]\s*[BW]\s*\[[a-zA-Z]{2}\])"));
    static const QRegularExpression setup(QStringLiteral(R"(\bA[BW]\s*\[[a-zA-Z]{2}\])"));
    const bool has_move = move.match(sgf).hasMatch();
    if (sgf.contains(QStringLiteral("GC[Eklo start: ")) && !has_move) return false;
    return has_move || setup.match(sgf).hasMatch();
}

QList<FrameEntry> _drop_entered_diagram_entries(Cursor &cursor, const SlotDbConfig &db_config,
                                                const QList<FrameEntry> &entries) {
    std::set<qint64> ids;
    for (const FrameEntry &e : entries)
        if (e.dia_id) ids.insert(*e.dia_id);
    if (ids.empty()) return entries;
    const QString ph = _dgr_placeholder(db_config);
    QStringList marks;
    QVariantList values;
    for (const qint64 id : ids) {
        marks.append(ph);
        values.append(id);
    }
    cursor.execute("SELECT diagram_id, sgf FROM " + _dgr_table_name(db_config, QStringLiteral("book_diagrams")) +
                       " WHERE diagram_id IN (" + marks.join(", ") + ")",
                   values);
    std::set<qint64> entered;
    for (const Row &row : cursor.fetchall())
        if (_diagram_has_position(row[1].toString())) entered.insert(row[0].toLongLong());
    QList<FrameEntry> kept;
    for (const FrameEntry &e : entries)
        if (!e.dia_id || !entered.contains(*e.dia_id)) kept.append(e);
    return kept;
}

cv::Mat page_image_bgr(const QImage &image) {
    if (image.isNull()) return {};
    cv::Mat bgr;
    if (image.format() == QImage::Format_Grayscale8) {
        const cv::Mat grey(image.height(), image.width(), CV_8UC1, const_cast<uchar *>(image.constBits()),
                           static_cast<size_t>(image.bytesPerLine()));
        cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    } else if (image.hasAlphaChannel()) {
        const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
        const cv::Mat m(rgba.height(), rgba.width(), CV_8UC4, const_cast<uchar *>(rgba.constBits()),
                        static_cast<size_t>(rgba.bytesPerLine()));
        cv::cvtColor(m, bgr, cv::COLOR_RGBA2BGR);
    } else {
        const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
        const cv::Mat m(rgb.height(), rgb.width(), CV_8UC3, const_cast<uchar *>(rgb.constBits()),
                        static_cast<size_t>(rgb.bytesPerLine()));
        cv::cvtColor(m, bgr, cv::COLOR_RGB2BGR);
    }
    return bgr;
}

QList<RecognitionItem> cut_recognition_items(const cv::Mat &page_bgr, int page, const QList<FrameEntry> &entries,
                                             const std::optional<qint64> &book_id) {
    QList<RecognitionItem> items;
    for (const FrameEntry &e : entries) {
        if (!e.box) continue;
        const double x = e.box->x(), y = e.box->y(), w = e.box->width(), h = e.box->height();
        // A margin on every side: a crop cut at the grid's first line would hide the stubs of a
        // cut left or top side, which then reads as the board's edge.
        std::array<int, 4> corners{};
        cv::Mat crop = cut_recognition_box(page_bgr, RECOGNITION_RENDER_SCALE, *e.box, corners);
        if (crop.empty()) continue;
        const auto [x0, y0, x1, y1] = corners;
        RecognitionItem item;
        item.image = std::move(crop);
        item.name = recognition_item_name(book_id, page, e.position);
        item.page = page;
        item.index = e.position;
        item.dia_id = e.dia_id;
        item.n_var = e.n_var;
        item.dia_position = e.position;
        item.source_box_pdf = {x, y, x + w, y + h};
        item.crop_box = {x0, y0, x1, y1};
        item.crop_padding_pdf = {{QStringLiteral("left"), RECOGNITION_CROP_PADDING},
                                 {QStringLiteral("top"), RECOGNITION_CROP_PADDING},
                                 {QStringLiteral("right"), RECOGNITION_CROP_PADDING},
                                 {QStringLiteral("bottom"), RECOGNITION_CROP_PADDING}};
        items.append(std::move(item));
    }
    return items;
}

namespace {

// Boards whose lines lie closer than the recognisers read well get a finer render of their box;
// boards of one page that want about the same scale share it.
// The box a frame is cut at: on a turned page, around its board straightened.
QRectF cut_box(const RecognitionItem &item, const QSizeF &page_pt) {
    const auto &[x0, y0, x1, y1] = item.source_box_pdf;
    return recognition::straightened_page_box(QRectF(QPointF(x0, y0), QPointF(x1, y1)), item.page_turn, page_pt);
}

// The lines each stored crop shows (by its place on the page), where its grid is found.
std::map<int, QSize> stored_lines(const QList<RecognitionItem> &items) {
    std::map<int, QSize> lines;
    for (const RecognitionItem &item : items)
        if (const recognition::GridInfo grid = recognition::GridDetector().detect_grid(item.image); !grid.empty())
            lines[item.index] = grid.grid_size;
    return lines;
}

// `lines`: the lines each board's straight crop shows, by its place on the page; a finer render
// showing fewer is not read, and kept aside for a scan's straightening to judge.
void add_finer_recognition_crops(const std::function<cv::Mat(double)> &render, const cv::Mat &image, double turn,
                                 const std::map<int, QSize> &lines, QList<RecognitionItem> &items) {
    std::map<double, std::vector<qsizetype>> by_scale;
    std::map<qsizetype, double> stored_step;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const recognition::GridInfo grid = recognition::GridDetector().detect_grid(items[i].image);
        if (grid.empty()) continue;
        stored_step[i] = grid.cell_size;
        if (const auto scale = finer_recognition_scale(grid.cell_size)) by_scale[*scale].push_back(i);
    }
    for (const auto &[scale, indices] : by_scale) {
        const cv::Mat fine = recognition::straightened_page(render(scale), turn);
        if (fine.empty() || image.empty()) continue;
        const QSizeF page_pt(image.cols / RECOGNITION_RENDER_SCALE, image.rows / RECOGNITION_RENDER_SCALE);
        // The renderer may give less than asked (its pixel cap): the scale it gave counts.
        const double actual = RECOGNITION_RENDER_SCALE * fine.cols / image.cols;
        if (actual < 1.2 * RECOGNITION_RENDER_SCALE) continue;
        for (const qsizetype i : indices) {
            RecognitionItem &item = items[i];
            std::array<int, 4> corners{};
            cv::Mat crop = cut_recognition_box(fine, actual, cut_box(item, page_pt), corners);
            if (crop.empty()) continue;
            // A crowded board's finer render can lose its grid, or show it at half its step (a
            // lattice fitted to the outlines of its stones), or lose an outer line that the stored
            // crop shows straight (a row of stones on a dense board's edge): the recognisers read
            // the stored crop then. More lines in the finer render are the board seen better.
            const recognition::GridInfo fine_grid = recognition::GridDetector().detect_grid(crop);
            if (fine_grid.empty() || fine_grid.cell_size * RECOGNITION_RENDER_SCALE < 0.7 * actual * stored_step[i])
                continue;
            if (const auto shown = lines.find(item.index);
                shown != lines.end() &&
                (fine_grid.columns() < shown->second.width() || fine_grid.rows() < shown->second.height())) {
                item.finer_with_fewer_lines = FinerCrop{std::move(crop), actual, corners};
                continue;
            }
            item.recognition_image = std::move(crop);
            item.recognition_scale = actual;
            item.recognition_crop_box = corners;
        }
    }
}

// The size of the grid the recognisers read on `image` with the profile's settings: the lattice
// with the rows and columns its stones add (a row of stones on a board's edge); empty where none
// is read.
QSize read_grid_size(const cv::Mat &image, const QVariantMap &settings) {
    try {
        const recognition::GridInfo grid = recognition::GridDetector(std::nullopt, settings).detect_grid(image);
        if (grid.empty()) return {};
        recognition::StoneRecognizer stones(settings);
        stones.detect_stones(image, grid);
        return stones.last_effective_grid_info.value_or(grid).grid_size;
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

QList<RecognitionItem> extract_recognition_diagrams(RecognitionPageSource &source, int start_page, int end_page,
                                                    const std::optional<QVariant> &diagram_selection,
                                                    PageParity page_parity,
                                                    const std::optional<QVariantList> &pixel_size_range) {
    QList<RecognitionItem> items;
    for (int page = start_page; page <= end_page; ++page) {
        if (page_parity == PageParity::Odd && page % 2 == 0) continue;
        if (page_parity == PageParity::Even && page % 2 != 0) continue;
        QList<FrameEntry> entries = source.stored_entries(page);
        if (entries.isEmpty()) {
            const QList<QRectF> boxes = source.window_boxes(page);
            for (const QRectF &box : boxes) entries.append({box, std::nullopt, std::nullopt, 0});
        }
        for (int i = 0; i < entries.size(); ++i) entries[i].position = i + 1;
        entries = _select_diagram_entries(entries, diagram_selection);
        entries = _filter_diagram_entries_by_pixel_size(entries, pixel_size_range);
        if (!entries.isEmpty() && source.only_empty()) entries = source.drop_entered(entries);
        if (entries.isEmpty()) continue;
        const cv::Mat rendered = source.render_bgr(page, RECOGNITION_RENDER_SCALE);
        // A page laid askew is cut straightened, each frame (drawn around its turned board) around
        // the board straightened: the recognisers read lines along the axes.
        const double turn = recognition::page_turn(rendered);
        const cv::Mat image = recognition::straightened_page(rendered, turn);
        const QSizeF page_pt(rendered.cols / RECOGNITION_RENDER_SCALE, rendered.rows / RECOGNITION_RENDER_SCALE);
        QList<FrameEntry> straight = entries;
        for (FrameEntry &e : straight)
            if (e.box) e.box = recognition::straightened_page_box(*e.box, turn, page_pt);
        QList<RecognitionItem> cut = cut_recognition_items(image, page, straight, source.book_id());
        const QList<PrintedLine> lines = source.printed_lines(page);
        for (RecognitionItem &item : cut) {
            for (const FrameEntry &e : entries)
                if (e.position == item.index && e.box)
                    item.source_box_pdf = {e.box->left(), e.box->top(), e.box->right(), e.box->bottom()};
            item.page_turn = turn;
            const auto &[x0, y0, x1, y1] = item.source_box_pdf;
            item.caption = printed_caption(QRectF(QPointF(x0, y0), QPointF(x1, y1)), lines);
        }
        std::map<double, cv::Mat> finer;
        const auto render = [&](double scale) -> const cv::Mat & {
            auto found = finer.find(scale);
            if (found == finer.end()) found = finer.emplace(scale, source.render_bgr(page, scale)).first;
            return found->second;
        };
        add_finer_recognition_crops(render, image, turn, stored_lines(cut), cut);
        if (turn != 0) {
            // Crops of the turned page as given, which a scan's straightening reads turned back:
            // turned, a crop and its finer render can read a line more or less than the board has.
            QList<RecognitionItem> given = cut_recognition_items(rendered, page, entries, source.book_id());
            add_finer_recognition_crops(render, rendered, 0, {}, given);
            for (RecognitionItem &item : cut)
                for (RecognitionItem &g : given)
                    if (g.index == item.index)
                        item.unturned = UnturnedCut{std::move(g.image), std::move(g.recognition_image),
                                                    g.recognition_scale, g.crop_box, g.recognition_crop_box};
        }
        items.append(std::move(cut));
    }
    return items;
}

void _deskew_recognition_diagrams(QList<RecognitionItem> &items, const QVariantMap &settings) {
    const auto drop_unturned = [&] {
        for (RecognitionItem &item : items) {
            item.unturned.reset();
            item.finer_with_fewer_lines.reset();
        }
    };
    if (settings.value(QStringLiteral("diagram_type")).toString().toLower() != QStringLiteral("scanned") ||
        !setting_on(settings.value(QStringLiteral("deskew_scanned")), true)) {
        drop_unturned();
        return;
    }
    bool invalid = false;
    double min_angle = setting_angle(settings, QStringLiteral("deskew_min_angle"), 0.35, invalid);
    double max_angle = setting_angle(settings, QStringLiteral("deskew_max_angle"), 3.0, invalid);
    if (invalid) {
        min_angle = 0.35;
        max_angle = 3.0;
    }
    std::vector<int> order;
    std::map<int, std::vector<qsizetype>> pages;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const int page = items[i].page;
        if (!pages.contains(page)) order.push_back(page);
        pages[page].push_back(i);
    }
    for (const int page : order) {
        for (const qsizetype i : pages[page]) {
            RecognitionItem &item = items[i];
            if (!item.unturned || std::abs(item.page_turn) > max_angle) continue;
            item.image = std::move(item.unturned->image);
            item.recognition_image = std::move(item.unturned->recognition_image);
            item.recognition_scale = item.unturned->recognition_scale;
            item.crop_box = item.unturned->crop_box;
            item.recognition_crop_box = item.unturned->recognition_crop_box;
            item.page_turn = 0;
            item.unturned.reset();
            item.finer_with_fewer_lines.reset();
        }
        std::vector<double> angles(pages[page].size());
        std::vector<std::vector<cv::Vec4i>> lines(pages[page].size());
        std::vector<double> reliable;
        for (size_t k = 0; k < pages[page].size(); ++k) {
            RecognitionItem &item = items[pages[page][k]];
            const recognition::SkewEstimate est = recognition::estimate_grid_skew_angle(item.image, max_angle);
            QVariantMap measurement = est.details();
            measurement.insert(QStringLiteral("angle"), est.angle);
            item.deskew_measurement = measurement;
            angles[k] = est.angle;
            lines[k] = est.lines;
            const double confidence = measurement.value(QStringLiteral("confidence"), 0.0).toDouble();
            if (min_angle <= std::abs(est.angle) && std::abs(est.angle) <= max_angle && confidence >= 0.12)
                reliable.push_back(est.angle);
        }
        const std::optional<double> consensus = reliable.size() >= 2 ? std::optional<double>(median(reliable))
                                                                     : std::nullopt;
        for (size_t k = 0; k < pages[page].size(); ++k) {
            RecognitionItem &item = items[pages[page][k]];
            const double own = angles[k];
            const bool within = min_angle <= std::abs(own) && std::abs(own) <= max_angle;
            const double correction = consensus && within ? *consensus : own;
            // A crop cut from a page turned beyond the straightening's reach, or one it turns, may
            // show a line more or less than its finer render while turned or fanned (a photographed
            // board's stored crop read a line more): the finer render refused at the cut is judged
            // again once both are straightened, by the grid the recognisers read on each.
            const bool judge_finer = item.finer_with_fewer_lines &&
                                     (item.page_turn != 0 ||
                                      (min_angle <= std::abs(correction) && std::abs(correction) <= max_angle));
            if (judge_finer) {
                item.recognition_image = std::move(item.finer_with_fewer_lines->image);
                item.recognition_scale = item.finer_with_fewer_lines->scale;
                item.recognition_crop_box = item.finer_with_fewer_lines->crop_box;
            }
            item.finer_with_fewer_lines.reset();
            recognition::DeskewResult r = recognition::deskew_scanned_diagram(item.image, max_angle, min_angle,
                                                                              correction);
            const cv::Mat unturned = item.image, unturned_finer = item.recognition_image;
            item.image = r.image;
            // The recognisers read the finer crop of the same box: it turns with the stored one, about
            // its centre as well.
            if (!item.recognition_image.empty())
                item.recognition_image =
                    recognition::deskew_scanned_diagram(item.recognition_image, max_angle, min_angle, correction).image;
            item.deskew_angle = r.details.value(QStringLiteral("applied")).toBool() ? r.angle : 0.0;
            item.deskew_details = r.details;
            // A board photographed at an angle keeps its lines fanned or sheared after the turn: it is
            // set square from the crop as cut, turned and flattened in one resampling; judged on the
            // copy the recognisers read.
            const double turn = -item.deskew_angle;
            const double finer = unturned_finer.empty() ? 1.0 : double(unturned_finer.cols) / unturned.cols;
            std::vector<cv::Vec4d> segments = recognition::turned_segments(lines[k], unturned.size(), turn);
            for (cv::Vec4d &segment : segments) segment *= finer;
            if (const std::optional<recognition::FlattenedGrid> square = recognition::flattened_grid(
                    unturned_finer.empty() ? item.image : item.recognition_image, segments)) {
                if (!unturned_finer.empty())
                    item.recognition_image = recognition::flattened(unturned_finer, square->homography, turn);
                item.image = recognition::flattened(
                    unturned, recognition::scaled_flattening(square->homography, 1 / finer), turn);
                item.deskew_details.insert(QStringLiteral("perspective"), true);
            }
            if (judge_finer) {
                const QSize stored = read_grid_size(item.image, settings);
                const QSize fine = read_grid_size(item.recognition_image, settings);
                if (fine.width() < stored.width() || fine.height() < stored.height()) {
                    item.recognition_image = cv::Mat();
                    item.recognition_scale = 0;
                    item.recognition_crop_box = {};
                }
            }
            item.deskew_processed = true;
            log().info(QStringLiteral("[RECOGNITION_DESKEW] page=%1 name=%2 measured=%3 consensus=%4 applied=%5")
                           .arg(page)
                           .arg(item.name)
                           .arg(QString::asprintf("%+.2f", own))
                           .arg(consensus ? QString::asprintf("%+.2f", *consensus) : QStringLiteral("n/a"))
                           .arg(QString::asprintf("%+.2f", item.deskew_angle)));
        }
    }
    drop_unturned();
}

QList<RecognitionItem> items_on_task_slots(const QList<RecognitionItem> &items,
                                           const QList<TaskAnswerTarget> &targets) {
    std::set<std::pair<int, int>> tasks;
    for (const TaskAnswerTarget &t : targets) tasks.insert({t.task.page, t.task.position});
    QList<RecognitionItem> kept;
    for (const RecognitionItem &item : items)
        if (tasks.contains({item.page, item.index})) kept.append(item);
    return kept;
}

} // namespace eklo::book
