/*
 * Builds the four-step book generator window and handles its DGR conversion, scenario switching
 * and closing. The constructor first fills the shared variables, then builds the tabs whose fields
 * are bound to them, and only then starts listening for scenario changes. Buttons read those
 * variables when pressed, so the tabs exchange data through them and not through the widgets. The
 * scenario decides whether the two text tabs are visible, and each change of it turns the step
 * dots grey again.
 */
#include "eklo_book/generator/legacy/eklo_book_generator.h"

#include "eklo_book/db/bookshelf_path.h"
#include "eklo_book/generator/legacy/legacy_messages.h"
#include "eklo_book/generator/legacy/scenarios.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/notebook.h"
#include "eklo_core/toolkit/var_binders.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace eklo::book::generator::legacy {

namespace {

// Created on first use and then shared, so nothing here depends on the logging library being ready
// during static initialisation.
const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.generator.legacy"));
    return logger;
}

const QString SANS = QStringLiteral("Arial");
const QString ERROR_TITLE = QStringLiteral("Ошибка");

QLabel *heading(const QString &text) {
    auto *label = new QLabel(text);
    label->setFont(toolkit::font_in_points(SANS, 12));
    return label;
}

QLabel *grey_note(const QStringList &lines) {
    auto *label = new QLabel(lines.join(u'\n'));
    label->setFont(toolkit::font_in_points(SANS, 9));
    label->setStyleSheet(QStringLiteral("color: grey"));
    return label;
}

// Binding ties the field to the variable, so button handlers can read and set the variable without
// knowing the widget.
QLineEdit *entry(toolkit::StringVar var, int chars) {
    auto *edit = new QLineEdit;
    toolkit::bind(var, edit);
    // The width in characters is what the field is laid out for, not a lower bound of the window.
    edit->setProperty("width_chars", chars);
    return edit;
}

// The owner is the connection's context object: once it is destroyed, the action is no longer
// called, even though the lambda captured raw pointers.
QPushButton *button(const QString &text, QObject *owner, std::function<void()> action) {
    auto *b = new QPushButton(text);
    QObject::connect(b, &QPushButton::clicked, owner, [action] { action(); });
    return b;
}

QPushButton *accent_button(const QString &text, QObject *owner, std::function<void()> action) {
    QPushButton *b = button(text, owner, std::move(action));
    // All accent buttons carry this same object name, so it can serve to pick out the group but
    // not to find one particular button.
    b->setObjectName(QStringLiteral("Accent.TButton"));
    // Starts from the button's own font, so family and size stay and only the weight changes.
    QFont bold = b->font();
    bold.setBold(true);
    b->setFont(bold);
    return b;
}

// Read-only applies to the user; the code still replaces the text with setPlainText. The line
// count is merely stored as a property and sets no height here.
QPlainTextEdit *result_text(int lines) {
    auto *text = new QPlainTextEdit;
    text->setReadOnly(true);
    text->setProperty("height_lines", lines);
    return text;
}

// The box's layout takes over the content as a child. Callers keep their own pointer to it for
// writing results later.
QGroupBox *framed(const QString &title, QWidget *content) {
    auto *box = new QGroupBox(title);
    auto *column = new QVBoxLayout(box);
    column->addWidget(content);
    return box;
}

// An entry with "Обзор..." in a labelled frame; the chooser's answer replaces the field unless
// it is cancelled.
QGroupBox *path_frame(const QString &title, toolkit::StringVar var, QWidget *owner, std::function<QString()> choose) {
    auto *box = new QGroupBox(title);
    auto *row = new QHBoxLayout(box);
    row->addWidget(entry(var, 60), 1);
    row->addWidget(button(QStringLiteral("Обзор..."), owner, [var, choose]() mutable {
        const QString chosen = choose();
        if (!chosen.isEmpty()) var.set(chosen);
    }));
    return box;
}

