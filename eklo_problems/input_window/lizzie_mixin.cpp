/*
 * Carries the editor's tree to Lizzie and back. A hand-off stores the chosen colour in the tree,
 * generates the SGF, remembers its digest under a new session id, and sends both through the
 * bridge, starting the program if nothing is connected. Messages coming back arrive through the
 * bridge's callbacks and are posted to the window's thread before they touch the editor. A
 * returned SGF is weighed against the remembered digest, so the question can tell whether the tree
 * changed meanwhile. Both digests come from the same generator, which is what makes them
 * comparable.
 */
#include "eklo_problems/input_window/lizzie_mixin.h"

#include "eklo_core/errors.h"
#include "eklo_problems/domain/problem_sgf.h"
#include "eklo_problems/input_problems/node_properties.h"
#include "eklo_problems/input_problems/problem_editor.h"
#include "eklo_problems/lizzie_bridge/lizzie_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <vector>

namespace eklo::problems::input_window {

namespace {

// Trims and upper-cases before comparing, so " b " counts as "B", while a word such as "black"
// counts as no colour.
std::optional<QString> move_color_code(const ProblemNode &node) {
    if (!node.move_color) return std::nullopt;
    const QString code = node.move_color->trimmed().toUpper();
    if (code == QLatin1String("B") || code == QLatin1String("W")) return code;
    return std::nullopt;
}

QJsonValue number_or_null(const std::optional<qint64> &value) {
    // JSON numbers are doubles here, so whole numbers stay exact only up to 2^53.
    return value ? QJsonValue(double(*value)) : QJsonValue(QJsonValue::Null);
}

// A setting's value as a number when it reads as a whole number, else null.
QJsonValue setting_number(const QVariant &value) {
    // " 12 " gives 12; "12a", an empty text or an unset value gives null, because ok stays false.
    bool ok = false;
    const qint64 n = value.toString().trimmed().toLongLong(&ok);
    return value.isValid() && ok ? QJsonValue(double(n)) : QJsonValue(QJsonValue::Null);
}

bool is_file(const QString &path) { return !path.isEmpty() && QFileInfo(path).isFile(); }
bool is_folder(const QString &path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

const QString LIZZIE = QStringLiteral("Lizzie");

} // namespace

std::optional<QString> first_variation_move_color(const ProblemNode *root) {
    if (!root) return std::nullopt;
    std::optional<QString> found;
    bool disagree = false;
    // An explicit stack replaces recursion, so a long line of moves does not deepen the call
    // stack. Children are pushed in reverse, which makes the first child the next one popped.
    std::vector<const ProblemNode *> stack;
    for (auto it = root->children.rbegin(); it != root->children.rend(); ++it) stack.push_back(it->get());
    while (!stack.empty() && !disagree) {
        const ProblemNode *node = stack.back();
        stack.pop_back();
        if (const auto code = move_color_code(*node)) {
            // With first moves B, B, W the third one sets disagree; the loop then ends and the
            // result is none, whatever found holds by then.
            if (found && *found != *code) disagree = true;
            found = code;
            continue; // nothing below a branch's first move counts
        }
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it) stack.push_back(it->get());
    }
    return disagree ? std::nullopt : found;
}

LizziePlayerDialogState lizzie_player_dialog_state(const ProblemNode *root, const QVariantMap &settings) {
    LizziePlayerDialogState state;
    // The colour is worked out in layers: the setting gives a default, and a valid PL on the root
    // overrides it. A PL that is neither "B" nor "W" leaves the default standing.
    state.detected = first_variation_move_color(root);
    state.root_color = lizzie::player_to_play_code(
        settings.value(QStringLiteral("first_stone_color"), "Black").toString());
    if (root) {
        if (const QStringList *pl = input::node_property(*root, QStringLiteral("PL")); pl && !pl->isEmpty()) {
            const QString code = pl->back().trimmed().toUpper();
            if (code == QLatin1String("B") || code == QLatin1String("W")) state.root_color = code;
        }
    }
    // The detected colour is part of the condition, so automatic being true guarantees that the
    // dereference on the next line has a value.
    state.automatic = settings.value(QStringLiteral("lizzie_auto_first_move_color"), true).toBool() && state.detected;
    state.initial_color = state.automatic ? *state.detected : state.root_color;
    return state;
}

LizziePlayerChoice lizzie_player_choice(const LizziePlayerDialogState &state, bool check_box_on,
                                        const QString &radio_color) {
    // A ticked box without a detected colour falls back to the radio buttons and is reported as
    // not automatic. A radio value other than "W", even an empty one, gives "B".
    const bool automatic = check_box_on && state.detected;
    return {automatic                           ? *state.detected
            : radio_color == QLatin1String("W") ? QStringLiteral("W")
                                                : QStringLiteral("B"),
            automatic};
}

// The first element is the program and the rest are its arguments; _launch_lizzie splits the list
// that way, so the order matters.
QStringList lizzie_command_line(const QString &java, const QString &jar, const QString &host, int port,
                                const QString &token) {
    return {java,
            QStringLiteral("-jar"),
            jar,
            QStringLiteral("--eklo-bridge"),
            QStringLiteral("%1:%2").arg(host).arg(port),
            QStringLiteral("--eklo-token"),
            token};
}

QString lizzie_import_question(const QString &base_hash, const QString &current_hash) {
    QString text = QStringLiteral("Import the SGF modified in Lizzie?");
    // An unknown base hash adds no warning, since there is nothing to compare with. A known base
    // with an empty current hash does add it, because the two differ.
    if (!base_hash.isEmpty() && base_hash != current_hash)
        text += QStringLiteral(
            "\n\nInput Problems has also changed since export. Importing will replace its current tree.");
    return text;
}

// --- the mixin ------------------------------------------------------------------------------------

LizzieIntegrationMixin::~LizzieIntegrationMixin() {
    // The window closes the bridge before its own parts go; this only covers a forgotten close.
    _close_lizzie_bridge();
}

const QVariantMap &LizzieIntegrationMixin::lizzie_settings() { return lizzie_editor().settings; }

void LizzieIntegrationMixin::_close_lizzie_bridge() {
    // With no bridge this does nothing, so the destructor can call it again after the window
    // already has.
    if (!_lizzie_bridge) return;
    // The destructor runs this too, and an exception leaving a destructor would end the program.
    // Swallowing it also makes sure the reset below is reached.
    try {
        _lizzie_bridge->close();
    } catch (...) {
    }
    _lizzie_bridge.reset();
}

// The callbacks capture this and end in hooks that the derived window implements, so the bridge
// has to be closed while that window is still whole. The options are read only when a bridge is
// created; a later change to them does not reach an existing one.
lizzie::LizzieBridgeServer &LizzieIntegrationMixin::_ensure_lizzie_bridge() {
    if (!_lizzie_bridge)
        _lizzie_bridge = std::make_unique<lizzie::LizzieBridgeServer>(
            [this](const QJsonObject &payload) { _on_lizzie_message_thread(payload); },
            [this](const QString &text) { _lizzie_status(text); }, lizzie_bridge_options());
    return *_lizzie_bridge;
}

void LizzieIntegrationMixin::_lizzie_status(const QString &text) {
    // The text is captured by value because the call runs later, after the caller's string may be
    // gone. If posting fails, the log is written directly on the calling thread.
    if (!lizzie_post([this, text] { lizzie_editor().update_status(text); }))
        lizzie_log(QStringLiteral("[LIZZIE] ") + text);
}

void LizzieIntegrationMixin::_on_lizzie_message_thread(const QJsonObject &payload) {
    if (!lizzie_post([this, payload] { _on_lizzie_message(payload); }))
        lizzie_log(QStringLiteral("[LIZZIE] Could not hand a message to the window"));
}

void LizzieIntegrationMixin::_on_lizzie_message(const QJsonObject &payload) {
    // A missing field reads as an empty string, so each branch supplies its own default text. A
    // type other than these three is ignored.
    const QString type = payload.value(QStringLiteral("type")).toString();
    const QString message = payload.value(QStringLiteral("message")).toString();
    if (type == QLatin1String("status")) {
        lizzie_editor().update_status(message.isEmpty() ? QStringLiteral("Lizzie ready") : message);
    } else if (type == QLatin1String("error")) {
        lizzie_error(message.isEmpty() ? QStringLiteral("Unknown error") : message);
    } else if (type == QLatin1String("return_sgf")) {
        import_returned_sgf(payload);
    }
}

void LizzieIntegrationMixin::import_returned_sgf(const QJsonObject &payload) {
    input::ProblemEditor &editor = lizzie_editor();
    const QJsonValue sgf_value = payload.value(QStringLiteral("sgf"));
    const QString sgf = sgf_value.isString() ? sgf_value.toString() : QString();
    if (sgf.trimmed().isEmpty()) {
        lizzie_error(QStringLiteral("Lizzie returned an empty SGF."));
        return;
    }
    QString base_hash = payload.value(QStringLiteral("base_hash")).toString();
    // The hash in the message wins; the session table is the fallback. Nothing here removes a
    // session's entry, so a second return from the same hand-off still finds its base. An unknown
    // session leaves the hash empty.
    if (base_hash.isEmpty()) {
        const auto known = _lizzie_sessions.find(payload.value(QStringLiteral("session_id")).toString());
        if (known != _lizzie_sessions.end()) base_hash = known->second;
    }
    QString current_hash;
    try {
        // Generating the SGF also replaces empty nodes in the live tree, so this step can alter
        // the tree even if the user then declines the import. A failure is only logged and leaves
        // the hash empty, which makes the question warn whenever a base hash is known.
        current_hash = lizzie::sgf_digest(_generate_lizzie_sgf());
    } catch (const std::exception &e) {
        lizzie_log(QStringLiteral("[LIZZIE] Could not hash the current tree: ") + QString::fromUtf8(e.what()));
    }
    if (!lizzie_ask_yes_no(QStringLiteral("Return from Lizzie"), lizzie_import_question(base_hash, current_hash)))
        return;
    try {
        editor.import_sgf_full(sgf);
        // The path can be resolved only after the import, since it has to lead through the new
        // tree. The returned colour goes on this selected node, whereas the hand-off writes it on
        // the root.
        ProblemNode *selected = lizzie::resolve_node_path(editor.root_node.get(), payload.value("selected_path"));
        const QString to_play = payload.value(QStringLiteral("to_play")).toString().trimmed().toUpper();
        if (selected && (to_play == QLatin1String("B") || to_play == QLatin1String("W")))
            input::set_node_property(*selected, QStringLiteral("PL"), {to_play});
        editor.load_node(selected);
        // Both flags mark the imported tree as unsaved work.
        editor.diagram_modified = true;
        editor.structure_modified = true;
        editor.update_status(QStringLiteral("SGF imported from Lizzie"));
    } catch (const std::exception &e) {
        const QString reason = QString::fromUtf8(e.what());
        lizzie_log(QStringLiteral("[LIZZIE] Could not import returned SGF: ") + reason);
        lizzie_error(QStringLiteral("Could not import returned SGF:\n") + reason);
    }
}

// Serves both the hand-off and the later comparison. A change to the options here alters the
// digest, so a tree exported before the change would look modified.
QString LizzieIntegrationMixin::_generate_lizzie_sgf() {
    input::ProblemEditor &editor = lizzie_editor();
    editor.replace_empty_tree_nodes_with_tenuki();
    ProblemSgfOptions options;
    // The settings are copied so that the extra entry affects this export alone and not the
    // editor's own settings.
    QVariantMap settings = editor.settings;
    settings.insert(QStringLiteral("disable_export_normalization"), true);
    options.settings = settings;
    // Each side falls back to 19 on its own: a board with num_x 9 and num_y 0 is exported as 9 by
    // 19.
    const int width = editor.go_board.num_x > 0 ? editor.go_board.num_x : 19;
    const int height = editor.go_board.num_y > 0 ? editor.go_board.num_y : 19;
    return generate_problem_sgf(editor.root_node.get(), width, height, options);
}

// Writes the colour in each place that holds it: the setting as a word, the root's PL as a code,
// and the editor's current stone colour only while the root is the current node, as deeper nodes
// have their own turn. Returns the code for the message.
QString LizzieIntegrationMixin::_set_explicit_lizzie_player_to_play(const QString &color) {
    input::ProblemEditor &editor = lizzie_editor();
    const QString code = lizzie::player_to_play_code(color);
    const QString word = code == QLatin1String("W") ? QStringLiteral("White") : QStringLiteral("Black");
    editor.settings.insert(QStringLiteral("first_stone_color"), word);
    if (editor.current_node == editor.root_node.get()) editor.current_stone_color = word;
    if (editor.root_node) input::set_node_property(*editor.root_node, QStringLiteral("PL"), {code});
    editor.diagram_modified = true;
    editor.structure_modified = true;
    return code;
}

QString LizzieIntegrationMixin::_default_lizzie_jar() {
    const QString chosen = lizzie_settings().value(QStringLiteral("lizzie_jar_path")).toString();
    // A stored path whose file has gone counts as no choice, and _launch_lizzie then asks the user
    // to select one.
    return is_file(chosen) ? chosen : QString();
}

QString LizzieIntegrationMixin::_default_lizzie_java() {
    const QString chosen = lizzie_settings().value(QStringLiteral("lizzie_java_path")).toString();
    // The bare name "java" is accepted without a file check, as the system looks it up on its
    // search path. A stored path that no longer exists falls back to it.
    return chosen == QLatin1String("java") || is_file(chosen) ? chosen : QStringLiteral("java");
}

// Tries the chosen folder, then the JAR's folder, then its parent, taking the latter two only if
// they hold config.txt. With the JAR in app/target and config.txt in app, the result is app. If
// none fits, the JAR's own folder is used.
QString LizzieIntegrationMixin::_default_lizzie_cwd(const QString &jar_path) {
    const QString chosen = lizzie_settings().value(QStringLiteral("lizzie_working_directory")).toString();
    if (is_folder(chosen)) return chosen;
    const QDir folder = QFileInfo(jar_path).absoluteDir();
    if (QFileInfo(folder.filePath(QStringLiteral("config.txt"))).isFile()) return folder.path();
    QDir parent = folder;
    if (parent.cdUp() && QFileInfo(parent.filePath(QStringLiteral("config.txt"))).isFile()) return parent.path();
    return folder.path();
}

// Reports its own failures, so a caller that gets false needs no further message.
bool LizzieIntegrationMixin::_launch_lizzie(lizzie::LizzieBridgeServer &bridge) {
    const QString jar = _default_lizzie_jar();
    if (jar.isEmpty()) {
        lizzie_error(QStringLiteral("Lizzie JAR was not found. Select it in Settings → Lizzie integration…"));
        return false;
    }
    const QStringList command = lizzie_command_line(_default_lizzie_java(), jar, bridge.host(), bridge.port(),
                                                    bridge.token());
    try {
        _lizzie_process = core::DetachedProcess::start(command.front(), command.mid(1), _default_lizzie_cwd(jar));
    } catch (const core::Error &e) {
        lizzie_error(QStringLiteral("Could not start Lizzie:\n") + e.message());
        return false;
    }
    return true;
}

void LizzieIntegrationMixin::open_current_position_in_lizzie() {
    // Cancelling the dialog leaves before any setting or node is touched.
    const auto choice = _ask_lizzie_player_to_play();
    if (!choice) return;
    input::ProblemEditor &editor = lizzie_editor();
    editor.settings.insert(QStringLiteral("lizzie_auto_first_move_color"), choice->automatic);
    // A failure to write the settings does not stop the hand-off; the choice still holds in
    // memory.
    try {
        lizzie_persist_settings(true);
    } catch (...) {
    }
    // Must come before the SGF is generated, so that the text sent and its digest already contain
    // the new PL.
    const QString to_play = _set_explicit_lizzie_player_to_play(choice->color);
    try {
        lizzie::LizzieBridgeServer &bridge = _ensure_lizzie_bridge();
        const QString sgf = _generate_lizzie_sgf();
        const QString session_id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString base_hash = lizzie::sgf_digest(sgf);
        const LizzieContext where = lizzie_context();
        // The page may be stored under either key; "page" wins if present, even when its value is
        // not a number and is sent as null.
        const QVariant page = lizzie_settings().contains(QStringLiteral("page"))
                                  ? lizzie_settings().value(QStringLiteral("page"))
                                  : lizzie_settings().value(QStringLiteral("page_number"));
        // The braced entries are evaluated after the SGF was generated, so the node path describes
        // the tree as it stands once empty nodes are replaced.
        const QJsonObject message{
            {"type", "open_sgf"},
            {"session_id", session_id},
            {"base_hash", base_hash},
            {"sgf", sgf},
            {"selected_path",
             lizzie::node_path_json(lizzie::node_index_path(editor.root_node.get(), editor.current_node))},
            {"to_play", to_play},
            {"context", QJsonObject{{"book_id", number_or_null(where.book_id)},
                                    {"dia_id", number_or_null(where.dia_id)},
                                    {"n_var", number_or_null(where.n_var)},
                                    {"page", setting_number(page)}}},
            {"return_scope", "full_sgf"},
        };
        // Recorded before sending, so an answer to this session can find its base hash.
        _lizzie_sessions[session_id] = base_hash;
        bridge.send(message);
        if (bridge.connected()) {
            editor.update_status(QStringLiteral("Position sent to Lizzie"));
            return;
        }
        // A process that still runs is not started twice, so asking again while Lizzie is loading
        // only passes another message to the bridge.
        if ((!_lizzie_process || !_lizzie_process->running()) && !_launch_lizzie(bridge)) return;
        editor.update_status(QStringLiteral("Starting Lizzie…"));
    } catch (const core::Error &e) {
        lizzie_log(QStringLiteral("[LIZZIE] Could not send the position: ") + e.message());
        lizzie_error(e.message());
    }
}

void LizzieIntegrationMixin::open_lizzie_integration_settings() {
    // The settings are written only after all three answers are in; cancelling any dialog leaves
    // the earlier configuration untouched.
    const QString current_jar = _default_lizzie_jar();
    const QString jar = lizzie_ask_open_file(QStringLiteral("Select Lizzie JAR"),
                                             {{"Java archive", "*.jar"}, {"All files", "*.*"}},
                                             current_jar.isEmpty() ? QString() : QFileInfo(current_jar).absolutePath());
    if (jar.isEmpty()) return;
    const auto java = lizzie_ask_string(LIZZIE + QStringLiteral(" integration"), QStringLiteral("Java executable:"),
                                        _default_lizzie_java());
    if (!java) return;
    const QString folder = lizzie_ask_directory(QStringLiteral("Select Lizzie working folder (config.txt and engines)"),
                                                _default_lizzie_cwd(jar));
    if (!is_folder(folder)) return;
    QVariantMap &settings = lizzie_editor().settings;
    settings.insert(QStringLiteral("lizzie_jar_path"), jar);
    // A blank answer means "java", unlike a cancelled prompt, which has already returned.
    settings.insert(QStringLiteral("lizzie_java_path"),
                    java->trimmed().isEmpty() ? QStringLiteral("java") : java->trimmed());
    settings.insert(QStringLiteral("lizzie_working_directory"), folder);
    lizzie_persist_settings(false);
}

} // namespace eklo::problems::input_window
