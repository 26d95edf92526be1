// The ZEV-1 problem input of the older generator: the scenario run, the four step buttons (convert,
// comment file, annotation, save) and the step indicators.
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/generator/legacy/legacy_messages.h"
#include "eklo_book/generator/legacy/zev1_reports.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>

namespace eklo::book::generator::legacy {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.legacy"));
    return logger;
}

// Reads a page or id field as a decimal int after trimming. " 12 " gives 12; an empty field, "12a"
// or a number too large for int gives nullopt. Signs are accepted, so "-3" gives -3 and a caller
// that needs a positive number must test the range itself.
std::optional<int> whole(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

const toolkit::FileTypes TEXT_TYPES{{QStringLiteral("Текстовые файлы"), QStringLiteral("*.txt")},
                                    {QStringLiteral("Все файлы"), QStringLiteral("*.*")}};

} // namespace

// Colours a step's indicator: green for "completed", red for "error", grey for every other status.
// A step without a label is ignored.
void EkloBookGeneratorGUI::_update_zev1_step_status(int step, const QString &status) {
    QLabel *dot = zev1_step_status.value(step);
    if (!dot) return;
    const QString colour = status == u"completed" ? QStringLiteral("green")
                           : status == u"error"   ? QStringLiteral("red")
                                                  : QStringLiteral("grey");
    // zev1_step_colour reads the colour back out of this string, so the "color: " prefix must stay
    // the same in both methods.
    dot->setStyleSheet(QStringLiteral("color: ") + colour);
}

QString EkloBookGeneratorGUI::zev1_step_colour(int step) const {
    const QLabel *dot = zev1_step_status.value(step);
    if (!dot) return {};
    // Splits at the prefix and takes what follows: "color: green" yields "green". A label whose
    // style was never set yields an empty string.
    return dot->styleSheet().section(QStringLiteral("color: "), 1);
}

// Common frame of the four step buttons: an exception from work is logged, turns the step's
// indicator red and is shown in a box. A plain return from work, such as a cancelled dialog, is
// not a failure and leaves the indicator as it was. State that work changed before throwing is not
// rolled back.
void EkloBookGeneratorGUI::run_zev1_step(int step, const std::function<void()> &work) {
    try {
        work();
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[ZEV1_MANUAL] Step %1 failed: %2").arg(step).arg(core::error_text(e)));
        _update_zev1_step_status(step, QStringLiteral("error"));
        show_error(QStringLiteral("Шаг %1").arg(step), QStringLiteral("Ошибка выполнения шага: ") + core::error_text(e),
                   this);
    }
}

