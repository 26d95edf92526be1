// The scenario row of the older generator: the dispatcher behind "Запустить сценарий", the
// description window, and the runners of the simple, the life-and-death and the "200 problems"
// scenarios.
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/generator/legacy/legacy_messages.h"
#include "eklo_book/generator/legacy/mav_life_death_import.h"
#include "eklo_book/generator/legacy/scenarios.h"
#include "eklo_book/generator/pipeline/natural_order.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/notebook.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace eklo::book::generator::legacy {

namespace {

// Uses the same logger name as the saving code, so messages from scenario runs and saves carry one
// name.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.legacy"));
    return logger;
}

// The SGF files a batch conversion wrote for the base files of the folder, in natural order.
QStringList converted_sgf_paths(const QString &dgr_folder, const QString &sgf_folder, const QStringList &errors) {
    // Marks variant files by the end of the base name: one lowercase Latin letter, or "-" or "_"
    // followed by digits. "12a", "12-2" and "12_3" match and are skipped; "12" and "12A" are kept.
    // The rule looks at the last characters alone, so a base file name must not end this way.
    static const QRegularExpression variant(QStringLiteral("(?:[a-z]|[-_]\\d+)$"));
    QStringList out;
    for (const QString &path : natural_folder_files(dgr_folder, QStringLiteral(".dgr"))) {
        // completeBaseName cuts at the last dot only, so "1.2.dgr" is looked up as "1.2.sgf". The
        // name has to agree with the one the conversion writes, or the file is left out of the
        // list.
        const QFileInfo info(path);
        if (variant.match(info.completeBaseName()).hasMatch()) continue;
        const QString name = info.fileName();
        if (std::any_of(errors.begin(), errors.end(), [&](const QString &e) { return e.contains(name); })) continue;
        const QString sgf = QDir(sgf_folder).filePath(info.completeBaseName() + QStringLiteral(".sgf"));
        // A DGR file without a matching SGF is dropped silently, so the result can be shorter than
        // the folder listing, or empty.
        if (QFileInfo(sgf).isFile()) out << sgf;
    }
    return out;
}

} // namespace

// Any failure to read the switch counts as off: the run then stays on the current tab and asks for
// the next step by hand, instead of failing after the files were converted.
bool EkloBookGeneratorGUI::_auto_advance_enabled() const {
    try {
        return auto_advance_var.get();
    } catch (...) {
        return false;
    }
}

QString EkloBookGeneratorGUI::_format_description_for_display(const QString &text) const {
    return format_description_for_display(text);
}

// Opens a window-modal description and returns at once, since show() does not wait for it to
// close. The text is fetched for the scenario selected at that moment, so a later change of
// selection does not alter an open window. On failure the user gets a message and the caller gets
// nullptr.
toolkit::TopWindow *EkloBookGeneratorGUI::show_scenario_description() {
    const QString name = scenario_var.get();
    try {
        auto *window = new toolkit::TopWindow(this);
        window->setWindowTitle(QStringLiteral("Описание сценария: ") + name);
        window->resize(600, 500);
        window->setWindowModality(Qt::WindowModal);
        // Created without a parent on purpose: setCentralWidget below passes it to the window, and
        // the layout gives the text box and button to it, so they are deleted together with the
        // window.
        auto *central = new QWidget;
        auto *column = new QVBoxLayout(central);
        auto *text = new QPlainTextEdit;
        text->setReadOnly(true);
        text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        text->document()->setDocumentMargin(10);
        text->setPlainText(_format_description_for_display(book::scenario_manager().get_scenario_description(name)));
        column->addWidget(text, 1);
        auto *close = new QPushButton(QStringLiteral("Закрыть"));
        // The window is also the connection's context object, so the lambda is disconnected when
        // the window goes and cannot use a dangling pointer.
        QObject::connect(close, &QPushButton::clicked, window, [window] { window->destroy_window(); });
        column->addWidget(close);
        window->setCentralWidget(central);
        window->show();
        return window;
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Ошибка показа описания сценария: ") + core::error_text(e));
        show_error(QStringLiteral("Ошибка"),
                   QStringLiteral("Не удалось показать описание сценария: ") + core::error_text(e), this);
        return nullptr;
    }
}

