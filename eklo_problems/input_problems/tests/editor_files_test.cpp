/*
 * Drives the problem editor through real files in temporary folders: opening, editing, saving,
 * stepping through a folder, and the settings that go with it. A scripted host stands in for the
 * user interface; it gives out queued answers and records what the editor shows, which the tests
 * read back. Most editor tests load a file, change the board and save, then compare the bytes on
 * disk with the editor's state. The settings tests call free functions directly and need no
 * editor.
 */
#include "editor_test_host.h"

#include "eklo_core/errors.h"
#include "eklo_core/testing/sgf_readers.h"
#include "eklo_core/testing/test_files.h"
#include "eklo_problems/input_problems/editor_settings.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_problems/sgf_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace eklo::problems::input;
using eklo::problems::input::testing::ScriptedHost;

namespace {

using eklo::testing::read_file;
using eklo::testing::write_file;

// Switches off the confirmation on saving, so a test's host needs no answer queued for it.
QVariantMap quiet() { return {{"ask_variant_name_on_new", false}, {"confirm_game_save", false}}; }

} // namespace

TEST(EditorFiles, OpenWithByteOrderMarkEditSaveAndReopen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p1.sgf");
    // Combines a byte order mark, a CR LF line end, Cyrillic text and a first move number. The 3
    // in MN shows up again in the notice below.
    write_file(path, "\xEF\xBB\xBF(;SZ[9]MN[3]AB[aa]C[Задача]\r\n;B[bb])");
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    e.load_sgf_file(path);
    EXPECT_EQ(host.last_text("notice"), "p1.sgf loaded from move 3.");
    EXPECT_EQ(e.board_width(), 9);
    EXPECT_FALSE(e.has_unsaved_file_changes());
    e.set_mode("variations");
    // The click below plays from the node of B[bb], so it adds White's reply at (5, 5), written as
    // W[ee].
    e.load_node(e.root_node->children.front().get());
    e.on_board_click(5, 5);
    EXPECT_TRUE(e.has_unsaved_file_changes());
    ASSERT_TRUE(e.save_sgf());
    EXPECT_EQ(e.status_message, "File saved: p1.sgf");
    EXPECT_FALSE(e.has_unsaved_file_changes());
    const QString saved = QString::fromUtf8(read_file(path));
    EXPECT_TRUE(saved.contains("W[ee]")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("Задача"));

    ProblemEditor again(quiet(), &host);
    again.load_sgf_file(path, "Open SGF", false);
    // Comparing the generated texts checks the whole tree: what was written reads back as what the
    // editor held.
    EXPECT_EQ(again.generate_sgf(), e.generate_sgf());
}

TEST(EditorFiles, AFailedWriteKeepsThePreviousFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.sgf");
    write_file(path, "(;AB[aa])");
    ASSERT_TRUE(QDir(dir.path()).mkdir("keep.sgf.tmp")); // the temporary file cannot be made
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    e.load_sgf_file(path, "Open SGF", false);
    e.set_mode("setup");
    e.on_board_click(2, 2);
    EXPECT_FALSE(e.save_sgf());
    EXPECT_TRUE(host.last_text("error").startsWith("Error: "));
    // The old content must survive byte for byte, which holds only if the target is not touched
    // before the temporary file is complete.
    EXPECT_EQ(read_file(path), "(;AB[aa])");
    // A failed save must not clear the changed state, or the edit could be dropped later without a
    // question.
    EXPECT_TRUE(e.has_unsaved_file_changes());
}

TEST(EditorFiles, BoardsPastTwentySixLinesAreRefusedByTheWriter) {
    QTemporaryDir dir;
    const QString path = dir.filePath("big.sgf");
    // SGF letters run on from z = 26 to A = 27, so DD is the point (30, 30), the last one on this
    // board. Reading accepts it; it is the writing that stops at 26.
    write_file(path, "(;SZ[30]AB[aa][DD])");
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    e.load_sgf_file(path, "Open SGF", false);
    EXPECT_EQ(e.board_width(), 30);
    e.set_mode("setup");
    e.on_board_click(1, 2);
    EXPECT_FALSE(e.save_sgf());
    EXPECT_EQ(host.shown.back().kind, "error");
    // The refusal comes before the file is replaced, so the problem can still be opened as it was.
    EXPECT_EQ(read_file(path), "(;SZ[30]AB[aa][DD])");
}