// Converts a DGR folder in one go and prepares the fields for steps 3 and 4; it writes nothing to
// the database itself. Database path and book id are checked first, so the user does not choose
// folders and wait for a conversion that could not be saved afterwards.
void EkloBookGeneratorGUI::scenario_zev1_simple_input() {
    try {
        if (db_path_var.get().trimmed().isEmpty()) {
            show_error(QStringLiteral("ZEV-1"),
                       QStringLiteral("Укажите путь к базе данных на вкладке 'Запись в базу'."), this);
            return;
        }
        // Only tests that the field holds a whole number; step 4 reads the value again when it
        // saves.
        if (!whole(book_id_var.get())) {
            show_error(QStringLiteral("ZEV-1"),
                       QStringLiteral("Не удалось определить Book_ID. Выберите книгу перед запуском сценария."), this);
            return;
        }
        const QString dgr = toolkit::dialogs().ask_directory(
            this, QStringLiteral("Выберите папку с DGR файлами задач ZEV-1"), QString());
        if (dgr.isEmpty()) return;
        QString sgf = toolkit::dialogs().ask_directory(this, QStringLiteral("Выберите папку для сохранения SGF файлов"),
                                                       dgr);
        // Cancelling this second dialog does not stop the run, unlike the first: for /tasks/dgr
        // the output then goes to /tasks/dgr/SGF.
        if (sgf.isEmpty()) sgf = QDir(dgr).filePath(QStringLiteral("SGF"));
        QDir().mkpath(sgf);
        const Zev1Conversion conversion = convert_zev1_dgr_to_sgf(dgr, sgf);
        // Single conversion errors are logged and announced but do not end the scenario; only an
        // empty record list does.
        if (!conversion.errors.isEmpty()) {
            for (const QString &e : conversion.errors) log().warning(QStringLiteral("[ZEV1] ") + e);
            show_warning(QStringLiteral("Шаг 1"),
                         QStringLiteral("Конвертация завершена с предупреждениями. Подробности см. в логе."), this);
        }
        if (conversion.records.isEmpty()) {
            show_warning(QStringLiteral("Нет SGF"), QStringLiteral("Не удалось создать SGF файлы. Проверьте журнал."),
                         this);
            return;
        }
        // Assigned only once there is at least one record, so a run that produced nothing leaves
        // the records and folder of an earlier one in place for step 3.
        zev1_records = conversion.records;
        zev1_sgf_folder = sgf;
        QStringList paths;
        for (const Zev1Record &r : zev1_records) paths << r.output_path;
        _last_converted_sgfs = paths;
        _update_zev1_step_status(1, QStringLiteral("completed"));
        QStringList report = zev1_run_conversion_report(zev1_records);
        const auto start = whole(start_page_var.get());
        // Proposes page numbers from the start page field, with 1 when it is not a number: 25
        // gives 25 for the questions and 35 for the answers. Step 4 uses these fields only where
        // the comment file names no page of its own.
        const int p1 = start ? *start : 1;
        zev1_question_page_var.set(QString::number(p1));
        zev1_answer_page_var.set(QString::number(p1 + 10));
        if (_auto_advance_enabled()) {
            notebook->select(3);
        } else {
            report << QString()
                   << QStringLiteral("Автопереход отключен. Перейдите на вкладку '4. Запись в базу данных' вручную, "
                                     "когда будете готовы.");
            status_var.set(QStringLiteral("Автопереход отключен. Выполните следующий шаг вручную."));
        }
        dgr_result_text->setPlainText(report.join(u'\n'));
        db_result_text->setPlainText(QStringList{
            QStringLiteral("Готово к записи в БД:"), QStringLiteral("Количество SGF файлов: %1").arg(paths.size()),
            QStringLiteral("Целевая книга: ID %1 (уже выбрана)")
                .arg(current_book_id ? QString::number(*current_book_id) : QStringLiteral("None")),
            QStringLiteral("Источник: конвертация DGR → SGF"), QString(),
            QStringLiteral("Перед записью укажите страницы задач (P₁) и ответов (P₂) на вкладке ниже."),
            QStringLiteral("(Автопереход выключен — выполните шаги 3 и 4 вручную.)")}
                                         .join(u'\n'));
    } catch (const std::exception &e) {
        log().error(QStringLiteral("[ZEV1] Scenario failed: ") + core::error_text(e));
        show_error(QStringLiteral("Ошибка сценария"),
                   QStringLiteral("Исключение: %1\nПроверьте лог для подробностей").arg(core::error_text(e)), this);
    }
}

// Fills zev1_records and zev1_sgf_folder, the input of step 3. Folder fields that are already
// filled are used without asking; a folder chosen in a dialog is written back to its field, so the
// next run does not ask again.
void EkloBookGeneratorGUI::zev1_step1_manual() {
    run_zev1_step(1, [this] {
        QString dgr = dgr_folder_var.get().trimmed();
        if (dgr.isEmpty()) {
            dgr = toolkit::dialogs().ask_directory(
                this, QStringLiteral("Шаг 1: Выберите папку с DGR файлами задач ZEV-1"), QString());
            if (dgr.isEmpty()) return;
            dgr_folder_var.set(dgr);
        }
        QString sgf = sgf_folder_var.get().trimmed();
        if (sgf.isEmpty()) {
            sgf = toolkit::dialogs().ask_directory(
                this, QStringLiteral("Шаг 1: Выберите папку для сохранения SGF файлов"), dgr);
            // As in the scenario, a cancelled output dialog means the SGF subfolder of the DGR
            // folder, while a cancelled input dialog ends the step.
            if (sgf.isEmpty()) sgf = QDir(dgr).filePath(QStringLiteral("SGF"));
            sgf_folder_var.set(sgf);
        }
        QDir().mkpath(sgf);
        const Zev1Conversion conversion = convert_zev1_dgr_to_sgf(dgr, sgf);
        dgr_result_text->setPlainText(zev1_step1_report(dgr, sgf, conversion).join(u'\n'));
        // Replaced even by an empty list. Step 3 then finds no records in memory and loads them
        // from a folder instead.
        zev1_records = conversion.records;
        zev1_sgf_folder = sgf;
        // One converted file is enough for green, even next to errors; with none the indicator
        // keeps its colour.
        if (!zev1_records.isEmpty()) _update_zev1_step_status(1, QStringLiteral("completed"));
        if (!conversion.errors.isEmpty())
            show_warning(
                QStringLiteral("Шаг 1"),
                QStringLiteral("Конвертация завершена с ошибками.\nУспешно: %1 файлов").arg(zev1_records.size()), this);
        else
            show_info(QStringLiteral("Шаг 1"),
                      QStringLiteral("Конвертация завершена успешно.\nСоздано %1 SGF файлов").arg(zev1_records.size()),
                      this);
    });
}

