#pragma once
// The problem editor's side of Lizzie: "Open Current Position in Lizzie" hands the whole tree and
// the current node to Lizzie over the bridge (starting Lizzie while it is not connected), after
// asking who plays next and storing the answer as the root's PL; a returned SGF replaces the tree
// after a question; "Lizzie integration…" chooses Lizzie's program file, the Java that runs it and
// its working folder. The window derives from the mixin and answers its hooks with its dialogs
// and its thread; everything here runs on the window's thread except the two callbacks of the
// bridge, which hand their work over at once.
#include "eklo_core/concurrency/detached_process.h"
#include "eklo_problems/domain/problem_node.h"
#include "eklo_problems/lizzie_bridge/lizzie_bridge_server.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace eklo::problems::input {
class ProblemEditor;
}

namespace eklo::problems::input_window {

// The colour of the first moves of the root's variations: below each child of the root, depth
// first, the first nodes with a move colour "B" or "W" (nodes without one are passed through to
// all their children); "B" or "W" when all of them agree, none when they differ or there is none.
std::optional<QString> first_variation_move_color(const ProblemNode *root);

// What the player-to-move dialog starts with.
struct LizziePlayerDialogState {
    std::optional<QString> detected; // first_variation_move_color
    QString root_color;              // the root's last PL when "B" or "W", else first_stone_color's code
    bool automatic = false;          // the check box: lizzie_auto_first_move_color and a detected colour
    QString initial_color;           // the radio buttons: the detected colour when automatic, else the root's
};
LizziePlayerDialogState lizzie_player_dialog_state(const ProblemNode *root, const QVariantMap &settings);

struct LizziePlayerChoice {
    QString color; // "B" or "W"
    bool automatic = false;
};
// "Open Lizzie" with the check box and the radio buttons as they are.
LizziePlayerChoice lizzie_player_choice(const LizziePlayerDialogState &state, bool check_box_on,
                                        const QString &radio_color);

// Java, "-jar", the program file, "--eklo-bridge", "host:port", "--eklo-token", the token.
QStringList lizzie_command_line(const QString &java, const QString &jar, const QString &host, int port,
                                const QString &token);

// The question before a returned SGF replaces the tree; the tree's change since the hand-off is
// told when the hash sent with it is known and differs from the tree's hash now.
QString lizzie_import_question(const QString &base_hash, const QString &current_hash);

class LizzieIntegrationMixin {
public:
    virtual ~LizzieIntegrationMixin();

    // Navigation ▸ "Open Current Position in Lizzie".
    void open_current_position_in_lizzie();
    // Settings ▸ "Lizzie integration…".
    void open_lizzie_integration_settings();

protected:
    // --- what the window provides ---------------------------------------------------------------
    virtual input::ProblemEditor &lizzie_editor() = 0;
    // The window's book diagram: book_id, dia_id, n_var (none when not set).
    struct LizzieContext {
        std::optional<qint64> book_id, dia_id, n_var;
    };
    virtual LizzieContext lizzie_context() const = 0;
    // Runs `call` on the window's thread later; false when it cannot (the window is going).
    virtual bool lizzie_post(std::function<void()> call) = 0;
    // Writes the settings file, and with `owner` also the owning window's settings.
    virtual void lizzie_persist_settings(bool owner) = 0;
    virtual void lizzie_error(const QString &text) = 0; // a box titled "Lizzie"
    virtual bool lizzie_ask_yes_no(const QString &title, const QString &text) = 0;
    virtual QString lizzie_ask_open_file(const QString &title, const QList<QPair<QString, QString>> &types,
                                         const QString &initial_dir) = 0;
    virtual std::optional<QString> lizzie_ask_string(const QString &title, const QString &prompt,
                                                     const QString &initial) = 0;
    virtual QString lizzie_ask_directory(const QString &title, const QString &initial_dir) = 0;
    virtual void lizzie_log(const QString &line) = 0;
    // The bridge's limits (tests shorten the hello's time limit).
    virtual lizzie::LizzieBridgeOptions lizzie_bridge_options() const { return {}; }
    // The player-to-move dialog; none when cancelled.
    virtual std::optional<LizziePlayerChoice> _ask_lizzie_player_to_play() = 0;

    // --- the integration ------------------------------------------------------------------------
    // Closes the bridge when there is one (a running Lizzie is left alone). The window calls it
    // when it closes, before its own parts go.
    void _close_lizzie_bridge();
    // The window's one bridge, made on first use; OSError when no loopback port can be had.
    lizzie::LizzieBridgeServer &_ensure_lizzie_bridge();
    void _lizzie_status(const QString &text);
    void _on_lizzie_message_thread(const QJsonObject &payload);
    void _on_lizzie_message(const QJsonObject &payload);
    // The tree as displayed, empty placeholders removed first, without symmetry, frames or
    // normalisation.
    QString _generate_lizzie_sgf();
    QString _set_explicit_lizzie_player_to_play(const QString &color);
    QString _default_lizzie_jar();
    QString _default_lizzie_java();
    QString _default_lizzie_cwd(const QString &jar_path);
    bool _launch_lizzie(lizzie::LizzieBridgeServer &bridge);

    std::unique_ptr<lizzie::LizzieBridgeServer> _lizzie_bridge;
    std::optional<core::DetachedProcess> _lizzie_process;
    std::map<QString, QString> _lizzie_sessions; // session_id -> base_hash of each hand-off

private:
    void import_returned_sgf(const QJsonObject &payload);
    const QVariantMap &lizzie_settings();
};

} // namespace eklo::problems::input_window
