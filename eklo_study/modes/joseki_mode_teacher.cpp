// JosekiMode: teacher input (clicks that follow the tree or play new moves, in admin mode also
// stored in the tree) and the editing panel of an outside editing host.
#include "eklo_study/modes/joseki_mode.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_study/modes/joseki_symmetry.h"

namespace eklo::study {

namespace {

// The static local is set up on the first call, so the logger is fetched once and not while the
// program's globals are still being built.
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.joseki_mode"));
    return log;
}

// Sources and comments are read and written under this one language code. A text saved here is
// found again only when it is asked for with the same code.
const QString LANGUAGE = QStringLiteral("EN");

QString what(const std::exception &e) { return QString::fromUtf8(e.what()); }

// Builds a one-line text of a move for the log. The numbers are filled in first and the two texts
// together in the last arg call, which replaces both at once, so a percent sign with a digit
// inside the quality text is not taken for a placeholder. A move without a parent shows None.
QString move_record_text(const JosekiMove &m) {
    return QStringLiteral("{move_id: %1, x: %2, y: %3, parent_id: %4, move_quality: %5, position_eval: %6}")
        .arg(m.move_id)
        .arg(m.x)
        .arg(m.y)
        .arg(m.parent_id ? QString::number(*m.parent_id) : QStringLiteral("None"))
        .arg(m.move_quality, m.position_eval);
}

} // namespace

// Both flags change together. _on_board_click asks teacher_input_mode before it looks at the
// replay and guess modes, so while it is on, clicks on the board go to _handle_teacher_input_click
// whatever else is active.
void JosekiMode::_toggle_add_move_mode() {
    teacher_input_mode = !teacher_input_mode;
    add_move_mode = teacher_input_mode;
    if (teacher_input_mode) {
        logger().info(QStringLiteral("Add move mode ENABLED"));
        toolkit::dialogs().show_info(this, QStringLiteral("Add Move Mode"),
                                     QStringLiteral("Click on board to add new variations.\nExisting moves will be "
                                                    "played normally."));
    } else {
        logger().info(QStringLiteral("Add move mode DISABLED"));
        toolkit::dialogs().show_info(this, QStringLiteral("Normal Mode"),
                                     QStringLiteral("Returned to normal viewing mode."));
    }
}

// Turns a click into a tree move in three stages: a move the tree already offers is played as it
// is, an occupied point is refused, and anything else becomes a new variation. In admin mode the
// new variation is stored before it is played.
void JosekiMode::_handle_teacher_input_click(double canvas_x, double canvas_y) {
    if (!board_renderer) return;
    const auto clicked = board_renderer->get_board_coordinates(canvas_x, canvas_y);
    if (!clicked || clicked->x() < 1 || clicked->x() > 19 || clicked->y() < 1 || clicked->y() > 19) return;
    // The tree point shown at the click: on a turned board the inverse of the display symmetry.
    const QPoint tree = apply_symmetry(clicked->x(), clicked->y(), inverse_symmetry(current_symmetry));
    // available_next_moves holds tree coordinates, so the comparison uses the turned-back point
    // and not the clicked one. Returning on a match also keeps an existing child from being stored
    // a second time.
    for (const auto &move : available_next_moves) {
        const auto &[colour, x, y] = move;
        if (x == tree.x() && y == tree.y()) {
            const QString c = colour;
            _play_move(c, x, y);
            logger().info(
                QStringLiteral("Teacher mode: Played existing move %1 at exact position (%2,%3)").arg(c).arg(x).arg(y));
            return;
        }
    }
    // Stones stand on the board at displayed points while moves are kept at tree points, so the
    // tree point is turned to its displayed place before the board is asked.
    const QPoint shown = displayed(tree.x(), tree.y());
    if (!board.get_stone(shown.x(), shown.y()).isEmpty()) {
        logger().info(QStringLiteral("Teacher mode: a stone already stands at (%1,%2)").arg(shown.x()).arg(shown.y()));
        return;
    }
    // The colour follows from the number of entries, and a tenuki counts as one. After B, W and a
    // tenuki by B the size is 3, which is odd, so W is next.
    const QString colour = current_moves.size() % 2 == 0 ? QStringLiteral("B") : QStringLiteral("W");
    // The child has to be in the tree before _play_move runs, because that call makes the tree
    // walker look for this very move. Outside admin mode nothing is stored; if the walker then
    // finds no such move, the step is recorded as not moved and the variation exists only in
    // current_moves.
    if (admin_mode && db) {
        try {
            const qint64 id = db->add_variation(tree.x(), tree.y(), QStringLiteral("norm"), QStringLiteral("even"),
                                                std::nullopt, LANGUAGE);
            if (const auto record = db->tree->get_move(id))
                logger().info(QStringLiteral("New move record: %1").arg(move_record_text(*record)));
            QStringList children;
            for (const auto &child : db->tree->get_children(db->current_position_id))
                children.append(QStringLiteral("%1(%2,%3)").arg(child.move_id).arg(child.x).arg(child.y));
            logger().info(QStringLiteral("Parent's children: [%1]").arg(children.join(QStringLiteral(", "))));
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("Failed to save new move to database: %1").arg(what(e)));
            toolkit::dialogs().show_error(this, QStringLiteral("Database Error"),
                                          QStringLiteral("Failed to save new move to database:\n") + what(e));
            // Leaving here keeps a move that could not be saved off the board, so the board shows
            // no variation that the tree lacks.
            return;
        }
    }
    _play_move(colour, tree.x(), tree.y());
    logger().info(QStringLiteral("Teacher mode: Created new variation - %1 stone at (%2,%3) -> display (%4,%5). Total "
                                 "moves: %6")
                      .arg(colour)
                      .arg(tree.x())
                      .arg(tree.y())
                      .arg(shown.x())
                      .arg(shown.y())
                      .arg(current_moves.size()));
}