// Loads the comment file that step 3 needs and step 4 takes answers, pages and board size from.
// Cancelling, or a file that cannot be parsed, returns before any member is changed, so the
// comments loaded earlier remain in use.
void EkloBookGeneratorGUI::zev1_step2_manual() {
    run_zev1_step(2, [this] {
        toolkit::FileRequest request;
        request.title = QStringLiteral("Шаг 2: Выберите файл с комментариями к SGF");
        request.types = TEXT_TYPES;
        const QString path = toolkit::dialogs().ask_open_file(this, request);
        if (path.isEmpty()) return;
        const auto parsed = parse_zev1_comment_file(path);
        if (!parsed) {
            show_error(QStringLiteral("Шаг 2"),
                       QStringLiteral("Не удалось разобрать файл комментариев.\nПроверьте формат файла."), this);
            return;
        }
        // The path is kept beside the parsed data because step 4 can parse the file again from it.
        zev1_comment_path = path;
        zev1_comments = parsed;
        // The page fields are overwritten only by numbers the file really contains; otherwise the
        // proposed or typed values stand.
        if (parsed->question_start_page) zev1_question_page_var.set(QString::number(*parsed->question_start_page));
        if (parsed->answer_start_page) zev1_answer_page_var.set(QString::number(*parsed->answer_start_page));
        text_result_text->setPlainText(zev1_step2_report(path, *parsed).join(u'\n'));
        _update_zev1_step_status(2, QStringLiteral("completed"));
        show_info(QStringLiteral("Шаг 2"),
                  QStringLiteral("Файл комментариев загружен.\nОбщее описание и %1 ответов")
                      .arg(parsed->answer_numbers.size()),
                  this);
    });
}

