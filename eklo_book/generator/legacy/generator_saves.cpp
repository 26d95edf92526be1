// Tab 4 of the older generator: "Сохранить в базу данных" for the three kinds of data (the ZEV-1
// problems, the simple scenario's converted files, the merged tasks from memory or a merged-data
// file) and the preview of a merged-data file.
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/generator/db/manager.h"
#include "eklo_book/generator/legacy/legacy_messages.h"
#include "eklo_book/generator/legacy/merged_data_file.h"
#include "eklo_book/generator/legacy/save_reports.h"
#include "eklo_book/generator/legacy/scenarios.h"
#include "eklo_book/generator/legacy/text_tab_reports.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QFileInfo>
#include <QPlainTextEdit>

namespace eklo::book::generator::legacy {

namespace {

// The static inside the function is built on the first call and then reused, so no logger is
// created while the program's static objects are still being set up.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.legacy"));
    return logger;
}

const QString ERROR_TITLE = QStringLiteral("Ошибка");

// Reads a whole number of at least 1 that fits an int; spaces around it are ignored. " 12 " gives
// 12, while "", "abc", "0", "-3" and "3000000000" give nullopt, because toInt also clears ok when
// the value overflows. Callers turn nullopt into their own error message.
std::optional<int> positive(const QString &text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 1) return std::nullopt;
    return value;
}

// Adds lines below what the widget already shows by rewriting its whole text. The separating
// newline goes in only when there is earlier text, so an empty widget gets no blank first line:
// "A" plus {"B", ""} becomes "A", "B" and an empty last line.
void append(QPlainTextEdit *text, const QStringList &lines) {
    QString content = text->toPlainText();
    if (!content.isEmpty()) content += u'\n';
    text->setPlainText(content + lines.join(u'\n'));
}

} // namespace

// Shared last step of the merged and the simple save. The lines go into the result box before the
// message box is raised, so the details are already in the window behind it. The report itself
// chooses the kind of box, so callers need not tell full from partial success.
void EkloBookGeneratorGUI::show_save_report(const SaveReport &report) {
    append(db_result_text, report.lines);
    switch (report.box) {
    case SaveReport::Box::Info: show_info(report.box_title, report.box_text, this); break;
    case SaveReport::Box::Warning: show_warning(report.box_title, report.box_text, this); break;
    case SaveReport::Box::Error: show_error(report.box_title, report.box_text, this); break;
    }
}

