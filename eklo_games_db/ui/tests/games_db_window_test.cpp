// The local games window over a games file of its own per test, offscreen, with scripted boxes.
#include "eklo_games_db/ui/game_record_dialogs.h"
#include "eklo_games_db/ui/game_viewer.h"
#include "eklo_games_db/ui/games_db_window.h"
#include "eklo_games_db/ui/universal_game_viewer.h"

#include "eklo_core/testing/qt_printers.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/testing/scripted_dialogs.h"
#include "eklo_games_db/data/tests/write_zip.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

namespace eklo::games {

class GamesDBWindowTestPeer {
public:
    // Opens the duplicate dialog for a chosen file and stored id directly, without the file box
    // and the duplicate search of an import.
    static DuplicateGameDialog *handle_duplicate(GamesDBWindow &w, const QString &path, qint64 id) {
        return w._handle_duplicate(path, id);
    }
};

} // namespace eklo::games

using namespace eklo::games;
using eklo::toolkit::testing::DialogCall;
using eklo::toolkit::testing::ScriptedDialogs;

namespace {

// A game of `moves` moves over distinct points; games longer than 100 moves share their hash.
QByteArray moves(int count) {
    // Black has the even indexes; the column runs through i % 19 and the row is i / 19. Index 100
    // gives ";B[ff]" and index 101 ";W[gf]", so moves(102) is moves(101) with one move added. The
    // points stay on a 19x19 board up to 361 moves.
    QByteArray out;
    for (int i = 0; i < count; ++i)
        out += QByteArray(i % 2 ? ";W[" : ";B[") + char('a' + i % 19) + char('a' + i / 19) + ']';
    return out;
}

// The 101 moves put it just past the hashed part, so a longer record still counts as the same
// game. The empty RE leaves a result for that record to fill in.
const QByteArray GAME = "(;GM[1]SZ[19]PB[Cho Chikun]PW[Lee]KM[6.5]RE[]DT[2001-05-03]" + moves(101) + ")";

// Gives each test a fresh folder, a window on a new games.db in it and a script for the boxes. A
// test may delete and replace w, but must leave a window or null there, since TearDown deletes it.
class GamesWindow : public ::testing::Test {
protected:
    QTemporaryDir dir;
    eklo::toolkit::VirtualScheduler clock;
    ScriptedDialogs boxes;
    GamesDBWindow *w = nullptr;
    QList<QPair<QString, QString>> viewed;

    void SetUp() override {
        // Set before the window is built, because the window's viewer entries are expected to be
        // enabled or disabled according to this setting from the start.
        set_game_viewer_for_tests(true, [this](const QString &sgf, const QString &title) {
            viewed.append({sgf, title});
        });
        w = new GamesDBWindow(dir.filePath("games.db"));
    }
    void TearDown() override {
        // The window goes first, while the folder and the scripted boxes still exist. The viewer
        // is then set again without the recorder, whose lambda holds a pointer to this fixture.
        delete w;
        set_game_viewer_for_tests(true);
    }
    QString file(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        // Makes the parent folders, so names such as "in/a.sgf" work. The QFile closes when the
        // function returns, so the bytes are written out before the path is used.
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Goes straight to the database, so the list does not show the game until refresh_games_list
    // is called.
    qint64 add(const QString &sgf) { return w->db().add_game(sgf, true); }
    // The cells of one column as the list shows them, from top to bottom; this checks order and
    // content together.
    QStringList column(const char *name) {
        QStringList out;
        for (const QString &iid : w->games_tree->children()) out << w->games_tree->value(iid, QLatin1String(name));
        return out;
    }
    void select(const QStringList &ids) { w->games_tree->selection_set(ids); }
    qint64 count() { return w->db().get_game_count(); }
    // Answers the file dialog with `path`, then the boxes `then` expects, and imports.
    void import_file(const QString &path, const std::function<void()> &then = {}) {
        // The answers have to be queued before import_sgf, which opens its boxes while it runs. A
        // duplicate file is different: its dialog is a child widget of the window that is still
        // open when this returns, so tests look it up and click it themselves.
        boxes.expect(DialogCall::OpenFile, "Выберите SGF файл").answer_with(path);
        if (then) then();
        w->import_sgf();
    }
};

TEST_F(GamesWindow, FiltersSortingAndTheStatusLine) {
    EXPECT_EQ(w->windowTitle(), "Eklo Games DB - База данных игр");
    EXPECT_EQ(w->status_bar->text(), "Найдено игр: 0 (Нет фильтров)");
    // 1,001 games put in at once: the list shows the 1,000 newest, newest first.
    w->db().conn->run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1001) "
                      "INSERT INTO Games (SGF, Black_Player, White_Player, Event, Game_Date) SELECT '(;)', "
                      "'b' || i, 'w' || i, CASE WHEN i % 2 = 0 THEN 'Cup' END, printf('2000-01-%02d', i % 28 + 1) "
                      "FROM n");
    // The rows were written past the window, hence the commit and the explicit refresh.
    w->db().conn->commit();
    w->refresh_games_list();
    EXPECT_EQ(w->games_tree->children().size(), 1000);
    EXPECT_EQ(column("ID").first(), "1001");
    // The count is of the rows listed, not of the 1,001 stored.
    EXPECT_EQ(w->status_bar->text(), "Найдено игр: 1000 (Нет фильтров)");

