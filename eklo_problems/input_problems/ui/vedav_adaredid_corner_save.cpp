// File ▸ "Save to Problem DB…": the "Save Problem" dialog over the corner problem database.
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_problems/input_problems/ui/corner_save_dialog.h"
#include "eklo_problems/input_problems/ui/vedav_adaredid_window.h"

#include <QDateTime>
#include <QDir>
#include <QPlainTextEdit>

#include <exception>
#include <memory>

namespace eklo::problems::input {

namespace {

const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input.corner_save");
    return l;
}

// The save's questions as message boxes over the dialog.
class BoxQuestions : public CornerSaveQuestions {
public:
    // Each answer is returned as the dialog service gives it; the decisions are made in
    // save_corner_problem, which knows only the question interface.
    explicit BoxQuestions(QWidget *parent) : parent_(parent) {}
    void inform(const QString &title, const QString &text) override {
        toolkit::dialogs().show_info(parent_, title, text);
    }
    bool ask_yes_no(const QString &title, const QString &text) override {
        return toolkit::dialogs().ask_yes_no(parent_, title, text);
    }
    std::optional<QString> ask_text(const QString &title, const QString &prompt) override {
        return toolkit::dialogs().ask_string(parent_, title, prompt);
    }
    void error(const QString &title, const QString &text) override {
        toolkit::dialogs().show_error(parent_, title, text);
    }

private:
    QWidget *parent_;
};

} // namespace

// The metadata must be applied first, because the dialog's opening values are built from
// prefill_meta.
void VedavAdaredidWindow::save_db() {
    apply_prefill_meta();
    _open_save_db_dialog();
}

// Without a working folder the process's current directory is used. The location is worked out
// again at each call, once to open the database and once more for each save.
CornerSaveLocation VedavAdaredidWindow::_corner_save_location() const {
    return corner_save_location(where_.working_folder.isEmpty() ? QDir::currentPath() : where_.working_folder);
}

// Reads the starting position from the root node, not from the node on the board. Coordinates
// count from 1 and run column by column, so (1,1) and (1,2) come before (2,1). Points that are
// neither black nor white are left out.
std::pair<corner::Coords, corner::Coords> VedavAdaredidWindow::_root_stones() const {
    corner::Coords black, white;
    const ProblemPosition &root = editor_->root_node->board_state;
    for (int x = 1; x <= root.width(); ++x)
        for (int y = 1; y <= root.height(); ++y) {
            const go::Color c = root.stones.color_at({x, y});
            if (c == go::Color::Black) black.push_back({x, y});
            else if (c == go::Color::White) white.push_back({x, y});
        }
    return {black, white};
}

void VedavAdaredidWindow::_open_save_db_dialog() {
    // The pointer deletes the dialog when this function ends, although it also has a Qt parent;
    // otherwise each opening would leave a dialog behind until the window closes. Null means the
    // database did not open and the user has been told.
    std::unique_ptr<CornerSaveDialog> dialog(_make_save_db_dialog());
    if (dialog) dialog->exec();
}

CornerSaveDialog *VedavAdaredidWindow::_make_save_db_dialog() {
    // Shared with the dialog's callbacks, which capture the pointer by value and so keep the
    // database object alive after this function returns.
    std::shared_ptr<corner::CornerProblemDB> db;
    try {
        db = std::make_shared<corner::CornerProblemDB>(_corner_save_location().database);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("DB"),
                                      QStringLiteral("Open DB error: ") + QString::fromUtf8(e.what()));
        return nullptr;
    }
    CornerSaveDialogContext context;
    const ProblemNode *root = editor_->root_node.get();
    // A missing root node gives an empty comment.
    context.opening = open_corner_save(*db, editing_problem_id, prefill_meta, root ? root->comment : QString());
    context.next_number = [db](const QString &name) { return corner_next_number(*db, name); };
    context.open_sources = [db](QWidget *dialog) {
        const CornerSourcesWindowOpener &open = corner_sources_window_opener();
        // The opener is registered elsewhere and may be unset; the caller of this callback then
        // receives an exception.
        if (!open) throw std::runtime_error("The sources window is not available");
        if (QWidget *window = open(dialog, *db)) window->show();
    };
    context.save = [this, db](QWidget *dialog, const CornerSaveTexts &texts) {
        return _save_db_dialog_values(*db, texts, dialog);
    };
    return new CornerSaveDialog(this, std::move(context));
}

// Returns false only when the user declines the confirmation. A rejected save and a completed one
// both return true.
bool VedavAdaredidWindow::_save_db_dialog_values(corner::CornerProblemDB &db, const CornerSaveTexts &texts,
                                                 QWidget *dialog) {
    if (!editor_->confirm_game_save(QStringLiteral("Problems DB"))) return false;
    try {
        // Stored before generate_sgf below, so that the text of the comment box is part of the
        // saved record. A failure is logged and the save goes on.
        if (comment_box) editor_->save_comment_draft(comment_box->toPlainText());
    } catch (const std::exception &e) {
        logger().warning(QStringLiteral("[SAVE_DB] Comment not stored: %1").arg(QString::fromUtf8(e.what())));
    }
    CornerSaveInput input;
    std::tie(input.black, input.white) = _root_stones();
    input.sgf = editor_->generate_sgf();
    input.texts = texts;
    input.editing_id = editing_problem_id;
    input.last_sgf_path = editor_->last_sgf_path;
    input.now = QDateTime::currentDateTime();
    BoxQuestions questions(dialog);
    const CornerSaveResult result = save_corner_problem(db, _corner_save_location(), input, questions);
    // A rejected save leaves the file path alone, writes no file and shows no notice.
    if (result.end == CornerSaveEnd::Rejected) return true;
    // Set before save_sgf below, so the editor already holds the problem's file path when it
    // saves.
    if (!result.problem_file.isEmpty()) editor_->last_sgf_path = result.problem_file;
    // An updated record skips the file write. For the other results a failed write is only logged,
    // since the database step is over by then, and the notice still appears.
    if (result.end != CornerSaveEnd::Updated) {
        try {
            editor_->save_sgf(true);
        } catch (const std::exception &e) {
            logger().error(QStringLiteral("[SAVE_DB] Save SGF failed: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // After the file's own "File saved", so that the status line ends with the record's notice.
    _show_saved_notice(QStringLiteral("DB"), result.notice);
    return true;
}

} // namespace eklo::problems::input
