/*
 * Holds the fixed table of workflows and answers questions about it: which steps one has, whether
 * a step may run, and which comes next. Queries find their scenario by name, and an unknown name
 * gives a null pointer, an empty optional or a message instead of an exception. The manager keeps
 * no progress; callers pass in the current and completed steps. Step numbers are tab numbers, so a
 * scenario may have gaps between them.
 */
#include "eklo_book/generator/legacy/scenarios.h"

#include "eklo_book/generator/legacy/mav_life_death_import.h"

#include <algorithm>

namespace eklo::book {

namespace {

// Marks the step as required, so in this table each step waits for the lower-numbered ones of its
// scenario.
ScenarioStep step(int number, const char *name, const char *description, bool auto_execute = false) {
    return ScenarioStep{number, QString::fromUtf8(name), QString::fromUtf8(description), true, auto_execute};
}

QStringList texts(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *t : items) out << QString::fromUtf8(t);
    return out;
}

// Row order is the order in which names are listed. Lookup stops at the first match, so names must
// stay unique or the later row cannot be reached.
QList<ScenarioInfo> scenario_table() {
    QList<ScenarioInfo> table;
    // Steps 2 and 3 are left out of the list, not marked optional. Validation therefore refuses
    // them as undefined, and the step after 1 is 4.
    table << ScenarioInfo{
        SIMPLE_SCENARIO,
        QStringLiteral("Быстрое добавление готовых DGR диаграмм в базу данных без слияния с текстом"),
        {step(1, "Конвертация DGR → SGF",
              "Выберите папку с DGR файлами и папку для сохранения SGF. Программа автоматически конвертирует все DGR "
              "файлы в SGF."),
         step(4, "Запись в базу данных",
              "Настройте параметры записи (Book_ID, начальная страница) и сохраните диаграммы в базу данных.")},
        texts({"Шаги 2 и 3 пропускаются в этом сценарии", "После конвертации автоматически откроется Шаг 4",
               "Диаграммы добавляются без текстовых комментариев",
               "Подходит для быстрого добавления задач без описаний"})};
    // The trailing true on the steps sets auto_execute, which adds the "выполняется автоматически"
    // line to the description.
    table << ScenarioInfo{
        ZEV1_SCENARIO,
        QStringLiteral("Автоматизирует обработку задач ZEV-1: перекодировка DGR, массовое добавление подписей, слияние "
                       "и загрузку в книжную базу в виде последовательных страниц с условиями и ответами."),
        {step(1, "Перекодировка DGR → SGF",
              "Запросите стартовые страницы задач и ответов (P₁ и P₂), выберите каталог DGR и папку для SGF. Программа "
              "сгруппирует пары базовых файлов и их ответов (суффикс 'a') и создаст SGF-файлы.",
              true),
         step(2, "Подготовка подписей и комментариев",
              "Введите общую подпись начальной позиции и комментарий варианта 1 (один на все диаграммы или загрузите "
              "список). Шаг формирует структуру текстовой разметки по файлам.",
              true),
         step(3, "Слияние SGF с текстом",
              "Каждый SGF дополняется корневым комментарием и комментариями финального узла варианта 1. Результат "
              "сохраняется в отдельную папку.\n   Вход:\n   • папка с SGF файлами (берем из Шага 1)\n   • файл или "
              "текст в память комментариев к SGF (берем входной текст из Шага 2)",
              true),
         step(4, "Запись в базу данных",
              "SGF-файлы добавляются в Book_Dias. Для каждой диаграммы создаются ссылки: условие на странице P₁+i "
              "(вариант 0) и ответ на странице P₂+i (вариант 1).",
              true)},
        texts({"Каждый шаг сопровождается отчётом и может быть отменён пользователем",
               "Пары DGR-файлов определяются по суффиксу 'a' у файла ответа",
               "Комментарии варианта допускают единый текст или список по одному на диаграмму",
               "Страницы задач и ответов считаются раздельными последовательностями"})};
    // Ends at step 3, so there is no next step after it. The notes are built as a QStringList
    // directly because one of them joins in a folder name obtained at run time, which the
    // literal-only texts() cannot take.
    table << ScenarioInfo{
        MAV_LD_SCENARIO,
        QStringLiteral("Автоматический ввод диаграмм первого тома сборника задач на жизнь и смерть (Mav L&D Vol.1): "
                       "DGR-диаграммы книги добавляются в Book_Diagrams/Page_Diagram_Links, а в текстовые страницы и "
                       "указатель вставляются ссылки @DIAGRAM."),
        {step(1, "Сканирование DGR и текста", "Проверяются DGR-файлы, формы, H3-заголовки и страницы указателя.", true),
         step(2, "Запись диаграмм и ссылок",
              "DGR конвертируются в отдельные SGF, записываются в таблицу диаграмм с board_part=Corner, symmetry=0, "
              "w=10, h=10; затем создаются связи со страницами.",
              true),
         step(3, "Разметка текста", "В H3-заголовки и указатель вставляются @DIAGRAM-ссылки.", true)},
        QStringList{QStringLiteral("Целевая книга по умолчанию: Book_ID=8"),
                    QStringLiteral("DGR-папка по умолчанию: ") + mav_life_death_default_dgr_folder(),
                    QStringLiteral("Файлы d... игнорируются"),
                    QStringLiteral("Для условия N_Var=0, для ответов N_Var=1"),
                    QStringLiteral("Старые автоматически созданные MavAllL&Dv1-* диаграммы удаляются перед повторным "
                                   "запуском")}};
    // No step sets auto_execute, so all four are shown without the automatic mark.
    table << ScenarioInfo{
        PROBLEMS_200_SCENARIO,
        QStringLiteral("Полный цикл создания книги: конвертация диаграмм, разметка текста, слияние и запись в БД"),
        {step(1, "Конвертация DGR → SGF", "Конвертация DGR диаграмм в SGF файлы с деревом вариантов"),
         step(2, "Разметка текста книги",
              "Загрузка и разметка текстового файла книги с выделением задач и комментариев"),
         step(3, "Слияние диаграмм и текстов", "Объединение SGF диаграмм с размеченным текстом в единую структуру"),
         step(4, "Запись в базу данных", "Сохранение объединенных данных в базу данных книг")},
        texts({"Используется для создания полноценных книг с текстом",
               "Все шаги обязательны и выполняются последовательно",
               "Результат содержит и диаграммы, и текстовые комментарии",
               "Подходит для комплексных задачников с описаниями"})};
    return table;
}

} // namespace

