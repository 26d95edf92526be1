#pragma once
// What the window-free problem editor asks of its window: questions, notices, file choices and
// the refreshes of the board, the variants tree, the comment box and the status line. Every
// answer defaults to "no" / cancelled, so a host overrides only what it shows.
#include <QString>

#include <optional>

namespace eklo::problems::input {

class EditorHost {
public:
    virtual ~EditorHost() = default;

    virtual bool ask_yes_no(const QString &, const QString &) { return false; }
    virtual std::optional<bool> ask_yes_no_cancel(const QString &, const QString &) { return std::nullopt; }
    virtual std::optional<QString> ask_string(const QString &, const QString &, const QString &) {
        return std::nullopt;
    }
    virtual std::optional<int> ask_integer(const QString &, const QString &, int, int, int) { return std::nullopt; }
    // The numbering of a new static continuation: 1 or `next`; nullopt cancels.
    virtual std::optional<int> ask_continuation_number(int) { return std::nullopt; }
    // The self-closing notice (one second).
    virtual void notice(const QString &, const QString &) {}
    virtual void warning(const QString &, const QString &) {}
    virtual void error(const QString &, const QString &) {}
    virtual QString ask_open_sgf_path(const QString &, const QString &) { return {}; }
    virtual QString ask_save_sgf_path(const QString &) { return {}; }

    // The board must be drawn again (the editor's display board or the renderer's settings changed).
    virtual void redraw_board() {}
    // The tree changed its shape, titles or tags: rebuild the variants view.
    virtual void build_tree() {}
    // The current node changed: refresh the highlight, selection and path strip.
    virtual void refresh_tree_state() {}
    virtual void show_comment(const QString &) {}
    virtual void status_changed() {}
    // A setting changed that is stored at once (the tool, the tenuki question, the board settings).
    virtual void settings_changed() {}
    virtual void log(const QString &) {}
    // A new tree came in from SGF text.
    virtual void content_imported() {}
};

} // namespace eklo::problems::input
