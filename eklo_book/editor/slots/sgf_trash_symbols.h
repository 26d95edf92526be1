#pragma once
// "Replace Trash Symbols": SGF files whose point labels hold stray characters (signs left by a
// recogniser or a converter) rewritten into a subfolder: every such label becomes a circle mark
// on its own point in its own node, and each variation that begins with a move is marked
// N[Correct]. Files are read through the SGF reader in their declared charset and written by the
// SGF writer as UTF-8; the source files are never changed.
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace eklo::shared {
class SGFNode;
}

namespace eklo::book {

inline constexpr const char *NO_TRASH_FOLDER = "NoTrash_SGF";

// Not empty, and only ASCII letters and digits, Russian letters (ё included), the Ukrainian
// і ї є (both cases), white space and "-", ".", ",", "!", "?".
bool is_normal_label_text(const QString &text);

struct TrashRewrite {
    int labels_replaced = 0;   // label values taken away and marked with a circle
    int variations_marked = 0; // variations given N[Correct]
    bool changed() const { return labels_replaced > 0 || variations_marked > 0; }
};

// In place over one game tree: every value of every LB of every node is looked at; a label whose
// text is not normal is removed and its point gets CR in the same node (once per point). A
// variation is a child of the root or of a node with several children; one whose first node is a
// move (B or W on a point) and has no N gets N[Correct].
TrashRewrite rewrite_trash_symbols(shared::SGFNode &root);

// The rewritten SGF text of a whole file's text (every game tree of it). ValueError for text
// without a game tree.
QString rewrite_trash_symbols_text(const QString &sgf, TrashRewrite *summary = nullptr);

struct TrashFolderReport {
    int processed = 0;
    int errors = 0;
    QString output_folder;
};

// Every "*.sgf" file of `folder` (not of its subfolders), in name order, rewritten into its
// NoTrash_SGF subfolder (made when missing; files of an earlier run replaced). A file that cannot
// be read, rewritten or written counts as an error and the next goes on; `log_line` gets one
// line per file. FileNotFoundError when the folder holds no such file (nothing is made); OSError
// when the output folder cannot be made.
TrashFolderReport replace_trash_symbols_in_folder(const QString &folder,
                                                  const std::function<void(const QString &)> &log_line = {});

} // namespace eklo::book
