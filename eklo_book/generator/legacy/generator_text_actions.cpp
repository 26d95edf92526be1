// Tabs 2 and 3 of the older generator: the structure check and markup of a book text, the merge of
// the SGF folder with the parsed tasks, and the merged-data file saved from tab 3.
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/generator/legacy/legacy_messages.h"
#include "eklo_book/generator/legacy/merged_data_file.h"
#include "eklo_book/generator/legacy/text_tab_reports.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStringDecoder>

namespace eklo::book::generator::legacy {

namespace {

// The logger is created on the first call, not at program start, so it does not depend on the
// order in which static objects of different source files are initialised.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.legacy"));
    return logger;
}

const QString ERROR_TITLE = QStringLiteral("Ошибка");

// Strict reader used for the book text and for the parsed file: malformed UTF-8 raises ValueError
// naming the path, so replacement characters never reach the parser.
QString read_utf8_text_file(const QString &path) {
    const QByteArray bytes = core::read_file_bytes(path);
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoding happens in this conversion to QString, which is why hasError() can only be
    // asked afterwards.
    QString text = decoder(bytes);
    if (decoder.hasError()) throw core::ValueError(QStringLiteral("Файл не в кодировке UTF-8: ") + path);
    // Removes a byte order mark still present after decoding; it would otherwise count as the
    // first character of the first line.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return text;
}

void set_result_lines(QPlainTextEdit *text, const QStringList &lines) { text->setPlainText(lines.join(u'\n')); }

// Rewrites the whole widget with the old text plus the new lines. The separating newline is added
// only after existing text: "a" with lines b and c becomes three lines, while an empty widget gets
// no blank first line.
void append_result_lines(QPlainTextEdit *text, const QStringList &lines) {
    QString content = text->toPlainText();
    if (!content.isEmpty()) content += u'\n';
    text->setPlainText(content + lines.join(u'\n'));
}

} // namespace

// Precondition of both text actions. It shows the error box itself, so a caller simply returns on
// false. A directory or a vanished file fails the isFile() test just as an empty field does.
bool EkloBookGeneratorGUI::text_file_ready() {
    const QString path = text_file_var.get().trimmed();
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        show_error(ERROR_TITLE, QStringLiteral("Выберите существующий файл с текстом"), this);
        return false;
    }
    return true;
}

// Parses the text for the report only: parsed_problems and the parsed file on disk are left alone,
// so a check never changes what a later merge uses.
void EkloBookGeneratorGUI::check_text_structure() {
    if (!text_file_ready()) return;
    status_var.set(QStringLiteral("Проверка структуры текста..."));
    text_result_text->clear();
    try {
        // Reading sits inside the try as well, so an unreadable or wrongly encoded file ends in
        // the same handler as a parser exception.
        const auto result = text_processor.parse_tesuji_text(read_utf8_text_file(text_file_var.get().trimmed()));
        set_result_lines(text_result_text, structure_check_report(result));
        status_var.set(QStringLiteral("Проверка структуры завершена"));
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Ошибка проверки: ") + core::error_text(e);
        text_result_text->setPlainText(message);
        status_var.set(QStringLiteral("Ошибка проверки"));
        show_error(ERROR_TITLE, message, this);
    }
}

// Parses like the structure check, but also keeps the tasks in parsed_problems and writes them to
// the file that merge_diagrams_comments looks for, its path derived from the text path by
// parsed_text_path.
void EkloBookGeneratorGUI::parse_text() {
    if (!text_file_ready()) return;
    status_var.set(QStringLiteral("Разметка текста..."));
    text_result_text->clear();
    try {
        const QString path = text_file_var.get().trimmed();
        const auto result = text_processor.parse_tesuji_text(read_utf8_text_file(path));
        QStringList lines = markup_report(result);
        // A parse without success shows its report and leaves before the assignment below, so
        // tasks from an earlier markup stay in memory and no parsed file is written.
        if (!result.success) {
            set_result_lines(text_result_text, lines);
            return;
        }
        // Stored before the file is written: the merge can work from memory even when the write
        // fails.
        parsed_problems = result.tasks;
        const QString parsed_path = parsed_text_path(path);
        // A core::Error from the write becomes one more report line and the markup still counts as
        // finished. Other exceptions pass to the outer handler, which replaces the report with the
        // error.
        try {
            core::write_file_atomic(parsed_path, parsed_text_file_content(parsed_problems).toUtf8());
            lines << parsed_file_report(parsed_path);
        } catch (const core::Error &e) {
            lines << parsed_file_report(parsed_path, e.message());
        }
        set_result_lines(text_result_text, lines);
        status_var.set(QStringLiteral("Разметка текста завершена"));
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Ошибка разметки: ") + core::error_text(e);
        text_result_text->setPlainText(message);
        status_var.set(QStringLiteral("Ошибка разметки"));
        show_error(ERROR_TITLE, message, this);
    }
}

