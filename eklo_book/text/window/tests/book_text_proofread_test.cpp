// Proofreading from the book text window on a small SQLite shelf: the text host over the saved
// text, saving only a changed non-empty text, turning pages with the window following, the edit
// page's host, the colour of move 1 from earlier pages, diagram marks and page ranges.
#include "eklo_book/db/tests/db_test_support.h"
#include "eklo_book/editor/translator/proofread_dialog.h"
#include "eklo_book/editor/translator/translator_providers.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_book/text/page_text_data.h"
#include "eklo_book/text/window/book_text_edit_dialog.h"
#include "eklo_book/text/window/book_text_proofread.h"
#include "eklo_book/text/window/book_text_window.h"
#include "eklo_book/text/window/tests/book_text_window_test_peer.h"
#include "eklo_book/text/window/tests/proofread_shelf.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace eklo::book;
using namespace eklo::book::translator;
namespace fx = eklo::book::testing;
using eklo::toolkit::testing::DialogCall;

namespace {

// Fixes "teh" in every line it is sent.
class SpellingAgent : public EditorAgent {
public:
    // Stands in for a language model: it ignores the two other arguments, reads the "lines" array
    // from the data and answers with a JSON array.
    QString call(const QString &, const QString &data_json, const QString &) override {
        QJsonArray out;
        // Keeps the order and number of lines, so each answer can be matched to its line: "White 3
        // takes." comes back as it is, "teh end" as "the end".
        for (const QJsonValue &v : QJsonDocument::fromJson(data_json.toUtf8()).object().value("lines").toArray())
            out << QString(v.toString()).replace("teh", "the");
        return QString::fromUtf8(QJsonDocument(out).toJson(QJsonDocument::Compact));
    }
};

// The shelf of proofread_shelf.h in a SQLite file.
class ProofreadShelf : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the directory outlives the settings file and the
    // shelf inside it.
    fx::TemporaryDataHome home;
    eklo::toolkit::VirtualScheduler clock;
    eklo::toolkit::testing::ScriptedDialogs boxes;
    std::unique_ptr<BookEditorSettings> settings;
    // The pages the host was asked to turn to, in order.
    QList<int> turned;

    void SetUp() override {
        const QString path = home.path("shelf.sqlite");
        ConnectionPtr c = Connection::open_sqlite(path, {.create = true});
        fx::fill_proofread_shelf(c);
        c->commit();
        c->close();
        fx::activate_profile(home, DatabaseConfig::create_sqlite(path));
        // The profile has to be active before this, so that the next use of the manager connects
        // to the new file.
        _reset_db_manager();
        settings = std::make_unique<BookEditorSettings>(home.path("book_editor_config.json"));
    }
    // The windows are locals of the test bodies and are gone by now, so nothing still uses the
    // manager.
    void TearDown() override { _reset_db_manager(); }

    // The host holds a plain pointer to the settings and a reference to the fixture, so it is
    // valid only during the test. Its page turn is merely recorded; moving the text window is left
    // to the window itself.
    BookTextHost host() {
        BookTextHost h;
        h.settings_manager = settings.get();
        h.book_id = [] { return std::optional<qint64>(3); };
        h.total_pages = [] { return std::optional<int>(4); };
        h._get_book_primary_language = [] { return QStringLiteral("en"); };
        h._goto_page = [this](int page) { turned << page; };
        return h;
    }
    static ProofreadDialog *dialog_of(BookTextWindow &w) {
        auto *dialog = qobject_cast<ProofreadDialog *>(BookTextWindowTestPeer(w).proofread_window().data());
        // Puts the spelling agent in place of the real client. This must happen before
        // run_clicked(), and a null dialog is passed on for the caller's assertion.
        if (dialog)
            dialog->agent_maker = [](const QString &, const QString &, std::shared_ptr<StopEvent>) {
                return std::unique_ptr<EditorAgent>(std::make_unique<SpellingAgent>());
            };
        return dialog;
    }
};

} // namespace

