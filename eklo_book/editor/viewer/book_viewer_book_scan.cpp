// BookViewer's older page-range scan: the settings asked for and confirmed, every page of the
// range rendered, detected and stored under a progress window whose Cancel is read once a page,
// the window's page given back, and the outcome reported.
#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/detection/page_range_scan.h"
#include "eklo_book/editor/detection/scan_settings.h"
#include "eklo_book/editor/detection/scan_settings_dialog.h"
#include "eklo_book/editor/viewer/book_viewer.h"
#include "eklo_book/editor/viewer/messagebox.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_scan"));
    return logger;
}

// Falls back for a missing key and also for a value that does not convert to a number, such as
// empty text.
double number(const QVariantMap &s, const char *key, double fallback) {
    bool ok = false;
    const double v = s.value(QString::fromLatin1(key)).toDouble(&ok);
    return ok ? v : fallback;
}

// Unlike number(), this falls back for a missing key alone; a value that is present goes through
// toBool(), where the text "false" or "0" gives false.
bool flag(const QVariantMap &s, const char *key, bool fallback) {
    const QVariant v = s.value(QString::fromLatin1(key));
    return v.isValid() ? v.toBool() : fallback;
}

} // namespace

int BookViewer::_get_total_pages() const { return doc ? _doc_page_count() : 0; }

// Has three outcomes: the settings record for a scan, a map holding just manual_mode for drawing
// by hand, and an empty optional for a cancel. A caller must test manual_mode before it reads scan
// settings.
std::optional<QVariantMap> BookViewer::_show_scan_settings_dialog(bool single_page) {
    ScanSettingsDialogHost host;
    host.book_id = book_id;
    host.book_name = _get_book_display_name();
    host.page_count = _get_total_pages();
    host.current_page = current_page_index + 1;
    BookEditorSettings *settings = settings_manager.get();
    host.read_setting = [settings](const QString &key) {
        return settings ? settings->get(key).toVariant() : QVariant();
    };
    host.save = [this](const QVariantMap &record) { _save_scan_book_settings(record); };
    // After the markup is deleted, the viewer's own lists are emptied if the shown page lies in
    // the range, for example page 5 in 3 to 6; without that the page would go on showing boxes
    // that are no longer stored.
    host.delete_range = [this](int start, int end) {
        const std::pair<int, int> removed = _delete_diagram_markup_range(start, end);
        const int shown = current_page_index + 1;
        if (shown >= start && shown <= end) {
            diagrams.clear();
            diagram_db_info.clear();
            _render_page();
        }
        return removed;
    };
    const auto [choice, record] = ScanSettingsDialog::ask(this, std::move(host), single_page);
    switch (choice) {
    case ScanSettingsChoice::Scan: return record;
    case ScanSettingsChoice::Manual: return QVariantMap{{QStringLiteral("manual_mode"), true}};
    case ScanSettingsChoice::Cancelled: break;
    }
    return std::nullopt;
}