TEST(EditorFiles, FolderOrdersAndAdjacentFiles) {
    QTemporaryDir dir;
    // The names tell the orders apart: capital B against small a, p10 against p9, an upper-case
    // extension that still counts as SGF, and a text file that must be left out.
    for (const char *name : {"a.sgf", "B.sgf", "p10.sgf", "p9.SGF", "notes.txt"})
        write_file(dir.filePath(name), "(;AB[aa])");
    QStringList plain, lower;
    for (const QString &p : sgf_files_in_folder(dir.path(), false)) plain << QFileInfo(p).fileName();
    for (const QString &p : sgf_files_in_folder(dir.path(), true)) lower << QFileInfo(p).fileName();
    // Plain order compares character codes, so "B" precedes "a" and "p10" precedes "p9", since "1"
    // is lower than "9". Numbers are not compared by value in either order.
    EXPECT_EQ(plain, (QStringList{"B.sgf", "a.sgf", "p10.sgf", "p9.SGF"}));
    EXPECT_EQ(lower, (QStringList{"a.sgf", "B.sgf", "p10.sgf", "p9.SGF"}));

    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    e.open_next_sgf();
    EXPECT_EQ(host.last_text("notice"), "Open an SGF first.");
    e.load_sgf_file(dir.filePath("p9.SGF"), "Open SGF", false);
    // p9.SGF is last in both orders, so there is no next file and the editor stays where it is.
    e.open_next_sgf();
    EXPECT_EQ(host.last_text("notice"), "No next SGF in this folder.");
    e.open_previous_sgf();
    EXPECT_EQ(host.last_text("notice"), "3/4: p10.sgf");
    e.last_sgf_path = dir.filePath("gone.sgf");
    e.open_next_sgf();
    // A current path that is not in the folder starts the walk at the first file. That this is
    // a.sgf and not B.sgf shows that next and previous use the order that ignores case.
    EXPECT_EQ(host.last_text("notice"), "1/4: a.sgf");
}

TEST(EditorFiles, UnsavedChangesQuestion) {
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    // Nothing has changed yet, so the answer is yes without a question; no reply has been queued
    // for one.
    EXPECT_TRUE(e.confirm_save_before_file_change());
    e.on_board_click(3, 3);
    // Replies are used up in order. No value means Cancel and stops the caller; false means No,
    // which lets the caller go on without saving.
    host.yes_no_cancel = {std::nullopt, false};
    EXPECT_FALSE(e.confirm_save_before_file_change());
    EXPECT_TRUE(e.confirm_save_before_file_change());
    // Yes without a tied file opens the export dialog; cancelling it stops the caller.
    host.yes_no_cancel = {true};
    EXPECT_FALSE(e.confirm_save_before_file_change());
    EXPECT_EQ(host.shown.back().kind, "save_path");
}