// Picks one of three sources in a fixed order: the ZEV-1 scenario hands over to its own step 4,
// the simple scenario with converted files goes to save_simple_scenario_to_db, and everything else
// saves merged tasks. The first two branches return whether they succeed or fail, so one press
// runs a single kind of save.
void EkloBookGeneratorGUI::save_to_database() {
    const QString scenario = scenario_var.get();
    // The optional may hold no list or an empty one; both count as having nothing to save, and
    // testing the optional first keeps the dereference valid.
    const bool has_sgfs = _last_converted_sgfs && !_last_converted_sgfs->isEmpty();
    log().debug(QStringLiteral("[SAVE_TO_DB] last converted=%1, scenario='%2', simple=%3, source=%4")
                    .arg(_last_converted_sgfs ? _last_converted_sgfs->size() : 0)
                    .arg(scenario)
                    .arg(scenario == SIMPLE_SCENARIO)
                    .arg(data_source_var.get()));
    if (!has_sgfs || scenario != SIMPLE_SCENARIO)
        log().warning(QStringLiteral("[SAVE_TO_DB] Простой сценарий не определился: has_sgfs=%1, scenario='%2'")
                          .arg(has_sgfs ? "True" : "False", scenario));
    if (scenario == ZEV1_SCENARIO) {
        try {
            zev1_step4_manual();
        } catch (const std::exception &e) {
            log().error(QStringLiteral("[SAVE_TO_DB] Ошибка в ZEV-1: ") + core::error_text(e));
            show_error(ERROR_TITLE, QStringLiteral("Ошибка сохранения ZEV-1: ") + core::error_text(e), this);
        }
        return;
    }
    // Needs both conditions. With the simple scenario chosen but no converted files, control goes
    // on to the merged tasks below.
    if (scenario == SIMPLE_SCENARIO && has_sgfs) {
        try {
            save_simple_scenario_to_db(*_last_converted_sgfs);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("[SAVE_TO_DB] ") + core::error_text(e));
            show_error(ERROR_TITLE, QStringLiteral("Ошибка сохранения простого сценария: ") + core::error_text(e),
                       this);
        }
        return;
    }
    // The source is settled first, then the target fields, and writing starts after both. Each
    // failed check shows one message and returns before the result box is cleared, so an earlier
    // report stays readable.
    MergedTasks tasks;
    QStringList preface;
    const bool from_file = data_source_var.get() == QStringLiteral("file");
    const QString merge_file = merge_file_var.get().trimmed();
    // Any value other than "file" means memory, which is also the initial value of
    // data_source_var.
    if (!from_file) {
        if (merged_data.empty()) {
            show_error(ERROR_TITLE,
                       QStringLiteral("Нет данных слияния в памяти.\nВыполните слияние на шаге 3 или выберите "
                                      "'Загрузить из файла слияния'"),
                       this);
            return;
        }
        tasks = merged_data;
    } else {
        if (merge_file.isEmpty() || !QFileInfo(merge_file).isFile()) {
            show_error(ERROR_TITLE, QStringLiteral("Выберите существующий файл слияния"), this);
            return;
        }
        // Loading has its own try so that an unreadable file is reported as a loading failure and
        // ends the action before the database fields are looked at.
        try {
            tasks = _load_merged_data_from_file(merge_file);
        } catch (const std::exception &e) {
            show_error(ERROR_TITLE, QStringLiteral("Не удалось загрузить файл слияния: ") + core::error_text(e), this);
            return;
        }
        append(db_result_text,
               {QStringLiteral("✅ Загружено %1 задач из файла: %2").arg(tasks.size()).arg(merge_file), QString()});
    }
    // Memory was already checked for emptiness, so this catches a merge file that loads without
    // error but holds no tasks.
    if (tasks.empty()) {
        show_error(ERROR_TITLE, QStringLiteral("Нет данных для сохранения"), this);
        return;
    }
    const QString db_path = db_path_var.get().trimmed();
    if (db_path.isEmpty()) {
        show_error(ERROR_TITLE, QStringLiteral("Выберите файл базы данных"), this);
        return;
    }
    // The book comes from the Book_ID field here, whereas the simple save uses current_book_id.
    // The raw field text is put into the message so the user sees what was rejected.
    const auto book_id = positive(book_id_var.get());
    if (!book_id) {
        show_error(ERROR_TITLE, QStringLiteral("Некорректный Book_ID: ") + book_id_var.get(), this);
        return;
    }
    const auto start = positive(start_page_var.get());
    if (!start) {
        show_error(ERROR_TITLE, QStringLiteral("Некорректный номер начальной страницы: ") + start_page_var.get(), this);
        return;
    }
    // Checked before the write so that a mistyped path ends in a clear message instead of reaching
    // the database code.
    if (!QFileInfo(db_path).isFile()) {
        show_error(ERROR_TITLE, QStringLiteral("Файл базы данных не найден: ") + db_path, this);
        return;
    }
    status_var.set(QStringLiteral("Сохранение в базу данных..."));
    db_result_text->clear();
    const QString label = !from_file ? QStringLiteral("из памяти")
                                     : (merge_file.isEmpty() ? QStringLiteral("из файла")
                                                             : QStringLiteral("из файла (%1)").arg(merge_file));
    // One layout feeds both the intro and the final report, so the two describe the same page
    // plan. The dereferences rely on the checks above.
    const SaveLayout layout = merged_save_layout(*book_id, static_cast<int>(tasks.size()), *start);
    append(db_result_text,
           QStringList{QStringLiteral("Источник: ") + label, QString()} + merged_save_intro(layout, label));
    // Building and showing the report sits inside the try as well, so a failure there is logged
    // and shown in the same way as a failed write.
    try {
        show_save_report(
            save_result_report(write_merged_tasks_to_book(db_path, *book_id, tasks, *start), layout, true));
    } catch (const std::exception &e) {
        const QString message = core::error_text(e);
        log().error(QStringLiteral("Ошибка при записи в базу данных: ") + message);
        append(db_result_text, {QStringLiteral("Ошибка: ") + message, QStringLiteral("Трассировка:"), message});
        show_error(QStringLiteral("Ошибка записи"), message, this);
    }
}

