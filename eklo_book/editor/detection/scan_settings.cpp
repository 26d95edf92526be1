/*
 * Turns loosely typed stored values into a ScanSettings whose numbers lie within their ranges, and
 * turns one back into a flat map for storing. Reading asks a caller's function for each prefixed
 * key and passes the answer through small converters that fall back to a default; saving hands the
 * map entries to another function under the same prefix. The page-range functions end in one
 * shared builder, so pages and status line agree. The presets overwrite chosen fields of the
 * settings passed in.
 */
#include "eklo_book/editor/detection/scan_settings.h"

#include <QMetaType>

#include <algorithm>
#include <cmath>

namespace eklo::book {

namespace {

const QString PREFIX = QStringLiteral("scan_book_");

// Booleans are refused, since QVariant would turn them into 0 or 1 and a switch under a number's
// key would pass for a number. Text such as "nan" or "inf" parses in Qt but fails the finite test,
// which keeps NaN out of the callers' clamps and casts.
std::optional<double> number(const QVariant &v) {
    if (!v.isValid() || v.isNull() || v.typeId() == QMetaType::Bool) return std::nullopt;
    bool ok = false;
    const double d = v.typeId() == QMetaType::QString ? v.toString().trimmed().toDouble(&ok) : v.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

// The clamp to a billion either way comes before the cast, because casting a double outside the
// range of int is undefined. The fraction is dropped toward zero: 7.9 reads as 7. A number out of
// range goes to the nearest limit, so 40 for max_diagrams reads as 25, not as the default.
int whole(const QVariant &v, int fallback, int low, int high) {
    const std::optional<double> d = number(v);
    const int value = d ? int(std::trunc(std::clamp(*d, -1e9, 1e9))) : fallback;
    return std::clamp(value, low, high);
}

double real(const QVariant &v, double fallback, double low, double high) {
    return std::clamp(number(v).value_or(fallback), low, high);
}

// Text that is none of the four words is off, even when empty; the fallback serves only an absent
// or null value.
bool flag(const QVariant &v, bool fallback) {
    if (!v.isValid() || v.isNull()) return fallback;
    if (v.typeId() == QMetaType::QString) {
        const QString t = v.toString().trimmed().toLower();
        return t == u"1" || t == u"on" || t == u"yes" || t == u"true";
    }
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const std::optional<double> d = number(v);
    if (d) return *d != 0;
    return v.toBool();
}

QString text(const QVariant &v, const QString &fallback) {
    const QString t = v.isValid() && !v.isNull() ? v.toString() : QString();
    return t.isEmpty() ? fallback : t;
}

} // namespace

// The keys are the bare field names. save_scan_settings adds the prefix, and read_scan_settings
// must ask for the same names or a saved value is not found again.
QVariantMap ScanSettings::record(bool with_range) const {
    QVariantMap m{{"max_diagrams", max_diagrams},
                  {"min_score", min_score},
                  {"overlap_threshold", overlap_threshold},
                  {"exact_count_enabled", exact_count_enabled},
                  {"exact_count", exact_count},
                  {"layout_mode", layout_mode},
                  {"min_distance", min_distance},
                  {"vertical_split_enabled", vertical_split_enabled},
                  {"horizontal_split_enabled", horizontal_split_enabled},
                  {"review_after_detection", review_after_detection},
                  {"replace_existing_markup", replace_existing_markup},
                  {"min_width", min_width},
                  {"min_height", min_height},
                  {"max_width", max_width},
                  {"max_height", max_height},
                  {"size_preset", size_preset},
                  {"expand_boxes_px", expand_boxes_px}};
    // When left out, the two keys do not reach the writer, so a range stored earlier survives a
    // save of this record.
    if (with_range) {
        m.insert("start_page", start_page);
        m.insert("page_count", page_count);
    }
    return m;
}

ScanSettings read_scan_settings(const std::function<QVariant(const QString &key)> &read, int page_count) {
    // At least one page is assumed, since std::clamp needs a low limit no higher than the high
    // one.
    const int pages = std::max(1, page_count);
    const auto get = [&](const char *key) { return read ? read(PREFIX + QString::fromLatin1(key)) : QVariant(); };
    ScanSettings d;
    ScanSettings s;
    s.start_page = whole(get("start_page"), 1, 1, pages);
    // The start has to be read first because it limits the count: in a book of 100 pages a start
    // of 90 cuts a stored count of 50 to 11. With nothing stored the range is the whole book, not
    // the single page of the struct's defaults.
    s.page_count = whole(get("page_count"), pages, 1, pages - s.start_page + 1);
    s.max_diagrams = whole(get("max_diagrams"), d.max_diagrams, 2, 25);
    s.min_score = real(get("min_score"), d.min_score, 0.5, 3.0);
    s.overlap_threshold = real(get("overlap_threshold"), d.overlap_threshold, 0.0, 1.0);
    s.exact_count_enabled = flag(get("exact_count_enabled"), d.exact_count_enabled);
    s.exact_count = whole(get("exact_count"), d.exact_count, 1, 20);
    s.layout_mode = text(get("layout_mode"), d.layout_mode);
    s.min_distance = whole(get("min_distance"), d.min_distance, 0, 50);
    s.vertical_split_enabled = flag(get("vertical_split_enabled"), d.vertical_split_enabled);
    s.horizontal_split_enabled = flag(get("horizontal_split_enabled"), d.horizontal_split_enabled);
    s.review_after_detection = flag(get("review_after_detection"), d.review_after_detection);
    s.replace_existing_markup = flag(get("replace_existing_markup"), d.replace_existing_markup);
    s.min_width = whole(get("min_width"), d.min_width, 20, 200);
    s.min_height = whole(get("min_height"), d.min_height, 20, 200);
    s.max_width = whole(get("max_width"), d.max_width, 100, 800);
    s.max_height = whole(get("max_height"), d.max_height, 100, 800);
    s.size_preset = text(get("size_preset"), d.size_preset);
    s.expand_boxes_px = whole(get("expand_boxes_px"), d.expand_boxes_px, 0, 30);
    return s;
}

void save_scan_settings(const QVariantMap &record,
                        const std::function<void(const QString &, const QVariant &)> &write) {
    if (!write) return;
    for (auto it = record.cbegin(); it != record.cend(); ++it) write(PREFIX + it.key(), it.value());
}

namespace {

// Callers pass a start and count already fitted to the book. Start 10 and count 5 give pages 10-14
// and a total of 5.
ScanRange described(int start, int count, int page_count) {
    ScanRange r;
    r.start = start;
    r.count = count;
    r.end = std::min(start + count - 1, page_count);
    r.line =
        QStringLiteral("Сканирование страниц %1-%2 (всего: %3 стр.)").arg(r.start).arg(r.end).arg(r.end - r.start + 1);
    return r;
}

} // namespace

ScanRange scan_range_from_count(int start, int count, int page_count) {
    const int pages = std::max(1, page_count);
    const int s = std::clamp(start, 1, pages);
    const int c = std::clamp(count, 1, pages - s + 1);
    return described(s, c, pages);
}

// An end before the start is raised to it, so start 30 and end 10 give the single page 30.
ScanRange scan_range_from_end(int start, int end, int page_count) {
    const int pages = std::max(1, page_count);
    const int s = std::clamp(start, 1, pages);
    const int e = std::clamp(end, s, pages);
    return described(s, e - s + 1, pages);
}

std::optional<ScanRange> quick_scan_range(const QString &button, int current_page, int page_count) {
    const int pages = std::max(1, page_count);
    const int current = std::clamp(current_page, 1, pages);
    // Counts the current page too: on page 90 of 100 there are 11 left, and the range of 25
    // shrinks to them.
    const int left = pages - current + 1;
    // The button's text is the key, so these strings must match the labels exactly; other text
    // gives no range.
    if (button == u"Вся книга") return scan_range_from_count(1, pages, pages);
    if (button == u"Первые 50") return scan_range_from_count(1, std::min(50, pages), pages);
    if (button == u"Следующие 25") return scan_range_from_count(current, std::min(25, left), pages);
    if (button == u"Текущая") return scan_range_from_count(current, 1, pages);
    if (button == u"До конца") return scan_range_from_count(current, left, pages);
    return std::nullopt;
}

void apply_size_preset(ScanSettings &s, const QString &preset) {
    const auto set = [&](int a, int b, int c, int d) {
        s.min_width = a;
        s.min_height = b;
        s.max_width = c;
        s.max_height = d;
    };
    if (preset == u"Small") set(60, 40, 260, 180);
    else if (preset == u"Medium") set(100, 65, 360, 260);
    else if (preset == u"Large") set(130, 80, 520, 360);
    else return;
    s.size_preset = preset;
}

// The position of a name is its case number in apply_quick_setting, so the order here and the
// cases there must change together.
const QStringList QUICK_SETTINGS{QStringLiteral("Тэсудзи (2-4 диаграммы)"), QStringLiteral("Учебник (много диаграмм)"),
                                 QStringLiteral("Точная детекция (разделяет близкие)"),
                                 QStringLiteral("🎯 Дрален Го: авто до 8"), QStringLiteral("Сканы: 3x3 (9 диаграмм)")};

// Fields that a case does not name keep their values; an unknown button gives index -1 and reaches
// the default branch.
void apply_quick_setting(ScanSettings &s, const QString &button) {
    const int index = int(QUICK_SETTINGS.indexOf(button));
    // Sizes set this way belong to none of the named presets, so the preset becomes Custom, and
    // any widening of the boxes is reset.
    const auto sizes = [&](int a, int b, int c, int d) {
        s.min_width = a;
        s.min_height = b;
        s.max_width = c;
        s.max_height = d;
        s.expand_boxes_px = 0;
        s.size_preset = QStringLiteral("Custom");
    };
    switch (index) {
    case 0: s.max_diagrams = 4, s.min_score = 1.5, s.overlap_threshold = 0.2; break;
    case 1: s.max_diagrams = 8, s.min_score = 1.2, s.overlap_threshold = 0.15; break;
    case 2:
        s.max_diagrams = 10, s.min_score = 1.0, s.overlap_threshold = 0.1;
        s.vertical_split_enabled = s.horizontal_split_enabled = true;
        break;
    case 3:
        s.max_diagrams = 8, s.min_score = 1.3, s.overlap_threshold = 0;
        s.exact_count_enabled = true, s.exact_count = 8, s.min_distance = 10;
        s.vertical_split_enabled = s.horizontal_split_enabled = true;
        sizes(120, 80, 250, 174);
        break;
    // The only case that changes layout_mode; the count of 9 goes with its three by three layout.
    case 4:
        s.max_diagrams = 9, s.min_score = 0.8, s.overlap_threshold = 0;
        s.exact_count_enabled = true, s.exact_count = 9, s.layout_mode = QStringLiteral("scanned_3x3");
        s.min_distance = 6, s.vertical_split_enabled = s.horizontal_split_enabled = true;
        s.review_after_detection = true;
        sizes(70, 55, 300, 220);
        break;
    default: break;
    }
}

QString legacy_scan_question(qint64 book_id, const ScanSettings &s, int page_count) {
    const int end = std::min(s.start_page + s.page_count - 1, page_count);
    // Each arg() call fills the lowest-numbered marker left, so the calls must follow the order %1
    // to %9. The overlap is rounded because 0.29 * 100 falls just below 29 in floating point and a
    // plain cast would show 28.
    return QStringLiteral(
               "Сканировать диаграммы в книге?\nЭто может занять некоторое время.\n\nКнига ID: %1\n"
               "Диапазон: страницы %2-%3 (%4 стр.)\n\nНастройки:\n• Макс. диаграмм на страницу: %5\n"
               "• Мин. score: %6\n• Порог перекрытия: %7%\n• Расширение рамок: %8 px\n• Перезапись markup: %9")
        .arg(book_id)
        .arg(s.start_page)
        .arg(end)
        .arg(end - s.start_page + 1)
        .arg(s.max_diagrams)
        .arg(s.min_score)
        .arg(int(std::lround(s.overlap_threshold * 100)))
        .arg(s.expand_boxes_px)
        .arg(s.replace_existing_markup ? QStringLiteral("Да") : QStringLiteral("Нет"));
}

} // namespace eklo::book
