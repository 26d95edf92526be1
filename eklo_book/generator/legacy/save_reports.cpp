/*
 * Works out the page range of a save, words its opening and its outcome, and writes merged tasks
 * to a book. A layout is made first, and its numbers feed both the intro and the result report.
 * Missing pages travel as plain message text: the writer of merged tasks composes it, and the
 * report recognises it and reads the page number back out.
 */
#include "eklo_book/generator/legacy/save_reports.h"

#include "eklo_core/errors.h"

#include <QFileInfo>

#include <algorithm>

namespace eklo::book {

namespace {

// The match is by wording. If this text and the message built in write_merged_tasks_to_book drift
// apart, missing pages are reported as ordinary errors without the advice.
const QString MISSING_SLOT = QStringLiteral("не найдена в Book_Pages_Dias");

// For tasks the number per page is a fixed 2, whatever the layout holds.
QString pages_line(const SaveLayout &l, bool tasks) {
    return QStringLiteral("Страницы: %1-%2 (%3 стр.), диаграмм на странице: %4")
        .arg(l.start_page)
        .arg(l.end_page)
        .arg(l.total_pages)
        .arg(tasks ? 2 : l.per_page);
}

} // namespace

SaveLayout simple_save_layout(qint64 book_id, int files, int start_page) {
    SaveLayout l;
    l.book_id = book_id;
    l.items = files;
    l.start_page = start_page;
    l.per_page = calculate_optimal_diagrams_per_page(files);
    // Division rounded up, which needs per_page to be at least 1. With 7 files at 3 per page, (7 +
    // 2) / 3 gives 3 pages, so a start at page 10 ends at 12. No files give 0 pages and an end
    // page one before the start.
    l.total_pages = (files + l.per_page - 1) / l.per_page;
    l.end_page = start_page + l.total_pages - 1;
    return l;
}

SaveLayout merged_save_layout(qint64 book_id, int tasks, int start_page) {
    SaveLayout l;
    l.book_id = book_id;
    l.items = tasks;
    l.start_page = start_page;
    l.per_page = 2;
    // An odd last task still takes a page: 5 tasks give 3, and 4 tasks give 2.
    l.total_pages = (tasks + 1) / 2;
    l.end_page = start_page + l.total_pages - 1;
    return l;
}

QStringList simple_save_intro(const SaveLayout &l) {
    return {QStringLiteral("Начинаем добавление %1 диаграмм в книгу ID %2...").arg(l.items).arg(l.book_id),
            QStringLiteral("Количество SGF файлов: %1, Страницы: %2-%3 (%4 стр.)")
                .arg(l.items)
                .arg(l.start_page)
                .arg(l.end_page)
                .arg(l.total_pages),
            QStringLiteral("Диаграммы будут добавлены в Book_Dias и привязаны к страницам в Book_Pages_Dias"),
            QStringLiteral("Диаграмм на странице: %1 (автоматически), Начальная позиция: 0").arg(l.per_page),
            QString()};
}

QStringList merged_save_intro(const SaveLayout &l, const QString &source_label) {
    return {QStringLiteral("Начинаем добавление %1 задач в книгу ID %2...").arg(l.items).arg(l.book_id),
            QStringLiteral("Количество задач: %1, Страницы: %2-%3 (%4 стр.)")
                .arg(l.items)
                .arg(l.start_page)
                .arg(l.end_page)
                .arg(l.total_pages),
            QStringLiteral("Источник данных: ") + source_label, QString(),
            QStringLiteral("Укажите начальную страницу и нажмите 'Сохранить в базу данных'")};
}

QString missing_slot_page(const QString &message) {
    if (!message.contains(MISSING_SLOT)) return {};
    const qsizetype from = message.indexOf(QStringLiteral("Страница "));
    if (from < 0) return {};
    // 9 is the length of "Страница " with its space. In "Страница 12 не найдена" the number starts
    // at 9 and ends at 11, giving "12". The text between is returned without a check that it is a
    // number.
    const qsizetype start = from + 9;
    const qsizetype end = message.indexOf(QStringLiteral(" не найдена"), start);
    return end < 0 ? QString() : message.mid(start, end - start);
}

SaveReport save_result_report(const AddSgfsResult &result, const SaveLayout &l, bool tasks) {
    const QString noun = tasks ? QStringLiteral("задач") : QStringLiteral("диаграмм");
    SaveReport r;
    QList<std::pair<QString, QString>> missing;
    for (const auto &e : result.errors)
        if (e.second.contains(MISSING_SLOT)) missing << e;
    // One missing page is enough for this branch, even if other items were added or failed for
    // another reason. The error count in the lines covers all failures, while the details below
    // list just the missing pages.
    if (!missing.isEmpty()) {
        r.lines << QStringLiteral("Добавлено: %1 %2 для книги ID %3").arg(result.added).arg(noun).arg(l.book_id)
                << QStringLiteral("Ошибки: %1 - отсутствующие страницы в Book_Pages_Dias").arg(result.errors.size())
                << pages_line(l, tasks) << QString()
                << QStringLiteral("РЕШЕНИЕ: Используйте \"Scan Book\" в редакторе для создания записей")
                << QStringLiteral("Book_Pages_Dias для страниц %1-%2 перед запуском генератора.")
                       .arg(l.start_page)
                       .arg(l.end_page)
                << QString() << QStringLiteral("Подробности ошибок:");
        for (qsizetype i = 0; i < missing.size() && i < 5; ++i)
            r.lines << QStringLiteral("- %1: страница %2 не найдена")
                           .arg(QFileInfo(missing[i].first).fileName(), missing_slot_page(missing[i].second));
        // With 7 missing pages, five are listed and this line counts the other 2.
        if (missing.size() > 5) r.lines << QStringLiteral("... и еще %1 ошибок").arg(missing.size() - 5);
        r.box = SaveReport::Box::Error;
        r.box_title = QStringLiteral("Отсутствующие страницы");
        r.box_text = QStringList{QStringLiteral("Не удалось добавить %1: страницы %2-%3 не найдены в Book_Pages_Dias.")
                                     .arg(tasks ? QStringLiteral("задачи") : QStringLiteral("диаграммы"))
                                     .arg(l.start_page)
                                     .arg(l.end_page),
                                 QString(),
                                 QStringLiteral("РЕШЕНИЕ:"),
                                 QStringLiteral("1. Откройте книгу в редакторе"),
                                 QStringLiteral("2. Используйте \"Scan Book\" для создания записей Book_Pages_Dias"),
                                 QStringLiteral("3. Повторите операцию в генераторе")}
                         .join(u'\n');
        // Returns early because this box has its own instructions; the outcomes below show the
        // report lines themselves in the box.
        return r;
    }
    if (!result.errors.isEmpty()) {
        r.lines << QStringLiteral("Добавлено: %1 %2 для книги ID %3").arg(result.added).arg(noun).arg(l.book_id)
                << QStringLiteral("Ошибки: %1 (подробности в логе)").arg(result.errors.size()) << pages_line(l, tasks);
        r.box = SaveReport::Box::Warning;
        r.box_title = QStringLiteral("Готово с ошибками");
    } else {
        r.lines << QStringLiteral("Успешно добавлено %1 %2 для книги ID %3").arg(result.added).arg(noun).arg(l.book_id)
                << pages_line(l, tasks);
        r.box = SaveReport::Box::Info;
        r.box_title = QStringLiteral("Готово!");
    }
    r.box_text = r.lines.join(u'\n');
    return r;
}

AddSgfsResult write_merged_tasks_to_book(const QString &db_path, qint64 book_id, const MergedTasks &tasks,
                                         int start_page) {
    std::map<int, QString> problems;
    for (const auto &[n, t] : tasks) problems[n] = t.sgf_content;
    BookDatabaseManager manager(db_path);
    // A false result means the save failed as a whole, so no per-task result is built. The skipped
    // pages are read from this same manager, and so only after the save.
    if (!manager.save_problems_to_database(book_id, problems, start_page))
        throw core::RuntimeError(manager.last_error());
    AddSgfsResult result;
    int k = 0;
    for (const auto &[n, t] : tasks) {
        // A task with blank text counts neither as added nor as failed, and it does not advance k,
        // so it takes no place in a block.
        if (t.sgf_content.trimmed().isEmpty()) continue;
        // Two tasks share a block of two pages. From page 10, the first two tasks with text get
        // 10, the next two 12, and a fifth 14.
        const int first = start_page + 2 * (k++ / 2);
        const QString source = t.sgf_file.isEmpty() ? QStringLiteral("Задача %1").arg(n) : t.sgf_file;
        const auto &skipped = manager.last_skipped_pages();
        // A task fails if either page of its block was skipped, so one skipped page fails both
        // tasks of the block. If both pages were skipped, the message names the one that comes
        // first in the list.
        const auto page = std::find_if(skipped.begin(), skipped.end(),
                                       [&](int p) { return p == first || p == first + 1; });
        if (page == skipped.end()) ++result.added;
        else
            result.errors.append(
                {source,
                 QStringLiteral("Страница %1 не найдена в Book_Pages_Dias. Используйте 'Scan Book' в редакторе.")
                     .arg(*page)});
    }
    return result;
}

} // namespace eklo::book
