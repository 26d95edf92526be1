// Proofreading from the book text window on a PostgreSQL shelf, with the command-line client the
// agent tests use: the page read from the server, the accepted line saved there on turning the
// page, and an emptied text never written.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_proofread.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_book/text/window/tests/proofread_shelf.h"
#include "eklo_core/testing/fake_agents.h"
#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;

TEST(ProofreadShelfPg, ProofreadsSavesAndTurnsThePageOnPostgresql) {
    // Declared first and so destroyed last, after everything that connects to it.
    fx::PgTestSchema schema;
    ASSERT_TRUE(schema.ok()) << "run through scripts/test.sh, which starts the PostgreSQL test server";
    fx::TemporaryDataHome home;
    {
        ConnectionPtr c = schema.connect();
        fx::fill_proofread_shelf(c, schema.schema());
        // Committed, since the window reads through other connections, which do not see an open
        // transaction.
        c->commit();
        c->close();
    }
    fx::activate_profile(home, schema.config());
    _reset_db_manager();
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    BookEditorSettings settings(home.path("book_editor_config.json"));

    // The signed-in fake client fixes the second line of page 1.
    QTemporaryDir bin;
    const QString client = bin.filePath("claude");
    {
        // The block closes both files, so their contents are on disk before the client is started.
        QFile f(client);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(eklo::testing::fake_agents::CLAUDE);
        f.close();
        // A newly written file is not executable, and the dialog has to start this one as a
        // program.
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile reply(bin.filePath("reply1.json"));
        ASSERT_TRUE(reply.open(QIODevice::WriteOnly));
        // The reply is JSON within JSON: the array of lines is turned into a string first and then
        // stored as the value of "response".
        const QString lines = QJsonDocument(QJsonArray{"White 3 takes.", "the end"}).toJson(QJsonDocument::Compact);
        reply.write(QJsonDocument(QJsonObject{{"type", "result"},
                                              {"is_error", false},
                                              {"structured_output", QJsonObject{{"response", lines}}}})
                        .toJson(QJsonDocument::Compact) +
                    "\n");
    }
    // Environment variables belong to the whole process, so both are removed again at the end of
    // the test.
    qputenv("EKLO_CLAUDE_CLI", client.toUtf8());
    qputenv("FAKE_SCENARIO", "replies");

    QList<int> turned;
    BookTextHost host;
    host.settings_manager = &settings;
    host.book_id = [] { return std::optional<qint64>(3); };
    host.total_pages = [] { return std::optional<int>(4); };
    host._get_book_primary_language = [] { return QStringLiteral("en"); };
    host._goto_page = [&](int page) { turned << page; };
    {
        // The inner block destroys the window before the environment and the database manager are
        // reset under it.
        BookTextWindow w(host);
        w.update_for_page(3, 1);
        w.set_language("en");
        BookTextWindowTestPeer(w).open_proofread();
        // Gives null for a missing window as well as for one of another type; the assertion stops
        // the test before it is used.
        auto *dialog = qobject_cast<ProofreadDialog *>(BookTextWindowTestPeer(w).proofread_window().data());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->engine(), "Claude CLI");
        EXPECT_EQ(dialog->host()->editor()->toPlainText(), "White 3 takes.\nteh end");
        dialog->run_clicked();
        // The workers are waited for first; only then does moving the clock by 150 ms let their
        // result reach the dialog.
        dialog->wait_for_workers();
        clock.advance(150);
        // The reply has one entry per line of the page. The first equals its line and the second
        // turns "teh end" into "the end", hence one change.
        EXPECT_EQ(dialog->status(), "1 change(s) proposed.");
        dialog->apply_accepted();
        EXPECT_EQ(fetch_all_page_translations(3, 1).value("en"), "White 3 takes.\nteh end"); // not saved yet
        dialog->next_button->click();
        // The whole map is compared, to show that saving English leaves the Russian text and its
        // tokens as they were.
        EXPECT_EQ(fetch_all_page_translations(3, 1),
                  (QMap<QString, QString>{{"en", "White 3 takes.\nthe end"},
                                          {"ru", "Текст @DIAGRAM1:Задача@ @DIAGRAM2:Ответ@"}}));
        EXPECT_EQ(turned, QList<int>{2});
        EXPECT_EQ(dialog->windowTitle(), "Proofread — page 2 — English — text window");
        EXPECT_EQ(dialog->host()->editor()->toPlainText(), "teh second page");

        dialog->host()->editor()->clear();
        // A step of 0 saves without turning the page. The stored text stays, because an empty
        // editor is not taken as a wish to delete it.
        dialog->save_and_move(0);
        EXPECT_EQ(fetch_all_page_translations(3, 2).value("en"), "teh second page");
        dialog->close_button->click();
    }
    qunsetenv("EKLO_CLAUDE_CLI");
    qunsetenv("FAKE_SCENARIO");
    _reset_db_manager();
}