// Returns a function, so the dialog opens at the button press and not while the tab is built.
// dialogs() is also looked up at that moment. The owner must still exist then.
std::function<QString()> folder_chooser(QWidget *owner, const QString &title) {
    return [owner, title] { return toolkit::dialogs().ask_directory(owner, title, QString()); };
}

// Like folder_chooser, but the request is built anew for each press from the title and filters
// captured here.
std::function<QString()> file_chooser(QWidget *owner, const QString &title, const toolkit::FileTypes &types) {
    return [owner, title, types] {
        toolkit::FileRequest request;
        request.title = title;
        request.types = types;
        return toolkit::dialogs().ask_open_file(owner, request);
    };
}

} // namespace

// The position in this list is also the tab's index in the notebook. on_scenario_change and
// text_tabs_shown address tabs 1 and 2 by number, so titles and add() calls must stay in the same
// order.
const QStringList EkloBookGeneratorGUI::TAB_TITLES{"1. Пакетное преобразование DGR", "2. Разметка текста книги",
                                                   "3. Слияние диаграмм и текстов", "4. Запись в базу данных"};

// Without a book_id the target book starts as "1" and the database tab shows no label for a chosen
// book. scenario_names lets the caller supply the list of scenarios; an empty function falls back
// to the scenario manager.
EkloBookGeneratorGUI::EkloBookGeneratorGUI(QWidget *master_window, QVariantMap settings_map,
                                           std::optional<qint64> book_id, std::function<QStringList()> scenario_names)
    : toolkit::TopWindow(master_window), master(master_window), settings(std::move(settings_map)),
      current_book_id(book_id) {
    setWindowTitle(QStringLiteral("Служебная программа eklo_book_generator"));
    resize(800, 700);
    // The path is kept with forward slashes, the form Qt uses on every platform.
    db_path_var.set(QDir::fromNativeSeparators(get_bookshelf_db_path()));
    book_id_var.set(current_book_id ? QString::number(*current_book_id) : QStringLiteral("1"));
    // The question page takes the start page's text as it is. The answer page needs a number: a
    // start of 5 gives 15, and text that is no number gives 11.
    zev1_question_page_var.set(start_page_var.get());
    bool numeric = false;
    const int start = start_page_var.get().toInt(&numeric);
    zev1_answer_page_var.set(numeric ? QString::number(start + 10) : QStringLiteral("11"));

    auto *central = new QWidget;
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(10, 10, 10, 10);
    auto *title = new QLabel(QStringLiteral("Генератор книг Go - Пакетная обработка"));
    title->setFont(toolkit::font_in_points(SANS, 16, true));
    column->addWidget(title);

    QStringList names;
    try {
        // Either source may throw. The window still opens then, with the built-in names chosen
        // below.
        names = scenario_names ? scenario_names() : scenario_manager().get_scenario_names();
    } catch (const std::exception &e) {
        log().error(
            QStringLiteral("Не удалось получить список сценариев из менеджера: %1").arg(QString::fromUtf8(e.what())));
    }
    // Covers both a failed lookup and a source that returned nothing, so the combo box is never
    // left empty.
    if (names.isEmpty()) names = {SIMPLE_SCENARIO, PROBLEMS_200_SCENARIO};
    // ZEV-1 is preselected whenever the list offers it; otherwise the window starts on the simple
    // scenario.
    scenario_var.set(names.contains(ZEV1_SCENARIO) ? ZEV1_SCENARIO : SIMPLE_SCENARIO);
    auto *scenario_row = new QHBoxLayout;
    scenario_row->addWidget(new QLabel(QStringLiteral("Выберите сценарий автоматического добавления:")));
    scenario_combo = new QComboBox;
    scenario_combo->addItems(names);
    scenario_combo->setMinimumContentsLength(32);
    // The items have to be added first, because a combo box that is not editable ignores a text it
    // does not contain. Setting it before the binding makes box and variable start out equal.
    scenario_combo->setCurrentText(scenario_var.get());
    toolkit::bind(scenario_var, scenario_combo);
    scenario_row->addWidget(scenario_combo);
    auto *advance = new QCheckBox(QStringLiteral("Автопереход к следующему шагу"));
    toolkit::bind(auto_advance_var, advance);
    scenario_row->addStretch();
    column->addLayout(scenario_row);
    // The rest of the scenario row on a line of its own, so that the row fits the window's width.
    scenario_row = new QHBoxLayout;
    scenario_row->addWidget(advance);
    scenario_row->addWidget(button(QStringLiteral("Запустить сценарий"), this, [this] { run_selected_scenario(); }));
    scenario_row->addWidget(button(QStringLiteral("Описание сценария"), this, [this] { show_scenario_description(); }));
    scenario_row->addStretch();
    column->addLayout(scenario_row);

    notebook = new toolkit::Notebook;
    // Lets the tab bar scroll when its four long titles do not fit the window's width.
    notebook->setUsesScrollButtons(true);
    // Tabs are added in the order of TAB_TITLES. Hiding a tab later does not renumber the others,
    // so these indexes hold for the window's lifetime.
    notebook->add(build_dgr_tab(), TAB_TITLES[0]);
    text_tab_frame = build_text_tab();
    notebook->add(text_tab_frame, TAB_TITLES[1]);
    merge_tab_frame = build_merge_tab();
    notebook->add(merge_tab_frame, TAB_TITLES[2]);
    db_tab_frame = build_db_tab();
    notebook->add(db_tab_frame, TAB_TITLES[3]);
    column->addWidget(notebook, 1);

    auto *steps = new QGroupBox(
        QStringLiteral("Состояние шагов ZEV-1 (● серый=готов, зеленый=выполнен, красный=ошибка)"));
    auto *steps_row = new QHBoxLayout(steps);
    const QStringList step_names{"Шаг 1: DGR → SGF", "Шаг 2: Комментарии", "Шаг 3: Аннотация", "Шаг 4: База данных"};
    // Steps are numbered from 1 as in the interface, hence step - 1 for the name. The labels are
    // stored under the step number so that a step's dot can be recoloured later.
    for (int step = 1; step <= 4; ++step) {
        auto *dot = new QLabel(QStringLiteral("●"));
        dot->setFont(toolkit::font_in_points(SANS, 12));
        zev1_step_status.insert(step, dot);
        steps_row->addWidget(dot);
        auto *name = new QLabel(step_names[step - 1]);
        name->setFont(toolkit::font_in_points(SANS, 9));
        steps_row->addWidget(name);
        steps_row->addSpacing(6);
    }
    steps_row->addStretch();
    steps_row->addWidget(button(QStringLiteral("Сбросить состояние"), this, [this] { reset_zev1_status(); }));
    // Has to follow the loop: the reset walks over the stored dots, and before the loop there are
    // none.
    reset_zev1_status();
    column->addWidget(steps);

    auto *status = new QLabel;
    status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    toolkit::bind(status_var, status);
    column->addWidget(status);
    setCentralWidget(central);

    // Attached only now, because the handler uses the notebook and the dots. The scenario was set
    // further up without a listener, so the handler is called once by hand to apply it to the
    // tabs.
    scenario_var.trace(this, [this](const QString &) { on_scenario_change(); });
    try {
        on_scenario_change();
    } catch (const std::exception &e) {
        log().debug(QStringLiteral("Could not invoke scenario change handler after tabs creation: %1")
                        .arg(QString::fromUtf8(e.what())));
    }
    // A request to close goes through on_closing, which logs it and then destroys the window.
    on_close_request([this] { on_closing(); });
}