// A failure to save is logged and goes no further, so it does not interrupt the dialog that called
// it.
void BookViewer::_save_scan_book_settings(const QVariantMap &scan_params) {
    try {
        if (BookEditorSettings *settings = settings_manager.get())
            save_scan_settings(scan_params, [settings](const QString &key, const QVariant &value) {
                settings->set(key, QJsonValue::fromVariant(value));
            });
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Failed to save Scan Book settings: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Works on current_image, so the page must have been rendered already; page_index serves the log
// messages alone. The boxes are detected, expanded, freed of overlaps and sorted into reading
// order.
Boxes BookViewer::_detect_diagrams_for_page(int page_index, const QVariantMap &s) {
    const int page = page_index + 1;
    if (current_image.isNull()) {
        log().warning(QStringLiteral("Page %1 has no image").arg(page));
        return {};
    }
    DetectionSettings d;
    d.max_diagrams = int(number(s, "max_diagrams", 20));
    // Uses the default of DetectionSettings as the fallback, while the other settings name theirs
    // here.
    d.min_score = number(s, "min_score", d.min_score);
    d.overlap_threshold = number(s, "overlap_threshold", 0.2);
    d.exact_count_enabled = flag(s, "exact_count_enabled", false);
    d.exact_count = int(number(s, "exact_count", 8));
    d.min_distance = number(s, "min_distance", 10);
    d.vertical_split_enabled = flag(s, "vertical_split_enabled", true);
    d.horizontal_split_enabled = flag(s, "horizontal_split_enabled", true);
    d.min_width = number(s, "min_width", 40);
    d.min_height = number(s, "min_height", 40);
    d.max_width = number(s, "max_width", 500);
    d.max_height = number(s, "max_height", 500);
    d.layout_mode = s.value(QStringLiteral("layout_mode"), QStringLiteral("auto")).toString();
    Boxes found = _detect_go_diagrams_balanced(current_image, d);
    found = _expand_diagram_boxes(found, number(s, "expand_boxes_px", 0));
    // Comes after the expansion, because boxes that were apart can overlap once they have grown. A
    // scale that is zero or negative is replaced by 1.0.
    found = _resolve_final_box_overlaps(found, d.min_width, d.min_height, effective_scale > 0 ? effective_scale : 1.0);
    if (found.empty()) {
        log().debug(QStringLiteral("Page %1: _detect_go_diagrams_balanced found no diagrams").arg(page));
    } else {
        log().info(QStringLiteral("Page %1: _detect_go_diagrams_balanced found %2 diagrams (max=%3, score≥%4, "
                                  "overlap≤%5)")
                       .arg(page)
                       .arg(found.size())
                       .arg(d.max_diagrams)
                       .arg(d.min_score)
                       .arg(d.overlap_threshold));
    }
    return _sort_diagram_boxes_reading_order(found);
}

// Checks the range and the book structure, then runs the scan on this thread through callbacks,
// handling events between pages. The viewer's own page is used for rendering, so it has to be
// given back at the end.
void BookViewer::_perform_book_scan(const QVariantMap &scan_params) {
    const int total = _get_total_pages();
    const int first_index = int(number(scan_params, "start_page", 1)) - 1;
    // Exclusive as a 0-based index, and so also the last page counted from 1. Start page 5 with 10
    // pages in a book of 12 gives indexes 4 to 12, which is pages 5 to 12. A missing page_count
    // counts as 0 and makes the range empty.
    const int end_index = std::min(first_index + int(number(scan_params, "page_count", 0)), total);
    if (first_index < 0 || first_index >= end_index) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Некорректный диапазон страниц для сканирования"));
        return;
    }
    const std::optional<std::pair<int, int>> structure = _ensure_book_structure(total);
    if (!structure) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Не удалось создать структуру книги"));
        return;
    }
    const int first = first_index + 1, last = end_index;
    auto *progress = new toolkit::TopWindow(this);
    progress->setWindowTitle(QStringLiteral("Сканирование диаграмм..."));
    progress->resize(500, 200);
    // Events are handled during the scan, so input to the other windows has to be blocked, or the
    // user could act on the viewer in the middle of a page.
    progress->setWindowModality(Qt::ApplicationModal);
    auto *central = new QWidget(progress);
    auto *column = new QVBoxLayout(central);
    column->addWidget(new QLabel(QStringLiteral("Сканирование диаграмм (стр. %1-%2)").arg(first).arg(last), central));
    auto *bar = new QProgressBar(central);
    // Pages 5 to 12 give a range of 0 to 8; the progress callback sets index + 1.
    bar->setRange(0, last - first + 1);
    auto *line = new QLabel(QStringLiteral("Страница %1 из %2").arg(first).arg(last), central);
    auto *cancel = new QPushButton(QStringLiteral("Отмена"), central);
    column->addWidget(bar);
    column->addWidget(line);
    column->addWidget(cancel);
    progress->setCentralWidget(central);
    // Set by the Cancel button and read by the progress callback; both hold it by reference while
    // this function is running.
    bool stop_flag = false;
    connect(cancel, &QPushButton::clicked, progress, [&stop_flag] { stop_flag = true; });
    progress->show();

    const int saved_index = current_page_index;
    PageRangeScanHost host;
    host.progress = [&](int index, int page) {
        bar->setValue(index + 1);
        line->setText(QStringLiteral("Страница %1 из %2").arg(page).arg(total));
        // The scan occupies the GUI thread, so a click on Cancel is delivered here, just before
        // the flag is returned.
        QCoreApplication::processEvents();
        return stop_flag;
    };
    // Makes the page current and renders it, which fills current_image for the detection that
    // follows.
    host.show_page = [&](int page) {
        current_page_index = page - 1;
        _render_page();
        // Lets the windows repaint but holds back clicks and keys; Qt keeps those queued, so a
        // Cancel pressed now takes effect at the next progress call.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    host.detect = [&](int page) { return _detect_diagrams_for_page(page - 1, scan_params); };
    host.has_markup = [&](int page) { return _page_has_diagram_markup(page); };
    host.save = [&](int page, const Boxes &boxes) { return _save_page_diagrams_replace(page, boxes); };
    host.clear = [&](int page) { return _clear_page_diagrams(page); };
    host.pause = [] { QThread::msleep(50); };
    // Shared by the normal and the failing path, so that the user's page returns and the modal
    // window goes away in both.
    const auto give_back = [&] {
        current_page_index = saved_index;
        _render_page();
        progress->destroy_window();
    };
    PageRangeScanResult result;
    try {
        result = run_page_range_scan(host, first, last, flag(scan_params, "replace_existing_markup", true));
    } catch (...) {
        // Cleans up first and then passes the exception on; the caller's error box would otherwise
        // appear under a modal progress window.
        give_back();
        throw;
    }
    give_back();
    auto_messagebox_info(result.title(), result.message(), 2, this);
    if (!result.stopped && flag(scan_params, "review_after_detection", false)) {
        // Deferred until the event loop is idle, so this function has returned before the review
        // opens; for that reason the page numbers are captured by value.
        after_idle([this, first, last] { _open_diagram_markup_refinement_dialog(first, last, true); });
    }
    setFocus(Qt::OtherFocusReason);
}

// Asks for the settings, then for a confirmation, and scans after both. Errors passed on by
// _perform_book_scan end here in the log and a message box.
void BookViewer::_scan_entire_book_legacy() {
    if (!book_id) {
        toolkit::dialogs().show_message(this, toolkit::MessageKind::Warning, QStringLiteral("Предупреждение"),
                                        QStringLiteral("Для сканирования книги необходимо знать её ID в базе данных.\n"
                                                       "Откройте книгу через базу данных."));
        return;
    }
    const std::optional<QVariantMap> params = _show_scan_settings_dialog(false);
    if (!params) return;
    if (params->value(QStringLiteral("manual_mode")).toBool()) {
        _start_manual_diagram_selection();
        return;
    }
    // The reader asks for keys with the "scan_book_" prefix and the dialog's record has them
    // without it, so the prefix is cut off: "scan_book_start_page" looks up "start_page". The
    // result feeds the confirmation question, while the scan itself gets the record.
    ScanSettings s = read_scan_settings(
        [&](const QString &key) { return params->value(key.mid(QStringLiteral("scan_book_").size())); },
        _get_total_pages());
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Сканирование книги"),
                                       legacy_scan_question(*book_id, s, _get_total_pages())))
        return;
    try {
        _perform_book_scan(*params);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error scanning book: %1").arg(QString::fromUtf8(e.what())));
        toolkit::dialogs().show_error(
            this, QStringLiteral("Ошибка"),
            QStringLiteral("Ошибка при сканировании книги: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace eklo::book
