// Every window of the problem book dialog's library, opened as the unified editor opens it (without
// its problems database where the window does not read it), shown offscreen and closed (see
// "Window smoke tests" in the toolkit's README).
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"
#include "eklo_problems/problem_book_dialog/draft_settings.h"
#include "eklo_problems/problem_book_dialog/ui/problem_answers_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_dialog.h"
#include "eklo_problems/problem_book_dialog/ui/problem_book_draft_selector.h"
#include "eklo_problems/problem_book_dialog/ui/problem_companions.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace eklo::problems::problem_book;

// Registers an opener or an exemption for each window class, then lets the smoke test run the
// openers and compares the names with the classes found in the ui folder.
TEST(ProblemBookWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    eklo::toolkit::WindowOpeners openers;
    openers.add("ProblemBookDialog", [] {
        ProblemBookDialogArgs args;
        // The save callback does nothing, and the repository is null, so the dialog has to open
        // with bare problem ids and no records behind them.
        args.on_save_draft = [](const QString &, const QList<qint64> &, const DraftSettings &) {};
        (new ProblemBookDialog(nullptr, nullptr, {7, 3, 5}, args))->show();
    });
    openers.add("ProblemBookDraftSelector", [] {
        // This call blocks until its window closes. Closed without a choice it must return an
        // empty result, which is what the expectation checks.
        EXPECT_FALSE(select_problem_book_draft(nullptr, Drafts{{"Spring", {7, 3}}, {"Autumn", {5}}}));
    });
    openers.add("SolutionShortageDialog", [] {
        // One problem with one answer where two are required is enough to give the window a line
        // to show.
        const QJsonArray shortages{QJsonObject{{"problem_id", 7}, {"available", 1}, {"required", 2}}};
        EXPECT_FALSE(eklo::toolkit::ask_modal(new SolutionShortageDialog(nullptr, shortages)));
    });
    openers.add("ProblemAnswersDialog", [] {
        eklo::book::problem_book::ProblemSnapshot problem;
        problem.problem_id = 12;
        // The two branches after B[ee] give the window more than one line of play to work with.
        problem.canonical_sgf = "(;SZ[9]AB[cc]AW[dd];B[ee](;W[ff])(;W[gg]))";
        (new ProblemAnswersDialog(nullptr, problem, book_options_from_record(DraftSettings::defaults())))->show();
    });
    openers.exempt("ProblemDiagramPreview", "draws a problem read from the unified problems database (PostgreSQL)");
    openers.exempt("ProblemBookPicker", "lists the problems of the unified problems database (PostgreSQL)");
    eklo::toolkit::testing::smoke_test_windows(openers);
    const QString ui = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral("../ui"));
    // A window class added to that folder must be registered or exempted above, or its name turns
    // up here and the test fails.
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {ui}), QStringList());
}