// Both folder fields are bound to variables that convert_dgr_batch reads when its button is
// pressed, so a path may be typed as well as chosen.
QWidget *EkloBookGeneratorGUI::build_dgr_tab() {
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->addWidget(heading(QStringLiteral("Пакетное преобразование DGR деревьев в SGF с вариантами")));
    column->addWidget(grey_note({"Конвертирует DGR деревья (базовый файл + варианты a, b, c...) в SGF.",
                                 "Пример: problem1.dgr + problem1a.dgr + problem1b.dgr → problem1.sgf с деревом",
                                 "Варианты добавляются как ветви без автоматических названий."}));
    column->addWidget(path_frame(QStringLiteral("Папка с DGR файлами"), dgr_folder_var, this,
                                 folder_chooser(this, QStringLiteral("Выберите папку с DGR файлами"))));
    column->addWidget(path_frame(QStringLiteral("Папка для сохранения SGF"), sgf_folder_var, this,
                                 folder_chooser(this, QStringLiteral("Выберите папку для сохранения SGF"))));
    auto *row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Конвертировать все DGR файлы"), this, [this] { convert_dgr_batch(); }));
    row->addWidget(accent_button(QStringLiteral("ZEV-1: Шаг 1"), this, [this] { zev1_step1_manual(); }));
    row->addStretch();
    column->addLayout(row);
    // Kept as a member because convert_dgr_batch writes its report or its error text here.
    dgr_result_text = result_text(10);
    column->addWidget(framed(QStringLiteral("Результаты конвертации"), dgr_result_text), 1);
    return tab;
}