    // Typing changes nothing until Apply; the any-player text overrides the Black text.
    w->filter_black->setText(" b100 ");
    w->filter_any_player->setText("w1000");
    EXPECT_EQ(w->games_tree->children().size(), 1000);
    w->apply_filters();
    EXPECT_EQ(column("White"), QStringList{"w1000"});
    // Both texts are named, the Black one without the blanks typed around it.
    EXPECT_EQ(w->status_bar->text(), "Найдено игр: 1 (Чёрные: b100 | Игрок: w1000)");

    w->reset_filters();
    w->filter_event->setText("Cup");
    w->filter_date_from->setText("2000-01-28");
    w->apply_filters();
    EXPECT_EQ(w->status_bar->text(), QStringLiteral("Найдено игр: %1 (Турнир: Cup)").arg(column("ID").size()));
    for (const QString &date : column("Date")) EXPECT_EQ(date, "2000-01-28");

    w->reset_filters();
    w->sort_by->setCurrentText("Black_Player");
    w->sort_asc->click(); // a direction applies at once
    // Names sort as text, so "b10" and "b100" come before "b2".
    EXPECT_EQ(column("Black").mid(0, 3), (QStringList{"b1", "b10", "b100"}));
    // Reset restores the sorting as well as the filters: newest first again, without a further
    // click.
    w->reset_filters();
    EXPECT_EQ(w->sort_by->currentText(), "Date_Added");
    EXPECT_TRUE(w->sort_desc->isChecked());
    EXPECT_EQ(column("ID").first(), "1001");
}

TEST_F(GamesWindow, DetailsDeletionAndStatistics) {
    // This game has a White rank but no Black one, which shows how a missing rank looks both in
    // the list and in the details.
    const qint64 a = add("(;GM[1]PB[Cho]PW[Lee]WR[9p]KM[6.5];B[pd])");
    const qint64 b = add("(;GM[1]PB[Kim]PW[Park];B[dd])");
    w->refresh_games_list();
    // The list leaves a missing rank blank instead of writing "N/A".
    EXPECT_EQ(column("Black_Rank"), (QStringList{"", ""}));
    select({QString::number(a)});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    w->grab().save("/tmp/games_db_window.png");
    EXPECT_TRUE(w->details_text->toPlainText().startsWith(
        QStringLiteral("ID игры: %1\n\nИГРОКИ:\n  Чёрные: Cho ()\n  Белые:  Lee (9p)").arg(a)));

    // Answering no must leave both games in place.
    boxes.expect(DialogCall::YesNo, "Подтверждение").answer_with(false);
    w->delete_game();
    EXPECT_EQ(count(), 2);

    // Of several selected rows only the first (in list order: the newest) goes.
    select({QString::number(a), QString::number(b)});
    boxes.expect(DialogCall::YesNo, "Подтверждение").answer_with(true);
    boxes.expect(DialogCall::Info, "Успех");
    w->delete_game();
    // The older game is left although its id came first in the selection, so the order of the list
    // decides, not the order of selecting.
    EXPECT_EQ(column("ID"), QStringList{QString::number(a)});
    // The details of the deleted game must not stay on screen.
    EXPECT_TRUE(w->details_text->toPlainText().isEmpty());

    select({});
    // With nothing selected the warning comes at once, with no question to confirm; an unscripted
    // YesNo box is not expected here.
    boxes.expect(DialogCall::Warning, "Внимание");
    w->delete_game();
    EXPECT_EQ(boxes.calls().back().message, "Выберите игру для удаления");

    boxes.expect(DialogCall::Info, "Статистика");
    w->show_statistics();
    // The record has no SZ property and is counted as 19x19.
    EXPECT_TRUE(boxes.calls().back().message.startsWith(
        "СТАТИСТИКА БАЗЫ ДАННЫХ\n\nВсего игр: 1\n\nПо размеру доски:\n  19x19: 1\n"));
    boxes.expect(DialogCall::Info, "О программе");
    w->show_about();
    EXPECT_EQ(boxes.calls().back().message, "Eklo Games DB v1.0.0\n\nБаза данных игр Go");
}