ScenarioManager::ScenarioManager() : scenarios_(scenario_table()) {}

// Exact, case-sensitive match. The pointer leads into the manager's own list, which nothing here
// changes after construction, so it holds as long as the manager lives; callers must test it for
// null.
const ScenarioInfo *ScenarioManager::get_scenario_info(const QString &name) const {
    for (const ScenarioInfo &s : scenarios_)
        if (s.name == name) return &s;
    return nullptr;
}

QStringList ScenarioManager::get_scenario_names() const {
    QStringList out;
    for (const ScenarioInfo &s : scenarios_) out << s.name;
    return out;
}

QString ScenarioManager::get_scenario_description(const QString &name) const {
    const ScenarioInfo *s = get_scenario_info(name);
    if (!s) return QStringLiteral("Сценарий '%1' не найден").arg(name);
    // The empty strings become blank lines once joined. format_description_for_display later
    // closes them up, so spacing changed here also changes what the window shows.
    QStringList lines{QStringLiteral("**") + s->name + QStringLiteral("**"), QString(), s->description, QString(),
                      QStringLiteral("**Шаги выполнения:**")};
    for (const ScenarioStep &st : s->steps) {
        lines << QStringLiteral("%1. %2").arg(st.number).arg(st.name) << QStringLiteral("   ") + st.description;
        if (st.auto_execute) lines << QStringLiteral("   (выполняется автоматически)");
        lines << QString();
    }
    if (!s->notes.isEmpty()) {
        lines << QStringLiteral("**Особенности:**");
        for (const QString &note : s->notes) lines << QStringLiteral("• ") + note;
    }
    return lines.join(u'\n');
}

// Refusals come in a fixed order: unknown scenario, step not in the scenario, then an earlier step
// not done. A step that is already completed may run again, since the current step is not looked
// up in completed_steps.
std::pair<bool, QString> ScenarioManager::validate_scenario_state(const QString &name, int current_step,
                                                                  const QList<int> &completed_steps) const {
    const ScenarioInfo *s = get_scenario_info(name);
    if (!s) return {false, QStringLiteral("Сценарий '%1' не найден").arg(name)};
    if (std::none_of(s->steps.begin(), s->steps.end(),
                     [&](const ScenarioStep &st) { return st.number == current_step; }))
        return {false, QStringLiteral("Шаг %1 не определен для сценария '%2'").arg(current_step).arg(name)};
    // Names the first unfinished step in table order. For the simple scenario at step 4 with
    // nothing completed, that is step 1; tabs 2 and 3 are not asked for because the scenario does
    // not list them.
    for (const ScenarioStep &st : s->steps)
        if (st.number < current_step && st.required && !completed_steps.contains(st.number))
            return {false, QStringLiteral("Сначала выполните шаг %1: %2").arg(st.number).arg(st.name)};
    return {true, QStringLiteral("OK")};
}

std::optional<int> ScenarioManager::get_next_step(const QString &name, int current_step) const {
    const ScenarioInfo *s = get_scenario_info(name);
    if (!s) return std::nullopt;
    QList<int> numbers;
    for (const ScenarioStep &st : s->steps) numbers << st.number;
    // Sorts a copy of the numbers, so the result does not depend on table order. In the simple
    // scenario 1 gives 4, while 4, being last, and 2, being absent, give nothing.
    std::sort(numbers.begin(), numbers.end());
    const qsizetype at = numbers.indexOf(current_step);
    if (at < 0 || at + 1 >= numbers.size()) return std::nullopt;
    return numbers[at + 1];
}

// Independent of the auto_execute flags: ZEV-1 steps carry the flag, yet get no value here.
std::optional<int> ScenarioManager::should_auto_advance(const QString &name, int completed_step) const {
    if (name == SIMPLE_SCENARIO && completed_step == 1) return 4;
    return std::nullopt;
}

// Built on the first call, not at program start, and initialised once even if threads race to it.
// Scenario pointers taken from it stay usable until the program's static objects are destroyed.
const ScenarioManager &scenario_manager() {
    static const ScenarioManager manager;
    return manager;
}

QString format_description_for_display(const QString &text) {
    if (text.isEmpty()) return text;
    QString out = text;
    out.remove(QStringLiteral("**"));
    // A single pass: two breaks become one, but four become two, so some blank lines can remain.
    // "**Шаги**\n\nтекст" ends as "Шаги\nтекст".
    out.replace(QStringLiteral("\n\n"), QStringLiteral("\n"));
    return out;
}

} // namespace eklo::book
