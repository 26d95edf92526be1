/*
 * Builds the display texts for the ZEV-1 steps as lists of lines, and tells whether annotation may
 * start. The report functions read the results of the steps and change nothing.
 * zev1_missing_variations_message stands apart: it belongs before the annotation step, may load
 * SGF text into the records it is given, and its empty result means that no problem lacks both an
 * answer file and a line of play.
 */
#include "eklo_book/generator/legacy/zev1_reports.h"

#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QFileInfo>

#include <algorithm>

namespace eklo::book {

namespace {

// The list is taken by value, so sorting does not reorder the plan's own lists. Sorting comes
// before the conversion to text, which puts 2 ahead of 10.
QString joined(QList<int> numbers) {
    std::sort(numbers.begin(), numbers.end());
    QStringList out;
    for (const int n : numbers) out << QString::number(n);
    return out.join(QStringLiteral(", "));
}

} // namespace

QStringList zev1_run_conversion_report(const QList<Zev1Record> &records) {
    QStringList lines{QStringLiteral("Конвертация завершена!"),
                      QStringLiteral("Обработано файлов: %1").arg(records.size()), QString(),
                      QStringLiteral("Соответствие DGR -> SGF:")};
    for (const Zev1Record &r : records)
        lines << QFileInfo(r.source_path).fileName() + QStringLiteral(" -> ") + QFileInfo(r.output_path).fileName();
    lines << QString() << QStringLiteral("Созданные SGF файлы (%1):").arg(records.size());
    int i = 0;
    // The number is padded to two places, so " 9." lines up with "10.". The path is filled in
    // last, so a percent sign in it cannot be taken for a placeholder.
    for (const Zev1Record &r : records) lines << QStringLiteral("%1. %2").arg(++i, 2).arg(r.output_path);
    return lines;
}

QStringList zev1_step1_report(const QString &dgr_folder, const QString &sgf_folder, const Zev1Conversion &conversion) {
    QStringList lines{QStringLiteral("Шаг 1 ZEV-1: конвертация DGR → SGF завершена."),
                      QStringLiteral("Папка DGR: ") + dgr_folder, QStringLiteral("SGF сохранены в: ") + sgf_folder,
                      QStringLiteral("Подготовлено файлов: %1").arg(conversion.records.size())};
    if (!conversion.errors.isEmpty()) lines << QStringLiteral("Ошибки конвертации:") << conversion.errors;
    return lines;
}

QStringList zev1_step2_report(const QString &path, const Zev1CommentFile &file) {
    QStringList lines{QStringLiteral("Шаг 2 ZEV-1: файл комментариев загружен."),
                      QStringLiteral("Файл: ") + path,
                      QStringLiteral("Общее описание: ") + file.description,
                      QStringLiteral("Размер доски: %1×%2").arg(file.board_width).arg(file.board_height),
                      QStringLiteral("Количество ответов: %1").arg(file.answer_numbers.size()),
                      QString(),
                      QStringLiteral("Доступные ответы:")};
    // Up to ten answers are shown, in the order of the file. A listed number must be a key of
    // `answers`, because at() throws std::out_of_range otherwise.
    for (qsizetype i = 0; i < file.answer_numbers.size() && i < 10; ++i) {
        const int n = file.answer_numbers[i];
        const QString text = file.answers.at(n);
        // A text of 80 characters is shown whole; one of 81 is cut to 80 and followed by "...".
        lines
            << QStringLiteral("  #%1: %2").arg(n).arg(text.size() > 80 ? text.left(80) + QStringLiteral("...") : text);
    }
    if (file.answer_numbers.size() > 10)
        lines << QStringLiteral("  ... и еще %1 ответов").arg(file.answer_numbers.size() - 10);
    return lines;
}

QStringList zev1_step3_report(const QString &sgf_folder, const QString &annotated_folder, const QString &lesson_title,
                              const Zev1Plan &plan, const QList<Zev1Task> &annotated) {
    QStringList lines{QStringLiteral("Шаг 3 ZEV-1: аннотация SGF файлов завершена."),
                      QStringLiteral("Исходные SGF: ") + sgf_folder,
                      QStringLiteral("Аннотированные SGF: ") + annotated_folder,
                      QStringLiteral("Обработано файлов: %1").arg(annotated.size()),
                      QString(),
                      QStringLiteral("Урок: ") + lesson_title};
    // The two number lists come from the plan, not from the annotated tasks, so they may name a
    // problem that has no copy in the list below.
    if (!plan.without_answer.isEmpty())
        lines << QStringLiteral("Предупреждение: ответы не найдены для задач ") + joined(plan.without_answer);
    if (!plan.several_answers.isEmpty())
        lines << QStringLiteral("Подсказка: у задач %1 несколько ответов").arg(joined(plan.several_answers));
    lines << QStringLiteral("Аннотированные файлы:");
    for (qsizetype i = 0; i < annotated.size() && i < 10; ++i)
        lines << QStringLiteral("  %1. %2").arg(annotated[i].task_num, 2).arg(annotated[i].dia_name);
    // With 14 files, ten are named and this line says 4 more.
    if (annotated.size() > 10) lines << QStringLiteral("  ... и еще %1 файлов").arg(annotated.size() - 10);
    return lines;
}

QStringList zev1_step4_report(qint64 book_id, int question_page, int answer_page, int tasks) {
    return {QStringLiteral("Шаг 4 ZEV-1: задачи записаны в книгу %1.").arg(book_id),
            QStringLiteral("Страницы условий: с %1.").arg(question_page),
            QStringLiteral("Страницы ответов: с %1.").arg(answer_page),
            QStringLiteral("Количество диаграмм: %1.").arg(tasks)};
}

QString zev1_missing_variations_message(QList<Zev1Record> &records) {
    QList<int> missing;
    for (Zev1Record &r : records) {
        // Known answer files are proof enough, and the SGF is not opened.
        if (!r.variants.isEmpty()) continue;
        if (r.sgf_content.isEmpty()) {
            // Loaded text stays in the record, where annotate_zev1_sgfs finds it without reading
            // the file again. The written SGF is preferred to the source, and the loop ends after
            // the first path that is a file, even if reading it fails; the text is then still
            // empty when it is checked below.
            for (const QString &path : {r.output_path, r.source_path}) {
                if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
                try {
                    r.sgf_content = QString::fromUtf8(core::read_file_bytes(path));
                } catch (const core::Error &) {
                }
                break;
            }
        }
        if (!zev1_sgf_has_variation(r.sgf_content)) missing << r.task_num;
    }
    if (missing.isEmpty()) return {};
    return QStringLiteral("Не найдены варианты для задач: ") + joined(missing) +
           QStringLiteral("\nАннотация остановлена.");
}

} // namespace eklo::book
