// "Save to Book DB": the edited problem into the editor's slot of the book, then the owner's page
// refreshed and, when asked, the editor closed.
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_problems/input_problems/editor_owner.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"
#include "eklo_problems/input_window/book_slot_rules.h"
#include "eklo_problems/input_window/db_adapter.h"

#include <QPlainTextEdit>
#include <QPointer>

#include <algorithm>

namespace eklo::problems::input {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input");
    return l;
}
using core::error_text;
// Goes through the text form, so numbers and numeric strings are both accepted: " 12 " gives 12,
// while an empty value or "3.5" gives no value. Callers rely on this to tell a missing number from
// 0.
std::optional<int> whole(const QVariant &v) {
    bool ok = false;
    const int n = v.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// The window's questions of a save.
class WindowSaveQuestions : public input_window::BookSaveQuestions {
public:
    explicit WindowSaveQuestions(QWidget *parent) : parent_(parent) {}
    // The optional leaves room for a third answer beside yes and no.
    std::optional<bool> shared_sgf(const QString &text) override {
        return toolkit::dialogs().ask_yes_no_cancel(parent_, QStringLiteral("Shared SGF"), text);
    }
    bool update_diagram(const QString &text) override {
        return toolkit::dialogs().ask_yes_no(parent_, QStringLiteral("Update Diagram"), text);
    }

private:
    // Not owned. The questions object lives on the stack of one save, during which the window
    // exists.
    QWidget *parent_;
};
} // namespace

// The first flag stops a second save from starting while the dialogs of the running one process
// events. The second covers the time between a finished save and the delayed closing of the
// window.
void VedavAdaredidWindow::save_to_book_db() {
    if (_book_save_in_progress || _book_save_close_pending || destroyed_) return;
    _book_save_in_progress = true;
    try {
        _save_to_book_db_impl();
    } catch (const std::exception &e) {
        // Catches what _save_to_book_db_impl lets through, such as an error in the steps after the
        // write, so that the progress flag below is still cleared and later saves are not blocked.
        logger().error(QStringLiteral("[SAVE_BOOK_DB] %1").arg(error_text(e)));
    }
    _book_save_in_progress = false;
}

void VedavAdaredidWindow::_show_saved_notice(const QString &title, const QString &text) {
    // The two-argument form of arg replaces both places in one pass, so a "%1" inside the title is
    // not taken for a place to fill.
    logger().info(QStringLiteral("[%1] %2").arg(title, text));
    editor_->update_status(text);
    update_status_widgets();
}

// Both sizes must be whole numbers, otherwise the earlier size is kept. Each is held within 5 to
// 25, so 30 by 4 is remembered as 25 by 5. If the settings file cannot be written, the size still
// applies in memory.
void VedavAdaredidWindow::_remember_last_board_size(const QVariant &width, const QVariant &height) {
    const auto w = whole(width), h = whole(height);
    if (!w || !h) return;
    const int cw = std::clamp(*w, 5, 25), ch = std::clamp(*h, 5, 25);
    _last_saved_board_size = std::pair{cw, ch};
    editor_->settings["last_db_board_w"] = cw;
    editor_->settings["last_db_board_h"] = ch;
    try {
        save_settings_to_file();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Board size not written: %1").arg(error_text(e)));
    }
}

// Collects the editor's slot, the last choices and the board size into one value, from which the
// defaults of both the single and the several-slot dialog are worked out.
input_window::SaveDialogState VedavAdaredidWindow::_save_dialog_state() const {
    input_window::SaveDialogState s;
    s.n_var = n_var;
    s.page_num = editor_->page_num;
    s.dia_position = editor_->dia_position;
    s.last_variant_choice = _last_variant_choice;
    s.last_page_choice = _last_page_choice;
    s.last_position_choice = _last_position_choice;
    s.last_symmetry_choice = _last_symmetry_choice;
    s.last_normalize_choice = _last_normalize_choice;
    s.last_saved_board_size = _last_saved_board_size;
    s.source_reference = _book_db_source_reference;
    // The variation on the board is looked up only for a numbered slot; with n_var at 0 or absent
    // the field keeps its default.
    if (n_var.value_or(0) > 0)
        s.shown_variation = input_window::leaf_variation_number(editor_->root_node.get(), editor_->current_node);
    s.board_width = editor_->board_width();
    s.board_height = editor_->board_height();
    s.settings = editor_->settings;
    return s;
}