TEST_F(ProofreadShelf, ProofreadsSavesAndTurnsThePageFromTheTextWindow) {
    BookTextWindow w(host());
    // The expected box is registered before the call that shows it.
    boxes.expect(DialogCall::Info, "Proofread");
    BookTextWindowTestPeer(w).open_proofread();
    EXPECT_EQ(boxes.calls().back().message, "No page is currently loaded.");
    w.update_for_page(3, 1);
    w.set_language("en");
    BookTextWindowTestPeer(w).open_proofread();
    ProofreadDialog *dialog = dialog_of(w);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Proofread — page 1 — English — text window");
    EXPECT_EQ(dialog->host()->editor()->toPlainText(), "White 3 takes.\nteh end");
    // The text host works on a hidden editor of its own, so accepted changes are not seen in the
    // text window before they are saved.
    EXPECT_FALSE(dialog->host()->editor()->isVisible());

    // An unchanged text writes nothing.
    QPlainTextEdit *buffer = dialog->host()->editor();
    // Saves without turning the page; the buffer equals the stored text here.
    dialog->save_and_move(0);
    EXPECT_EQ(fetch_all_page_translations(3, 1).value("en"), "White 3 takes.\nteh end");

    dialog->run_clicked();
    dialog->wait_for_workers();
    clock.advance(150);
    EXPECT_EQ(dialog->status(), "1 change(s) proposed.");
    // Changes the buffer alone. The database keeps "teh end" until the next button saves it on the
    // way to page 2.
    dialog->apply_accepted();
    EXPECT_EQ(buffer->toPlainText(), "White 3 takes.\nthe end");
    EXPECT_EQ(fetch_all_page_translations(3, 1).value("en"), "White 3 takes.\nteh end"); // not saved yet
    dialog->next_button->click();
    EXPECT_EQ(fetch_all_page_translations(3, 1),
              (QMap<QString, QString>{{"en", "White 3 takes.\nthe end"},
                                      {"ru", "Текст @DIAGRAM1:Задача@ @DIAGRAM2:Ответ@"}}));
    EXPECT_EQ(turned, QList<int>{2});
    EXPECT_EQ(dialog->windowTitle(), "Proofread — page 2 — English — text window");
    // The editor is asked for again through the host, because the buffer taken on page 1 may
    // belong to the host of that page.
    EXPECT_EQ(dialog->host()->editor()->toPlainText(), "teh second page");

    // An emptied text is never saved.
    dialog->host()->editor()->clear();
    dialog->save_and_move(0);
    EXPECT_EQ(fetch_all_page_translations(3, 2).value("en"), "teh second page");

    // A language tab change hands the window a host of that language.
    w.set_language("ru");
    EXPECT_EQ(dialog->windowTitle(), "Proofread — page 2 — Russian — text window");
    dialog->close_button->click();
}

TEST_F(ProofreadShelf, TheEditPageHostFollowsItsActiveEditorUntilItCloses) {
    BookTextWindow w(host());
    w.update_for_page(3, 1);
    w.set_language("en");
    BookTextEditDialog *edit = open_edit_dialog(&w);
    ASSERT_TRUE(edit);
    // Given a host, the proofreader works on that one instead of making a text host from the
    // window's current tab.
    BookTextWindowTestPeer(w).open_proofread(edit->proofread_host());
    ProofreadDialog *dialog = dialog_of(w);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->windowTitle().endsWith("— Edit Page"));
    // The very same widget, so there is no second buffer to bring into line: accepted changes land
    // directly in the edit page.
    EXPECT_EQ(dialog->host()->editor(), edit->active_editor());
    w.update_for_page(3, 1); // a page load while the edit page is open keeps its host
    EXPECT_TRUE(dialog->windowTitle().endsWith("— Edit Page"));
    edit->close_dialog();
    EXPECT_EQ(dialog->status(), "The text window is closed.");
    // The return to the text host is put on the scheduler, not done inside the close. Advancing by
    // 0 runs what is already due.
    clock.advance(0);
    EXPECT_TRUE(dialog->windowTitle().endsWith("— text window"));
    dialog->close_button->click();
}