// Saves already converted SGF files, in the order of `paths`, into the window's current book. Its
// checks repeat those of the merged save because this branch leaves save_to_database before
// reaching them. An exception from the write is caught here, so the caller's catch is just a
// second net.
void EkloBookGeneratorGUI::save_simple_scenario_to_db(const QStringList &paths) {
    const QString db_path = db_path_var.get().trimmed();
    if (db_path.isEmpty()) {
        show_error(ERROR_TITLE, QStringLiteral("Не указан путь к базе данных"), this);
        return;
    }
    // The Book_ID field is not consulted on this path; a window opened without a book stops here.
    if (!current_book_id) {
        show_error(ERROR_TITLE, QStringLiteral("Не выбрана книга. Пожалуйста, выберите книгу из списка."), this);
        return;
    }
    // An empty field gets its own message; anything else that is not a positive number, such as
    // "0" or "x", is quoted back by the next check.
    const QString start_text = start_page_var.get().trimmed();
    if (start_text.isEmpty()) {
        show_error(ERROR_TITLE, QStringLiteral("Не указана начальная страница"), this);
        return;
    }
    const auto start = positive(start_text);
    if (!start) {
        show_error(ERROR_TITLE, QStringLiteral("Некорректный номер начальной страницы: ") + start_text, this);
        return;
    }
    if (!QFileInfo(db_path).isFile()) {
        show_error(ERROR_TITLE, QStringLiteral("Файл базы данных не найден: ") + db_path, this);
        return;
    }
    const SaveLayout layout = simple_save_layout(*current_book_id, static_cast<int>(paths.size()), *start);
    append(db_result_text, simple_save_intro(layout));
    try {
        // per_page comes from the same layout as the intro shown above, so the announced pages and
        // the written ones use one page size. Keep them tied if the layout changes.
        const AddSgfsResult result = add_sgfs_to_book(paths, *current_book_id, *start, 0, db_path, layout.per_page);
        log().info(
            QStringLiteral("[SIMPLE_SCENARIO] added %1, failures %2").arg(result.added).arg(result.errors.size()));
        show_save_report(save_result_report(result, layout, false));
    } catch (const std::exception &e) {
        const QString message = core::error_text(e);
        log().error(QStringLiteral("Ошибка при записи простого сценария: ") + message);
        append(db_result_text, {QStringLiteral("Ошибка: ") + message, QStringLiteral("Трассировка:"), message});
        show_error(QStringLiteral("Ошибка записи"), message, this);
    }
}

// Lets exceptions through; both callers catch them and word the message for their own action.
MergedTasks EkloBookGeneratorGUI::_load_merged_data_from_file(const QString &path) {
    return load_merged_data_file(path);
}

// Preview only: the tasks live in a local variable and merged_data is left alone. A later save
// with the source set to "file" reads the file again, so it picks up edits made after the preview.
void EkloBookGeneratorGUI::load_merged_data() {
    const QString path = merge_file_var.get().trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        show_error(ERROR_TITLE, QStringLiteral("Выберите существующий файл слияния"), this);
        return;
    }
    try {
        const MergedTasks tasks = _load_merged_data_from_file(path);
        // Success replaces the whole result box, while the failure branch below appends, keeping
        // what was shown before.
        db_result_text->setPlainText(merged_file_preview(path, tasks).join(u'\n'));
        show_info(QStringLiteral("Успех"), QStringLiteral("Загружено %1 задач из файла слияния").arg(tasks.size()),
                  this);
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Ошибка загрузки файла: ") + core::error_text(e);
        append(db_result_text, {message});
        show_error(ERROR_TITLE, message, this);
    }
}

} // namespace eklo::book::generator::legacy
