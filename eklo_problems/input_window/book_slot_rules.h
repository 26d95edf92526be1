#pragma once
// Small rules of the book side of the problem editor, free of window state: where a save goes,
// which diagram record holds the SGF, which variants an SGF can show, a generated problem's number,
// one diagram's text inside a page's text, and the read-back of a saved slot.
#include "eklo_problems/domain/problem_node.h"
#include "eklo_shared/sgf/sgf_node.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace eklo::problems::input_window {

class DatabaseAdapter;

struct BookSaveTarget {
    int page = 0;
    int position = 0;
    int variant = 0;
    bool share = false;
    bool operator==(const BookSaveTarget &) const = default;
};

// A slot given by the recognition window is never redirected: its keys (page_num, dia_position,
// n_var) win where they hold whole numbers, and the share flag is off.
BookSaveTarget resolve_book_save_target(const std::optional<QVariantMap> &recognition_target, int page, int position,
                                        int variant, bool share);

// The loaded source's id, else the current one, when it exists; else the target's when the
// current SGF is shared into the slot the editor opened and it exists; else none.
std::optional<qint64> resolve_book_source_diagram_id(std::optional<qint64> loaded_source_id,
                                                     std::optional<qint64> current_id, std::optional<qint64> target_id,
                                                     bool share_current_sgf, bool same_opened_slot,
                                                     const std::function<bool(qint64)> &diagram_exists);

// "Problem 12" and "problem 7 - solution 2" give their first number; anything else none.
std::optional<int> generated_problem_sequence(const std::optional<QString> &diagram_name);

// The text after the token of diagram `position` up to the next token becomes a line break, the
// trimmed value and two line breaks; the text is unchanged without such a token.
QString replace_diagram_markup_text(const QString &page_text, int position, const QString &value);

// The displayed variation number of the current node (frame or leaf number); none at the root,
// for a missing node or a node that ends no variation.
std::optional<int> leaf_variation_number(problems::ProblemNode *root, const problems::ProblemNode *current);

// Leaves below the root whose path (root excluded) holds a stone or move value.
int content_leaf_count(const shared::SGFNode *root);

// The number of variants the SGF offers; ValueError with the user's message when `variant`
// cannot be saved into it.
int validate_sgf_variation(const QString &sgf, int variant);

// Raises RuntimeError unless the slot's link with exactly `variant` shows `diagram_id`; logs both.
void verify_book_diagram_link(DatabaseAdapter &db, qint64 book_id, int page_number, int position, qint64 diagram_id,
                              int variant);

} // namespace eklo::problems::input_window
