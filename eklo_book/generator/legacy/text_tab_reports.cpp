/*
 * Builds the lines shown by the text and merge tabs from a parse result, a file path or a map of
 * merged tasks. The functions keep no state and do no file work: a caller saves or loads first,
 * then passes in the outcome. The two parse reports branch on the success flag and list the errors
 * when it is false. Tests compare the results line by line, and some by index, so a new or moved
 * line changes what they see.
 */
#include "eklo_book/generator/legacy/text_tab_reports.h"

namespace eklo::book {

QStringList structure_check_report(const TesujiParseResult &result) {
    QStringList lines{QStringLiteral("Проверка структуры текста:"),
                      QStringLiteral("Найдено задач: %1").arg(result.tasks.size()), QString()};
    // The count of tasks has already been added, so a failed check still shows it, but no task
    // details follow the errors.
    if (!result.success) {
        lines << QStringLiteral("❌ Ошибки в структуре текста:") << QString();
        for (const QString &e : result.errors) lines << QStringLiteral("- ") + e;
        return lines;
    }
    lines << QStringLiteral("✅ Структура текста корректна!") << QString() << QStringLiteral("Все распознанные задачи:");
    for (const auto &[n, t] : result.tasks) {
        lines << QString() << QStringLiteral("--- Задача %1 ---").arg(n) << QStringLiteral("Вопрос: ") + t.question
              << QStringLiteral("Успех: ") + t.success_title;
        // The two-argument arg() fills both places in one pass, so a "%1" inside the book's title
        // text is not taken for a place marker.
        for (const TaskVariant &v : t.variants) lines << QStringLiteral("  Вариант %1: %2").arg(v.key, v.success_title);
    }
    return lines;
}

QStringList markup_report(const TesujiParseResult &result) {
    if (!result.success) {
        QStringList lines{QStringLiteral("❌ Не удалось разметить текст из-за ошибок структуры:"), QString()};
        for (const QString &e : result.errors) lines << QStringLiteral("- ") + e;
        return lines;
    }
    QStringList lines{QStringLiteral("✅ Разметка текста завершена успешно!"),
                      QStringLiteral("Обработано задач: %1").arg(result.tasks.size()),
                      QString(),
                      QStringLiteral("Применена замена аббревиатур (ч3→❸, бкт→△, и т.д.)"),
                      QStringLiteral("Добавлены метки: @Q, @C1, @TV1, @C2, @TV2"),
                      QStringLiteral("Структура проверена по 10-шаговой схеме"),
                      QString()};
    // Guards the dereference of begin() below: a successful result without tasks ends after the
    // fixed lines.
    if (result.tasks.empty()) return lines;
    // Tasks are walked in ascending number, so begin() is the lowest one, for example 3 out of 3
    // and 4. The names refer into result and copy nothing.
    const auto &[n, t] = *result.tasks.begin();
    lines << QStringLiteral("Пример - Задача %1:").arg(n) << QStringLiteral("Вопрос:") << t.question << QString()
          << QStringLiteral("Заголовок успеха:") << t.success_title << QString()
          << QStringLiteral("Комментарий успеха:") << t.success_comment << QString()
          << QStringLiteral("Найденные поля для задачи %1:").arg(n);
    // Text sizes are QString lengths in UTF-16 units and include the markers, so "@C1", a newline
    // and "да" give 6. The variants row holds the number of entries instead.
    const std::pair<const char *, qsizetype> fields[] = {
        {"question", t.question.size()},
        {"success_title", t.success_title.size()},
        {"success_comment", t.success_comment.size()},
        {"failure_title", t.failure_title.size()},
        {"failure_comment", t.failure_comment.size()},
        {"variants", t.variants.size()},
    };
    for (const auto &[field, length] : fields)
        lines << QStringLiteral("  %1: %2 символов").arg(QLatin1String(field)).arg(length);
    return lines;
}

QStringList parsed_file_report(const QString &path, const QString &error) {
    // An empty error is the sign of success, so a caller has to pass a non-empty text for a
    // failure to show; the path is then left out.
    if (!error.isEmpty()) return {QString(), QStringLiteral("❌ Ошибка сохранения файла: ") + error};
    return {QString(), QStringLiteral("✅ Размеченный текст сохранен в файл: ") + path,
            QStringLiteral("Вы можете отредактировать этот файл вручную перед следующим шагом.")};
}

// Both numbers and names come from the caller, and nothing is checked against the file. The path
// stands at index 3, after a blank line, a ruler of 50 signs and another blank line.
QStringList merged_file_saved_report(const QString &path, int tasks) {
    return {QString(),
            QString(50, u'='),
            QString(),
            QStringLiteral("✅ Результат слияния сохранен в файл: ") + path,
            QStringLiteral("Сохранено задач: %1").arg(tasks),
            QString(),
            QStringLiteral("Файл содержит:"),
            QStringLiteral("- SGF содержимое диаграмм"),
            QStringLiteral("- Размеченный текст с комментариями"),
            QStringLiteral("- Готовые данные для записи в базу"),
            QString(),
            QStringLiteral("Вы можете использовать этот файл на шаге 4 для записи в базу данных.")};
}

QStringList merged_file_preview(const QString &path, const MergedTasks &tasks) {
    QStringList lines{QStringLiteral("✅ Загружено данных слияния из файла: ") + path,
                      QString(),
                      QStringLiteral("Загружено задач: %1").arg(tasks.size()),
                      QStringLiteral("Готово для записи в базу данных."),
                      QString(),
                      QStringLiteral("Примеры загруженных задач:")};
    int shown = 0;
    for (const auto &[n, t] : tasks) {
        // The counter is compared before it grows, so three tasks are printed and the fourth ends
        // the loop before its line is added.
        if (shown++ == 3) break;
        lines << QStringLiteral("  Задача %1: SGF %2 символов").arg(n).arg(t.sgf_content.size());
    }
    // Four tasks give "еще 1"; with three or fewer there is no such line, and an empty map ends at
    // the heading.
    if (tasks.size() > 3) lines << QStringLiteral("  ... и еще %1 задач").arg(tasks.size() - 3);
    return lines;
}

} // namespace eklo::book