// Becomes tab 1, which the simple scenario hides. The tab only lays out controls; checking and
// marking the text happen in the methods its buttons call.
QWidget *EkloBookGeneratorGUI::build_text_tab() {
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->addWidget(heading(QStringLiteral("Разметка текста книги '1000 задач на тесуджи'")));
    column->addWidget(grey_note({"Обработка текста с пониманием структуры: блоки из 2 задач каждый.",
                                 "Структура блока: Вопрос1 → Вопрос2 → X.Успех → X.Неудача → X+1.Успех → X+1.Неудача",
                                 "Автоматическая замена сокращений: ч1→❶, б2→⓶, бкт→△"}));
    column->addWidget(path_frame(QStringLiteral("Файл с текстом книги"), text_file_var, this,
                                 file_chooser(this, QStringLiteral("Выберите файл с текстом книги"),
                                              {{QStringLiteral("Text files"), QStringLiteral("*.txt")},
                                               {QStringLiteral("All files"), QStringLiteral("*.*")}})));
    auto *row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Проверить структуру"), this, [this] { check_text_structure(); }));
    row->addWidget(button(QStringLiteral("Разметить текст"), this, [this] { parse_text(); }));
    row->addWidget(accent_button(QStringLiteral("ZEV-1: Шаг 2"), this, [this] { zev1_step2_manual(); }));
    row->addStretch();
    column->addLayout(row);
    // The member is assigned before framed() puts the pane into its box, so the handlers can reach
    // it directly.
    text_result_text = result_text(15);
    column->addWidget(framed(QStringLiteral("Результаты разметки"), text_result_text), 1);
    return tab;
}

// Becomes tab 2, shown and hidden together with the text tab. Its buttons start the merge, save
// its result or run ZEV-1 step 3.
QWidget *EkloBookGeneratorGUI::build_merge_tab() {
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    column->addWidget(heading(QStringLiteral("Слияние SGF диаграмм с размеченным текстом")));
    column->addWidget(
        grey_note({"Объединяет SGF файлы (созданные на вкладке 1) с размеченным текстом (вкладка 2).",
                   "Сопоставление последовательное: 1-й SGF файл ← → 1-я задача, 2-й SGF ← → 2-я задача...",
                   "Результат: данные готовые для записи в базу диаграмм Book_Dias."}));
    auto *row = new QHBoxLayout;
    row->addWidget(button(QStringLiteral("Объединить SGF диаграммы с комментариями"), this,
                          [this] { merge_diagrams_comments(); }));
    row->addWidget(button(QStringLiteral("Сохранить результат слияния"), this, [this] { save_merged_data(); }));
    row->addWidget(accent_button(QStringLiteral("ZEV-1: Шаг 3"), this, [this] { zev1_step3_manual(); }));
    row->addStretch();
    column->addLayout(row);
    merge_result_text = result_text(15);
    column->addWidget(framed(QStringLiteral("Результаты слияния"), merge_result_text), 1);
    return tab;
}

