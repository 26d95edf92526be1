// Every window of the thesaurus, opened the way the thesaurus window opens it over a small
// thesaurus file, shown offscreen and closed (see "Window smoke tests" in the toolkit's README).
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_book/thesaurus/thesaurus_definitions_dialog.h"
#include "eklo_book/thesaurus/thesaurus_merge_dialog.h"
#include "eklo_book/thesaurus/thesaurus_store.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/testing/window_smoke.h"
#include "eklo_core/toolkit/window_openers.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book::thesaurus;

TEST(ThesaurusWindows, EveryWindowOpensAtItsSizeShowsSomethingAndCloses) {
    QTemporaryDir dir;
    const QString path = dir.filePath("book_six_language_thesaurus.json");
    ThesaurusEntry atari, shah;
    atari.entry_id = "atari";
    atari.terms = {{"en", "atari"}, {"ru", "атари"}};
    shah.entry_id = "shah";
    shah.terms = {{"en", "atari"}, {"ru", "шах"}};
    shah.definitions = QJsonObject{{"ru", QJsonArray{QJsonObject{{"text", "Угроза."}}}}};
    QList<ThesaurusEntry> entries{atari, shah};
    save_thesaurus(path, entries);
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    QPointer<SixLanguageThesaurusDialog> thesaurus;
    const auto open_thesaurus = [&] {
        thesaurus = new SixLanguageThesaurusDialog(nullptr, path);
        thesaurus->schedule_sync = [](const QString &) {};
        thesaurus->show();
    };

    eklo::toolkit::WindowOpeners openers;
    openers.add("SixLanguageThesaurusDialog", open_thesaurus);
    openers.add("EntryDialog", [&] {
        open_thesaurus();
        thesaurus->add_entry();
    });
    openers.add("MergeDialog", [&] {
        MergeDialog dialog(thesaurus, {atari, shah});
        dialog.exec();
    });
    openers.add("DefinitionsDialog", [&] {
        DefinitionsDialog dialog(thesaurus, shah.definitions, false);
        dialog.exec();
    });
    eklo::toolkit::testing::smoke_test_windows(openers);
    if (thesaurus) delete thesaurus.data();
    const QString folder = eklo::toolkit::testing::source_folder(__FILE__, QStringLiteral(".."));
    EXPECT_EQ(eklo::toolkit::testing::unlisted_window_classes(openers, {folder}), QStringList());
}
