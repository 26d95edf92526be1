/*
 * Walks a page range through the host's callbacks and turns the counts into the closing title and
 * message. For each page the progress call comes first, then showing and detecting, then either
 * saving the boxes or clearing the page, with a pause at the end. The result is filled in along
 * the way, and its stopped flag chooses between the two texts.
 */
#include "eklo_book/editor/detection/page_range_scan.h"

#include "eklo_core/logging.h"

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_scan"));
    return logger;
}

} // namespace

QString PageRangeScanResult::title() const {
    return stopped ? QStringLiteral("Сканирование отменено") : QStringLiteral("Сканирование завершено");
}

QString PageRangeScanResult::message() const {
    QString text = stopped ? QStringLiteral("Сканирование было отменено пользователем.\n\nОбработано страниц: %1\n"
                                            "Найдено диаграмм: %2")
                                 .arg(handled)
                                 .arg(diagrams)
                           : QStringLiteral("Сканирование диаграмм завершено!\n\nДиапазон: страницы %1-%2\n"
                                            "Обработано страниц: %3\nНайдено диаграмм: %4\nСтраниц с диаграммами: %5")
                                 .arg(first)
                                 .arg(last)
                                 .arg(handled)
                                 .arg(diagrams)
                                 .arg(pages_with_diagrams);
    // Found boxes that were not stored are not a success.
    if (unsaved > 0) text += QStringLiteral("\nНе сохранено страниц: %1").arg(unsaved);
    return text;
}

PageRangeScanResult run_page_range_scan(const PageRangeScanHost &host, int first, int last, bool replace_existing) {
    PageRangeScanResult r;
    r.first = first;
    r.last = last;
    // Set during one page and read at the start of the next: with pages 5 to 9 and a press seen at
    // 7, pages 5, 6 and 7 are handled. A press seen on the last page still marks the result as
    // stopped.
    bool stop = false;
    for (int page = first; page <= last; ++page) {
        if (stop) break;
        if (host.progress && host.progress(page - first, page)) stop = true;
        host.show_page(page);
        // Detection runs even on a page whose markup is then kept. Such a page counts as handled
        // but adds no diagrams and skips the pause.
        const Boxes boxes = host.detect(page);
        if (!replace_existing && host.has_markup && host.has_markup(page)) {
            log().info(QStringLiteral("Page %1: existing markup preserved").arg(page));
            ++r.handled;
            continue;
        }
        if (!boxes.empty()) {
            log().info(QStringLiteral("Page %1: Found %2 diagrams").arg(page).arg(boxes.size()));
            ++r.pages_with_diagrams;
            r.diagrams += int(boxes.size());
            const std::optional<bool> saved = host.save(page, boxes);
            // An empty optional and false both count as unsaved, while the diagram totals already
            // include this page.
            if (!saved || !*saved) ++r.unsaved;
        } else {
            log().debug(QStringLiteral("Page %1: No diagrams found").arg(page));
            if (host.clear && !host.clear(page)) ++r.unsaved;
        }
        ++r.handled;
        if (host.pause) host.pause();
    }
    r.stopped = stop;
    return r;
}

} // namespace eklo::book