// Writes annotated copies of the SGF files from the records and the comments of step 2. Records in
// memory take precedence; a folder is searched only when there are none, so this step also works
// without step 1.
void EkloBookGeneratorGUI::zev1_step3_manual() {
    run_zev1_step(3, [this] {
        if (zev1_records.isEmpty()) {
            QString folder;
            // The first non-empty candidate wins. The source folder in memory comes before the
            // field because a finished step 3 points that field at Commented_SGF, and its output
            // would otherwise be read as input.
            for (const QString &candidate :
                 {zev1_sgf_folder, zev1_sgf_folder_var.get().trimmed(), sgf_folder_var.get().trimmed()}) {
                if (!candidate.isEmpty()) {
                    folder = candidate;
                    break;
                }
            }
            if (folder.isEmpty())
                folder = toolkit::dialogs().ask_directory(
                    this, QStringLiteral("Шаг 3: выберите папку с SGF файлами для аннотации"), QString());
            if (folder.isEmpty()) {
                show_error(QStringLiteral("Шаг 3"), QStringLiteral("Укажите папку с SGF файлами для аннотации"), this);
                return;
            }
            const QList<Zev1Record> loaded = load_zev1_sgf_records_from_folder(folder);
            if (loaded.isEmpty()) {
                show_error(QStringLiteral("Шаг 3"), QStringLiteral("Не найдено SGF файлов в папке:\n") + folder, this);
                return;
            }
            // Kept even if the checks below stop the step, so a repeat does not have to load the
            // folder again.
            zev1_records = loaded;
            zev1_sgf_folder = folder;
        }
        if (!zev1_comments) {
            show_error(QStringLiteral("Шаг 3"), QStringLiteral("Сначала выполните Шаг 2 (выбор файла комментариев)"),
                       this);
            return;
        }
        // A non-empty message stops the step before any annotated file is written. The indicator
        // is set to red by hand because this is a return, not an exception that run_zev1_step
        // would catch.
        const QString missing = zev1_missing_variations_message(zev1_records);
        if (!missing.isEmpty()) {
            // replace() changes its string in place, so it works on a copy of the const message;
            // joining the lines keeps the log entry on one line.
            log().warning(QStringLiteral("[ZEV1] ") + QString(missing).replace(u'\n', u' '));
            _update_zev1_step_status(3, QStringLiteral("error"));
            show_warning(QStringLiteral("Шаг 3"), missing, this);
            return;
        }
        const Zev1Plan plan = build_zev1_comment_plan(zev1_records, *zev1_comments);
        // Without a remembered folder the directory of the first record serves; the list cannot be
        // empty here, since the block above either filled it or returned.
        const QString base_folder = zev1_sgf_folder.isEmpty() ? QFileInfo(zev1_records.first().output_path).path()
                                                              : zev1_sgf_folder;
        // The output goes to a subfolder of the source: /tasks/SGF gives /tasks/SGF/Commented_SGF.
        const QString out = QDir(base_folder).filePath(QStringLiteral("Commented_SGF"));
        zev1_annotated = annotate_zev1_sgfs(zev1_records, plan.entries, out);
        zev1_annotated_folder = out;
        // Hands the result to step 4, which reads its tasks from the folder named in this field.
        zev1_sgf_folder_var.set(out);
        merge_result_text->setPlainText(
            zev1_step3_report(base_folder, out, zev1_comments->lesson_title, plan, zev1_annotated).join(u'\n'));
        _update_zev1_step_status(3, QStringLiteral("completed"));
        show_info(
            QStringLiteral("Шаг 3"),
            QStringLiteral("Аннотация завершена.\nОбработано %1 файлов\nПапка: %2").arg(zev1_annotated.size()).arg(out),
            this);
    });
}