ParsedTasks EkloBookGeneratorGUI::_load_parsed_text_from_file(const QString &path) {
    return read_parsed_text(read_utf8_text_file(path));
}

// Takes the tasks from the parsed file or from memory, joins them with the SGF folder and leaves
// the outcome in merged_data for save_merged_data. All preconditions are checked before the old
// merge report is cleared.
void EkloBookGeneratorGUI::merge_diagrams_comments() {
    const QString text_file = text_file_var.get().trimmed();
    const QString parsed_path = text_file.isEmpty() ? QString() : parsed_text_path(text_file);
    const bool parsed_file = !parsed_path.isEmpty() && QFileInfo(parsed_path).isFile();
    // The question appears only when the file exists. Answering no keeps the tasks already in
    // parsed_problems, from a markup or an earlier load.
    if (parsed_file &&
        ask_question(
            QStringLiteral("Файл разметки найден"),
            QStringLiteral("Найден файл размеченного текста:\n%1\n\nИспользовать его для слияния?").arg(parsed_path),
            this)) {
        try {
            // If loading throws, the assignment never happens, so the previous tasks survive and
            // the merge is abandoned.
            parsed_problems = _load_parsed_text_from_file(parsed_path);
        } catch (const std::exception &e) {
            show_error(ERROR_TITLE, QStringLiteral("Ошибка загрузки размеченного файла: ") + core::error_text(e), this);
            return;
        }
    }
    // Reached with no tasks after a declined question, after a file that held none, or with no
    // file at all; the message depends on whether the file exists.
    if (parsed_problems.empty()) {
        if (parsed_file)
            show_warning(QStringLiteral("Внимание"),
                         QStringLiteral("Файл разметки найден, но не загружен. Попробуйте еще раз."), this);
        else
            show_error(ERROR_TITLE,
                       QStringLiteral("Сначала разметьте текст книги на вкладке 2 или создайте файл разметки"), this);
        return;
    }
    const QString folder = sgf_folder_var.get().trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        show_error(ERROR_TITLE, QStringLiteral("Сначала создайте SGF файлы на вкладке 1"), this);
        return;
    }
    status_var.set(QStringLiteral("Слияние SGF диаграмм с комментариями..."));
    merge_result_text->clear();
    try {
        const FolderMergeResult result = merge_sgf_folder(folder, parsed_problems);
        for (const QString &line : result.lines) log().info(QStringLiteral("[MERGE] ") + line);
        set_result_lines(merge_result_text, result.lines);
        // With no files processed the report is still shown, but merged_data keeps the result of
        // the previous merge.
        if (result.files == 0) return;
        merged_data = result.merged;
        status_var.set(QStringLiteral("Слияние завершено"));
    } catch (const std::exception &e) {
        const QString message = QStringLiteral("Ошибка слияния: ") + core::error_text(e);
        merge_result_text->setPlainText(message);
        status_var.set(QStringLiteral("Ошибка слияния"));
        show_error(ERROR_TITLE, message, this);
    }
}

// Works only on the merged_data held in memory; nothing is merged again here. An empty path from
// the dialog ends the save without a message.
void EkloBookGeneratorGUI::save_merged_data() {
    if (merged_data.empty()) {
        show_error(ERROR_TITLE, QStringLiteral("Нет данных слияния для сохранения"), this);
        return;
    }
    toolkit::FileRequest request;
    request.title = QStringLiteral("Сохранить результат слияния");
    request.initial_file = merged_data_default_name(text_file_var.get().trimmed());
    request.default_extension = QStringLiteral(".json");
    request.types = {{QStringLiteral("JSON files"), QStringLiteral("*.json")},
                     {QStringLiteral("All files"), QStringLiteral("*.*")}};
    const QString path = toolkit::dialogs().ask_save_file(this, request);
    if (path.isEmpty()) return;
    try {
        write_merged_data_file(path, merged_data);
        // Appended, not set, so the merge report above stays readable after saving.
        append_result_lines(merge_result_text, merged_file_saved_report(path, static_cast<int>(merged_data.size())));
        show_info(QStringLiteral("Успех"), QStringLiteral("Результат слияния сохранен в:\n") + path, this);
    } catch (const std::exception &e) {
        show_error(ERROR_TITLE, QStringLiteral("Ошибка сохранения файла: ") + core::error_text(e), this);
    }
}

} // namespace eklo::book::generator::legacy