// Puts two ways of saving on one tab: ZEV-1 has its own folder and page fields and step 4 button,
// while the '200 задач' scenario takes merged data from memory or from a file. Both share the
// database path at the top and the result pane at the bottom.
QWidget *EkloBookGeneratorGUI::build_db_tab() {
    auto *tab = new QWidget;
    auto *column = new QVBoxLayout(tab);
    auto *db_row = new QHBoxLayout;
    db_row->addWidget(new QLabel(QStringLiteral("База данных:")));
    db_row->addWidget(entry(db_path_var, 48), 1);
    // The first filter is the one a file dialog normally starts with, so .sqlite comes before .db
    // and all files.
    const auto choose_db = file_chooser(this, QStringLiteral("Выберите файл базы данных"),
                                        {{QStringLiteral("SQLite files"), QStringLiteral("*.sqlite")},
                                         {QStringLiteral("Database files"), QStringLiteral("*.db")},
                                         {QStringLiteral("All files"), QStringLiteral("*.*")}});
    db_row->addWidget(button(QStringLiteral("Обзор..."), this, [this, choose_db] {
        const QString chosen = choose_db();
        // An empty answer means the dialog was cancelled; the path already entered is kept.
        if (!chosen.isEmpty()) db_path_var.set(chosen);
    }));
    column->addLayout(db_row);

    auto *book_row = new QHBoxLayout;
    // The label is created only for a book passed to the constructor, so code that uses book_label
    // has to allow for a window without one.
    if (current_book_id) {
        book_label = new QLabel(QStringLiteral("Выбрана книга ID: %1").arg(*current_book_id));
        book_row->addWidget(book_label);
    }
    book_row->addWidget(new QLabel(QStringLiteral("Начальная страница:")));
    book_row->addWidget(entry(start_page_var, 8));
    book_row->addWidget(button(QStringLiteral("Показать книги"), this, [this] { show_books_list(); }));
    book_row->addStretch();
    column->addLayout(book_row);

    auto *zev1 = new QGroupBox(QStringLiteral("Настройки ZEV-1 (Шаг 4) - используйте кнопку 'ZEV-1: Шаг 4' ниже"));
    auto *zev1_column = new QVBoxLayout(zev1);
    auto *folder_row = new QHBoxLayout;
    folder_row->addWidget(new QLabel(QStringLiteral("Папка с аннотированными SGF:")));
    folder_row->addWidget(entry(zev1_sgf_folder_var, 50), 1);
    const auto choose_folder = folder_chooser(
        this, QStringLiteral("Выберите папку с аннотированными SGF файлами (результат Шага 3)"));
    folder_row->addWidget(button(QStringLiteral("Обзор..."), this, [this, choose_folder] {
        const QString chosen = choose_folder();
        // Cancelling keeps the folder, which matters here because it may have been typed or filled
        // in by an earlier step.
        if (!chosen.isEmpty()) zev1_sgf_folder_var.set(chosen);
    }));
    zev1_column->addLayout(folder_row);
    auto *pages_row = new QHBoxLayout;
    pages_row->addWidget(new QLabel(QStringLiteral("Страница задач (P₁):")));
    pages_row->addWidget(entry(zev1_question_page_var, 8));
    pages_row->addWidget(new QLabel(QStringLiteral("Страница ответов (P₂):")));
    pages_row->addWidget(entry(zev1_answer_page_var, 8));
    // Derives both ZEV-1 pages from the start page again and overwrites whatever was typed in the
    // two fields.
    pages_row->addWidget(button(QStringLiteral("↻"), this, [this] { _sync_zev1_pages_with_main(); }));
    pages_row->addStretch();
    zev1_column->addLayout(pages_row);
    column->addWidget(zev1);

    auto *data = new QGroupBox(QStringLiteral("Данные для записи (сценарий '200 задач')"));
    auto *data_column = new QVBoxLayout(data);
    auto *memory = new QRadioButton(QStringLiteral("Использовать данные из памяти (Шаг 3)"));
    auto *from_file = new QRadioButton(QStringLiteral("Загрузить из файла слияния"));
    // The strings "memory" and "file" are the values that data_source_var takes, so code that
    // tests the variable must use exactly these.
    toolkit::bind_radio(data_source_var, memory, QStringLiteral("memory"));
    toolkit::bind_radio(data_source_var, from_file, QStringLiteral("file"));
    data_column->addWidget(memory);
    data_column->addWidget(from_file);
    auto *merge_row = new QHBoxLayout;
    merge_row->addWidget(entry(merge_file_var, 60), 1);
    const auto choose_merge = file_chooser(this, QStringLiteral("Выберите файл слияния"),
                                           {{QStringLiteral("JSON files"), QStringLiteral("*.json")},
                                            {QStringLiteral("All files"), QStringLiteral("*.*")}});
    // Only fills in the file name; nothing is read until the load button below is pressed.
    merge_row->addWidget(button(QStringLiteral("Обзор..."), this, [this, choose_merge] {
        const QString chosen = choose_merge();
        if (!chosen.isEmpty()) merge_file_var.set(chosen);
    }));
    data_column->addLayout(merge_row);
    data_column->addWidget(button(QStringLiteral("Загрузить файл слияния"), this, [this] { load_merged_data(); }));
    column->addWidget(data);

    auto *save_row = new QHBoxLayout;
    save_row->addWidget(button(QStringLiteral("Сохранить в базу данных"), this, [this] { save_to_database(); }));
    save_row->addWidget(
        accent_button(QStringLiteral("ZEV-1: Шаг 4 (Запись в БД)"), this, [this] { zev1_step4_manual(); }));
    save_row->addStretch();
    column->addLayout(save_row);
    // Has a stretch factor of 1 in the layout below, so the pane takes the height that the fixed
    // rows above leave over.
    db_result_text = result_text(10);
    column->addWidget(framed(QStringLiteral("Результаты сохранения"), db_result_text), 1);
    return tab;
}

