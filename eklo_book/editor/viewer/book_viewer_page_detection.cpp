// The page detection commands of the main window: "Find Diagrams on Page" (the manual selection
// on the page), the markup display toggle, the loader of the page's stored boxes, and the older
// single-page detection with its result dialog.
#include "eklo_book/editor/viewer/book_viewer.h"

#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/detection/box_geometry.h"
#include "eklo_book/editor/viewer/messagebox.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace eklo::book {

namespace {

// Serves the commands that find, show and hide diagram boxes on the current page. The present path
// goes to the page and opens the manual selection; the older one asks for scan settings, runs the
// detector, draws the boxes and lets the user save, refine or drop them. Both paths meet in the
// manual selection dialog. Stored boxes are kept in diagrams in page units, freshly found ones in
// detected_diagrams in rendered pixels, and a redraw follows a change made by the commands.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.page_detection"));
    return logger;
}

QString yes_no(bool on) { return on ? QStringLiteral("Да") : QStringLiteral("Нет"); }

// Reads a setting as a number. A missing key and a value that does not convert both give the
// fallback: "12" reads as 12, "abc" as the fallback.
double number(const QVariantMap &settings, const char *key, double fallback) {
    const QVariant v = settings.value(QString::fromLatin1(key));
    bool ok = false;
    const double d = v.toDouble(&ok);
    return v.isValid() && ok ? d : fallback;
}

// Here the fallback covers a missing key only. A value that is present goes through
// QVariant::toBool, so the strings "0" and "false" count as off.
bool flag(const QVariantMap &settings, const char *key, bool fallback) {
    const QVariant v = settings.value(QString::fromLatin1(key));
    return v.isValid() ? v.toBool() : fallback;
}

// Fixed notation with one decimal, without an exponent: 12.34 becomes 12.3.
QString decimal(double v) { return QString::number(v, 'f', 1); }

} // namespace

// With a document, the route over the page number also refreshes the page. Without one there is no
// page to go to, and the selection itself checks whether an image is loaded.
void BookViewer::_detect_diagrams_on_page() {
    if (doc) _open_markup_editor_at_page(current_page_index + 1);
    else _start_manual_diagram_selection();
}

// The selection works on the current page, so the move has to come first. If it throws, the method
// stops there, since the dialog would otherwise open over a different page than the one asked for.
void BookViewer::_open_markup_editor_at_page(int page_number) {
    try {
        _goto_page(page_number);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"), core::error_text(e));
        return;
    }
    _start_manual_diagram_selection();
}

// Switches between the stored boxes and a bare page. Both branches set the two flags to opposite
// values, so show_diagram_markup and _stored_markup_hidden have to be changed together.
void BookViewer::_toggle_diagram_markup() {
    if (!show_diagram_markup) {
        // The loader catches its own errors and then leaves no boxes, so the display still counts
        // as switched on after a failed read.
        _load_page_diagrams_from_db();
        show_diagram_markup = true;
        _stored_markup_hidden = false;
        if (markup_button) markup_button->setText(QStringLiteral("Hide Markup"));
    } else {
        // Hiding empties the list in memory. The rows stay in the database and are read again when
        // the markup is next shown.
        diagrams.clear();
        show_diagram_markup = false;
        _stored_markup_hidden = true;
        if (markup_button) markup_button->setText(QStringLiteral("Show Markup"));
    }
    _render_page();
}

