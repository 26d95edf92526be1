#pragma once
// The named workflows of the older generator window: which of its four tabs a job needs, in which
// order, and which steps run by themselves. The table is fixed; one shared manager serves every
// window.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace eklo::book {

inline const QString SIMPLE_SCENARIO = QStringLiteral("Простое добавление диаграмм");
inline const QString ZEV1_SCENARIO = QStringLiteral("ZEV-1: простой ввод задач");
inline const QString MAV_LD_SCENARIO = QStringLiteral("Mav L&D Vol.1: авто-ввод диаграмм");
inline const QString PROBLEMS_200_SCENARIO = QStringLiteral("200 problems");

struct ScenarioStep {
    int number = 0; // the number of the window's tab that carries the step
    QString name;
    QString description;
    bool required = true;
    bool auto_execute = false;
};

struct ScenarioInfo {
    QString name;
    QString description;
    QList<ScenarioStep> steps; // table order
    QStringList notes;         // shown as "Особенности"
};

class ScenarioManager {
public:
    ScenarioManager();

    // In table order.
    const QList<ScenarioInfo> &scenarios() const { return scenarios_; }
    const ScenarioInfo *get_scenario_info(const QString &name) const;
    QStringList get_scenario_names() const;
    // The description with its steps and notes, "**" marking the headings; "Сценарий '{name}' не
    // найден" for a name not in the table.
    QString get_scenario_description(const QString &name) const;
    // (allowed, message): "OK", or why the step may not run yet.
    std::pair<bool, QString> validate_scenario_state(const QString &name, int current_step,
                                                     const QList<int> &completed_steps) const;
    std::optional<int> get_next_step(const QString &name, int current_step) const;
    // 4 after step 1 of the simple scenario; nothing otherwise.
    std::optional<int> should_auto_advance(const QString &name, int completed_step) const;

private:
    QList<ScenarioInfo> scenarios_;
};

// The manager every generator window shares.
const ScenarioManager &scenario_manager();

// The description as the window shows it: "**" removed, then each two consecutive line breaks
// made one, in one pass from the start.
QString format_description_for_display(const QString &text);

} // namespace eklo::book