// Generates the text under two temporary editor settings and puts the earlier values back on
// success and on failure alike. The save, its preview and the several-slot save all come through
// here, so equal arguments on an unchanged problem are treated the same way in each.
QString VedavAdaredidWindow::_sgf_for_book_save(int symmetry, bool normalise, int first_move_number,
                                                const QString &language, std::optional<std::pair<int, int>> size) {
    const QVariant normalisation = editor_->settings.value("disable_export_normalization");
    const QVariant start = editor_->settings.value("move_sequence_start_number");
    const auto restore = [&] {
        editor_->settings["disable_export_normalization"] = normalisation;
        editor_->settings["move_sequence_start_number"] = start;
    };
    // The setting is a negative one: normalise true is stored as false.
    editor_->settings["disable_export_normalization"] = !normalise;
    editor_->settings["move_sequence_start_number"] = first_move_number;
    QString sgf;
    try {
        // Must come before the generation, so that the current node's latest state is in the text.
        editor_->sync_current_node_state();
        // Symmetry 0 or below is passed as no symmetry at all; 3 is passed as 3.
        sgf = editor_->generate_sgf(symmetry > 0 ? std::optional<int>(symmetry) : std::nullopt, language, size);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return sgf;
}

// The dialog is skipped only when its setting is off, page and position are both known and there
// is no source reference. In that case the slot comes from the editor, and symmetry and
// normalisation from the last choices. An empty result from the dialog ends the save in the
// caller.
std::optional<input_window::BookSaveParameters> VedavAdaredidWindow::_book_save_parameters() {
    if (setting_bool(editor_->settings, "show_book_save_dialog", true) || !editor_->page_num ||
        !editor_->dia_position || _book_db_source_reference)
        return _open_enhanced_save_dialog();
    input_window::BookSaveParameters p;
    p.variant = n_var.value_or(0);
    // A numbered slot follows the variation on the board: with n_var 1 and the current node in
    // variation 3, the save goes to variant 3. Variant 0 stays 0, and n_var is used when no
    // variation number is found.
    if (p.variant > 0) {
        if (const auto shown = input_window::leaf_variation_number(editor_->root_node.get(), editor_->current_node))
            p.variant = *shown;
    }
    p.symmetry = _last_symmetry_choice;
    p.normalise = _last_normalize_choice;
    p.page = *editor_->page_num;
    p.position = *editor_->dia_position;
    p.board_width = editor_->board_width();
    p.board_height = editor_->board_height();
    // A missing or non-numeric start counts as 1, and so do 0 and negative values; "12" gives 12.
    p.first_move_number = std::max(1, whole(editor_->settings.value("move_sequence_start_number")).value_or(1));
    return p;
}

// Works in two stages. Up to the end of the first try block a return or an error ends the save,
// and a caught error is shown to the user. After it the record is already stored, so the editor
// takes over the outcome and a failing page reload or redraw is logged without calling the save
// failed.
void VedavAdaredidWindow::_save_to_book_db_impl() {
    // A recognition target overrides the editor's own slot, field by field: entries that are not
    // whole numbers leave the present value alone. This runs before the context check, so a target
    // can supply a missing book or variant.
    if (_recognition_book_save_target) {
        const QVariantMap &t = *_recognition_book_save_target;
        if (const auto v = whole(t.value("book_id"))) editor_->book_id = *v;
        if (const auto v = whole(t.value("dia_id"))) dia_id = *v;
        if (const auto v = whole(t.value("n_var"))) n_var = *v;
        if (const auto v = whole(t.value("page_num"))) editor_->page_num = *v;
        if (const auto v = whole(t.value("dia_position"))) editor_->dia_position = *v;
    }
    // Both values are optional, so this tests presence and not zero: n_var 0 is a valid slot and
    // passes.
    if (!editor_->book_id || !n_var) {
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Book context missing. Cannot save to Book DB."));
        return;
    }
    BookDbConnection db = _get_book_db_connection();
    if (!db.connection) return;
    std::optional<input_window::BookSaveOutcome> outcome;
    try {
        input_window::BookDiagramSave saver(db.connection, db.schema, *editor_->book_id);
        // Checked before the dialog and the confirmation, so the user is not asked about a save
        // this database cannot take.
        if (!saver.schema_supported()) {
            toolkit::dialogs().show_error(this, QStringLiteral("Database Schema Error"),
                                          QStringLiteral("This database does not have a supported schema.\n\n"
                                                         "Expected: Book_Diagrams, Book_Pages, Page_Diagram_Links "
                                                         "tables.\nPlease use a database with the new schema."));
            return;
        }
        try {
            // The box's text goes into the editor before any SGF is generated, since the text is
            // built from the editor and not from the box. A failure here is logged and the save
            // continues.
            if (comment_box) editor_->save_comment_draft(comment_box->toPlainText());
        } catch (const std::exception &e) {
            logger().warning(QStringLiteral("Comment draft not stored: %1").arg(error_text(e)));
        }
        const auto parameters = _book_save_parameters();
        if (!parameters) return;
        if (!editor_->confirm_game_save(QStringLiteral("Book DB"))) return;
        input_window::BookSaveContext context;
        context.book_id = *editor_->book_id;
        if (dia_id) context.dia_id = *dia_id;
        context.page_num = editor_->page_num;
        context.dia_position = editor_->dia_position;
        context.n_var = n_var;
        context.loaded_dia_id = _book_db_loaded_dia_id;
        context.recognition_target = _recognition_book_save_target;
        context.confirm_updates = setting_bool(editor_->settings, "confirm_game_save", true);
        context.board_width = editor_->board_width();
        context.board_height = editor_->board_height();
        context.replacement_record = _book_replacement_problem_record;
        // Handed over as a function so that the text is made when it is asked for, with the
        // arguments given at that moment.
        const auto make_sgf = [this](int symmetry, bool normalise, int first_move) {
            return _sgf_for_book_save(symmetry, normalise, first_move);
        };
        // The callback receives the connection from its caller, so the translations are written
        // through that one instead of a second connection.
        saver.save_translations = [this](const book::ConnectionPtr &connection, qint64 record, const QString &sgf,
                                         const input_window::BookSaveParameters &p, int width, int height) {
            _save_diagram_translations(connection, record, sgf, p, width, height);
        };
        WindowSaveQuestions questions(this);
        // These two choices are remembered before the write and so survive a cancelled or failed
        // one. Variant, page and position are taken only from a completed save.
        _last_symmetry_choice = parameters->symmetry;
        _last_normalize_choice = parameters->normalise;
        outcome = saver.write(context, *parameters, make_sgf, questions);
        // An outcome that is not saved ends here without a message, and the editor keeps its slot
        // and its modified marks.
        if (!outcome->saved) return;
        _last_variant_choice = outcome->variant;
        _last_page_choice = outcome->page;
        _last_position_choice = outcome->position;
        _remember_last_board_size(outcome->width, outcome->height);
        // Closed before the owner is asked to reload and redraw its pages from the database.
        saver.close();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("[SAVE_BOOK_DB] Save failed: %1").arg(error_text(e)));
        toolkit::dialogs().show_error(this, QStringLiteral("Error"),
                                      QStringLiteral("Failed to save to Book DB: %1").arg(error_text(e)));
        return;
    }

    // The slot is taken from the outcome and not from the parameters, so the editor points at the
    // place that was really written and the next save starts from there.
    editor_->page_num = outcome->page;
    editor_->dia_position = outcome->position;
    n_var = outcome->variant;
    dia_id = static_cast<int>(outcome->dia_id);
    _book_replacement_updated_pages = outcome->replacement_pages;
    if (outcome->replacement_problem_id) _book_replacement_problem_id = outcome->replacement_problem_id;
    // Cleared only after a stored save, so that a cancelled or failed one leaves the problem
    // marked as changed.
    editor_->structure_modified = false;
    editor_->texts_modified.clear();
    if (comment_box && editor_->current_node && editor_->current_node->comment.isEmpty() &&
        !comment_box->toPlainText().trimmed().isEmpty()) {
        logger().warning("[SAVE_BOOK_DB] The node's comment was empty while the box held text: taken from the box");
        editor_->current_node->comment = comment_box->toPlainText();
    }
    _show_saved_notice(QStringLiteral("Success"), outcome->notice);

    // The parent may be absent or may be a widget without this interface. Both give null, which
    // skips the page work below but not the closing of the window or the follow-up callback.
    auto *owner = dynamic_cast<ProblemEditorOwner *>(parentWidget());
    if (owner) {
        try {
            owner->reload_page_diagram_boxes();
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("[SAVE_BOOK_DB] Page boxes not reloaded: %1").arg(error_text(e)));
        }
    }
    // A copy, so that the loop below does not walk the member list while the owner's code is
    // running.
    const QList<int> replacement_pages = _book_replacement_updated_pages;
    bool redrawn = false;
    if (owner && _update_book_pdf_immediately) {
        try {
            // With no replaced pages only the saved slot is redrawn: page 12, position 3 asks for
            // page 12 with {3}. With replaced pages 4 and 5, each is asked for with an empty
            // position list, and the first that fails ends the loop.
            if (replacement_pages.isEmpty()) {
                redrawn = owner->redraw_problem_book_page_from_database(outcome->page, {outcome->position})
                              .value_or(false);
            } else {
                redrawn = true;
                for (const int page : replacement_pages) {
                    if (!owner->redraw_problem_book_page_from_database(page, {}).value_or(false)) {
                        redrawn = false;
                        break;
                    }
                }
            }
        } catch (const std::exception &e) {
            redrawn = false;
            logger().error(QStringLiteral("[SAVE_BOOK_DB] Page not redrawn: %1").arg(error_text(e)));
        }
        // The rebuild is the fallback for a redraw that failed or gave no answer. A caller that
        // has set _defer_book_pdf_rebuild does not get it here.
        if (!redrawn && !_defer_book_pdf_rebuild) owner->rebuild_problem_book_from_saved_edits();
    }
    _last_book_pdf_redraw_succeeded = redrawn;
    // The replacement is used up once its pages were reported, so a later save does not pass the
    // same record again.
    if (!replacement_pages.isEmpty()) {
        _book_replacement_problem_record.reset();
        _book_replacement_updated_pages.clear();
    }
    // The callback is taken out and the member cleared before anything is scheduled, so it runs
    // once per save. The explicit null is needed because a moved-from function object is not sure
    // to be empty.
    auto after = std::move(_after_book_db_save);
    _after_book_db_save = nullptr;
    _defer_book_pdf_rebuild = false;
    // Becomes null if the owner is deleted before the idle step runs; the callback is then called
    // directly and not scheduled on a dead widget.
    QPointer<QWidget> owner_widget = parentWidget();
    if (_close_after_book_db_save && _auto_close_after_book_save_enabled()) {
        _book_save_close_pending = true;
        // The window must not be destroyed from inside its own method: save_to_book_db still
        // writes a member after this returns. The callback and the owner pointer are captured by
        // value because the window's members cannot be used after destroy().
        toolkit::scheduler().after_idle(this, [this, after, owner_widget] {
            destroy();
            if (!after) return;
            if (owner_widget) toolkit::scheduler().after_idle(owner_widget, after);
            else after();
        });
    } else if (after) {
        // The window stays open here, and the callback still waits for the owner's idle time when
        // there is an owner.
        if (owner_widget) toolkit::scheduler().after_idle(owner_widget, after);
        else after();
    }
}

} // namespace eklo::problems::input
