#pragma once
// The settings of a page-range scan: the detector's parameters with the scan's own choices, read
// leniently from the "scan_book_" keys of the book editor settings and stored back; the page
// range arithmetic of the settings window, its quick ranges, size presets and quick settings.
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::book {

struct ScanSettings {
    int start_page = 1;
    int page_count = 1;
    int max_diagrams = 20;          // 2..25
    double min_score = 1.5;         // 0.5..3.0
    double overlap_threshold = 0.2; // 0..1 (the window shows 0..60 %)
    bool exact_count_enabled = false;
    int exact_count = 8; // 1..20
    QString layout_mode = QStringLiteral("auto");
    int min_distance = 10; // 0..50
    bool vertical_split_enabled = true;
    bool horizontal_split_enabled = true;
    bool review_after_detection = false;
    bool replace_existing_markup = true;
    int min_width = 40;   // 20..200
    int min_height = 40;  // 20..200
    int max_width = 500;  // 100..800
    int max_height = 500; // 100..800
    QString size_preset = QStringLiteral("Custom");
    int expand_boxes_px = 0; // 0..30

    // The record the scan reads; `start_page` and `page_count` only when `with_range`.
    QVariantMap record(bool with_range = true) const;
};

// The stored settings, each field's "scan_book_<key>" value when it reads, else its default, held
// in its range: numbers that are no numbers give the default (a real loses its fraction for a
// whole-number field), switches stored as text are on for "1", "on", "yes", "true" (any case,
// blanks trimmed) and count by their truth otherwise; empty texts give the default. The count is
// cut to the pages from the start to the end.
ScanSettings read_scan_settings(const std::function<QVariant(const QString &key)> &read, int page_count);

// Stores every field the record holds under its "scan_book_" key.
void save_scan_settings(const QVariantMap &record, const std::function<void(const QString &, const QVariant &)> &write);

struct ScanRange {
    int start = 1, count = 1, end = 1;
    QString line; // "Сканирование страниц {start}-{end} (всего: {n} стр.)"
};
// From start and count: start within 1..pages, count at least 1 and at most the pages left.
ScanRange scan_range_from_count(int start, int count, int page_count);
// From start and end: end within start..pages.
ScanRange scan_range_from_end(int start, int end, int page_count);

// The quick ranges: "Вся книга", "Первые 50", "Следующие 25", "Текущая", "До конца".
std::optional<ScanRange> quick_scan_range(const QString &button, int current_page, int page_count);

// The four sizes of "Small", "Medium", "Large"; "Custom" (and anything else) changes nothing.
void apply_size_preset(ScanSettings &settings, const QString &preset);
// The quick settings buttons; unknown names change nothing.
void apply_quick_setting(ScanSettings &settings, const QString &button);
extern const QStringList QUICK_SETTINGS;

// The question before the older whole-book scan.
QString legacy_scan_question(qint64 book_id, const ScanSettings &settings, int page_count);

} // namespace eklo::book
