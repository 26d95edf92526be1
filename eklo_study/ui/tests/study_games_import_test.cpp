/*
 * Runs the SGF import of the games window from chosen path to stored game, with a scripted dialog
 * giving the path and the last recorded message box telling the outcome. The import reads and
 * decodes the file, stores the game unless it is a duplicate, and refreshes the list, which keeps
 * its filter and selection. Two tests go below the window, calling read_sgf_import_text and
 * import_sgf_files directly. The last one covers the help and about boxes.
 */
#include "eklo_core/errors.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_core/toolkit/tree_table.h"
#include "eklo_games_db/data/games_database.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/db/study_database.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/sgf_import.h"
#include "eklo_study/ui/study_games_window.h"
#include "eklo_study/ui/study_help_texts.h"
#include "eklo_study/ui/tests/study_games_window_test_peer.h"
#include "eklo_study/utils/study_home.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>

#include <gtest/gtest.h>

using namespace eklo::study;
using eklo::toolkit::VirtualScheduler;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// Joins raw bytes without any conversion, so a name such as "M\xfcller" reaches the file as
// Latin-1.
QByteArray game(const char *black, const char *moves) {
    return QByteArray("(;GM[1]SZ[19]PB[") + black + "]PW[White]" + moves + ")";
}

using eklo::testing::write_file;

// Opens a whole games window over a temporary study home. The window holds a pointer to auth and
// is declared after it, and TearDown drops the window first, while its files and the environment
// variable are still there.
class ImportTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    VirtualScheduler clock;
    ScriptedDialogs boxes;
    std::unique_ptr<AuthManager> auth;
    std::unique_ptr<StudyGamesMainWindow> window;

    void SetUp() override {
        boxes.allow_messages();
        qputenv(STUDY_HOME_ENV, dir.filePath(".eklo").toUtf8());
        // The result is not used; the next line sets English whatever language was found.
        Localization::get_language();
        Localization::current_language = "en";
        AuthManager::Options options;
        options.auth_mode = "OFFLINE";
        auth = std::make_unique<AuthManager>(options);
        StudyGamesWindowOptions window_options;
        window_options.games_file = dir.filePath(".eklo/games.db");
        window = std::make_unique<StudyGamesMainWindow>(nullptr, auth.get(), window_options);
    }
    void TearDown() override {
        window.reset();
        // One test switches the language, and this static would carry over into the next test.
        Localization::current_language = "en";
        qunsetenv(STUDY_HOME_ENV);
    }
    // Input files lie in "in", apart from the database in ".eklo", so a folder import meets
    // nothing but what the test wrote.
    QString path(const QString &name) const { return dir.filePath("in/" + name); }
    void import_file(const QString &file) {
        // The answer is queued before the import starts, because the file dialog opens inside that
        // call.
        boxes.expect(DialogCall::OpenFile, "Select SGF File").answer_with(file);
        StudyGamesMainWindowTestPeer(*window).import_sgf();
    }
    void import_folder(const QString &folder) {
        boxes.expect(DialogCall::Directory, "Select Folder with SGF Files").answer_with(folder);
        StudyGamesMainWindowTestPeer(*window).import_folder();
    }
    // Rows in the list, which a filter can make fewer than the games counted by stored_games.
    int shown_games() const { return static_cast<int>(window->games_tree->children().size()); }
    int stored_games() const { return static_cast<int>(window->games_db->get_all_games().size()); }
};

} // namespace

TEST_F(ImportTest, OneFileThenTheSameFileAgain) {
    write_file(path("a.sgf"), game("Cho", ";B[pd];W[dp]"));
    import_file(path("a.sgf"));
    EXPECT_EQ(boxes.calls().back().title, "Success");
    const qint64 id = window->games_db->get_all_games().front().game_id;
    EXPECT_EQ(boxes.calls().back().message, QString("Game imported successfully! (ID: %1)").arg(id));
    EXPECT_EQ(shown_games(), 1);
    import_file(path("a.sgf"));
    EXPECT_EQ(boxes.calls().back().kind, DialogCall::Error);
    // The refusal names the id of the game already stored, which is the one from the first import.
    EXPECT_EQ(boxes.calls().back().message, QString("Failed to import game: DUPLICATE_FOUND:%1").arg(id));
    EXPECT_EQ(stored_games(), 1);
    // No choice: nothing happens.
    boxes.expect(DialogCall::OpenFile, "Select SGF File");
    // The dialog expected above has no answer, which is how a cancelled choice looks to the
    // import.
    StudyGamesMainWindowTestPeer(*window).import_sgf();
    // Nothing remaining shows that the dialog was really asked for, so the import did not stop
    // earlier.
    EXPECT_EQ(boxes.remaining(), 0);
}