// Turns the stored corners into boxes with a size: (10, 20, 110, 140) becomes x 10, y 20, w 100, h
// 120. After a successful load, a box and its database row have the same index in diagrams and
// diagram_db_info.
void BookViewer::_load_page_diagrams_from_db() {
    try {
        const QList<PageBoxRow> rows = _get_page_diagrams_from_db();
        QList<QRectF> boxes;
        for (const PageBoxRow &row : rows) {
            const QRectF box(row.x0, row.y0, row.x1 - row.x0, row.y1 - row.y0);
            log().debug(QStringLiteral("[LOAD_DIAGRAM] From DB: x0=%1, y0=%2, x1=%3, y1=%4 -> x=%5, y=%6, w=%7, h=%8")
                            .arg(row.x0)
                            .arg(row.y0)
                            .arg(row.x1)
                            .arg(row.y1)
                            .arg(box.x())
                            .arg(box.y())
                            .arg(box.width())
                            .arg(box.height()));
            boxes << box;
        }
        // Assigned after the loop, so a failure halfway leaves no partly filled list behind.
        diagram_db_info = rows;
        diagrams = boxes;
        log().info(QStringLiteral("[LOAD_DIAGRAMS] Loaded %1 diagrams from database").arg(boxes.size()));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[LOAD_DIAGRAMS] Error loading diagrams: ") + core::error_text(e));
        diagrams.clear();
    }
}

// Shows the result text and waits for a choice. Returns "save", "refine" or an empty string;
// closing the window by other means also leaves the string empty and so equals the cancel button.
QString BookViewer::_ask_detection_result_action(const QString &text) {
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Результат автодетекции"));
    dialog.setModal(true);
    dialog.resize(500, 400);
    // Half of the 500 by 400 size is taken off the centre of the free screen area. An area of 1920
    // by 1040 starting at 0 has its centre at (959, 519), which puts the corner at (709, 319).
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - QPoint(250, 200));
    auto *column = new QVBoxLayout(&dialog);
    auto *view = new QPlainTextEdit(text, &dialog);
    view->setReadOnly(true);
    column->addWidget(view, 1);
    auto *buttons = new QDialogButtonBox(&dialog);
    QString choice;
    for (const auto &[label, answer] : {std::pair{"Сохранить как есть", "save"},
                                        std::pair{"Подправить вручную", "refine"}, std::pair{"Отмена", ""}}) {
        // The action role makes the button box neither accept nor reject by itself, so the handler
        // below has to close the dialog.
        QPushButton *b = buttons->addButton(QString::fromUtf8(label), QDialogButtonBox::ActionRole);
        const QString value = QString::fromLatin1(answer);
        // The answer is captured by copy because it ends with its loop round. The choice is
        // captured by reference and stays alive until exec returns.
        connect(b, &QPushButton::clicked, &dialog, [&dialog, &choice, value] {
            choice = value;
            dialog.accept();
        });
    }
    column->addWidget(buttons);
    dialog.exec();
    return choice;
}

