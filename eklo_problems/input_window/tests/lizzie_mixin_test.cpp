/*
 * Drives the problem editor's Lizzie integration without a window: the colour to play, the SGF
 * sent and taken back, the program settings, and the whole hand-off to a fake Lizzie process over
 * a local connection. LizzieEditor takes the window's place, answering dialogs from prepared
 * values and recording what was shown. Calls from the bridge's thread wait in a list until a test
 * runs them, so a test first waits for the connection to finish and then calls run_posted. The
 * fake is steered by environment variables, which must be set before the hand-off that starts it.
 */
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/input_window/lizzie_mixin.h"
#include "eklo_problems/lizzie_bridge/lizzie_protocol.h"
#include "eklo_problems/lizzie_bridge/testing/fake_lizzie.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace eklo::problems::input_window {
namespace {

using namespace std::chrono_literals;
using input::ProblemEditor;
namespace fake = lizzie::testing;

// Computed at each call, so every wait gets its own 20 seconds. It limits a wait that would
// otherwise hang and is not a delay: the waits end as soon as their condition holds.
lizzie::Clock::time_point bound() { return lizzie::Clock::now() + 20s; }

// The editor behind the mixin, with answers from queues, a record of what was shown, and calls
// for the window's thread kept until the test runs them.
class LizzieEditor : public LizzieIntegrationMixin {
public:
    // The default turns off the question for a variant's name. Settings passed in replace the
    // whole map, so a caller that gives its own has to repeat that key.
    explicit LizzieEditor(QVariantMap settings = {})
        : editor(settings.isEmpty() ? QVariantMap{{"ask_variant_name_on_new", false}} : settings) {
        // The owner is set before the host is attached, because status_changed dereferences it.
        statuses.owner = this;
        editor.set_host(&statuses);
    }
    ~LizzieEditor() override {
        // The bridge goes first, while the list and mutex behind lizzie_post still exist: closing
        // joins its thread, and a call arriving later would touch destroyed members. The base
        // class destructor runs after those members are gone, so the closing cannot be left to it.
        _close_lizzie_bridge();
        editor.set_host(nullptr);
    }

    // Every text the status line was given.
    struct StatusRecord : input::EditorHost {
        LizzieEditor *owner = nullptr;
        QStringList texts;
        // Appends at each notification, so a passing text such as "Lizzie connected" can still be
        // checked after a later one has replaced it in status_message.
        void status_changed() override { texts << owner->editor.status_message; }
    } statuses;
    ProblemEditor editor;
    // Copied into the bridge's options, so a test that wants another limit sets it before its
    // first hand-off.
    std::chrono::milliseconds hello_timeout{10000};
    LizzieContext context;
    std::deque<std::optional<LizziePlayerChoice>> players;
    std::deque<bool> answers;
    // The prepared answers of the settings dialogs. An empty file or folder, or a missing
    // java_text, stands for a cancelled dialog.
    QString open_file;
    std::optional<QString> java_text;
    QString directory;
    QStringList shown; // "error: ...", "question: title | text", "file: title | dir", ...
    int persisted_with_owner = 0, persisted_alone = 0;

    // Runs what the bridge's thread handed to the window's thread.
    void run_posted() {
        std::vector<std::function<void()>> calls;
        {
            // The list is swapped out under the lock and run after the lock is released. A call
            // that posts again would otherwise lock the same mutex twice on one thread; such a
            // call now waits for the next run_posted.
            std::lock_guard lock(posted_mutex_);
            calls.swap(posted_);
        }
        for (auto &call : calls) call();
    }
    // Waits until the bridge has done with `n` connections.
    bool peers_finished(int n) { return _lizzie_bridge && _lizzie_bridge->wait_for_finished_connections(n, bound()); }