TEST(EditorSettings, FileMergeAndDefaults) {
    QTemporaryDir dir;
    SettingsLocation where{dir.filePath("data"), dir.filePath("work")};
    QDir().mkpath(where.working_folder);
    // The working folder's file is read while the per-user one is missing.
    write_file(where.fallback_path(),
               R"({"weiqi101_problem_id": 5, "keep_tool_on_next_diagram": true, "board_size": [13, 13]})");
    // The problem ID in the file is not taken over on loading, while the other settings come
    // through.
    QVariantMap loaded = load_settings_file(where);
    EXPECT_FALSE(loaded.contains("weiqi101_problem_id"));
    EXPECT_EQ(loaded.value("board_size").toList().size(), 2);

    const QVariantMap opener{{"keep_tool_on_next_diagram", false},
                             {"board_type", "Corner"},
                             {"board_size", QVariantList{9, 9}},
                             {"auto_open_next_after_save", true},
                             {"goproblems_source_id", 7}};
    // Saved values win over the opener's. Keys that the file lacks, such as
    // auto_open_next_after_save, are taken from the opener, but board_type is accepted only when
    // the opener also passes a board.
    QVariantMap merged = merge_opener_settings(loaded, opener);
    EXPECT_TRUE(merged.value("keep_tool_on_next_diagram").toBool());    // the saved value wins
    EXPECT_EQ(merged.value("board_size").toList().first().toInt(), 13); // no board passed
    EXPECT_FALSE(merged.contains("board_type"));
    EXPECT_TRUE(merged.value("auto_open_next_after_save").toBool());
    QVariantMap with_board = opener;
    with_board["go_board"] = true;
    EXPECT_EQ(merge_opener_settings(loaded, with_board).value("board_type").toString(), "Corner");

    // A mode outside the known ones is replaced by the default "setup", just as if the key were
    // absent.
    merged["book_diagram_open_mode"] = "odd";
    fill_setting_defaults(merged);
    EXPECT_EQ(merged.value("book_diagram_open_mode").toString(), "setup");
    EXPECT_EQ(merged.value("book_diagram_variation_position").toString(), "start");
    EXPECT_EQ(merged.value("auto_label_mode").toString(), "ABCD");

    ASSERT_TRUE(save_settings_file(where, merged));
    const QString text = QString::fromUtf8(read_file(where.path()));
    // The source ID given by the opener belongs to that one opening and must not reach the
    // settings file.
    EXPECT_FALSE(text.contains("goproblems_source_id"));
    EXPECT_TRUE(text.contains("\n  \""));
    QVariantMap bad = merged;
    // A QSize has no JSON form. The save has to refuse the whole map and leave the previous file
    // as it was, not write it with a damaged value.
    bad["odd"] = QVariant::fromValue(QSize(1, 2));
    QString error;
    EXPECT_FALSE(save_settings_file(where, bad, &error));
    EXPECT_EQ(QString::fromUtf8(read_file(where.path())), text);
}

TEST(EditorSettings, SmallRules) {
    struct Label {
        QString mode;
        int counter;
        QString label;
    };
    // The letter modes wrap around and the numbers run on: counter 26 gives "A" again but "27" in
    // number mode. The Russian alphabet here has 32 letters, so 31 is the last one and 32 starts
    // over. An unknown mode falls back to Latin capitals.
    const Label labels[] = {{"ABCD", 0, "A"},  {"ABCD", 26, "A"}, {"abcd", 1, "b"}, {"1234", 26, "27"},
                            {"АБВГ", 32, "А"}, {"абвг", 31, "я"}, {"other", 2, "C"}};
    for (const Label &l : labels) EXPECT_EQ(next_auto_label(l.mode, l.counter), l.label) << l.mode.toStdString();
    // A size that is too small is raised to 10, while zero counts as not set and gives the default
    // 30.
    EXPECT_EQ(initial_cell_size({{"cell_size", 5}}), 10);
    EXPECT_EQ(initial_cell_size({{"cell_size", 0}}), 30);
    EXPECT_EQ(initial_cell_size({}), 30);
    EXPECT_EQ(read_identifier(QString("")), std::nullopt);
    EXPECT_EQ(read_identifier(QString(" 12 ")), 12);
    EXPECT_EQ(read_identifier(QString("x")), std::nullopt);
    EXPECT_EQ(initial_diagram_tool({{"keep_tool_on_next_diagram", true}, {"last_selected_tool", "Delete"}}), "Delete");
    // A remembered tool counts only if keeping it is switched on and the name is known; otherwise
    // "B/W" is chosen.
    EXPECT_EQ(initial_diagram_tool({{"keep_tool_on_next_diagram", true}, {"last_selected_tool", "Pen"}}), "B/W");
    EXPECT_EQ(initial_diagram_tool({{"last_selected_tool", "Delete"}}), "B/W");
    // The key that ends in the board type wins over the general one. No board_type is given here,
    // so Full Board is assumed, with its space written as an underscore.
    EXPECT_EQ(saved_geometry({{"input_geometry", "1x1+0+0"}, {"input_geometry_Full_Board", "2x2+0+0"}}), "2x2+0+0");
}