TEST_F(GamesWindow, TheViewerOpensOnTheSgfAndTheRecordViewStandsInWithoutIt) {
    const qint64 id = add("(;GM[1]PB[Cho]EV[Cup]KM[0];B[pd];W[dp])");
    // A stored game with an empty SGF: it can be selected in the list, but there is nothing for
    // the viewer to open.
    const qint64 empty = w->db().add_game("", true);
    w->refresh_games_list();
    select({QString::number(id)});
    w->open_game_viewer();
    ASSERT_EQ(viewed.size(), 1);
    // The record has no PW, so White reads "Unknown", and the event follows the dash.
    EXPECT_EQ(viewed.front().second, "Cho vs Unknown - Cup");
    EXPECT_EQ(viewed.front().first, "(;GM[1]PB[Cho]EV[Cup]KM[0];B[pd];W[dp])");

    select({QString::number(empty)});
    // The empty record ends in an error box naming the game's id; the viewer is not called for it.
    boxes.expect(DialogCall::Error, "Ошибка");
    w->open_game_viewer();
    EXPECT_TRUE(boxes.calls().back().message.startsWith(
        QStringLiteral("SGF контент не найден для игры #%1\n\nЭта игра была добавлена без SGF файла.").arg(empty)));

    // Without a viewer its entries are disabled and a double click opens the record view.
    delete w;
    // The window is built anew after the switch, over the same games.db, so the games added above
    // and their ids are still valid.
    set_game_viewer_for_tests(false);
    w = new GamesDBWindow(dir.filePath("games.db"));
    EXPECT_FALSE(w->open_game_action->isEnabled());
    EXPECT_FALSE(w->open_game_button->isEnabled());
    boxes.expect(DialogCall::Error, "Ошибка");
    w->open_game_viewer();
    EXPECT_EQ(boxes.calls().back().message, "Game Viewer не доступен. Установите модуль eklo_games.");
    select({QString::number(id)});
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
    // The row has a usable rectangle only once the window is shown, hence the wait before it.
    const QRect rect = w->games_tree->row_rect(QString::number(id));
    // A single click comes before the double click, as with a real mouse, so the row is selected
    // by the time the double click is handled.
    QTest::mouseClick(w->games_tree->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(w->games_tree->viewport(), Qt::LeftButton, {}, rect.center());
    auto *view = w->findChild<GameRecordView *>();
    ASSERT_TRUE(view);
    const QStringList texts = view->texts();
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Игра #%1").arg(id));
    // The view's texts form a flat list in which a value directly follows its label.
    const auto after = [&](const QString &label) { return texts.value(texts.indexOf(label) + 1); };
    // A komi of 0 reads "N/A" in this view, whereas the edit dialog shows the same value as "0.0".
    EXPECT_EQ(after("Коми:"), "N/A");
    EXPECT_EQ(after("Ходов в записи:"), "2");
    EXPECT_EQ(after("Размер доски:"), "19×19");
    // A section without content is left out together with its heading.
    EXPECT_FALSE(texts.contains("ЗАМЕТКИ"));
    // Still the one call from the first part: the double click went to the record view and not to
    // the viewer.
    EXPECT_EQ(viewed.size(), 1);
}

// The game window steps with the keys wherever its focus is, takes captured stones off and rings
// the last move played (none before the first move).
TEST(GameViewer, KeysStepTheGameCapturesComeOffAndTheLastMoveIsRinged) {
    // White's stone at aa sits in the corner with two neighbours, ba and ab. Black holds both
    // after the third move, so the stone is taken there; the fourth move, far away at pp, only
    // gives the End key somewhere to go.
    GameViewerWindow viewer("(;GM[1]SZ[19];B[ba];W[aa];B[ab];W[pp])", "Capture");
    viewer.show();
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    // Puts the focus on a button, which would otherwise use the arrow keys to move the focus, so
    // the test shows that the window gets them first.
    viewer.findChildren<QPushButton *>().first()->setFocus();
    // Counts anew on each call, since stepping redraws the mark.
    const auto rings = [&] { return viewer.canvas()->find_withtag(UniversalGameViewer::LAST_MOVE_TAG).size(); };
    EXPECT_EQ(viewer.move_label->text(), "Move 0 / 4");
    EXPECT_EQ(rings(), 0);
    // The focus widget is asked for at each key, so the test holds even if a step moves the focus.
    for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_EQ(viewer.move_label->text(), "Move 3 / 4");
    // Points are counted from 1 as column and row, so aa is (1, 1), ba is (2, 1) and ab is (1, 2).
    // An empty point gives an empty string.
    EXPECT_EQ(viewer.board().get_stone(1, 1), QString()) << "the white stone in the corner is taken";
    EXPECT_EQ(viewer.board().get_stone(2, 1), eklo::shared::BLACK_STONE);
    EXPECT_EQ(viewer.board().get_stone(1, 2), eklo::shared::BLACK_STONE);
    EXPECT_EQ(rings(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(viewer.move_label->text(), "Move 4 / 4");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_EQ(viewer.move_label->text(), "Move 3 / 4");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(viewer.move_label->text(), "Move 0 / 4");
    EXPECT_EQ(rings(), 0);
}

TEST_F(GamesWindow, ADuplicateFileIsSkippedForcedOrUpdated) {
    const QString path = file("game.sgf", GAME);
    import_file(path, [&] { boxes.expect(DialogCall::Info, "Успех"); });
    const qint64 stored = w->db().get_all_games().front().game_id;
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Игра импортирована (ID: %1)").arg(stored));

    // No box is scripted, because the second import of the same file stops at the duplicate
    // dialog.
    import_file(path);
    auto *dialog = w->findChild<DuplicateGameDialog *>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), "Обнаружен дубликат!");
    // The stored game's pane has a date line after the source; the new file's pane, checked next,
    // ends with the source.
    EXPECT_TRUE(dialog->existing_text->toPlainText().contains("\n\nИсточник: game.sgf\nДобавлено: "));
    EXPECT_TRUE(dialog->new_text->toPlainText().endsWith("Ходов: 101\n\nИсточник: game.sgf\n"));
    dialog->grab().save("/tmp/games_duplicate_dialog.png");
    dialog->skip_button->click();
    // Runs the deletion that closing the dialog only posted. Without it findChild could return
    // this closed dialog in place of the next one.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(count(), 1);

    import_file(path);
    dialog = w->findChild<DuplicateGameDialog *>();
    ASSERT_TRUE(dialog);
    boxes.expect(DialogCall::Info, "Добавлено");
    dialog->force_button->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Forcing stores a second copy, and the query below finds one distinct hash for both rows, so
    // the hash cannot serve as a unique key.
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(w->games_tree->children().size(), 2);
    const auto hashes = w->db().conn->run("SELECT COUNT(DISTINCT Hash) FROM Games").rows;
    EXPECT_EQ(hashes.front().value(0).toInt(), 1);

    // A longer record of the same game replaces the record and the longer or missing fields;
    // Komi 7.5 has the length of the stored 6.5 and stays.
    const QString longer = file("longer.sgf", "(;GM[1]PB[Cho]PW[Lee Sedol]KM[7.5]RE[B+R]SO[Book]" + moves(102) + ")");
    import_file(longer);
    dialog = w->findChild<DuplicateGameDialog *>();
    ASSERT_TRUE(dialog);
    boxes.expect(DialogCall::Info, "Обновлено");
    dialog->update_button->click();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Two copies with this hash are now stored, and the update goes to the first of them.
    EXPECT_EQ(boxes.calls().back().message, QStringLiteral("Игра #%1 обновлена (5 полей)").arg(stored));
    const auto game = w->db().get_game(stored)->to_map();
    EXPECT_EQ(game.value("White_Player").toString(), "Lee Sedol");
    EXPECT_EQ(game.value("Result").toString(), "B+R");
    EXPECT_EQ(game.value("Komi").toDouble(), 6.5);
    // The file says just "Cho", which is shorter than the stored name and so does not replace it.
    EXPECT_EQ(game.value("Black_Player").toString(), "Cho Chikun");
    EXPECT_EQ(game.value("Num_plays").toInt(), 102);
    // The next id is the forced copy, which still has 101 moves. The hashes agree because the
    // added move lies beyond the first 100.
    EXPECT_EQ(game.value("Hash").toString(), w->db().get_game(stored + 1)->hash);
    EXPECT_EQ(game.value("Source").toString(), "game.sgf"); // "Book" is shorter
    EXPECT_EQ(game.value("Game_ID").toLongLong(), stored);

    // Nothing new: said, nothing written.
    dialog = GamesDBWindowTestPeer::handle_duplicate(*w, path, stored);
    ASSERT_TRUE(dialog);
    boxes.expect(DialogCall::Info, "Информация");
    dialog->update_existing();
    EXPECT_EQ(boxes.calls().back().message, "Нет новых данных для обновления");
    // The unchanged modification date shows that the row was not written at all, rather than
    // written with equal values.
    EXPECT_EQ(w->db().get_game(stored)->value("Date_Modified"), game.value("Date_Modified"));

    // CA declares UTF-8, but the bytes ff and fe can never occur in it, so the name cannot be
    // decoded and the import fails with an error box.
    import_file(file("bad.sgf", "(;GM[1]CA[UTF-8]PB[\xff\xfe];B[aa])"),
                [&] { boxes.expect(DialogCall::Error, "Ошибка"); });
    EXPECT_TRUE(boxes.calls().back().message.startsWith("Не удалось импортировать файл:\n"));
}

TEST_F(GamesWindow, FoldersAndArchivesAreImportedWithTheirSummaries) {
    // Five records in all: two files, one with its extension in capitals, and three entries of an
    // archive in a subfolder. Entry 2.sgf has the same move as a.sgf, which makes 4 imported and 1
    // duplicate.
    file("in/a.sgf", "(;GM[1];B[aa])");
    file("in/b.SGF", "(;GM[1];B[bb])");
    QDir().mkpath(dir.filePath("in/sub"));
    eklo::games::testing::write_zip(
        dir.filePath("in/sub/c.zip"),
        {{"1.sgf", "(;GM[1];B[cc])"}, {"2.sgf", "(;GM[1];B[aa])"}, {"3.sgf", "(;GM[1];B[dd])"}});
    // Boxes are scripted in the order they open: the folder choice first, the summary after the
    // import.
    boxes.expect(DialogCall::Directory, "Выберите папку с SGF/ZIP файлами").answer_with(dir.filePath("in"));
    boxes.expect(DialogCall::Info, "Импорт завершён");
    w->import_folder();
    EXPECT_EQ(boxes.calls().back().message,
              "Импортировано: 4 из 5 файлов\n  (включая 1 ZIP архивов)\nДубликатов пропущено: 1");
    EXPECT_EQ(w->games_tree->children().size(), 4);

    // A longer record of a game stored from a copy cut short (past the 100 moves the duplicate test
    // hashes) updates it, in either order of the files.
    QString moves;
    // Inside this test the string hides the function moves(). Each move takes six characters, as
    // in ";B[ac]", so left(6 * 110) below cuts after 110 whole moves.
    for (int k = 0; k < 150; ++k)
        moves += QStringLiteral(";%1[%2%3]").arg(k % 2 ? "W" : "B").arg(QChar(u'a' + k % 19)).arg(QChar(u'c' + k / 19));
    file("longer/cut.sgf", ("(;GM[1]RE[?]" + moves.left(6 * 110) + ")").toUtf8());
    file("longer/whole.sgf", ("(;GM[1]RE[W+27.5]" + moves + ")").toUtf8());
    boxes.expect(DialogCall::Directory).answer_with(dir.filePath("longer"));
    boxes.expect(DialogCall::Info, "Импорт завершён");
    w->import_folder();
    const QString longer = boxes.calls().back().message;
    // The summary depends on which file is read first: cut.sgf first gives an update, whole.sgf
    // first makes the shorter one a skipped duplicate. One game is imported in both cases.
    EXPECT_TRUE(longer == "Импортировано: 1 из 2 файлов\nОбновлено более полными записями: 1" ||
                longer == "Импортировано: 1 из 2 файлов\nДубликатов пропущено: 1")
        << longer.toStdString();
    // The search text has neither result nor players, so the game is found by its moves. The full
    // 150 moves and the full result must be there whichever file came first.
    const auto found = w->db().find_duplicate_game("(;GM[1]" + moves + ")");
    ASSERT_TRUE(found);
    const auto whole = w->db().get_game(found->game_id);
    EXPECT_EQ(whole->num_plays, 150);
    EXPECT_EQ(whole->result, "W+27.5");

    // The folder is not empty, but its one file has another extension, which leads to the same
    // message as finding nothing.
    file("empty/notes.txt", "x");
    boxes.expect(DialogCall::Directory).answer_with(dir.filePath("empty"));
    boxes.expect(DialogCall::Info, "Информация");
    w->import_folder();
    EXPECT_EQ(boxes.calls().back().message, "SGF или ZIP файлы не найдены");

    std::vector<std::pair<QString, QByteArray>> entries{{"ok.sgf", "(;GM[1];B[ee])"}};
    // One good entry and six that cannot be decoded make 7 files. Six errors are one more than the
    // summary lists, which brings out the line with the rest.
    for (int i = 1; i <= 6; ++i) entries.push_back({QStringLiteral("bad%1.sgf").arg(i), "(;CA[UTF-8]PB[\xff];B[ff])"});
    const QString zip = dir.filePath("six.zip");
    eklo::games::testing::write_zip(zip, entries);
    boxes.expect(DialogCall::OpenFile, "Выберите ZIP файл").answer_with(zip);
    boxes.expect(DialogCall::Info, "Импорт завершён");
    w->import_zip();
    const QString summary = boxes.calls().back().message;
    EXPECT_TRUE(
        summary.startsWith("Всего файлов: 7\nИмпортировано: 1\nДубликатов пропущено: 0\n\nОшибок: 6\n  bad1.sgf: "));
    EXPECT_TRUE(summary.endsWith("\n  ... и ещё 1"));
    // The progress window may still exist as an object while its deletion is pending, so being
    // marked destroyed counts as closed.
    EXPECT_FALSE(w->findChild<ZipProgressWindow *>() && !w->findChild<ZipProgressWindow *>()->is_destroyed());

    const QString broken = file("broken.zip", "not an archive");
    // An archive that cannot be read still ends in the ordinary summary, with a single error under
    // the name "ZIP file" instead of an entry name.
    boxes.expect(DialogCall::OpenFile).answer_with(broken);
    boxes.expect(DialogCall::Info, "Импорт завершён");
    w->import_zip();
    EXPECT_TRUE(boxes.calls().back().message.contains("\nОшибок: 1\n  ZIP file: "));
}

TEST_F(GamesWindow, ExportAndTheEditDialog) {
    const qint64 id = add("(;GM[1]HA[2]KM[0];B[pd])");
    w->refresh_games_list();
    select({QString::number(id)});
    const QString target = dir.filePath("out.sgf");
    boxes.expect(DialogCall::SaveFile, "Сохранить игру как").answer_with(target);
    boxes.expect(DialogCall::Info, "Успех");
    w->export_game();
    // The summary box is the last call, so the save box is the one before it. The game has no
    // players and no date, which leaves the bare underscore at the end of the proposed name.
    EXPECT_EQ(boxes.calls().at(boxes.calls().size() - 2).file.initial_file, "Unknown_vs_Unknown_.sgf");
    QFile out(target);
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    // The export writes the stored record as it is, not one rebuilt from the fields.
    EXPECT_EQ(out.readAll(), "(;GM[1]HA[2]KM[0];B[pd])");

    GameEditDialog *d = w->edit_game_dialog();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Редактирование #%1").arg(id));
    // Komi is held as a real number and Handicap as a whole one, which shows in how the entries
    // are filled.
    EXPECT_EQ(d->entries.value("Komi")->text(), "0.0");
    EXPECT_EQ(d->entries.value("Handicap")->text(), "2");
    // One case for each outcome of reading a whole number: nothing typed is stored as null, a word
    // stays text, and a number with blanks around it becomes 3.
    const struct {
        QString typed;
        QVariant stored;
    } handicaps[] = {{"", QVariant()}, {"two", "two"}, {" 3 ", qlonglong(3)}};
    for (const auto &c : handicaps) {
        select({QString::number(id)}); // each save refills the list
        d = w->edit_game_dialog();
        ASSERT_TRUE(d);
        d->entries.value("Handicap")->setText(c.typed);
        d->entries.value("Event")->setText("  Cup ");
        // Notes of blanks and line breaks alone must be stored as null, like an empty entry.
        d->notes->setPlainText(" \n ");
        boxes.expect(DialogCall::Info, "Успех");
        d->save_button->click();
        // Lets the saved dialog be deleted before the next round opens another.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const auto game = w->db().get_game(id)->to_map();
        // Null is compared separately, because a null and an empty string both give "" from
        // toString.
        EXPECT_EQ(game.value("Handicap").isNull(), c.stored.isNull()) << c.typed.toStdString();
        EXPECT_EQ(game.value("Handicap").toString(), c.stored.toString());
        EXPECT_EQ(game.value("Event").toString(), "Cup");
        EXPECT_TRUE(game.value("Notes").isNull());
        // Editing the fields leaves the stored record alone: HA[2] stays whatever was typed for
        // the handicap.
        EXPECT_EQ(game.value("SGF").toString(), "(;GM[1]HA[2]KM[0];B[pd])");
    }
    EXPECT_EQ(column("Event"), QStringList{"Cup"});

    // A game deleted meanwhile: the save reports it and the dialog stays.
    select({QString::number(id)});
    d = w->edit_game_dialog();
    ASSERT_TRUE(d);
    // Deleted directly in the database, so the open dialog does not learn of it until it saves.
    w->db().delete_game(id);
    boxes.expect(DialogCall::Error, "Ошибка");
    d->save_changes();
    EXPECT_EQ(boxes.calls().back().message, "Не удалось сохранить изменения");
    // The dialog stays open after a failed save, so the typed changes are not lost.
    EXPECT_FALSE(d->is_destroyed());
}

} // namespace

