#pragma once
// The texts of the ZEV-1 steps in the older generator's tabs.
#include "eklo_book/generator/legacy/zev1_problems.h"

#include <QString>
#include <QStringList>

namespace eklo::book {

// The DGR tab after the scenario run's conversion (file pairs and the numbered SGF files).
QStringList zev1_run_conversion_report(const QList<Zev1Record> &records);
// The DGR tab after step 1.
QStringList zev1_step1_report(const QString &dgr_folder, const QString &sgf_folder, const Zev1Conversion &conversion);
// The text tab after step 2: the file, its description, board, answers (the first ten).
QStringList zev1_step2_report(const QString &path, const Zev1CommentFile &file);
// The merge tab after step 3.
QStringList zev1_step3_report(const QString &sgf_folder, const QString &annotated_folder, const QString &lesson_title,
                              const Zev1Plan &plan, const QList<Zev1Task> &annotated);
// The database tab after step 4.
QStringList zev1_step4_report(qint64 book_id, int question_page, int answer_page, int tasks);
// "Не найдены варианты для задач: 1, 4\nАннотация остановлена." for the records without an answer
// file whose SGF holds no line of play; empty when every record has one.
QString zev1_missing_variations_message(QList<Zev1Record> &records);

} // namespace eklo::book