// Files are decoded as SGF files are: the declared charset, else UTF-8 when the bytes are UTF-8,
// else Windows-1252 (Latin-1 with printable 0x80-0x9F, as other SGF readers take it), so a Latin-1
// file from another program is read, not refused; a declared ISO-8859-1 reads the same way.
TEST_F(ImportTest, TextIsDecodedAsItsCharsetWithLineFeeds) {
    struct Case {
        QByteArray bytes;
        QString text;  // what is read
        QString error; // or the refusal
    };
    // The fourth case holds bytes that would be valid UTF-8, yet the declared charset wins and
    // they become two characters, 0x9A being a printable one in Windows-1252. The last two declare
    // UTF-8 and break it, once with a stray byte and once with a character cut off at the end.
    for (const Case &c :
         {Case{"(;C[\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2])", QString::fromUtf8("(;C[\xd0\x9a\xd0\xb8\xd1\x97\xd0\xb2])"),
               ""},
          Case{"(;PB[Ren\xe9];B[pd])", QString::fromUtf8("(;PB[Ren\xc3\xa9];B[pd])"), ""},
          Case{"(;C[a]\xff)", QString::fromUtf8("(;C[a]\xc3\xbf)"), ""},
          Case{"(;CA[ISO-8859-1]C[\xd0\x9a])", QString::fromUtf8("(;CA[ISO-8859-1]C[\xc3\x90\xc5\xa1])"), ""},
          Case{"(;CA[UTF-8]C[a]\xff)", "", "SGF text is not valid UTF-8"},
          Case{"(;CA[UTF-8]C[\xe2\x82", "", "SGF text is not valid UTF-8"}}) {
        write_file(path("t.sgf"), c.bytes);
        try {
            const QString text = read_sgf_import_text(path("t.sgf"));
            // Reached when nothing was thrown, so a case that expects a refusal fails here. An
            // unexpected refusal fails in the handler, where the message is compared with an empty
            // string.
            EXPECT_TRUE(c.error.isEmpty()) << c.bytes.toStdString();
            EXPECT_EQ(text, c.text);
        } catch (const eklo::core::ValueError &e) {
            EXPECT_EQ(e.message(), c.error) << c.bytes.toStdString();
        }
    }
    // The byte order mark is dropped, and both CR LF and a lone CR become a single line feed.
    write_file(path("crlf.sgf"), "\xef\xbb\xbf(;GM[1]\r\n;B[pd]\r;W[dp])");
    EXPECT_EQ(read_sgf_import_text(path("crlf.sgf")), QString("(;GM[1]\n;B[pd]\n;W[dp])"));
    // A file that cannot be opened raises a different error type from text that cannot be decoded.
    EXPECT_THROW(read_sgf_import_text(path("missing.sgf")), eklo::core::OSError);

    write_file(path("latin.sgf"), game("M\xfcller", ";B[pd]"));
    import_file(path("latin.sgf"));
    EXPECT_EQ(boxes.calls().back().title, "Success");
    ASSERT_EQ(stored_games(), 1);
    EXPECT_EQ(window->games_db->get_all_games().front().black_player, QString::fromUtf8("M\xc3\xbcller"));
}

TEST_F(ImportTest, FolderKeepsTheGamesAroundAFailingFile) {
    write_file(path("one.sgf"), game("Cho", ";B[pd];W[dp]"));
    write_file(path("one-again.sgf"), game("Cho", ";B[pd];W[dp]"));
    write_file(path("broken.sgf"), "(;CA[UTF-8]PB[\xff])");
    write_file(path("two.sgf"), game("Lee", ";B[qd];W[dd]"));
    write_file(path("upper.SGF"), game("Park", ";B[cc]"));
    write_file(path("nested/three.sgf"), game("Kim", ";B[dc]"));
    import_folder(dir.filePath("in"));
    // Six files give two games: Cho's once, as the copy is a duplicate, and Lee's. The broken file
    // does not stop the others, and neither the upper-case extension nor the subfolder is picked
    // up.
    EXPECT_EQ(boxes.calls().back().message, "Imported 2 games successfully!");
    EXPECT_EQ(stored_games(), 2);
    EXPECT_EQ(shown_games(), 2);

    write_file(dir.filePath("upper/A.SGF"), game("Park", ";B[cc]"));
    import_folder(dir.filePath("upper"));
    EXPECT_EQ(boxes.calls().back().title, "Info");
    EXPECT_EQ(boxes.calls().back().message, "No SGF files found in folder");
    import_folder(dir.filePath("gone"));
    // A missing folder is reported as a failure, not as a folder without SGF files.
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Failed to import folder: ")) << "a folder that is not there";
}