// Compares the chosen name with the known scenario names and calls one runner. An empty name does
// nothing, and an unknown one gets a "not implemented" notice. Runners may let standard exceptions
// escape; they are logged and shown here, so the window stays usable.
void EkloBookGeneratorGUI::run_selected_scenario() {
    const QString name = scenario_var.get();
    if (name.isEmpty()) return;
    log().info(QStringLiteral("Запуск сценария: ") + name);
    try {
        if (name == SIMPLE_SCENARIO) scenario_simple_run();
        else if (name == ZEV1_SCENARIO) scenario_zev1_simple_input();
        else if (name == book::MAV_LD_SCENARIO) scenario_mav_life_death_vol1();
        else if (name == PROBLEMS_200_SCENARIO) scenario_200_problems();
        else show_info(QStringLiteral("Сценарий"), QStringLiteral("Сценарий '%1' пока не реализован").arg(name), this);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Ошибка сценария %1: %2").arg(name, core::error_text(e)));
        show_error(QStringLiteral("Ошибка сценария"),
                   QStringLiteral("Во время выполнения сценария произошла ошибка:\n") + core::error_text(e), this);
    }
}

// Makes sure both folders are known, converts, collects the resulting SGF files and leaves them in
// _last_converted_sgfs. Nothing is written to the database here: that waits for the save action,
// which takes the list up while the simple scenario is still selected.
void EkloBookGeneratorGUI::scenario_simple_run() {
    QString dgr = dgr_folder_var.get().trimmed();
    if (dgr.isEmpty()) {
        dgr = toolkit::dialogs().ask_directory(this, QStringLiteral("Выберите папку с DGR файлами"), QString());
        // Cancelling the DGR folder choice ends the run before any field has changed.
        if (dgr.isEmpty()) return;
        dgr_folder_var.set(dgr);
    }
    QString sgf = sgf_folder_var.get().trimmed();
    if (sgf.isEmpty()) {
        sgf = toolkit::dialogs().ask_directory(this, QStringLiteral("Выберите папку для сохранения SGF"), dgr);
        // Cancelling this choice does not end the run: "/books/a" as the DGR folder gives
        // "/books/a/SGF".
        if (sgf.isEmpty()) sgf = QDir(dgr).filePath(QStringLiteral("SGF"));
        // Stored before the conversion, because convert_dgr_batch takes no arguments and the
        // fields are how the chosen folders are handed on.
        sgf_folder_var.set(sgf);
    }
    convert_dgr_batch();
    // The conversion returns no result, so the run checks for itself whether there is a folder to
    // look in; if not, _last_converted_sgfs is not touched by the lines below.
    if (!QFileInfo(dgr).isDir()) return;
    // The batch conversion reports the trees it wrote; the save of step 4 needs their files.
    const QStringList paths = converted_sgf_paths(dgr, sgf, {});
    // Stored even when empty, so that a run without output replaces the list of an earlier run and
    // the old files are not offered for saving again.
    _last_converted_sgfs = paths;
    if (paths.isEmpty()) {
        show_warning(QStringLiteral("Нет SGF"), QStringLiteral("Не удалось создать SGF файлы. Проверьте журнал."),
                     this);
        return;
    }
    // Moving on needs both the scenario manager's answer and the user's switch. Steps count from 1
    // and tabs from 0, so step 4 selects tab index 3.
    const auto next = book::scenario_manager().should_auto_advance(SIMPLE_SCENARIO, 1);
    if (next && _auto_advance_enabled()) {
        notebook->select(*next - 1);
    } else {
        status_var.set(QStringLiteral("Автопереход отключен. Выполните следующий шаг вручную."));
    }
    // Shown whether or not the tab was switched, so the user finds the file count and the next
    // action waiting on the database tab.
    db_result_text->setPlainText(QStringList{QStringLiteral("Готово к записи в БД:"),
                                             QStringLiteral("Количество SGF файлов: %1").arg(paths.size()),
                                             QStringLiteral("Источник: конвертация DGR → SGF"), QString(),
                                             QStringLiteral("Укажите начальную страницу и нажмите 'Сохранить в базу "
                                                            "данных'")}
                                     .join(u'\n'));
}