TEST(EditorSettings, RememberedBookSaveChoices) {
    using Size = std::optional<std::pair<int, int>>;
    struct Case {
        QVariantMap settings;
        Size board_size;
        bool normalize;
    };
    // normalize is the reverse of disable_export_normalization, and a null there counts as not
    // set, so normalizing stays on. A width of 13.0 is accepted because it is whole.
    const Case cases[] = {
        {{}, std::nullopt, true},
        {{{"last_db_board_w", 13}, {"last_db_board_h", 9}}, Size{{13, 9}}, true},
        {{{"last_db_board_w", 13.0}, {"last_db_board_h", 9}}, Size{{13, 9}}, true},
        // Both must be whole numbers: a text, a fraction, a truth value or a missing half is none.
        {{{"last_db_board_w", "13"}, {"last_db_board_h", 9}}, std::nullopt, true},
        {{{"last_db_board_w", 13.5}, {"last_db_board_h", 9}}, std::nullopt, true},
        {{{"last_db_board_w", true}, {"last_db_board_h", 9}}, std::nullopt, true},
        {{{"last_db_board_w", 13}}, std::nullopt, true},
        {{{"disable_export_normalization", true}}, std::nullopt, false},
        {{{"disable_export_normalization", false}}, std::nullopt, true},
        {{{"disable_export_normalization", QVariant::fromValue(nullptr)}}, std::nullopt, true},
    };
    for (const Case &c : cases) {
        // Variant and page are passed through unchanged; the settings affect just the board size
        // and the normalizing.
        const BookSaveChoices choices = remembered_book_save_choices(c.settings, 2, 14, std::nullopt);
        EXPECT_EQ(choices.board_size, c.board_size) << QJsonDocument::fromVariant(c.settings).toJson().toStdString();
        EXPECT_EQ(choices.normalize, c.normalize) << QJsonDocument::fromVariant(c.settings).toJson().toStdString();
        EXPECT_EQ(choices.variant, 2);
        EXPECT_EQ(choices.page, 14);
        EXPECT_EQ(choices.position, std::nullopt);
        EXPECT_EQ(choices.symmetry, 0);
    }
}

TEST(EditorFiles, AutoOpenNextAfterSaveWalksThePlainOrder) {
    QTemporaryDir dir;
    for (const char *name : {"B.sgf", "a.sgf"}) write_file(dir.filePath(name), "(;AB[aa])");
    ScriptedHost host;
    QVariantMap s = quiet();
    s["auto_open_next_after_save"] = true;
    ProblemEditor e(s, &host);
    e.load_sgf_file(dir.filePath("B.sgf"), "Open SGF", false);
    ASSERT_TRUE(e.save_sgf());
    // After B.sgf comes a.sgf as 2/2. In the order that ignores case, used by the next and
    // previous commands, B.sgf would already be the last file.
    EXPECT_EQ(host.last_text("notice"), "2/2: a.sgf");
    EXPECT_EQ(QFileInfo(e.last_sgf_path).fileName(), "a.sgf");
    // At the end of the folder the save still succeeds; the notice says so and the editor keeps
    // the file it has.
    ASSERT_TRUE(e.save_sgf());
    EXPECT_EQ(host.last_text("notice"), "This is the last file in directory");
    EXPECT_EQ(QFileInfo(e.last_sgf_path).fileName(), "a.sgf");
}