// A file that is not a games database (random bytes, a text) is named in a box; the user chooses
// another file, or gives up, instead of the program ending.
TEST_F(GamesWindow, AFileThatIsNotAGamesDatabaseIsNamedAndAnotherMayBeChosen) {
    QByteArray noise(4096, '\0');
    // A fixed seed makes the same bytes on each run; the unsigned arithmetic wraps around by
    // definition, and the top byte of each step is taken.
    quint32 seed = 7;
    for (char &c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    const QString damaged = file("damaged.db", noise);
    // Starts with the words of an SQLite file header but goes on with "?" where the real header
    // has a zero byte, so it is not accepted on its opening words alone.
    const QString text = file("notes.db", "SQLite format 3? no, a note\n");
    // Only a path: no file is there yet, and choosing it opens a new games file.
    const QString good = dir.filePath("other.db");
    // Two rounds of the same exchange: yes to choosing another file, then the file. The first
    // choice is also unusable, so the question must come again.
    boxes.expect(DialogCall::YesNo, "Ошибка").answer_with(true);
    boxes.expect(DialogCall::OpenFile, "Выберите файл базы игр").answer_with(text);
    boxes.expect(DialogCall::YesNo, "Ошибка").answer_with(true);
    boxes.expect(DialogCall::OpenFile, "Выберите файл базы игр").answer_with(good);
    GamesDBWindow *opened = GamesDBWindow::open(damaged);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->db().db_path, good);
    // The caller owns the window that open returns.
    delete opened;
    // Calls 0 and 2 are the questions and 1 and 3 the file boxes, so each question must name the
    // file that failed just before it.
    ASSERT_EQ(boxes.calls().size(), 4u);
    EXPECT_TRUE(boxes.calls()[0].message.contains(damaged)) << boxes.calls()[0].message.toStdString();
    EXPECT_TRUE(boxes.calls()[0].message.contains("not a database")) << boxes.calls()[0].message.toStdString();
    EXPECT_TRUE(boxes.calls()[2].message.contains(text));
    // Giving up opens nothing.
    boxes.expect(DialogCall::YesNo, "Ошибка").answer_with(false);
    // Refusing gives null instead of a window, so callers have to check for it.
    EXPECT_EQ(GamesDBWindow::open(damaged), nullptr);
    // Read after two failed attempts to open the file; neither may have written to it.
    QFile kept(damaged);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), noise); // left as it was
}