// Takes the book from the Book_ID field, then the window's current book, then 8. With the field
// empty and book 5 open it uses 5; text such as "abc" is refused, not replaced by a fallback.
void EkloBookGeneratorGUI::scenario_mav_life_death_vol1() {
    QString text = book_id_var.get().trimmed();
    if (text.isEmpty() && current_book_id) text = QString::number(*current_book_id);
    if (text.isEmpty()) text = QStringLiteral("8");
    bool ok = false;
    const qint64 book_id = text.toLongLong(&ok);
    if (!ok) {
        show_error(QStringLiteral("Mav L&D"), QStringLiteral("Не удалось определить Book_ID."), this);
        return;
    }
    QString folder = dgr_folder_var.get().trimmed();
    // The default is used for this run only; the folder field is not filled in.
    if (folder.isEmpty()) folder = mav_life_death_default_dgr_folder();
    const QString question =
        QStringList{QStringLiteral("Выполнить автоматический ввод диаграмм?"),
                    QString(),
                    QStringLiteral("Book_ID: %1").arg(book_id),
                    QStringLiteral("DGR: ") + folder,
                    QString(),
                    QStringLiteral("Старые автоматически созданные MavAllL&Dv1-* диаграммы будут удалены и созданы "
                                   "заново.")}
            .join(u'\n');
    // Asked before anything is changed, because the import deletes the earlier automatically
    // created diagrams. The question names the resolved book and folder, which may be fallbacks
    // the user did not type.
    if (!ask_question(QStringLiteral("Mav L&D Vol.1"), question, this)) return;
    status_var.set(QStringLiteral("Mav L&D: импорт диаграмм..."));
    // The import runs on this thread and blocks repainting, so pending events are handled now to
    // let the new status appear. User input is excluded so that a waiting click cannot start
    // another action in between.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    try {
        const QString summary = run_mav_life_death_import({book_id, QStringLiteral("ru"), folder, true});
        status_var.set(QStringLiteral("Mav L&D: импорт завершен"));
        show_info(QStringLiteral("Mav L&D"), summary, this);
    } catch (const std::exception &e) {
        // The status is changed here too; otherwise it would go on saying that the import is
        // running.
        log().error(QStringLiteral("[MAV_LD] Scenario failed: ") + core::error_text(e));
        status_var.set(QStringLiteral("Mav L&D: ошибка"));
        show_error(QStringLiteral("Mav L&D"), QStringLiteral("Сценарий не выполнен:\n") + core::error_text(e), this);
    }
}

// Runs none of the four steps: it brings back the tabs the simple scenario hides and tells the
// user to go through them in order.
void EkloBookGeneratorGUI::scenario_200_problems() {
    try {
        // Failure to restore the tabs is swallowed on purpose, so the instructions still appear;
        // the outer catch covers the message itself.
        try {
            // Indexes start at 0, so 1 and 2 are the markup and merge tabs, and the same indexes
            // pick their titles from TAB_TITLES. Reordering the tabs means changing both together.
            notebook->setTabVisible(1, true);
            notebook->setTabVisible(2, true);
            notebook->set_tab_label(1, TAB_TITLES[1]);
            notebook->set_tab_label(2, TAB_TITLES[2]);
        } catch (const std::exception &) {
        }
        show_info(QStringLiteral("Сценарий 200 problems"),
                  QStringList{QStringLiteral("Сложный сценарий '200 problems' включает все 4 шага:"),
                              QStringLiteral("1. Конвертация DGR -> SGF (Шаг 1)"),
                              QStringLiteral("2. Разметка текста книги (Шаг 2)"),
                              QStringLiteral("3. Слияние диаграмм и текстов (Шаг 3)"),
                              QStringLiteral("4. Запись в базу данных (Шаг 4)"), QString(),
                              QStringLiteral("Выполняйте шаги последовательно, используя соответствующие вкладки.")}
                      .join(u'\n'),
                  this);
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Ошибка в scenario_200_problems: ") + core::error_text(e));
        show_error(QStringLiteral("Ошибка сценария"), QStringLiteral("Исключение: ") + core::error_text(e), this);
    }
}

void EkloBookGeneratorGUI::_no_run_scn() {
    show_warning(QStringLiteral("Не выполнено"), QStringLiteral("Метод запуска сценариев недоступен в этой версии GUI"),
                 this);
}

} // namespace eklo::book::generator::legacy