// Grey is the "ready" state in the legend above the dots. It is set when the window is built, on
// each scenario change and from the reset button.
void EkloBookGeneratorGUI::reset_zev1_status() {
    for (QLabel *dot : zev1_step_status) dot->setStyleSheet(QStringLiteral("color: grey"));
}

// The scenario handler shows or hides both tabs together; requiring both keeps the answer false if
// only one of them could be shown.
bool EkloBookGeneratorGUI::text_tabs_shown() const { return notebook->isTabVisible(1) && notebook->isTabVisible(2); }

// Hides the text and merge tabs for the simple scenario and shows them for every other one.
// Exceptions are logged and go no further, since this runs as a listener of scenario_var and would
// otherwise break the set() that triggered it.
void EkloBookGeneratorGUI::on_scenario_change() {
    try {
        reset_zev1_status();
        const bool simple = scenario_var.get() == SIMPLE_SCENARIO;
        // Trouble with the tabs is caught separately and logged only at debug level; the dots have
        // already been reset by then.
        try {
            notebook->setTabVisible(1, !simple);
            notebook->setTabVisible(2, !simple);
            if (!simple) {
                // The titles are written again from TAB_TITLES, so tabs that come back carry their
                // standard text whatever they were labelled meanwhile.
                notebook->set_tab_label(1, TAB_TITLES[1]);
                notebook->set_tab_label(2, TAB_TITLES[2]);
            }
        } catch (const std::exception &e) {
            log().debug(QStringLiteral("Could not change the tabs: %1").arg(QString::fromUtf8(e.what())));
        }
    } catch (const std::exception &e) {
        log().error(QStringLiteral("Error on scenario change: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The answer page is the question page plus 10: "7" gives 7 and 17. An empty field counts as page
// 1 and gives 1 and 11, and so does text that is no number.
void EkloBookGeneratorGUI::_sync_zev1_pages_with_main() {
    const QString value = start_page_var.get().trimmed();
    bool ok = true;
    // toInt() is skipped for an empty field, so ok keeps its initial true. For bad text toInt()
    // returns 0, which is why ok and not the number decides below.
    const int page = value.isEmpty() ? 1 : value.toInt(&ok);
    zev1_question_page_var.set(ok ? QString::number(page) : QStringLiteral("1"));
    zev1_answer_page_var.set(ok ? QString::number(page + 10) : QStringLiteral("11"));
}

// Input is checked before the status line or the result pane changes, so a refused start leaves
// the previous report readable. Trees that fail singly are listed in the report, while an
// exception ends the whole run and opens an error dialog.
void EkloBookGeneratorGUI::convert_dgr_batch() {
    const QString dgr = dgr_folder_var.get().trimmed();
    const QString sgf = sgf_folder_var.get().trimmed();
    if (dgr.isEmpty() || sgf.isEmpty()) {
        show_error(ERROR_TITLE, QStringLiteral("Выберите папки для DGR и SGF файлов"), this);
        return;
    }
    // Only the source folder has to exist already; no such check is made for the output folder.
    if (!QFileInfo(dgr).isDir()) {
        show_error(ERROR_TITLE, QStringLiteral("Папка с DGR файлами не существует"), this);
        return;
    }
    status_var.set(QStringLiteral("Конвертация DGR файлов..."));
    // Clears the old report first, so results of an earlier run are not taken for those of this
    // one.
    dgr_result_text->clear();
    try {
        const DgrBatchResult result = dgr_converter.batch_convert_dgr_trees(dgr, sgf);
        QStringList lines{QStringLiteral("Конвертация DGR деревьев завершена!"),
                          QStringLiteral("Обработано деревьев: %1").arg(result.written), QString()};
        // The count of written trees is shown in either case; the list of errors replaces only the
        // success text. With 8 trees written and 2 errors the report gives 8 and then two lines
        // starting with "- ".
        if (!result.errors.isEmpty()) {
            lines << QStringLiteral("Ошибки:");
            for (const QString &error : result.errors) lines << QStringLiteral("- ") + error;
        } else {
            lines << QStringLiteral("Все DGR деревья успешно конвертированы!") << QString()
                  << QStringLiteral("Каждое дерево включает:") << QStringLiteral("- Базовую диаграмму")
                  << QStringLiteral("- Варианты (a, b, c...) как ветви SGF")
                  << QStringLiteral("- Ветви готовы для добавления комментариев");
        }
        dgr_result_text->setPlainText(lines.join(u'\n'));
        status_var.set(QStringLiteral("Конвертация DGR завершена"));
    } catch (const std::exception &e) {
        // The same text goes to the pane and the dialog, so it can still be read after the dialog
        // is closed.
        const QString message = QStringLiteral("Ошибка конвертации: %1").arg(QString::fromUtf8(e.what()));
        dgr_result_text->setPlainText(message);
        status_var.set(QStringLiteral("Ошибка конвертации"));
        show_error(ERROR_TITLE, message, this);
    }
}

// Logging is wrapped twice, the inner handler swallowing even a failure to log the failure, so
// that nothing can keep the window from being destroyed.
void EkloBookGeneratorGUI::on_closing() {
    try {
        log().info(QStringLiteral("[CLOSING] Closing application and database connections"));
        log().info(QStringLiteral("[CLOSING] Application closed cleanly"));
    } catch (const std::exception &e) {
        try {
            log().error(QStringLiteral("[CLOSING] Error during cleanup: %1").arg(QString::fromUtf8(e.what())));
        } catch (...) {
        }
    }
    // Stands outside the try block so that it runs whether or not logging worked.
    destroy_window();
}

// The constructor never calls show(), so code that creates the window directly has to do that
// itself; this function returns it already shown.
EkloBookGeneratorGUI *create_book_generator_window(QWidget *master, QVariantMap settings,
                                                   std::optional<qint64> book_id) {
    auto *window = new EkloBookGeneratorGUI(master, std::move(settings), book_id);
    window->show();
    return window;
}

} // namespace eklo::book::generator::legacy
