/*
 * Checks the table of scenarios and the rules drawn from it. The table gives names and
 * descriptions, says which steps must be done before another, which step follows and whether the
 * window moves there by itself. The last test leaves the table and makes sure that the
 * life-and-death run passes its folder on and lets the refusal through.
 */
#include "eklo_book/generator/legacy/scenarios.h"

#include "eklo_book/generator/legacy/mav_life_death_import.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_core/testing/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace eklo::book {
namespace {

TEST(Scenarios, NamesInTableOrder) {
    EXPECT_EQ(scenario_manager().get_scenario_names(),
              QStringList({"Простое добавление диаграмм", "ZEV-1: простой ввод задач",
                           "Mav L&D Vol.1: авто-ввод диаграмм", "200 problems"}));
    // Both calls must return the same object.
    EXPECT_EQ(&scenario_manager(), &scenario_manager());
    EXPECT_EQ(scenario_manager().get_scenario_info("нет"), nullptr);
}

TEST(Scenarios, DescriptionsGolden) {
    const auto &m = scenario_manager();
    QString all;
    for (const QString &name : m.get_scenario_names()) all += m.get_scenario_description(name) + "\n=====\n";
    // The default folder depends on the machine, so it is swapped for a fixed mark before the text
    // is compared with the golden file.
    all.replace(mav_life_death_default_dgr_folder(), "{default DGR folder}");
    EXPECT_EQ(all, QString::fromUtf8(core::read_file_bytes(EKLO_LEGACY_GOLDEN_DIR "/scenario_descriptions.txt")));
    EXPECT_EQ(m.get_scenario_description("Нет такого"), "Сценарий 'Нет такого' не найден");
}

TEST(Scenarios, StepRules) {
    const auto &m = scenario_manager();
    // With steps 1 and 3 done, step 4 of the 200 problems names step 2, the one still missing. A
    // step outside the scenario is refused whatever was done before.
    const struct {
        QString scenario;
        int step;
        QList<int> done;
        bool allowed;
        QString message;
    } checks[] = {
        {SIMPLE_SCENARIO, 4, {}, false, "Сначала выполните шаг 1: Конвертация DGR → SGF"},
        {SIMPLE_SCENARIO, 4, {1}, true, "OK"},
        {SIMPLE_SCENARIO, 2, {1}, false, "Шаг 2 не определен для сценария 'Простое добавление диаграмм'"},
        {PROBLEMS_200_SCENARIO, 4, {1, 3}, false, "Сначала выполните шаг 2: Разметка текста книги"},
        {PROBLEMS_200_SCENARIO, 1, {}, true, "OK"},
        {"Нет", 1, {}, false, "Сценарий 'Нет' не найден"},
    };
    for (const auto &c : checks)
        EXPECT_EQ(m.validate_scenario_state(c.scenario, c.step, c.done), std::pair(c.allowed, c.message))
            << c.scenario.toStdString() << " " << c.step;
    // The next step and the automatic move are separate answers: the simple scenario goes from 1
    // to 4 by itself, while the others shown have a next step but wait for the user.
    const struct {
        QString scenario;
        int step;
        std::optional<int> next, advance;
    } moves[] = {
        {SIMPLE_SCENARIO, 1, 4, 4},
        {SIMPLE_SCENARIO, 4, std::nullopt, std::nullopt},
        {SIMPLE_SCENARIO, 2, std::nullopt, std::nullopt},
        {PROBLEMS_200_SCENARIO, 1, 2, std::nullopt},
        {ZEV1_SCENARIO, 3, 4, std::nullopt},
        {"Нет", 1, std::nullopt, std::nullopt},
    };
    for (const auto &c : moves) {
        EXPECT_EQ(m.get_next_step(c.scenario, c.step), c.next) << c.scenario.toStdString() << " " << c.step;
        EXPECT_EQ(m.should_auto_advance(c.scenario, c.step), c.advance) << c.scenario.toStdString() << " " << c.step;
    }
}

TEST(Scenarios, DisplayForm) {
    EXPECT_EQ(format_description_for_display(""), "");
    // The empty line after the marked heading goes, and longer runs of empty lines shrink to one.
    EXPECT_EQ(format_description_for_display("**A**\n\nB\n\n\n\nC\n\n\nD"), "A\nB\n\nC\n\nD");
    const QString shown = format_description_for_display(scenario_manager().get_scenario_description(ZEV1_SCENARIO));
    EXPECT_FALSE(shown.contains("**"));
    EXPECT_TRUE(shown.startsWith("ZEV-1: простой ввод задач\nАвтоматизирует")) << "no empty line under a heading";
}

// The scenario's run is the book editor's import: its folder reaches it, and its refusal comes back.
TEST(MavLifeDeathImport, RunsTheEditorsImportOnTheGivenFolder) {
    QTemporaryDir dir;
    // Named but never created, so the import stops at its check of the folder.
    const QString missing = dir.filePath("MavAllL&Dv1_DGR");
    // Caught by hand because the message matters too: it must contain the very path passed in.
    try {
        run_mav_life_death_import({8, "ru", missing, true});
        FAIL() << "no error";
    } catch (const core::FileNotFoundError &e) {
        EXPECT_EQ(e.message(), "DGR folder not found: " + missing);
    }
}

} // namespace
} // namespace eklo::book