void JosekiMode::sync_admin_panel_if_admin() {
    if (admin_mode) _sync_admin_panel_fields();
}

// Fills the editing fields from the move the tree walker stands on. It has to run after the walker
// has stepped, as _play_move and _go_to_start do, or the fields would show the previous move. Each
// widget is tested by itself, since a host may supply only some of them.
void JosekiMode::_sync_admin_panel_fields() {
    if (!admin_mode || !db || !admin_editor) return;
    JosekiAdminPanel &panel = *admin_editor;
    try {
        const auto current = db->get_current_position();
        const auto set_text = [](QPlainTextEdit *edit, const QString &text) {
            if (edit) edit->setPlainText(text);
        };
        // No current move means the root, which has no record to edit, so the fields get neutral
        // values.
        if (!current) {
            if (panel.quality_var) panel.quality_var->set(QStringLiteral("norm"));
            if (panel.eval_var) panel.eval_var->set(QStringLiteral("even"));
            if (panel.source_var) panel.source_var->set(QString());
            set_text(panel.short_comment, QString());
            set_text(panel.full_comment, QString());
            return;
        }
        const auto move = db->tree->get_move(*current);
        if (!move) {
            logger().warning(QStringLiteral("❌ Move %1 not found in database").arg(*current));
            return;
        }
        // An empty quality or evaluation in the record is shown as norm or even, the same values a
        // new variation is stored with.
        if (panel.quality_var)
            panel.quality_var->set(move->move_quality.isEmpty() ? QStringLiteral("norm") : move->move_quality);
        if (panel.eval_var)
            panel.eval_var->set(move->position_eval.isEmpty() ? QStringLiteral("even") : move->position_eval);
        if (panel.tenuki_var) panel.tenuki_var->set(move->possible_tenuki);
        if (panel.shicho_var) panel.shicho_var->set(move->shicho_breaker);
        if (panel.source_var) panel.source_var->set(db->tree->get_source(*current, LANGUAGE).value_or(QString()));
        if (move->comment_key) {
            if (const auto comment = db->tree->get_comment(*move->comment_key, LANGUAGE)) {
                set_text(panel.short_comment, comment->short_comment);
                set_text(panel.full_comment, comment->full_comment);
            } else {
                logger().warning(QStringLiteral("⚠️ No comment data found for key: %1").arg(*move->comment_key));
            }
        } else {
            set_text(panel.short_comment, QString());
            set_text(panel.full_comment, QString());
        }
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error syncing admin panel fields: %1").arg(what(e)));
    }
}

// Common gate of the change handlers: gives the id of the move to edit, or nothing outside admin
// mode, without a tree or at the root. A returned id therefore also tells the caller that db is
// set. The handler name serves only the debug line.
std::optional<qint64> JosekiMode::admin_move(const char *handler) const {
    if (!admin_mode || !db) return std::nullopt;
    const auto current = db->get_current_position();
    if (!current) logger().debug(QStringLiteral("%1: no move at the root").arg(QString::fromLatin1(handler)));
    return current;
}

