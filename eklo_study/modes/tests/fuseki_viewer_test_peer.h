/*
 * Forwards each call to one FusekiViewer and keeps no state of its own, so a test runs the
 * viewer's code without finding the widget that triggers it. The viewer is held by reference and
 * has to outlive the peer.
 */
#pragma once
// What tests reach of the fuseki viewer beyond its public face: the operations its buttons, keys and lists call.
#include "eklo_study/modes/fuseki_viewer.h"

namespace eklo::study {

class FusekiViewerTestPeer {
public:
    explicit FusekiViewerTestPeer(FusekiViewer &window) : w_(window) {}

    void go_back() { w_._go_back(); }
    void go_back_n(int n) { w_._go_back_n(n); }
    void go_forward_n(int n) { w_._go_forward_n(n); }
    void go_to_end() { w_._go_to_end(); }
    void go_to_root() { w_._go_to_root(); }
    void load_position(qint64 move_id) { w_._load_position(move_id); }
    void navigate_to_child(int index) { w_._navigate_to_child(index); }
    void show_database_stats() { w_._show_database_stats(); }
    void select_variant_by_letter(const QString &letter) { w_._select_variant_by_letter(letter); }
    void switch_database(const QString &db_id) { w_._switch_database(db_id); }
    void toggle_auto_play() { w_._toggle_auto_play(); }
    void view_selected_game() { w_._view_selected_game(); }
    // The viewer's first argument is fixed to null here, so a test chooses just the mode, starting
    // id, count and missing-only flag.
    void start_update_tree(const QString &mode, const QString &from_id, const QString &count, bool only_missing) {
        w_._start_update_tree(nullptr, mode, from_id, count, only_missing);
    }
    void show_update_tree_dialog() { w_._show_update_tree_dialog(); }
    void import_all_games() { w_._import_all_games(); }
    void import_one_game() { w_._import_one_game(); }
    void recreate_tree() { w_._recreate_tree(); }
    void set_adder_factory(FusekiAdderFactory factory) { w_.adder_factory_ = std::move(factory); }
    // Refers to the viewer's live list, as move_history does; take a copy to compare before and
    // after an operation.
    const QList<QAction *> &import_actions() const { return w_.import_actions_; }
    const QList<qint64> &move_history() const { return w_.move_history; }

private:
    FusekiViewer &w_;
};

} // namespace eklo::study
