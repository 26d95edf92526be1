/*
 * Settles where a book save goes and which diagram record it reuses, rewrites one diagram's text
 * within a page, judges which variants an SGF can show, and confirms a saved link by reading it
 * back. Variant numbers have two sources: EKFR display frames when the tree holds any, otherwise a
 * count of branches, for which content_leaf_count gives one of two figures. The functions keep no
 * state between calls beyond the logger and compiled patterns. Only the read-back uses the
 * database adapter; the choice of a record asks its caller through a callback.
 */
#include "eklo_problems/input_window/book_slot_rules.h"

#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_problems/ingest/problem_normalization.h"
#include "eklo_problems/input_problems/variation_numbering.h"
#include "eklo_problems/input_window/book_save_dialog_model.h"
#include "eklo_problems/input_window/db_adapter.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QRegularExpression>

#include <algorithm>
#include <set>
#include <vector>

namespace eklo::problems::input_window {

namespace {
const core::Logger &logger() {
    static const core::Logger l = core::get_logger("eklo.problems.input_window");
    return l;
}
} // namespace

BookSaveTarget resolve_book_save_target(const std::optional<QVariantMap> &recognition_target, int page, int position,
                                        int variant, bool share) {
    if (!recognition_target) return {page, position, variant, share};
    const QVariantMap &t = *recognition_target;
    // Each key falls back by itself. With page_num 12, no dia_position and an n_var that is no
    // whole number, given values 3, 2 and 1 become page 12, position 2, variant 1.
    const auto pick = [&](const char *key, int given) {
        if (!t.contains(key)) return given;
        return whole_number(t.value(key)).value_or(given);
    };
    return {pick("page_num", page), pick("dia_position", position), pick("n_var", variant), false};
}

std::optional<qint64> resolve_book_source_diagram_id(std::optional<qint64> loaded_source_id,
                                                     std::optional<qint64> current_id, std::optional<qint64> target_id,
                                                     bool share_current_sgf, bool same_opened_slot,
                                                     const std::function<bool(qint64)> &diagram_exists) {
    // An id whose record has gone is passed over, not returned: if loaded id 5 no longer exists
    // and current id 8 does, the result is 8.
    for (const auto &id : {loaded_source_id, current_id}) {
        if (id && diagram_exists(*id)) return id;
    }
    // The target's record comes last and needs both flags, so an SGF shared into some other slot
    // does not take over that slot's record.
    if (share_current_sgf && same_opened_slot && target_id && diagram_exists(*target_id)) return target_id;
    return std::nullopt;
}

std::optional<int> generated_problem_sequence(const std::optional<QString> &diagram_name) {
    if (!diagram_name) return std::nullopt;
    // The whole name has to fit, in any letter case: "PROBLEM 7 - solution 2" gives 7, while
    // "Problem 12a" gives nothing.
    static const QRegularExpression form(QStringLiteral(R"(^problem\s+(\d+)(?:\s*-\s*solution\s+\d+)?$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto m = form.match(*diagram_name);
    if (!m.hasMatch()) return std::nullopt;
    return m.captured(1).toInt();
}

// Replaces the stretch between one token and the next, keeping the tokens themselves. For position
// 1 and value "new", "@DIAGRAM1:a@old@DIAGRAM2:b@tail" becomes "@DIAGRAM1:a@", a line break,
// "new", two line breaks and then "@DIAGRAM2:b@tail".
QString replace_diagram_markup_text(const QString &page_text, int position, const QString &value) {
    // Heading marks in front of a token belong to the match. Without that, the marks of the
    // following diagram's heading would fall into the replaced stretch and be lost.
    static const QRegularExpression token(QStringLiteral(R"((?:^[ \t]*#{1,6}[ \t]*)?@DIAGRAM(\d+):[^@]+@)"),
                                          QRegularExpression::CaseInsensitiveOption |
                                              QRegularExpression::MultilineOption);
    std::vector<QRegularExpressionMatch> tokens;
    // All tokens are collected first because the end of one diagram's text is the start of the
    // next token.
    for (auto it = token.globalMatch(page_text); it.hasNext();) tokens.push_back(it.next());
    for (size_t i = 0; i < tokens.size(); ++i) {
        // The first token with the number wins; a later one with the same number keeps its text.
        if (tokens[i].captured(1).toInt() != position) continue;
        const qsizetype from = tokens[i].capturedEnd(0);
        // The last token's text runs to the end of the page.
        const qsizetype to = i + 1 < tokens.size() ? tokens[i + 1].capturedStart(0) : page_text.size();
        const QString trimmed = value.trimmed();
        const QString middle = trimmed.isEmpty() ? QStringLiteral("\n\n") : u'\n' + trimmed + QStringLiteral("\n\n");
        return page_text.left(from) + middle + page_text.mid(to);
    }
    return page_text;
}

std::optional<int> leaf_variation_number(problems::ProblemNode *root, const problems::ProblemNode *current) {
    if (!root || !current || current == root) return std::nullopt;
    // The numbering is built afresh from the root on each call, so it follows edits to the tree.
    const input::VariationNumbering numbering = input::variation_numbering(root);
    const auto it = numbering.numbers.find(current);
    if (it == numbering.numbers.end()) return std::nullopt;
    return it->second;
}

// Walks the tree carrying a flag that says whether the path so far has content. If a move is
// followed by two leaves and one of them holds only a comment, both count, because the move above
// is on both paths; a comment-only leaf directly under the root does not count.
int content_leaf_count(const shared::SGFNode *root) {
    if (!root) return 0;
    static const char *const content[] = {"B", "W", "AB", "AW", "AE"};
    const auto has_content = [](const shared::SGFNode &n) {
        for (const char *name : content) {
            const QStringList *values = n.get_property(QString::fromLatin1(name));
            // A property with only empty values, such as B[], is not content.
            if (values && std::any_of(values->begin(), values->end(), [](const QString &v) { return !v.isEmpty(); }))
                return true;
        }
        return false;
    };
    int count = 0;
    std::vector<std::pair<const shared::SGFNode *, bool>> stack;
    // Starting from the children keeps setup stones in the root from giving every leaf content.
    for (const auto &child : root->children) stack.emplace_back(child.get(), false);
    while (!stack.empty()) {
        // Taken by value, since pop_back destroys the stack's own entry.
        const auto [node, seen_above] = stack.back();
        stack.pop_back();
        const bool seen = seen_above || has_content(*node);
        if (node->children.size() == 0) {
            if (seen) ++count;
            continue;
        }
        for (const auto &child : node->children) stack.emplace_back(child.get(), seen);
    }
    return count;
}

// With frames 1, 2 and 4, variant 4 is accepted, 3 is refused and the result is 3: the number of
// frames, not the highest one. A caller may rely only on the throw, as set_book_slot_variation
// does.
int validate_sgf_variation(const QString &sgf, int variant) {
    const std::unique_ptr<shared::SGFNode> root = sgf.trimmed().isEmpty() ? nullptr
                                                                          : shared::SGFParser().parse_tree(sgf);
    std::vector<int> frames;
    if (root) {
        // Unlike content_leaf_count, this walk includes the root, so a frame number stored there
        // counts too.
        std::vector<const shared::SGFNode *> stack{root.get()};
        while (!stack.empty()) {
            const shared::SGFNode *n = stack.back();
            stack.pop_back();
            if (const QStringList *values = n->get_property(u"EKFR")) {
                for (const QString &v : *values) {
                    bool ok = false;
                    const int number = v.trimmed().toInt(&ok);
                    if (!ok) throw core::ValueError(QStringLiteral("Invalid display-frame number: %1").arg(v));
                    frames.push_back(number);
                }
            }
            for (const auto &child : n->children) stack.push_back(child.get());
        }
    }
    if (!frames.empty()) {
        const std::set<int> distinct(frames.begin(), frames.end());
        // A set smaller than the list means a repeated number, and as the set is sorted its first
        // element is the lowest.
        if (distinct.size() != frames.size() || *distinct.begin() < 1) {
            throw core::ValueError("SGF contains duplicate or invalid display-frame numbers.");
        }
        // Variant 0 passes without a frame of that number.
        if (variant < 0 || (variant > 0 && !distinct.count(variant))) {
            QStringList listed;
            for (int f : distinct) listed << QString::number(f);
            throw core::ValueError(QStringLiteral("Variant %1 cannot be saved. Available display frames: %2. Mark the "
                                                  "continuation endpoint before saving.")
                                       .arg(variant)
                                       .arg(listed.join(", ")));
        }
        return static_cast<int>(frames.size());
    }
    // The larger count decides, so a variant is accepted when either way of counting reaches it:
    // counts of 2 and 3 allow variant 3 and refuse 4. A null root adds 0.
    const int available = std::max(count_solution_variations(sgf), content_leaf_count(root.get()));
    if (variant > 0 && variant > available) {
        throw core::ValueError(QStringLiteral("Variant %1 cannot be saved: the edited SGF contains only %2 answer "
                                              "variant(s). Use New Variant before entering the moves, then save the "
                                              "newly created branch.")
                                   .arg(variant)
                                   .arg(available));
    }
    return available;
}

void verify_book_diagram_link(DatabaseAdapter &db, qint64 book_id, int page_number, int position, qint64 diagram_id,
                              int variant) {
    const auto link = db.get_existing_link(book_id, page_number, position, variant);
    if (!link) {
        const QString message = QStringLiteral("Pre-marked book link is missing for page %1, position %2, var %3.")
                                    .arg(page_number)
                                    .arg(position)
                                    .arg(variant);
        logger().error(message);
        throw core::RuntimeError(message);
    }
    const qint64 saved_id = link->diagram_id.value_or(0);
    // The variant is compared again although the lookup was given it, so a link returned with
    // another variant still fails.
    if (saved_id != diagram_id || link->variation_number != variant) {
        const QString message = QStringLiteral(
                                    "Book link was saved with different data: page %1, position %2, Dia_ID=%3, Var=%4; "
                                    "expected Dia_ID=%5, Var=%6.")
                                    .arg(page_number)
                                    .arg(position)
                                    .arg(saved_id)
                                    .arg(link->variation_number)
                                    .arg(diagram_id)
                                    .arg(variant);
        logger().error(message);
        throw core::RuntimeError(message);
    }
    logger().info(QStringLiteral("[SAVE_BOOK_DB] Verified link: book=%1 page=%2 position=%3 Dia_ID=%4 Var=%5")
                      .arg(book_id)
                      .arg(page_number)
                      .arg(position)
                      .arg(diagram_id)
                      .arg(variant));
}

} // namespace eklo::problems::input_window