void JosekiMode::_on_quality_changed() {
    try {
        const auto id = admin_move("quality");
        if (!id || !admin_editor || !admin_editor->quality_var) return;
        const QString value = admin_editor->quality_var->get();
        // An empty choice is not written, so the quality in the record stays as it is.
        if (!value.isEmpty()) db->tree->update_move(*id, value);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating move quality: %1").arg(what(e)));
    }
}

void JosekiMode::_on_eval_changed() {
    try {
        const auto id = admin_move("evaluation");
        if (!id || !admin_editor || !admin_editor->eval_var) return;
        const QString value = admin_editor->eval_var->get();
        // update_move takes its fields by position: quality, evaluation, comment key, tenuki,
        // shicho. The handlers pass nullopt for the places before the one they mean, so a change
        // in that order must be followed in all of them.
        if (!value.isEmpty()) db->tree->update_move(*id, std::nullopt, value);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating position evaluation: %1").arg(what(e)));
    }
}

void JosekiMode::_on_tenuki_changed() {
    try {
        const auto id = admin_move("tenuki");
        if (!id) return;
        const bool on = admin_editor && admin_editor->tenuki_var && admin_editor->tenuki_var->get();
        db->tree->update_move(*id, std::nullopt, std::nullopt, std::nullopt, on);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating possible tenuki: %1").arg(what(e)));
    }
}

void JosekiMode::_on_shicho_changed() {
    try {
        const auto id = admin_move("shicho");
        if (!id) return;
        const bool on = admin_editor && admin_editor->shicho_var && admin_editor->shicho_var->get();
        db->tree->update_move(*id, std::nullopt, std::nullopt, std::nullopt, std::nullopt, on);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating shicho breaker: %1").arg(what(e)));
    }
}

// Saves the source text of the current move. Text that is empty after trimming deletes the entry,
// so clearing the field removes the source and does not store a blank one.
void JosekiMode::_on_source_changed() {
    try {
        if (!admin_mode || !db) return;
        const auto id = db->get_current_position();
        if (!id) return;
        const QString value = admin_editor && admin_editor->source_var ? admin_editor->source_var->get().trimmed()
                                                                       : QString();
        if (value.isEmpty()) {
            db->tree->delete_source(*id, LANGUAGE);
            return;
        }
        db->tree->add_source(*id, LANGUAGE, value);
        // A non-empty value can only have been read from the panel, so admin_editor is set at this
        // point. The host's list is reloaded after the write so that it can show the new source.
        if (admin_editor->_load_source_list) admin_editor->_load_source_list();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating source: %1").arg(what(e)));
    }
}

void JosekiMode::_on_short_comment_changed() {
    try {
        const auto id = admin_move("short comment");
        if (!id) return;
        const QString text = admin_editor && admin_editor->short_comment
                                 ? admin_editor->short_comment->toPlainText().trimmed()
                                 : QString();
        write_comment(*id, text, true);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating short comment: %1").arg(what(e)));
    }
}

void JosekiMode::_on_full_comment_changed() {
    try {
        const auto id = admin_move("full comment");
        if (!id) return;
        const QString text = admin_editor && admin_editor->full_comment
                                 ? admin_editor->full_comment->toPlainText().trimmed()
                                 : QString();
        write_comment(*id, text, false);
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error updating full comment: %1").arg(what(e)));
    }
}

// Saves one half of a move's comment and carries the other half over. Callers pass an id from
// admin_move, which guarantees that db is set.
void JosekiMode::write_comment(qint64 move_id, const QString &text, bool short_text) {
    const auto move = db->tree->get_move(move_id);
    if (!move) {
        logger().warning(QStringLiteral("Move %1 not found").arg(move_id));
        return;
    }
    // Comments hang on a key and not on the move itself. A move without a key gets one made from
    // its id, so move 42 gets admin_42, and the key is written to the move first so that later
    // lookups find the text.
    QString key = move->comment_key.value_or(QString());
    if (key.isEmpty()) {
        key = QStringLiteral("admin_%1").arg(move_id);
        db->tree->update_move(move_id, std::nullopt, std::nullopt, key);
    }
    // add_comment takes both texts together, so the half that is not being edited is read back
    // first. Without this, saving a short comment would pass an empty full comment along with it.
    const auto stored = db->tree->get_comment(key, LANGUAGE);
    const QString other = stored ? (short_text ? stored->full_comment : stored->short_comment) : QString();
    if (short_text) db->tree->add_comment(key, LANGUAGE, text, other);
    else db->tree->add_comment(key, LANGUAGE, other, text);
}

} // namespace eklo::study
