// The fuseki viewer's walk through the tree: by place, back and forward, to the end of the main
// line, and the auto-play.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_study/modes/fuseki_viewer.h"

#include <QPushButton>

#include <algorithm>

namespace eklo::study {

namespace {

// Bounds both passes of _go_to_end, the counting one and the walking one, so a single jump takes
// at most 100 steps however deep the tree goes.
constexpr int END_LIMIT = 100;
constexpr int LONG_VARIATION = 30;

// Puts the highest key first: games played, or black's share of wins. By win rate, 6 wins in 10
// games (0.6) come before 50 in 100 (0.5); by games the order is reversed. A child without games
// gets 0.0, which avoids dividing by zero.
QList<FusekiContinuation> sorted_by_mode(QList<FusekiContinuation> children, bool by_win_rate) {
    const auto key = [by_win_rate](const FusekiContinuation &c) {
        if (!by_win_rate) return double(c.games);
        return c.games > 0 ? double(c.black_wins) / c.games : 0.0;
    };
    // Equal keys keep the order they came in, so ties do not change places between calls.
    std::stable_sort(children.begin(), children.end(),
                     [&](const FusekiContinuation &a, const FusekiContinuation &b) { return key(a) > key(b); });
    return children;
}

} // namespace

// Callers may pass any integer: an index outside the list, or a failing query, returns before the
// history or the position is touched.
void FusekiViewer::_navigate_to_child(int index) {
    QList<FusekiContinuation> entries;
    try {
        entries = continuations();
    } catch (const std::exception &) {
        return;
    }
    if (index < 0 || index >= entries.size()) return;
    last_child_index = index;
    // The last history entry has to name the position on show, because _go_back drops that entry
    // and loads the one before it.
    move_history.append(entries[index].move_id);
    _load_position(entries[index].move_id);
    if (!_has_children()) show_variant_end();
}

void FusekiViewer::show_variant_end() {
    if (board_canvas->width() <= 1 || board_canvas->height() <= 1) return;
    toolkit::ItemStyle style;
    style.fill = QColor(Qt::blue);
    QFont font(QStringLiteral("Arial"));
    font.setPointSize(20);
    font.setBold(true);
    style.font = font;
    style.tags = {QStringLiteral("variant_end")};
    board_canvas->create_text(QPointF(board_canvas->width() / 2.0, board_canvas->height() / 2.0),
                              QStringLiteral("🏁 End of variant"), style);
    // The canvas may be gone when the five seconds are over; the QPointer then reads null and the
    // callback does nothing.
    QPointer<toolkit::TagCanvas> canvas(board_canvas);
    toolkit::scheduler().after(this, 5000, [canvas] {
        if (canvas) canvas->delete_items(QStringLiteral("variant_end"));
    });
}

// With a history of 0, 12, 40 this drops 40 and loads 12. The first entry is never removed, so
// last() has something to return.
void FusekiViewer::_go_back() {
    if (move_history.size() <= 1) return;
    move_history.removeLast();
    _load_position(move_history.last());
}

void FusekiViewer::_go_back_n(int n) {
    for (int i = 0; i < n && move_history.size() > 1; ++i) _go_back();
}

void FusekiViewer::_go_to_root() {
    move_history = {0};
    last_child_index = 0;
    _load_position(0);
}

void FusekiViewer::_go_forward_n(int n) {
    for (int i = 0; i < n; ++i) {
        if (!_has_children()) break;
        _navigate_to_child(last_child_index);
    }
}

void FusekiViewer::_go_forward_variant_a() { _navigate_to_child(0); }

void FusekiViewer::_select_variant_by_letter(const QString &letter) {
    if (letter.isEmpty()) return;
    // Turns "c" into 67 - 65 = 2, the third continuation. Characters before A give a negative
    // index, which _navigate_to_child refuses.
    _navigate_to_child(letter.toUpper().at(0).unicode() - u'A');
}

// A missing browser and a failed query both give an empty list, so callers treat them like the end
// of a line.
QList<FusekiContinuation> FusekiViewer::_get_variants() {
    if (!browser_) return {};
    try {
        return sorted_by_mode(browser_->children(current_move_id), sort_by_winrate.get());
    } catch (const std::exception &) {
        return {};
    }
}

void FusekiViewer::_go_to_end() {
    if (!browser_) return;
    int count = 0;
    try {
        // The first pass moves a local node, leaving board and history alone until the user has
        // agreed to a long walk.
        qint64 node = current_move_id;
        for (int i = 0; i < END_LIMIT; ++i) {
            const auto children = sorted_by_mode(browser_->children(node), sort_by_winrate.get());
            if (children.isEmpty()) break;
            node = children.first().move_id;
            ++count;
        }
    } catch (const std::exception &) {
        return;
    }
    if (count > LONG_VARIATION &&
        !toolkit::dialogs().ask_yes_no(
            this, QStringLiteral("Long Variation"),
            QStringLiteral("Variant A continues for %1 more moves.\n\nNavigate to the end?").arg(count))) {
        return;
    }
    int steps = 0;
    // _navigate_to_child can return without moving, so the step count is what guarantees that this
    // loop ends.
    while (steps < END_LIMIT && _has_children() && !_get_variants().isEmpty()) {
        _navigate_to_child(0);
        ++steps;
    }
    if (steps >= END_LIMIT) {
        core::get_logger(QStringLiteral("eklo.study.fuseki"))
            .warning(QStringLiteral("Reached maximum depth limit (%1) in _go_to_end()").arg(END_LIMIT));
    }
}

void FusekiViewer::_toggle_auto_play() {
    if (auto_play_active) {
        _stop_auto_play();
    } else {
        _start_auto_play();
    }
}

void FusekiViewer::_start_auto_play() {
    // Set before the first step, since _auto_play_step returns at once while the flag is clear.
    auto_play_active = true;
    auto_play_button->setText(QStringLiteral("⏸ Stop Auto"));
    _auto_play_step();
}

void FusekiViewer::_stop_auto_play() {
    auto_play_active = false;
    if (auto_play_button) auto_play_button->setText(QStringLiteral("▶ Auto Play"));
    if (auto_play_timer) toolkit::scheduler().cancel(auto_play_timer);
    auto_play_timer = 0;
}

void FusekiViewer::_auto_play_step() {
    // The timer that led here has fired; clearing its id keeps _stop_auto_play from cancelling a
    // stale one.
    auto_play_timer = 0;
    if (!auto_play_active) return;
    const auto schedule = [this] {
        auto_play_timer = toolkit::scheduler().after(this, auto_play_delay, [this] { _auto_play_step(); });
    };
    if (!_get_variants().isEmpty()) {
        _navigate_to_child(0);
        schedule();
        return;
    }
    if (move_history.size() > 1) {
        // Saved before _go_back, which loads another position.
        const qint64 finished = current_move_id;
        _go_back();
        const auto variants = _get_variants();
        for (int i = 0; i < variants.size(); ++i) {
            if (variants[i].move_id == finished && i + 1 < variants.size()) {
                _navigate_to_child(i + 1);
                break;
            }
        }
        schedule();
        return;
    }
    _stop_auto_play();
}

} // namespace eklo::study