// Gets the settings, detects, adjusts the boxes, draws them and then branches by outcome. It
// returns early when there is no page image, when the settings are cancelled and when the user is
// sent on to manual selection from the settings, the empty result or the review option.
void BookViewer::_detect_diagrams_on_page_legacy() {
    if (current_image.isNull()) return;
    toolkit::Dialogs &boxes = toolkit::dialogs();
    // Stays empty if the settings dialog is cancelled, which ends the command further down.
    std::optional<QVariantMap> settings;
    if (!last_scan_settings) {
        settings = _show_scan_settings_dialog(true);
    } else {
        const QVariantMap &s = *last_scan_settings;
        // The summary lets the user judge the remembered settings before using them again. Overlap
        // is stored as a fraction and shown in percent: 0.25 reads as 25%.
        const QStringList lines = {
            QStringLiteral("Использовать настройки из последнего сканирования?"),
            QStringLiteral("Макс. диаграмм: %1").arg(s.value("max_diagrams").toString()),
            QStringLiteral("Мин. рейтинг: %1").arg(s.value("min_score").toString()),
            QStringLiteral("Перекрытие: %1%").arg(qint64(number(s, "overlap_threshold", 0) * 100)),
            QStringLiteral("Мин. расстояние: %1 px").arg(number(s, "min_distance", 10)),
            QStringLiteral("Вертикальное разделение: %1").arg(yes_no(flag(s, "vertical_split_enabled", true))),
            QStringLiteral("Горизонтальное разделение: %1").arg(yes_no(flag(s, "horizontal_split_enabled", true))),
            QStringLiteral("Расширение рамок: %1 px").arg(number(s, "expand_boxes_px", 0)),
            QStringLiteral("Ручная проверка после детекции: %1").arg(yes_no(flag(s, "review_after_detection", false))),
            QString(),
            QStringLiteral("Нажмите 'Нет' для изменения настроек")};
        if (boxes.ask_yes_no(this, QStringLiteral("Find Diagrams"), lines.join(QLatin1Char('\n'))))
            settings = last_scan_settings;
        else settings = _show_scan_settings_dialog(true);
    }
    if (!settings) return;
    // Manual mode leaves before the settings are remembered, so choosing it does not replace those
    // of the last real scan.
    if (settings->value(QStringLiteral("manual_mode")).toBool()) {
        _start_manual_diagram_selection();
        return;
    }
    last_scan_settings = settings;
    const QVariantMap &s = *settings;

    DetectionSettings d;
    // For the first three values the fallback is what DetectionSettings starts with; the later
    // ones name their fallback in the call.
    d.max_diagrams = int(number(s, "max_diagrams", d.max_diagrams));
    d.min_score = number(s, "min_score", d.min_score);
    d.overlap_threshold = number(s, "overlap_threshold", d.overlap_threshold);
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
    // Widening the frames can make neighbours overlap, so the overlaps are resolved after it and
    // not before.
    found = _expand_diagram_boxes(found, number(s, "expand_boxes_px", 0));
    found = _resolve_final_box_overlaps(found, d.min_width, d.min_height, effective_scale > 0 ? effective_scale : 1.0);
    const QList<QRectF> result(found.begin(), found.end());
    // Drawn before any question is asked, so the user decides with the found boxes in view.
    detected_diagrams = result;
    _render_page();

    // An empty result does not reach the save, so the page's stored boxes are not replaced by
    // nothing here. Manual selection started from this point gets no boxes and falls back to the
    // stored ones.
    if (result.isEmpty()) {
        if (boxes.ask_yes_no(this, QStringLiteral("No Diagrams Found"),
                             QStringLiteral("Автоматическая детекция не нашла диаграммы на странице.\n\nХотите "
                                            "перейти в ручной режим выделения диаграмм?")))
            _start_manual_diagram_selection();
        return;
    }
    if (flag(s, "review_after_detection", false)) {
        // The boxes are passed in rendered pixels, the form in which the selection expects handed
        // boxes before it divides by the scale.
        _start_manual_diagram_selection(result);
        return;
    }
    const QString mode = d.exact_count_enabled ? QStringLiteral("авто, до %1 (1xN / 2xN)").arg(d.exact_count)
                                               : QStringLiteral("до %1").arg(s.contains("max_diagrams")
                                                                                 ? s.value("max_diagrams").toString()
                                                                                 : QStringLiteral("8"));
    QString text = QStringLiteral("Режим количества: %1\nНайдено %2:\n").arg(mode, diagram_count_text(result.size()));
    for (qsizetype i = 0; i < result.size(); ++i)
        text += QStringLiteral("%1: x=%2, y=%3, w=%4, h=%5\n")
                    .arg(i + 1)
                    .arg(decimal(result[i].x()), decimal(result[i].y()), decimal(result[i].width()),
                         decimal(result[i].height()));
    text += QStringLiteral("\n\nВыберите действие:");
    const QString action = _ask_detection_result_action(text);
    if (action == QLatin1String("save")) {
        // Saving counts pages from 1: index 4 is stored as page 5.
        const int page = current_page_index + 1;
        _save_page_diagrams_replace(page, found);
        auto_messagebox_info(
            QStringLiteral("Success"),
            QStringLiteral("Сохранено %1 для страницы %2").arg(diagram_count_text(result.size())).arg(page), 2, this);
    } else if (action == QLatin1String("refine")) {
        _start_manual_diagram_selection(result);
    }
    // Reached after saving, refining and cancelling in the result dialog. It gives the keyboard
    // back to the main window; after a cancel the found boxes remain drawn but unsaved.
    setFocus(Qt::OtherFocusReason);
}

} // namespace eklo::book