// Random bytes are not a problem, even where they hold a "(;" by chance: the file is refused with
// its name and the editor keeps what it showed.
TEST(EditorFiles, AFileOfRandomBytesIsRefused) {
    QTemporaryDir dir;
    const QString good = dir.filePath("good.sgf");
    write_file(good, "(;SZ[9]AB[aa];B[bb])");
    QByteArray noise(2048, '\0');
    // A fixed seed makes the same bytes on every run. The unsigned product wraps around by
    // definition, and the top eight bits of each step are used.
    quint32 seed = 3;
    for (char &c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
    noise.replace(100, 9, "(;B[aa])");
    const QString random = dir.filePath("random.sgf");
    write_file(random, noise);
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    e.load_sgf_file(good, "Open SGF", false);
    const QString shown = e.generate_sgf();
    // Reaching ADD_FAILURE means that no exception came. Another exception type is not caught here
    // and fails the test too.
    try {
        e.load_sgf_file(random, "Open SGF", false);
        ADD_FAILURE() << "random bytes were opened";
    } catch (const eklo::core::ValueError &error) {
        EXPECT_EQ(error.message(), "random.sgf: not an SGF file (it holds binary data)");
    }
    // The refusal must come before the editor gives up its tree, so the problem shown earlier is
    // still complete.
    EXPECT_EQ(e.generate_sgf(), shown);
    EXPECT_EQ(e.board_width(), 9);
}

TEST(EditorFiles, FixturesOfTheTestData) {
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    // The path is joined from adjacent string literals, so EKLO_TEST_DATA_DIR has to expand to a
    // literal.
    e.load_sgf_file(QStringLiteral(EKLO_TEST_DATA_DIR "/damaged.sgf"), "Open SGF", false);
    EXPECT_EQ(e.board_width(), 13);
    EXPECT_EQ(e.board_height(), 9);
    EXPECT_EQ(e.root_node->comment, "a b "); // the soft line break goes; the bare "]" ends the value
    EXPECT_EQ(e.root_node->board_state.mark_at({5, 5}), "Label:A");
    EXPECT_FALSE(e.generate_sgf().isEmpty());
    e.load_sgf_file(QStringLiteral(EKLO_TEST_DATA_DIR "/framed.sgf"), "Open SGF", false);
    EXPECT_EQ(e.numbering().endpoints.size(), 4u);
    EXPECT_FALSE(e.has_unsaved_file_changes());
}

// A file without SZ is on 19 x 19 whatever the problem shown before; a collection of two sizes
// shows each tree on its own board and saves both; GNU Go reads the saved files.
TEST(EditorFiles, EachFileAndTreeOpensOnTheBoardItNames) {
    QTemporaryDir dir;
    ScriptedHost host;
    ProblemEditor e(quiet(), &host);
    const QString small = dir.filePath("small.sgf");
    // Opened first so that a board size left over from it would show: the next file names no size
    // and must not inherit the 9.
    write_file(small, "(;SZ[9]AB[cc];B[ee])");
    e.load_sgf_file(small, "Open SGF", false);
    ASSERT_EQ(e.board_width(), 9);

    const QString copy = dir.filePath("no_size.sgf");
    // The save below writes over the opened file, so the test works on a copy and leaves the
    // shared test data alone.
    QFile::copy(QStringLiteral(EKLO_TEST_DATA_DIR "/outside/no_size_ff3.sgf"), copy);
    e.load_sgf_file(copy, "Open SGF", false);
    EXPECT_EQ(e.board_width(), 19);
    EXPECT_EQ(e.board_height(), 19);
    e.set_mode("variations");
    // Saving while a later node is on the board checks that the file is written from the whole
    // tree and not from the position shown.
    e.load_node(e.root_node->children.front().get());
    ASSERT_TRUE(e.save_sgf(true));
    auto board = eklo::testing::gnugo_board(copy);
    EXPECT_EQ(board.error, QString());
    EXPECT_EQ(board.size, 19);
    EXPECT_EQ(board.black, eklo::testing::gtp_vertices({"pd", "dp", "pp"}, 19));
    EXPECT_EQ(board.white, eklo::testing::gtp_vertices({"dd", "qq"}, 19));

    const QString two = dir.filePath("two.sgf");
    QFile::copy(QStringLiteral(EKLO_TEST_DATA_DIR "/outside/two_tree_sizes.sgf"), two);
    e.load_sgf_file(two, "Open SGF", false);
    // Each tree of the collection hangs as a child under one common root, so the board size has to
    // follow the node that is loaded.
    ASSERT_EQ(e.root_node->children.size(), 2u);
    e.load_node(e.root_node->children.back().get());
    EXPECT_EQ(e.board_width(), 9);
    e.load_node(e.root_node->children.front().get());
    EXPECT_EQ(e.board_width(), 19);
    e.set_mode("variations");
    e.on_board_click(17, 17); // a move on the 19 x 19 tree marks the file changed
    // The save starts from the 9 x 9 tree although the change was made on the other one; both
    // sizes must still be written, each with its own tree.
    e.load_node(e.root_node->children.back().get());
    ASSERT_TRUE(e.save_sgf(true));
    const QString saved = QString::fromUtf8(read_file(two));
    EXPECT_TRUE(saved.contains("SZ[19]")) << saved.toStdString();
    EXPECT_TRUE(saved.contains("SZ[9]")) << saved.toStdString();
    board = eklo::testing::gnugo_board(two);
    EXPECT_EQ(board.error, QString());
    // The size of the first tree in the file, which shows that the trees kept their order.
    EXPECT_EQ(board.size, 19);
}
