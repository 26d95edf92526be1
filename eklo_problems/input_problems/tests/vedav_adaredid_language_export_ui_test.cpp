// "Export SGF by Language…" offscreen: the language dialog, the proposed file, one language's texts
// in the file, the path kept only after a write, and the refusals.
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_problems/input_problems/sgf_files.h"
#include "eklo_problems/input_problems/ui/language_dialogs.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::ProblemNode;
using eklo::toolkit::testing::DialogCall;

namespace {

// Runs the export of one language's texts through its real language dialog and reads the written
// file back. The fixture's nodes hold texts of different kinds, tagged with a language or plain,
// so the output shows which are kept, left out or chosen. run() answers the modal language dialog
// from a timer, while scripted dialogs answer the file and message boxes. Those boxes must be
// queued before run(), because the export returns only after its dialogs have closed.
struct ExportWindow {
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    VedavAdaredidWindow *window = nullptr;
    ProblemEditor *e = nullptr;

    ExportWindow() {
        window = new VedavAdaredidWindow(nullptr,
                                         QVariantMap{{"ask_variant_name_on_new", false},
                                                     {"confirm_game_save", false},
                                                     {"enabled_languages", QVariantList{"ru", "uk"}}},
                                         SettingsLocation{dir.filePath("data"), dir.filePath("work")});
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        e = &window->editor();
        // The root: an English comment only; the first move: a plain comment; the second: per language.
        e->import_sgf_full("(;SZ[9]AB[aa];B[bb]C[Plain];W[cc])");
        // The entry under "en" and the plain comment hold the same text. That marks the plain one
        // as a copy of the English, which a Russian export must leave out. The first move's
        // "Plain" has no language entry and is therefore kept.
        e->root_node->comments_by_lang.set("en", "Q");
        e->root_node->comment = "Q";
        ProblemNode *second = e->root_node->children[0]->children[0].get();
        // The English and Russian comments differ, so the file shows which one was taken.
        second->comments_by_lang.set("en", "Good");
        second->comments_by_lang.set("ru", "Хорошо");
        second->titles_by_lang.set("ru", "Верно");
        second->title = "Верно";
    }
    ~ExportWindow() {
        if (window && !window->is_destroyed()) delete window;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Runs the export, choosing the language at `choice` in the dialog (-1: Cancel).
    QStringList run(int choice) {
        QStringList names;
        // Queued before the export starts, because the call below blocks in the dialog's own event
        // loop. The timer fires inside that loop and finds the dialog as the active modal widget.
        QTimer::singleShot(0, [&names, choice] {
            auto *d = qobject_cast<ExportLanguageDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(d, nullptr);
            // Read before a choice is made, so the "*" shows the language that the dialog itself
            // preselects.
            for (QRadioButton *r : d->choices) names << r->text() + (r->isChecked() ? "*" : "");
            if (choice < 0) {
                d->cancel_button->click();
                return;
            }
            d->choices[choice]->setChecked(true);
            d->export_button->click();
        });
        window->export_sgf_by_language();
        return names;
    }
};

} // namespace

TEST(ProblemEditorLanguageExport, WritesOneLanguagesTextsAndKeepsThePathAfterTheWrite) {
    ExportWindow w;
    const QString path = w.dir.filePath("out/problem_ru.sgf");
    // The target folder must exist for the write to succeed, as the temporary directory starts
    // empty.
    QDir().mkpath(w.dir.filePath("out"));
    w.boxes.expect(DialogCall::SaveFile).answer_with(path);
    w.boxes.expect(DialogCall::Info, "Export SGF");
    // Index 0 is "ru", the first enabled language and the one ticked on opening. Its code also
    // gives the proposed name, problem_ru.sgf.
    EXPECT_EQ(w.run(0), QStringList({"Русский*", "Українська"}));
    // Both scripted boxes must have been used before the recorded calls are read by index: 0 is
    // the file request, 1 the closing message.
    ASSERT_EQ(w.boxes.remaining(), 0);
    const auto &request = w.boxes.calls()[0].file;
    EXPECT_EQ(request.title, "Export SGF (Русский)");
    EXPECT_EQ(request.initial_file, "problem_ru.sgf");
    EXPECT_EQ(request.default_extension, ".sgf");
    EXPECT_EQ(w.boxes.calls()[1].message, "Exported SGF for Русский to:\n" + path);
    const QString text = read_sgf_file_text(path);
    EXPECT_FALSE(text.contains("C[Q]")) << "the root has no Russian comment: none at all";
    EXPECT_TRUE(text.contains("C[Plain]")) << "a plain comment is kept in every language";
    EXPECT_TRUE(text.contains("C[Хорошо]"));
    EXPECT_TRUE(text.contains("N[Верно]"));
    EXPECT_FALSE(text.contains("Good"));
    EXPECT_EQ(w.e->last_sgf_path, path);
    EXPECT_FALSE(w.e->diagram_modified) << "the export marks nothing";

    // A failed write (the name is a folder's) keeps the path of the last good one.
    QDir().mkpath(w.dir.filePath("taken.sgf"));
    w.boxes.expect(DialogCall::SaveFile).answer_with(w.dir.filePath("taken.sgf"));
    w.boxes.expect(DialogCall::Error, "Export SGF by Language");
    // Index 1 is Ukrainian. The failure must leave last_sgf_path at the Russian file written
    // above.
    w.run(1);
    ASSERT_EQ(w.boxes.remaining(), 0);
    EXPECT_TRUE(w.boxes.calls().back().message.startsWith("Error: "));
    EXPECT_EQ(w.e->last_sgf_path, path);
}

TEST(ProblemEditorLanguageExport, CancelAndNoLanguagesStopBeforeAnyFile) {
    ExportWindow w;
    w.run(-1);
    EXPECT_TRUE(w.boxes.calls().empty()) << "Cancel asks for no file";
    w.boxes.expect(DialogCall::SaveFile); // no file chosen
    w.run(0);
    // The file request is the only recorded call, so an unanswered file dialog ends the export
    // with neither a success nor an error message.
    EXPECT_EQ(w.boxes.calls().size(), 1u);
    EXPECT_TRUE(w.e->last_sgf_path.isEmpty());

    w.window->enabled_languages.clear();
    w.boxes.expect(DialogCall::Warning, "Export SGF by Language");
    // Called directly and not through run(): with no languages the warning comes instead of the
    // language dialog, so a timer would find nothing to answer.
    w.window->export_sgf_by_language();
    EXPECT_EQ(w.boxes.calls().back().message, "No languages are enabled for multilingual export.");
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ProblemEditorLanguageExport, TheDialogNamesEachLanguageByItsTableOrItsCode) {
    ExportLanguageDialog d(nullptr, {"cn", "en", "ja"});
    EXPECT_EQ(d.windowTitle(), "Select Language for Export");
    EXPECT_EQ(d.size(), QSize(300, 200));
    QStringList names;
    for (QRadioButton *r : d.choices) names << r->text();
    // "cn" has no name in the table and falls back to its code in upper case, CN.
    EXPECT_EQ(names, QStringList({"CN", "English", "日本語"}));
    // The first language is preselected, and chosen() gives its code, not the label on the button.
    EXPECT_EQ(d.chosen(), "cn");
}
