#pragma once
// The three judges of one linked diagram's SGF for one variant number: is the display frame sound,
// which passes does the shown sequence hold, and does the answer branch exist with moves. Each
// judge also takes a tree already read, so that an audit reads every SGF once for all three.
#include "eklo_shared/sgf/sgf_node.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace eklo::book {

// One SGF text as read for the judges; `root` is null for blank or unreadable text.
struct AuditSgf {
    std::shared_ptr<const shared::SGFNode> root;
};
AuditSgf read_audit_sgf(const QString &sgf_text);

// Nothing when the frame of `n_var` is sound, else why not ("SGF display frame 2 is missing or
// duplicated", "SGF has no variation for Var 3", "Invalid or empty SGF", ...).
std::optional<QString> _audit_sgf_display_frame(const AuditSgf &sgf, int n_var);
std::optional<QString> _audit_sgf_display_frame(const QString &sgf_text, int n_var);

// The pass labels ("●12", "○7") of the sequence shown for `n_var`; with initial_only at most the
// label of the first move after the path's last numbering restart. Unreadable numbers: none.
QStringList _audit_sgf_tenuki(const AuditSgf &sgf, int n_var, bool initial_only = false);
QStringList _audit_sgf_tenuki(const QString &sgf_text, int n_var, bool initial_only = false);

struct AnswerBranch {
    bool branch_exists = false;
    int move_count = 0;
    std::optional<QString> error; // "invalid or empty SGF"
    bool operator==(const AnswerBranch &) const = default;
};
AnswerBranch _audit_sgf_answer_branch(const AuditSgf &sgf, int n_var);
AnswerBranch _audit_sgf_answer_branch(const QString &sgf_text, int n_var);
// The answer of a tree with display frames (EKFR): the route of the frame the link names, as the
// reader and the printed book show it; it exists when exactly one node carries the frame, and its
// moves are those of the route. None for a tree without frames (its root branch is the answer).
std::optional<AnswerBranch> _audit_sgf_answer_frame(const AuditSgf &sgf, int n_var);

} // namespace eklo::book