TEST_F(ProofreadShelf, FirstColourDiagramMarksAndPageTexts) {
    BookTextWindow w(host());
    w.update_for_page(3, 3);
    const auto text_host = BookTextWindowTestPeer(w).proofread_text_host();
    // Page 3 names no colour; page 2 neither; page 1 has white's move 3.
    EXPECT_EQ(text_host->first_colour("en", "", 3), std::optional<QString>("white"));
    // The page's own text comes before earlier pages: here it names Black 1. With an empty text
    // the search goes back to "White 3" on page 1, and as odd moves share a colour, move 1 is
    // white too.
    EXPECT_EQ(BookTextWindowTestPeer(w).proofread_first_colour("en", "Black 1 first.", 3),
              std::optional<QString>("black"));
    // No Russian text names a coloured move, and the English ones are not used in their place.
    EXPECT_EQ(BookTextWindowTestPeer(w).proofread_first_colour("ru", "", 3), std::nullopt);

    const auto marks = text_host->diagram_marks(1);
    // One entry per diagram of the page. One that cannot be resolved stays as an empty entry, so
    // the positions still match; the size is asserted since the next lines index the list.
    ASSERT_EQ(marks.size(), 2);
    ASSERT_TRUE(marks[0]);
    EXPECT_EQ(marks[0]->moves, (QMap<int, QString>{{1, "black"}, {2, "white"}}));
    EXPECT_FALSE(marks[1]); // variation 5 does not exist
    EXPECT_TRUE(text_host->diagram_marks(2).isEmpty());

    // The range 2 to 9 is cut at the last page, 4. Pages without a text get an empty string and
    // not a missing key.
    EXPECT_EQ(text_host->page_texts(2, 9, "en"), (QMap<int, QString>{{2, "teh second page"}, {3, ""}, {4, ""}}));
    EXPECT_EQ(text_host->page_count(), 4);
    EXPECT_EQ(text_host->pdf_passwords(), QStringList());
    EXPECT_FALSE(text_host->edit_page());
}

TEST_F(ProofreadShelf, ProofreadsAPageWithTheClaudeClient) {
    // The fake client is signed in and answers the two lines of page 1 with one fix.
    QTemporaryDir bin;
    QFile fake(bin.filePath("claude"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    // Called with "auth", the script reports a signed-in user. Otherwise it reads its whole input
    // first, so that the dialog can finish writing, and then prints one result.
    fake.write(R"SH(#!/bin/sh
if [ "$1" = auth ]; then echo '{"loggedIn": true}'; exit 0; fi
cat > /dev/null
echo '{"type":"result","is_error":false,"structured_output":{"response":"[\"White 3 takes.\", \"the end\"]"}}'
)SH");
    // Closed before it is run: the text has to be flushed, and Linux refuses to execute a file
    // that is still open for writing.
    fake.close();
    fake.setPermissions(fake.permissions() | QFileDevice::ExeOwner);
    qputenv("EKLO_CLAUDE_CLI", fake.fileName().toUtf8());

    BookTextWindow w(host());
    w.update_for_page(3, 1);
    w.set_language("en");
    BookTextWindowTestPeer(w).open_proofread();
    // Fetched without dialog_of(), which would replace the agent maker; this test needs the real
    // client path.
    auto *dialog = qobject_cast<ProofreadDialog *>(BookTextWindowTestPeer(w).proofread_window().data());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->engine(), "Claude CLI");
    dialog->run_clicked();
    dialog->wait_for_workers();
    clock.advance(150);
    EXPECT_EQ(dialog->status(), "1 change(s) proposed.");
    // The proposed change has not been applied, so saving asks about it first. Answering yes takes
    // it over and then saves, which is why the stored text below has the fix without a call of
    // apply_accepted().
    boxes.expect(DialogCall::YesNoCancel, "Proofread").answer_with(true);
    dialog->save_and_move(0);
    EXPECT_EQ(fetch_all_page_translations(3, 1).value("en"), "White 3 takes.\nthe end");
    // The text host reloads the page after saving, which hands the window a new host.
    EXPECT_EQ(dialog->proposal_pane->toPlainText(), "White 3 takes.\nthe end");
    qunsetenv("EKLO_CLAUDE_CLI");
    dialog->close_button->click();
}