TEST(FolderImport, GamesOfEveryGroupAreStoredAroundFailuresAtTheGroupEdges) {
    QTemporaryDir dir;
    QStringList paths;
    for (int i = 0; i < 450; ++i) {
        const QString name = dir.filePath(QStringLiteral("in/%1.sgf").arg(i, 3, 10, QChar(u'0')));
        // Indexes 199 and 200 lie on either side of the 200-file mark, and 449 is the last file. A
        // failure there must not cost the games stored before or after it.
        const bool broken = i == 199 || i == 200 || i == 449;
        // The index is spread over the moves so that no two games are alike and none is refused as
        // a duplicate. For 400, column 400 % 19 = 1 and row 21 % 19 = 2 give B[bc], and 400 / 361
        // = 1 gives W[ba].
        const QByteArray moves = QStringLiteral(";B[%1%2];W[%3%4]")
                                     .arg(QChar(u'a' + i % 19), QChar(u'a' + i / 19 % 19), QChar(u'a' + i / 361),
                                          QChar(u'a'))
                                     .toLatin1();
        write_file(name, broken ? QByteArray("(;CA[UTF-8]PB[\xff])") : game("Cho", moves.constData()));
        paths << name;
    }
    {
        // The inner block closes this connection before the file is opened again below.
        eklo::games::GamesDatabase db(dir.filePath("games.db"));
        const FolderImportResult result = import_sgf_files(db, paths);
        // 450 files less the 3 broken ones.
        EXPECT_EQ(result.added, 447);
        EXPECT_EQ(result.failures.size(), 3);
    }
    // Read back through a connection of its own: every group was committed.
    eklo::games::GamesDatabase again(dir.filePath("games.db"));
    EXPECT_EQ(again.get_game_count(), 447);
}

TEST_F(ImportTest, ImportKeepsTheFilterAndTheLastStudiedGame) {
    write_file(path("a.sgf"), game("Cho", ";B[pd];W[dp]"));
    write_file(path("b.sgf"), game("Lee", ";B[qd];W[dd]"));
    import_file(path("a.sgf"));
    import_file(path("b.sgf"));
    // The list has the newest game first, so the game imported first is at the back.
    const qint64 cho = window->games_db->get_all_games().back().game_id;
    window->study_db->set_setting("last_game_id", QString::number(cho));
    window->filter_var->setText("Cho");
    StudyGamesMainWindowTestPeer(*window).apply_filter();
    ASSERT_EQ(shown_games(), 1);
    write_file(path("c.sgf"), game("Lee", ";B[cd];W[qq]"));
    import_file(path("c.sgf"));
    // The import refreshes the list, and the typed filter has to survive that.
    EXPECT_EQ(window->filter_var->text(), "Cho");
    EXPECT_EQ(shown_games(), 1) << "the new game is hidden by the filter";
    const QStringList selected = window->games_tree->selection();
    ASSERT_EQ(selected.size(), 1);
    // The selection goes to the last studied game, not to the one just imported.
    EXPECT_EQ(window->games_tree->value(selected.front(), "id").toLongLong(), cho);
}

TEST_F(ImportTest, HelpOpensInEnglishAndSwitchesGuides) {
    // The interface language is Ukrainian here, and the help must still open with the English
    // guide.
    Localization::current_language = "uk";
    StudyGamesMainWindowTestPeer(*window).show_help();
    ASSERT_TRUE(window->help_window);
    EXPECT_EQ(window->help_window->windowTitle(), "Eklo Study Games - Help");
    EXPECT_EQ(window->help_window->size(), QSize(800, 600));
    auto *text = window->help_window->findChild<QTextEdit *>("guide");
    EXPECT_EQ(text->toPlainText(), study_help_guide("en"));
    window->help_window->findChild<QPushButton *>("guide_uk")->click();
    EXPECT_EQ(text->toPlainText(), study_help_guide("uk"));
    window->help_window->findChild<QPushButton *>("guide_en")->click();
    EXPECT_EQ(text->toPlainText(), study_help_guide("en"));

    // Both guides: the same sections in the same order, each under an emoji, in capitals.
    const QStringList en = study_help_headings(study_help_guide("en"));
    const QStringList uk = study_help_headings(study_help_guide("uk"));
    ASSERT_EQ(en.size(), 9);
    ASSERT_EQ(uk.size(), en.size());
    for (int i = 0; i < en.size(); ++i) {
        // The first word of a heading is its emoji, which is the same in both languages and so
        // ties each pair of sections together.
        EXPECT_EQ(en[i].section(' ', 0, 0), uk[i].section(' ', 0, 0)) << i;
        EXPECT_EQ(en[i], en[i].toUpper()) << i;
        EXPECT_EQ(uk[i], uk[i].toUpper()) << i;
    }
    EXPECT_TRUE(en[0].contains("USER GUIDE"));
    EXPECT_TRUE(study_help_guide("en").contains("Attempt 1: no hint; attempt 2: a region of\n   5; attempt 3: a "
                                                "region of 4"));
    window->help_window->findChild<QPushButton *>("close")->click();
    // Qt puts off the deletion of a closed window until its event loop runs. No loop runs in a
    // test, so the pending deletions are carried out by hand, after which the guarded pointer
    // reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(window->help_window);

    StudyGamesMainWindowTestPeer(*window).show_about();
    // Unlike the help, the about box follows the interface language, which is still Ukrainian; its
    // text starts in English all the same.
    EXPECT_EQ(boxes.calls().back().title, "Про програму");
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Eklo Study Games\nVersion 2.0.0-beta"));
}
