#pragma once
// Converted SGF files joined with parsed book tasks: the question becomes the root's comment, the
// success text the comment of the last node of the first variation, the failure text that of the
// second. The files are rewritten in place (through a temporary file); a second merge finds its
// texts already there and changes nothing.
#include "eklo_book/generator/pipeline/text_processing.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QString>
#include <QStringList>

#include <map>

namespace eklo::book {

// One pair of the merge; the texts are the parsed task's, with their marker lines.
struct MergedTask {
    QString sgf_content;
    QString question;
    QString success_title;
    QString success_comment;
    QString failure_title;
    QString failure_comment;
    QString sgf_file; // file name in the SGF folder
    int original_task_number = 0;
    bool operator==(const MergedTask &) const = default;
};

using MergedTasks = std::map<int, MergedTask>;

// The markers "@Q", "@C1", "@TV1", "@C2" and "@TV2" removed, the text trimmed.
QString clean_tags(const QString &text);
// The comment on the last node (in file order) of a variation, unless it is there already; whether
// the node changed.
bool _add_comment_to_last_move_in_variant(shared::SGFNode &variation, const QString &comment);
// Whether a line of play follows the root position of the SGF text.
bool _has_variants(const QString &sgf);
// Each of these returns the text unchanged when it is no SGF game tree or the text is in place.
QString add_root_comment(const QString &sgf, const QString &question);
QString add_variant_comments_to_last_moves(const QString &sgf, const QString &success_title,
                                           const QString &success_comment, const QString &failure_title,
                                           const QString &failure_comment, int task_number);
// The whole comment step of one pair; never raises.
QString add_comments_to_sgf(const QString &sgf, const MergedTask &task, int task_number);

// The merge of tab 3 over an SGF folder: the i-th file in natural order with the i-th task in
// ascending number. `lines` is the report as the window shows it.
struct FolderMergeResult {
    MergedTasks merged;
    QStringList lines;
    int files = 0;
    int written = 0;
};
// OSError (naming the file) for an SGF file that cannot be read; the records built so far are lost
// with it, as the window then reports the failure alone.
FolderMergeResult merge_sgf_folder(const QString &sgf_folder, const ParsedTasks &tasks);

// A task of the pipeline merger: its DGR family converted and its texts marked.
struct DgrMergedTask {
    QString sgf_content;
    QString question;
    QString success_variant;
    QString success_comment;
    QString failure_variant;
    QString failure_comment;
    bool operator==(const DgrMergedTask &) const = default;
};

// Finds each task's DGR file by its number ("problem_007.dgr", "7.dgr", "prob_7.dgr",
// "tesuji_007.dgr") and converts it with its variant files. Expects unmarked texts.
class DiagramCommentMerger {
public:
    std::map<int, DgrMergedTask> merge_diagrams_with_comments(const QString &dgr_folder,
                                                              const ParsedTasks &tasks) const;
};

} // namespace eklo::book