    using LizzieIntegrationMixin::_close_lizzie_bridge;
    using LizzieIntegrationMixin::_default_lizzie_cwd;
    using LizzieIntegrationMixin::_default_lizzie_jar;
    using LizzieIntegrationMixin::_default_lizzie_java;
    using LizzieIntegrationMixin::_generate_lizzie_sgf;
    using LizzieIntegrationMixin::_lizzie_bridge;
    using LizzieIntegrationMixin::_lizzie_process;
    using LizzieIntegrationMixin::_lizzie_sessions;
    using LizzieIntegrationMixin::_on_lizzie_message;
    using LizzieIntegrationMixin::_set_explicit_lizzie_player_to_play;

protected:
    ProblemEditor &lizzie_editor() override { return editor; }
    LizzieContext lizzie_context() const override { return context; }
    lizzie::LizzieBridgeOptions lizzie_bridge_options() const override {
        lizzie::LizzieBridgeOptions options;
        options.hello_timeout = hello_timeout;
        return options;
    }
    // Reached from the bridge's thread, so it only stores the call under the lock. The editor is
    // then touched on the test's thread alone, when run_posted is called.
    bool lizzie_post(std::function<void()> call) override {
        std::lock_guard lock(posted_mutex_);
        posted_.push_back(std::move(call));
        return true;
    }
    void lizzie_persist_settings(bool owner) override { ++(owner ? persisted_with_owner : persisted_alone); }
    void lizzie_error(const QString &text) override { shown << "error: " + text; }
    bool lizzie_ask_yes_no(const QString &title, const QString &text) override {
        shown << "question: " + title + " | " + text;
        // A question nobody prepared for fails the test and is answered with no. Calling front()
        // on the empty queue would be undefined behaviour.
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question";
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    QString lizzie_ask_open_file(const QString &title, const QList<QPair<QString, QString>> &types,
                                 const QString &initial_dir) override {
        QStringList kinds;
        for (const auto &[label, pattern] : types) kinds << label + " " + pattern;
        shown << "file: " + title + " | " + kinds.join(", ") + " | " + initial_dir;
        return open_file;
    }
    std::optional<QString> lizzie_ask_string(const QString &title, const QString &prompt,
                                             const QString &initial) override {
        shown << "text: " + title + " | " + prompt + " | " + initial;
        return java_text;
    }
    QString lizzie_ask_directory(const QString &title, const QString &initial_dir) override {
        shown << "folder: " + title + " | " + initial_dir;
        return directory;
    }
    void lizzie_log(const QString &) override {}
    std::optional<LizziePlayerChoice> _ask_lizzie_player_to_play() override {
        // Tests that don't care about the colour leave the queue empty and get Black, chosen by
        // hand.
        if (players.empty()) return LizziePlayerChoice{"B", false};
        const auto p = players.front();
        players.pop_front();
        return p;
    }

private:
    std::mutex posted_mutex_;
    std::vector<std::function<void()>> posted_;
};

// --- the colour to play ---------------------------------------------------------------------------

// A tree from a small notation: each line is a path of nodes below the root, "B"/"W" a move of
// that colour, "-" a node without a move; lines share their common beginnings.
std::unique_ptr<ProblemNode> tree_of(const QStringList &lines) {
    auto root = std::make_unique<ProblemNode>(ProblemPosition(9, 9));
    for (const QString &line : lines) {
        ProblemNode *at = root.get();
        const QStringList steps = line.split(' ', Qt::SkipEmptyParts);
        for (int depth = 0; depth < steps.size(); ++depth) {
            // The title holds the path so far and serves as the key for sharing nodes. For "B W"
            // and then "B", the first line makes nodes titled "B" and "B W", and the second finds
            // "B" and adds nothing.
            const QString name = steps.mid(0, depth + 1).join(' ');
            ProblemNode *next = nullptr;
            for (auto &c : at->children)
                if (c->title == name) next = c.get();
            if (!next) {
                next = at->add_child(ProblemPosition(9, 9));
                next->title = name;
                const QString step = steps[depth];
                // A "-" step leaves move_color unset, which is what makes it a node without a
                // move.
                if (step != "-") next->move_color = step;
            }
            at = next;
        }
    }
    return root;
}

// Each line is followed from the root to its first coloured node, and a colour results only when
// all those found agree. For "B W" and "- - B" the first line gives B without looking at the W
// below, the second passes two nodes without a move and gives B, so the answer is B.
TEST(LizzieMixinTest, TheFirstMovesOfAllVariationsMustAgreeOnAColour) {
    const struct {
        QStringList lines;
        std::optional<QString> colour;
    } cases[] = {
        {{}, std::nullopt},
        {{"W"}, "W"},
        {{"B W", "B"}, "B"},
        {{"B", "W"}, std::nullopt},
        {{"- W"}, "W"},                 // a setup change, then a white move
        {{"- W", "- B"}, std::nullopt}, // one setup node, two first moves below it
        {{"B W", "- - B"}, "B"},        // only the first move of a line counts
        {{"-", "W"}, "W"},              // a line without moves says nothing
        {{" b "}, "B"},                 // trimmed and in either case
        {{"x W"}, "W"},                 // a colour that is none is passed through
    };
    for (const auto &c : cases) {
        const auto root = tree_of(c.lines);
        EXPECT_EQ(first_variation_move_color(root.get()), c.colour) << c.lines.join(" / ").toStdString();
    }
}

// The root colour comes from the root's PL, then from first_stone_color, then Black. With PL
// values B and W the last one counts, giving W; a PL of "x" is skipped and the setting decides.
// The dialog starts on the detected colour only while automatic is on: with W detected but
// automatic turned off it starts on B, the root colour.
TEST(LizzieMixinTest, ThePlayerDialogStartsFromTheDetectedColourOrTheRoots) {
    const struct {
        const char *what;
        QStringList lines;
        QStringList root_pl;
        QVariantMap settings;
        LizziePlayerDialogState state;
    } cases[] = {
        {"detected, automatic by default", {"W"}, {}, {}, {"W", "B", true, "W"}},
        {"detected, automatic turned off",
         {"W"},
         {},
         {{"lizzie_auto_first_move_color", false}},
         {"W", "B", false, "B"}},
        {"nothing detected: the root's PL", {"B", "W"}, {"B", "W"}, {}, {std::nullopt, "W", false, "W"}},
        {"a PL that is no colour", {}, {"x"}, {{"first_stone_color", "White"}}, {std::nullopt, "W", false, "W"}},
        {"the first colour setting", {}, {}, {{"first_stone_color", "Black"}}, {std::nullopt, "B", false, "B"}},
    };
    for (const auto &c : cases) {
        const auto root = tree_of(c.lines);
        if (!c.root_pl.isEmpty()) input::set_node_property(*root, "PL", c.root_pl);
        const LizziePlayerDialogState s = lizzie_player_dialog_state(root.get(), c.settings);
        EXPECT_EQ(s.detected, c.state.detected) << c.what;
        EXPECT_EQ(s.root_color, c.state.root_color) << c.what;
        EXPECT_EQ(s.automatic, c.state.automatic) << c.what;
        EXPECT_EQ(s.initial_color, c.state.initial_color) << c.what;
    }
    // "Open Lizzie": automatic only with a detected colour, which then wins over the radio buttons.
    const LizziePlayerDialogState detected{"W", "B", true, "W"}, none{std::nullopt, "B", false, "B"};
    // With W detected, the tick overrides the radio button's B. With nothing detected the tick has
    // no effect: the radio button's W is taken and the choice is reported as not automatic.
    const struct {
        const LizziePlayerDialogState *state;
        bool check;
        const char *radio;
        const char *colour;
        bool automatic;
    } choices[] = {{&detected, true, "B", "W", true},
                   {&detected, false, "B", "B", false},
                   {&none, true, "W", "W", false},
                   {&none, false, "B", "B", false}};
    for (const auto &c : choices) {
        const LizziePlayerChoice got = lizzie_player_choice(*c.state, c.check, c.radio);
        EXPECT_EQ(got.color, c.colour);
        EXPECT_EQ(got.automatic, c.automatic);
    }
}

// Run once at the root and once a move deeper. The setting and the root's PL change in both cases,
// but the colour of the next stone changes only when the root is current, since deeper down it
// follows from the moves played.
TEST(LizzieMixinTest, TheChosenColourIsStoredInTheProblem) {
    for (const bool at_root : {true, false}) {
        LizzieEditor e;
        e.editor.import_sgf_full("(;SZ[9]AB[cc];W[dd])");
        if (!at_root) e.editor.step_forward();
        const QString before = e.editor.current_stone_color;
        EXPECT_EQ(e._set_explicit_lizzie_player_to_play("White Stone"), "W");
        EXPECT_EQ(e.editor.settings.value("first_stone_color"), "White");
        EXPECT_EQ(e.editor.current_stone_color, at_root ? QString("White") : before);
        // PL is written to the root even when another node is current. The second call replaces
        // the value, leaving one entry "B" and not both colours.
        EXPECT_EQ(*input::node_property(*e.editor.root_node, "PL"), QStringList{"W"});
        EXPECT_TRUE(e.editor.diagram_modified && e.editor.structure_modified);
        EXPECT_TRUE(e._generate_lizzie_sgf().contains("PL[W]"));
        EXPECT_EQ(e._set_explicit_lizzie_player_to_play("black"), "B");
        EXPECT_EQ(*input::node_property(*e.editor.root_node, "PL"), QStringList{"B"});
    }
}

TEST(LizzieMixinTest, TheSgfForLizzieIsTheTreeAsDisplayedWithoutNormalisation) {
    // The settings ask for normalisation here, so the export for Lizzie has to switch it off by
    // itself and leave the stored value false. The tree must come back with coordinates that still
    // match the editor's.
    LizzieEditor e({{"ask_variant_name_on_new", false}, {"disable_export_normalization", false}});
    e.editor.import_sgf_full("(;SZ[9]AB[aa]AW[ba](;B[ca])(;EKFR[2]B[cb]))");
    const QString sgf = e._generate_lizzie_sgf();
    EXPECT_TRUE(sgf.contains("AB[aa]")) << sgf.toStdString(); // left where it is, not moved to a corner
    EXPECT_TRUE(sgf.contains("SZ[9]")) << sgf.toStdString();
    EXPECT_EQ(sgf.count("EKFR"), 1) << sgf.toStdString();                           // no frame numbers added
    EXPECT_FALSE(e.editor.settings.value("disable_export_normalization").toBool()); // the settings untouched
}

// --- messages from Lizzie -------------------------------------------------------------------------

TEST(LizzieMixinTest, StatusErrorAndOtherMessagesReachTheStatusLineOrABox) {
    // A status without text becomes "Lizzie ready" and an error with empty text "Unknown error".
    // An incoming open_sgf, the type the editor itself sends, is ignored, and so is a message
    // without a type.
    const struct {
        QJsonObject message;
        QString status;
        QStringList shown;
    } cases[] = {
        {{{"type", "status"}, {"message", "Analysing"}}, "Analysing", {}},
        {{{"type", "status"}}, "Lizzie ready", {}},
        {{{"type", "error"}, {"message", "Engine died"}}, "", {"error: Engine died"}},
        {{{"type", "error"}, {"message", ""}}, "", {"error: Unknown error"}},
        {{{"type", "open_sgf"}, {"sgf", "(;)"}}, "", {}},
        {{{"message", "no type"}}, "", {}},
    };
    for (const auto &c : cases) {
        LizzieEditor e;
        // Cleared so that an ignored message can be told by a text that is still empty.
        e.editor.status_message.clear();
        e._on_lizzie_message(c.message);
        EXPECT_EQ(e.editor.status_message, c.status);
        EXPECT_EQ(e.shown, c.shown);
    }
}

// The question warns of local changes when the digest from the hand-off differs from that of the
// present tree. The digest comes from the message's base_hash or else from the session it names;
// when neither is known, the plain question is asked.
TEST(LizzieMixinTest, AReturnedSgfReplacesTheTreeAfterTheQuestion) {
    const QString sent = "(;SZ[9]AB[cc];W[dd])";
    const QString returned = "(;SZ[9]AB[cc](;W[dd];B[ee])(;W[ef];B[fg]))";
    const QString plain = "question: Return from Lizzie | Import the SGF modified in Lizzie?";
    const QString changed = plain + "\n\nInput Problems has also changed since export. Importing will replace its "
                                    "current tree.";
    const QString same = "@same", stale = "0000000000000000000000000000000000000000000000000000000000000000";
    // A selected path lists child indexes from the root. [1, 0] takes the second variation, W[ef],
    // then its first child, B[fg], so "fg" is current. [0, 0, 5] reaches "ee", finds no sixth
    // child and stays there. Without a path the root is selected. The side to play is trimmed and
    // upper-cased before it becomes the selected node's PL, and "x" is dropped.
    const struct {
        const char *what;
        QJsonObject message;
        bool answer;
        QString question;
        QString selected_title; // the node made current (by its first move), "" for the root
        QString pl;             // the selected node's PL afterwards
    } cases[] = {
        {"unchanged since the hand-off",
         {{"sgf", returned}, {"base_hash", same}, {"selected_path", QJsonArray{1, 0}}, {"to_play", " w "}},
         true,
         plain,
         "fg",
         "W"},
        {"changed since the hand-off",
         {{"sgf", returned}, {"base_hash", stale}, {"selected_path", QJsonArray{0}}},
         true,
         changed,
         "dd",
         ""},
        {"the hash known by its session", {{"sgf", returned}, {"session_id", "s-stale"}}, true, changed, "", ""},
        {"an unknown session and no hash",
         {{"sgf", returned}, {"session_id", "other"}, {"to_play", "x"}},
         true,
         plain,
         "",
         ""},
        {"a path past the new tree's end",
         {{"sgf", returned}, {"selected_path", QJsonArray{0, 0, 5}}, {"to_play", "B"}},
         true,
         plain,
         "ee",
         "B"},
        {"declined", {{"sgf", returned}, {"base_hash", stale}}, false, changed, "", ""},
    };
    for (const auto &c : cases) {
        LizzieEditor e;
        e.editor.import_sgf_full(sent);
        // Plays the part of an earlier hand-off, so that a message with only a session id can be
        // traced to its digest.
        e._lizzie_sessions["s-stale"] = stale;
        QJsonObject message = c.message;
        message["type"] = "return_sgf";
        // The marker is replaced here because the digest depends on the SGF of the tree just
        // imported. Indexing a non-const QJsonObject adds a null entry for a missing key, so
        // messages without a hash now carry a null base_hash, which has to count as no hash.
        if (message["base_hash"] == same) message["base_hash"] = lizzie::sgf_digest(e._generate_lizzie_sgf());
        e.answers = {c.answer};
        e._on_lizzie_message(message);
        EXPECT_EQ(e.shown, QStringList{c.question}) << c.what;
        // Declining must leave the single original variation in place and the diagram unmarked.
        if (!c.answer) {
            EXPECT_EQ(e.editor.root_node->children.size(), 1u) << c.what;
            EXPECT_FALSE(e.editor.diagram_modified) << c.what;
            continue;
        }
        EXPECT_EQ(e.editor.root_node->children.size(), 2u) << c.what;
        const ProblemNode *current = e.editor.current_node;
        EXPECT_EQ(current->move_pt.value_or(""), c.selected_title) << c.what;
        const QStringList *pl = input::node_property(*current, "PL");
        EXPECT_EQ(pl ? pl->join(",") : QString(), c.pl) << c.what;
        EXPECT_TRUE(e.editor.diagram_modified && e.editor.structure_modified) << c.what;
        EXPECT_EQ(e.editor.status_message, "SGF imported from Lizzie") << c.what;
    }
}

TEST(LizzieMixinTest, AnEmptyOrUnreadableReturnedSgfLeavesTheTree) {
    // A missing value, blank text and a number all count as empty and are refused before any
    // question. Text that is not SGF passes that test, so the question comes first and the import
    // fails afterwards; the old tree with its one variation must survive.
    const struct {
        QJsonValue sgf;
        QStringList shown;
    } cases[] = {
        {QJsonValue(QJsonValue::Undefined), {"error: Lizzie returned an empty SGF."}},
        {" \n ", {"error: Lizzie returned an empty SGF."}},
        {42, {"error: Lizzie returned an empty SGF."}},
        {"not an SGF at all",
         {"question: Return from Lizzie | Import the SGF modified in Lizzie?",
          "error: Could not import returned SGF:\nEmpty SGF"}},
    };
    for (const auto &c : cases) {
        LizzieEditor e;
        e.editor.import_sgf_full("(;SZ[9]AB[cc];W[dd])");
        QJsonObject message{{"type", "return_sgf"}};
        if (!c.sgf.isUndefined()) message["sgf"] = c.sgf;
        // An answer is queued only where a question is expected, so a question in the other cases
        // fails the test.
        if (c.shown.size() > 1) e.answers = {true};
        e._on_lizzie_message(message);
        EXPECT_EQ(e.shown, c.shown);
        EXPECT_EQ(e.editor.root_node->children.size(), 1u);
    }
}

// --- where Lizzie is ------------------------------------------------------------------------------

TEST(LizzieMixinTest, TheProgramJavaAndFolderComeFromTheSettingsWhenTheyExist) {
    QTemporaryDir dir;
    QDir d(dir.path());
    d.mkpath("lizzie/bin");
    d.mkpath("plain");
    d.mkpath("work");
    // The files are empty: the defaults look only at whether they exist.
    for (const char *file : {"lizzie/bin/lizzie.jar", "lizzie/config.txt", "plain/lizzie.jar", "java17"})
        QFile(d.filePath(file)).open(QIODevice::WriteOnly);
    const QString jar = d.filePath("lizzie/bin/lizzie.jar");
    // A stored path counts only while it exists; otherwise the default applies. The folder is the
    // stored one, else the place of config.txt, else the program file's own folder. For
    // lizzie/bin/lizzie.jar the configuration lies one level up, giving "lizzie"; for
    // plain/lizzie.jar there is none, giving "plain".
    const struct {
        QVariantMap settings;
        QString jar, java, cwd_for_jar;
        QString jar_path; // the program file the folder is asked for
    } cases[] = {
        {{}, "", "java", d.filePath("lizzie"), jar},
        {{{"lizzie_jar_path", jar}, {"lizzie_java_path", "java"}}, jar, "java", d.filePath("lizzie"), jar},
        {{{"lizzie_jar_path", d.filePath("missing.jar")}, {"lizzie_java_path", d.filePath("java17")}},
         "",
         d.filePath("java17"),
         d.filePath("plain"),
         d.filePath("plain/lizzie.jar")},
        {{{"lizzie_java_path", d.filePath("missing")}, {"lizzie_working_directory", d.filePath("work")}},
         "",
         "java",
         d.filePath("work"),
         jar},
        {{{"lizzie_working_directory", d.filePath("gone")}}, "", "java", d.filePath("lizzie"), jar},
    };
    for (const auto &c : cases) {
        LizzieEditor e;
        for (auto it = c.settings.begin(); it != c.settings.end(); ++it) e.editor.settings[it.key()] = it.value();
        EXPECT_EQ(e._default_lizzie_jar(), c.jar);
        EXPECT_EQ(e._default_lizzie_java(), c.java);
        EXPECT_EQ(e._default_lizzie_cwd(c.jar_path), c.cwd_for_jar);
    }
    // The program file's own folder when it holds the configuration.
    QFile(d.filePath("lizzie/bin/config.txt")).open(QIODevice::WriteOnly);
    // Written only after the loop, because the rows above expect the parent folder. Both folders
    // now hold a config.txt, and the one beside the program file wins.
    LizzieEditor e;
    EXPECT_EQ(e._default_lizzie_cwd(jar), d.filePath("lizzie/bin"));
}

// The dialogs come in the order file, Java, folder, and a cancelled one ends the chain, so the
// count of recorded dialogs tells where it stopped: 1 without a file, 2 without Java, 3 without a
// folder. Nothing may be stored before the last answer is accepted, or a cancelled run would leave
// settings that don't belong together. A folder that does not exist is refused after all three.
// Java is trimmed, and an empty text becomes "java".
TEST(LizzieMixinTest, TheIntegrationSettingsAreStoredOnlyWhenNoStepIsCancelled) {
    QTemporaryDir dir;
    QDir d(dir.path());
    QFile(d.filePath("lizzie.jar")).open(QIODevice::WriteOnly);
    const QString jar = d.filePath("lizzie.jar");
    const struct {
        const char *what;
        QString file;
        std::optional<QString> java;
        QString folder;
        std::optional<QString> stored_java; // none: nothing stored
        int asked;
    } cases[] = {
        {"all three", jar, " /usr/bin/java ", dir.path(), "/usr/bin/java", 3},
        {"an empty Java", jar, "", dir.path(), "java", 3},
        {"no file", "", "java", dir.path(), std::nullopt, 1},
        {"no Java", jar, std::nullopt, dir.path(), std::nullopt, 2},
        {"no folder", jar, "java", "", std::nullopt, 3},
        {"a folder that does not exist", jar, "java", d.filePath("gone"), std::nullopt, 3},
    };
    for (const auto &c : cases) {
        LizzieEditor e;
        e.open_file = c.file;
        e.java_text = c.java;
        e.directory = c.folder;
        e.open_lizzie_integration_settings();
        EXPECT_EQ(e.shown.size(), c.asked) << c.what;
        if (!c.stored_java) {
            EXPECT_FALSE(e.editor.settings.contains("lizzie_jar_path")) << c.what;
            EXPECT_EQ(e.persisted_alone, 0) << c.what;
            continue;
        }
        // The folder dialog starts from the default for the file just chosen. There is no
        // config.txt here, so that is the program file's own folder.
        EXPECT_EQ(e.shown,
                  (QStringList{"file: Select Lizzie JAR | Java archive *.jar, All files *.* | ",
                               "text: Lizzie integration | Java executable: | java",
                               "folder: Select Lizzie working folder (config.txt and engines) | " + dir.path()}))
            << c.what;
        EXPECT_EQ(e.editor.settings.value("lizzie_jar_path"), jar) << c.what;
        EXPECT_EQ(e.editor.settings.value("lizzie_java_path"), *c.stored_java) << c.what;
        EXPECT_EQ(e.editor.settings.value("lizzie_working_directory"), dir.path()) << c.what;
        EXPECT_EQ(e.persisted_alone, 1) << c.what;
    }
    // Asked again, the dialogs start from what is stored.
    LizzieEditor e;
    e.editor.settings["lizzie_jar_path"] = jar;
    e.editor.settings["lizzie_java_path"] = "java";
    // No file is prepared, so this run ends at the first dialog; only the folder it starts from
    // matters.
    e.open_lizzie_integration_settings();
    EXPECT_EQ(e.shown.value(0), "file: Select Lizzie JAR | Java archive *.jar, All files *.* | " + dir.path());
}

// --- the hand-off through the fake Lizzie -----------------------------------------------------------

using FakeLizzie = fake::FakeLizzieFolder;

TEST(LizzieMixinTest, ThreeSendsBeforeLizzieConnectsStartItOnceAndArriveInOrder) {
    FakeLizzie lizzie;
    // The child process takes its environment when it starts, so these are set before the first
    // send. The fake is held back until go(), which keeps all three positions waiting.
    qputenv("FAKE_LIZZIE_EXPECT", "3");
    qputenv("FAKE_LIZZIE_WAIT", "1");
    lizzie.reply(
        R"J({"type":"return_sgf","sgf":"(;SZ[9]AB[cc](;W[dd])(;W[ee]))","session_id":"@session_id","selected_path":[1],"to_play":"W"})J"
        "\n");
    LizzieEditor e;
    e.editor.settings["lizzie_jar_path"] = lizzie.jar();
    e.editor.settings["page"] = "12";
    e.context = {7, 42, std::nullopt};
    e.editor.import_sgf_full("(;SZ[9]AB[cc];W[dd])");
    // One move down, so that the messages carry the path [0] and not an empty one.
    e.editor.step_forward();
    e.players = {LizziePlayerChoice{"W", true}, LizziePlayerChoice{"B", false}, LizziePlayerChoice{"W", false}};
    for (int i = 0; i < 3; ++i) {
        e.open_current_position_in_lizzie();
        EXPECT_EQ(e.editor.status_message, "Starting Lizzie…");
    }
    EXPECT_EQ(e.editor.settings.value("lizzie_auto_first_move_color"), false); // the last answer
    EXPECT_EQ(e.persisted_with_owner, 3);
    lizzie.go();
    // All three positions travel over a single connection. Only after it has finished are the
    // files written by the fake complete enough to read.
    ASSERT_TRUE(e.peers_finished(1));
    EXPECT_EQ(lizzie.calls(), 1); // started once: it was still running

    const QStringList args = lizzie.arguments();
    // Port and token belong to the live bridge and differ between runs, so they are read from it
    // and not written down here.
    EXPECT_EQ(args,
              (QStringList{"-jar", lizzie.jar(), "--eklo-bridge", QString("127.0.0.1:%1").arg(e._lizzie_bridge->port()),
                           "--eklo-token", e._lizzie_bridge->token()}));
    QFile cwd(lizzie.folder.filePath("cwd.txt"));
    ASSERT_TRUE(cwd.open(QIODevice::ReadOnly));
    // Both sides are made canonical, since a temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(QDir(QString::fromLocal8Bit(cwd.readAll().trimmed())).canonicalPath(), lizzie.folder.canonicalPath());

    // The third group has to begin with the version digit 4 and the fourth with 8, 9, a or b, as a
    // random UUID does.
    const QRegularExpression uuid4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    QStringList to_play, sessions;
    for (int n = 1; n <= 3; ++n) {
        const QJsonObject m = lizzie.received(n);
        EXPECT_EQ(m["type"], "open_sgf");
        EXPECT_EQ(m["protocol"], "eklo-lizzie/1");
        EXPECT_EQ(m["return_scope"], "full_sgf");
        EXPECT_EQ(m["selected_path"], (QJsonArray{0}));
        // The digest covers exactly the text sent and is kept under the session id as well. That
        // stored copy lets a returned SGF be compared with what left the editor.
        EXPECT_EQ(m["base_hash"], lizzie::sgf_digest(m["sgf"].toString()));
        // A context without a variant is sent as an explicit null, and the page, stored as the
        // text "12", goes out as a number.
        EXPECT_EQ(m["context"],
                  (QJsonObject{{"book_id", 7}, {"dia_id", 42}, {"n_var", QJsonValue::Null}, {"page", 12}}));
        EXPECT_TRUE(uuid4.match(m["session_id"].toString()).hasMatch()) << m["session_id"].toString().toStdString();
        EXPECT_EQ(e._lizzie_sessions.at(m["session_id"].toString()), m["base_hash"].toString());
        to_play << m["to_play"].toString();
        sessions << m["session_id"].toString();
        // Each SGF carries the colour chosen for its own send. The text is fixed at the hand-off,
        // so a later choice must not alter positions still waiting.
        EXPECT_TRUE(m["sgf"].toString().contains("PL[" + m["to_play"].toString() + "]"));
    }
    EXPECT_EQ(to_play, (QStringList{"W", "B", "W"}));
    EXPECT_EQ(QSet<QString>(sessions.begin(), sessions.end()).size(), 3);

    // The answer comes back to the window's thread: the status texts, then the import.
    e.answers = {true};
    e.run_posted();
    EXPECT_EQ(e.shown, QStringList{"question: Return from Lizzie | Import the SGF modified in Lizzie?"});
    EXPECT_EQ(e.editor.root_node->children.size(), 2u);
    // The returned path [1] leads to the second variation, W[ee], and the returned side to play is
    // stored on that node.
    EXPECT_EQ(*input::node_property(*e.editor.current_node, "PL"), QStringList{"W"});
    EXPECT_EQ(e.editor.status_message, "Lizzie disconnected"); // the last status, after the import's
}

TEST(LizzieMixinTest, APositionWaitsWhileLizzieCannotBeStarted) {
    FakeLizzie lizzie;
    qputenv("FAKE_LIZZIE_EXPECT", "2");
    // The file exists, so the setting is accepted, but it is no program and starting it fails. A
    // missing path would not do: it falls back to "java", which would start.
    QFile plain(lizzie.folder.filePath("not_a_program"));
    plain.open(QIODevice::WriteOnly);
    plain.close();
    LizzieEditor e;
    e.editor.import_sgf_full("(;SZ[9]AB[cc])");
    // The position is queued although an error is shown, as the three messages counted at the end
    // prove.
    e.open_current_position_in_lizzie(); // no program file
    e.editor.settings["lizzie_jar_path"] = lizzie.jar();
    e.editor.settings["lizzie_java_path"] = plain.fileName();
    e.open_current_position_in_lizzie(); // a Java that does not start
    ASSERT_EQ(e.shown.size(), 2);
    EXPECT_EQ(e.shown[0], "error: Lizzie JAR was not found. Select it in Settings → Lizzie integration…");
    EXPECT_TRUE(e.shown[1].startsWith("error: Could not start Lizzie:\n")) << e.shown[1].toStdString();
    // No process may be remembered after a failed start; otherwise the next send would take Lizzie
    // to be running and wait for it.
    EXPECT_FALSE(e._lizzie_process);
    // Once Lizzie can start, it receives both waiting positions.
    e.editor.settings["lizzie_java_path"] = "java";
    e.players = {LizziePlayerChoice{"B", false}};
    qputenv("FAKE_LIZZIE_EXPECT", "3");
    e.open_current_position_in_lizzie();
    ASSERT_TRUE(e.peers_finished(1));
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(lizzie.received(n)["type"], "open_sgf") << n;
}

TEST(LizzieMixinTest, LizzieIsStartedAgainOnlyOnceTheOneStartedHasEnded) {
    FakeLizzie lizzie;
    qputenv("FAKE_LIZZIE", "exit");
    LizzieEditor e;
    e.editor.settings["lizzie_jar_path"] = lizzie.jar();
    e.editor.import_sgf_full("(;SZ[9]AB[cc])");
    e.open_current_position_in_lizzie();
    ASSERT_TRUE(e._lizzie_process);
    // Polls until the process has ended or the time is up; the assertion after the loop tells the
    // two apart.
    for (const auto until = bound(); e._lizzie_process->running() && lizzie::Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    ASSERT_FALSE(e._lizzie_process->running());
    // Noted before the second start, to be compared with the bridge afterwards. The first position
    // was not delivered and still waits there.
    const int port = e._lizzie_bridge->port();
    const QString token = e._lizzie_bridge->token();
    // Without this the second process would exit at once as well.
    qunsetenv("FAKE_LIZZIE");
    qputenv("FAKE_LIZZIE_EXPECT", "2"); // the waiting position and the new one
    e.open_current_position_in_lizzie();
    ASSERT_TRUE(e.peers_finished(1));
    EXPECT_EQ(lizzie.calls(), 2);
    EXPECT_EQ(e._lizzie_bridge->port(), port); // the same bridge, the same command line
    EXPECT_EQ(lizzie.arguments().last(), token);
    EXPECT_EQ(lizzie.received(2)["type"], "open_sgf");
}

TEST(LizzieMixinTest, ABrokenOrSilentPeerChangesNothingInTheEditor) {
    const QString starting = "Starting Lizzie…";
    // The first four peers fail before the hello is accepted, so the status line must not report a
    // connection. The last two get through the hello and break afterwards, which shows as a
    // connect followed by a disconnect. In all of them no box appears and the tree stays the same.
    const struct {
        const char *scenario;
        QStringList statuses; // the status line's texts from the hand-off on
    } cases[] = {
        {"wrong_token", {starting}},
        {"no_token", {starting}},
        {"huge_hello", {starting}},
        {"no_hello", {starting}}, // dropped at the hello's time limit
        {"zero_frame", {starting, "Lizzie connected", "Lizzie disconnected"}},
        {"drop", {starting, "Lizzie connected", "Lizzie disconnected"}},
    };
    for (const auto &c : cases) {
        FakeLizzie lizzie;
        qputenv("FAKE_LIZZIE", c.scenario);
        LizzieEditor e;
        // Shortened only for the peer that sends no hello, to avoid waiting the full 10 seconds.
        // The others keep the long limit, so that a slowly starting process is not dropped for the
        // wrong reason.
        if (QByteArray(c.scenario) == "no_hello") e.hello_timeout = 50ms;
        e.editor.settings["lizzie_jar_path"] = lizzie.jar();
        e.editor.import_sgf_full("(;SZ[9]AB[cc];W[dd])");
        e.open_current_position_in_lizzie();
        // Taken after the hand-off, because that stores the chosen colour in the root's PL; an SGF
        // from before it would differ for that reason alone.
        const QString sent = e._generate_lizzie_sgf();
        // Found before the posted calls run, so it points at the text of this hand-off and cuts
        // off those from the import.
        const qsizetype from = e.statuses.texts.lastIndexOf(starting);
        // Once the connection is finished its status calls have been posted, so one run_posted
        // delivers the whole sequence.
        ASSERT_TRUE(e.peers_finished(1)) << c.scenario;
        e.run_posted();
        EXPECT_EQ(e.statuses.texts.mid(from), c.statuses) << c.scenario;
        EXPECT_TRUE(e.shown.isEmpty()) << c.scenario;
        EXPECT_EQ(e._generate_lizzie_sgf(), sent) << c.scenario;
        EXPECT_FALSE(e._lizzie_bridge->connected()) << c.scenario;
    }
}

TEST(LizzieMixinTest, ClosingTheBridgeEndsASilentLizziesConnection) {
    FakeLizzie lizzie;
    qputenv("FAKE_LIZZIE", "silent");
    LizzieEditor e;
    e.editor.settings["lizzie_jar_path"] = lizzie.jar();
    e.editor.import_sgf_full("(;SZ[9]AB[cc])");
    e.open_current_position_in_lizzie();
    ASSERT_TRUE(e._lizzie_process);
    // Connected once the fake has read the position (it writes it down, then waits).
    for (const auto until = bound(); lizzie.received(1).isEmpty() && lizzie::Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    // Stops here if the wait above ran out, as the rest needs a live connection.
    ASSERT_EQ(lizzie.received(1)["type"], "open_sgf");
    EXPECT_TRUE(e._lizzie_bridge->connected());
    e.open_current_position_in_lizzie(); // sent straight to the connected Lizzie
    EXPECT_EQ(e.editor.status_message, "Position sent to Lizzie");
    e._close_lizzie_bridge(); // ends the connection and joins the bridge's thread
    EXPECT_FALSE(e._lizzie_bridge);
    // The fake saw the end and left; a Lizzie that ends by itself is never stopped by the editor.
    for (const auto until = bound(); e._lizzie_process->running() && lizzie::Clock::now() < until;)
        std::this_thread::sleep_for(5ms);
    // Closing drops the bridge but keeps the process object, so the end of the process can still
    // be observed through it.
    EXPECT_FALSE(e._lizzie_process->running());
}

} // namespace
} // namespace eklo::problems::input_window