// Collects tasks, answers and start pages and saves them in one call. Each check reports its own
// error and returns, so the database manager is created only when all input is complete.
void EkloBookGeneratorGUI::zev1_step4_manual() {
    run_zev1_step(4, [this] {
        const QString db_path = db_path_var.get().trimmed();
        if (db_path.isEmpty()) {
            show_error(QStringLiteral("Шаг 4"), QStringLiteral("Укажите путь к базе данных"), this);
            return;
        }
        const auto book_id = whole(book_id_var.get());
        if (!book_id) {
            show_error(QStringLiteral("Шаг 4"), QStringLiteral("Не удалось определить Book_ID"), this);
            return;
        }
        // Comments missing from memory are first parsed again from the remembered path; the file
        // dialog opens only if that also gives nothing.
        if (!zev1_comments && !zev1_comment_path.isEmpty() && QFileInfo(zev1_comment_path).isFile())
            zev1_comments = parse_zev1_comment_file(zev1_comment_path);
        if (!zev1_comments) {
            toolkit::FileRequest request;
            request.title = QStringLiteral("Шаг 4: выберите файл с подписями и ответами");
            request.types = TEXT_TYPES;
            const QString path = toolkit::dialogs().ask_open_file(this, request);
            if (!path.isEmpty()) {
                zev1_comments = parse_zev1_comment_file(path);
                if (zev1_comments) zev1_comment_path = path;
            }
        }
        // The comment file is optional here. Without it an empty one is used, so the start pages
        // come from the fields and tasks without answers get a placeholder.
        const Zev1CommentFile comments = zev1_comments.value_or(Zev1CommentFile{});
        QList<Zev1Task> tasks;
        const QString folder = zev1_sgf_folder_var.get().trimmed();
        // A folder in the field takes precedence over the tasks in memory, and an empty folder is
        // an error, not a reason to fall back to them.
        if (!folder.isEmpty()) {
            tasks = load_annotated_sgfs_from_folder(folder);
            if (tasks.isEmpty()) {
                show_error(QStringLiteral("Шаг 4"), QStringLiteral("Не найдено SGF файлов в папке:\n") + folder, this);
                return;
            }
        } else {
            // A copy, so the answers filled in below do not alter zev1_annotated.
            tasks = zev1_annotated;
            if (tasks.isEmpty()) {
                show_error(QStringLiteral("Шаг 4"),
                           QStringLiteral("Укажите папку с аннотированными SGF файлами или выполните Шаг 3"), this);
                return;
            }
        }
        // Fills in missing answers only. Tasks that already have some are left alone, and so is
        // number 0, which is not looked up.
        for (Zev1Task &t : tasks) {
            if (!t.answers.isEmpty() || t.task_num == 0) continue;
            const auto list = comments.answers_list.find(t.task_num);
            const auto combined = comments.answers.find(t.task_num);
            // The separate answers come first, then the combined text as a single answer. If both
            // are missing or empty, task 7 gets "Ответ 7" and a warning in the log, so the save
            // goes on.
            if (list != comments.answers_list.end() && !list->second.isEmpty()) t.answers = list->second;
            else if (combined != comments.answers.end() && !combined->second.isEmpty()) t.answers = {combined->second};
            else {
                t.answers = {QStringLiteral("Ответ %1").arg(t.task_num)};
                log().warning(QStringLiteral("[ZEV1] Ответ для задачи %1 не найден").arg(t.task_num));
            }
        }
        // A page number from the comment file beats the field and is written into it, so the field
        // shows what is saved. The field is parsed only when the file has none; the answer page
        // follows the same rule.
        std::optional<int> p1 = comments.question_start_page;
        if (p1) zev1_question_page_var.set(QString::number(*p1));
        else p1 = whole(zev1_question_page_var.get());
        if (!p1) {
            show_error(QStringLiteral("Шаг 4"),
                       QStringLiteral("Проверьте корректность номера стартовой страницы задач (P₁)"), this);
            return;
        }
        std::optional<int> p2 = comments.answer_start_page;
        if (p2) zev1_answer_page_var.set(QString::number(*p2));
        else p2 = whole(zev1_answer_page_var.get());
        if (!p2) {
            show_error(QStringLiteral("Шаг 4"),
                       QStringLiteral("Проверьте корректность номера стартовой страницы ответов (P₂)"), this);
            return;
        }
        // Needed for both sources, since whole() also accepts zero and negative numbers.
        if (*p1 < 1 || *p2 < 1) {
            show_error(QStringLiteral("Шаг 4"), QStringLiteral("Номера страниц должны быть положительными числами"),
                       this);
            return;
        }
        BookDatabaseManager manager(db_path);
        // On failure the step returns before the report and the indicator are touched, so green
        // here means that the save succeeded.
        if (!manager.save_zev1_tasks(*book_id, tasks, *p1, *p2, comments.board_width, comments.board_height)) {
            QString message = QStringLiteral(
                "Не удалось сохранить задачи в базу данных. Проверьте журнал для подробностей.");
            // The overlap of the two page sequences is the user's to mend, so it is named.
            if (manager.last_error().startsWith(QStringLiteral("Question and answer pages overlap")))
                message += u'\n' + manager.last_error();
            show_error(QStringLiteral("Шаг 4"), message, this);
            return;
        }
        // The saved question page becomes the start page from which the scenario proposes its next
        // numbers.
        start_page_var.set(QString::number(*p1));
        db_result_text->setPlainText(zev1_step4_report(*book_id, *p1, *p2, static_cast<int>(tasks.size())).join(u'\n'));
        _update_zev1_step_status(4, QStringLiteral("completed"));
        show_info(
            QStringLiteral("Шаг 4"),
            QStringLiteral("Запись завершена.\nСохранено %1 задач\nP₁=%2, P₂=%3").arg(tasks.size()).arg(*p1).arg(*p2),
            this);
    });
}

} // namespace eklo::book::generator::legacy
