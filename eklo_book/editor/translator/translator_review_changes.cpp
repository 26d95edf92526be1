/*
 * Compares two texts token by token and reports the differences as character ranges. change_tokens
 * splits each text, paired_changes numbers the tokens and lets Matcher find the common blocks, and
 * the gaps between those blocks become the changes. changed_ranges and restore_fragment then serve
 * highlighting and undoing. Matcher counts in tokens, while a Change holds offsets into the two
 * strings, so a Change is meaningful only with the texts it was computed from.
 */
#include "eklo_book/editor/translator/translator_review_changes.h"

#include <QHash>
#include <QStringView>

#include <algorithm>
#include <array>
#include <vector>

namespace eklo::book::translator {

namespace {

// Combining marks count as word characters, so a letter written as a base plus a mark, such as и
// with U+0306, does not split its word.
bool is_word(char32_t c) {
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::category(c) == QChar::Mark_NonSpacing ||
           QChar::category(c) == QChar::Mark_SpacingCombining;
}

// A run of `size` equal tokens starting at token a of the first sequence and token b of the
// second.
struct Block {
    qsizetype a = 0, b = 0, size = 0;
};

// Longest-common-block matching over interned tokens, no token treated as junk.
class Matcher {
public:
    // Both vectors are kept by reference and must outlive the matcher. Token numbers must lie in
    // [0, distinct), as they index positions_. Each position list is filled in ascending order,
    // which the binary search in longest() needs.
    Matcher(const std::vector<int> &a, const std::vector<int> &b, int distinct) : a_(a), b_(b) {
        positions_.resize(distinct);
        for (qsizetype j = 0; j < qsizetype(b_.size()); ++j) positions_[b_[j]].push_back(j);
        length_.assign(b_.size() + 1, 0);
        stamp_.assign(b_.size() + 1, 0);
        next_length_.assign(b_.size() + 1, 0);
        next_stamp_.assign(b_.size() + 1, 0);
    }

    // The longest block in a[alo, ahi) × b[blo, bhi), earliest in a, then in b.
    Block longest(qsizetype alo, qsizetype ahi, qsizetype blo, qsizetype bhi) {
        Block best{alo, blo, 0};
        // Row i keeps, per j, the length of the common block ending at a[i], b[j]; entries of other
        // rows are told apart by their stamp, so no row is ever cleared.
        ++generation_;
        for (qsizetype i = alo; i < ahi; ++i) {
            // The extra increment before the loop gives the first row a `previous` that no row has
            // ever written, so lengths left by an earlier call cannot be continued.
            const quint64 previous = generation_;
            const quint64 now = ++generation_;
            const std::vector<qsizetype> &at = positions_[a_[i]];
            for (auto it = std::lower_bound(at.begin(), at.end(), blo); it != at.end() && *it < bhi; ++it) {
                const qsizetype j = *it;
                // A block grows only from its diagonal neighbour in the row before, and never from
                // outside the window. For x y against x y, row 0 gives 1 at j = 0 and row 1 gives
                // 2 at j = 1, so the best block is {0, 0, 2}.
                const qsizetype k = j > blo && stamp_[j - 1] == previous ? length_[j - 1] + 1 : 1;
                next_length_[j] = k;
                next_stamp_[j] = now;
                // The strict comparison keeps the first of equally long blocks.
                if (k > best.size) best = {i - k + 1, j - k + 1, k};
            }
            // The row just written becomes the one the next row reads; swapping avoids a copy.
            std::swap(length_, next_length_);
            std::swap(stamp_, next_stamp_);
        }
        return best;
    }

    QList<Block> blocks() {
        QList<Block> found;
        QList<std::array<qsizetype, 4>> queue{{0, qsizetype(a_.size()), 0, qsizetype(b_.size())}};
        while (!queue.isEmpty()) {
            // An explicit stack in place of recursion. Windows are taken from the end, so blocks
            // are found out of order and sorted below.
            const auto [alo, ahi, blo, bhi] = queue.takeLast();
            const Block m = longest(alo, ahi, blo, bhi);
            if (m.size == 0) continue;
            found << m;
            // The rest is searched only where both sides still have tokens. Since the parts lie
            // wholly before or wholly after the block, blocks never cross, and sorting by a orders
            // b too.
            if (alo < m.a && blo < m.b) queue.append({alo, m.a, blo, m.b});
            if (m.a + m.size < ahi && m.b + m.size < bhi) queue.append({m.a + m.size, ahi, m.b + m.size, bhi});
        }
        std::sort(found.begin(), found.end(), [](const Block &x, const Block &y) { return x.a < y.a; });
        return found;
    }

private:
    const std::vector<int> &a_, &b_;
    std::vector<std::vector<qsizetype>> positions_;
    std::vector<qsizetype> length_, next_length_;
    std::vector<quint64> stamp_, next_stamp_;
    quint64 generation_ = 0;
};

} // namespace

// The tokens cover the text without gaps: runs of word characters, runs of white space, and any
// other character alone. "Hi, all" gives [0,2), [2,3), [3,4) and [4,7).
QList<Range> change_tokens(const QString &text) {
    QList<Range> tokens;
    qsizetype i = 0;
    const qsizetype n = text.size();
    const auto code_at = [&](qsizetype at, qsizetype *width) {
        const QChar c = text.at(at);
        // A surrogate pair is read as one character, so no token boundary falls inside it.
        if (c.isHighSurrogate() && at + 1 < n && text.at(at + 1).isLowSurrogate()) {
            *width = 2;
            return QChar::surrogateToUcs4(c, text.at(at + 1));
        }
        *width = 1;
        return char32_t(c.unicode());
    };
    while (i < n) {
        qsizetype width = 1;
        const char32_t c = code_at(i, &width);
        const qsizetype start = i;
        i += width;
        if (is_word(c)) {
            while (i < n) {
                const char32_t d = code_at(i, &width);
                if (!is_word(d)) break;
                i += width;
            }
        } else if (QChar::isSpace(c)) {
            while (i < n) {
                const char32_t d = code_at(i, &width);
                if (!QChar::isSpace(d)) break;
                i += width;
            }
        }
        tokens.append({start, i});
    }
    return tokens;
}

QList<Change> paired_changes(const QString &before, const QString &after) {
    const QList<Range> left = change_tokens(before), right = change_tokens(after);
    // Tokens compared as small integers: one hash per token instead of string comparisons.
    QHash<QStringView, int> ids;
    // One table serves both texts, so equal tokens get equal numbers. Its keys are views into
    // `before` and `after`, which must stay unchanged while it is used.
    const auto intern = [&ids](const QString &text, const QList<Range> &tokens) {
        std::vector<int> out;
        out.reserve(tokens.size());
        for (const Range &t : tokens) {
            const QStringView piece = QStringView(text).mid(t.first, t.second - t.first);
            auto it = ids.constFind(piece);
            if (it == ids.cend()) it = ids.insert(piece, int(ids.size()));
            out.push_back(it.value());
        }
        return out;
    };
    const std::vector<int> a = intern(before, left), b = intern(after, right);
    Matcher matcher(a, b, int(ids.size()));
    QList<Block> blocks = matcher.blocks();
    // An empty block at the very end makes the loop below also report a difference after the last
    // common block.
    blocks.append({qsizetype(a.size()), qsizetype(b.size()), 0});
    const auto left_offset = [&](qsizetype token) { return token < left.size() ? left[token].first : before.size(); };
    const auto right_offset = [&](qsizetype token) { return token < right.size() ? right[token].first : after.size(); };
    QList<Change> changes;
    qsizetype i = 0, j = 0;
    for (const Block &block : blocks) {
        // Equal starts on both sides mean no gap. An empty side collapses to one offset: "a"
        // against "a b" gives {1, 1, 1, 3}, an insertion, and "a b" against "a c" gives {2, 3, 2,
        // 3}.
        if (i < block.a || j < block.b)
            changes.append({left_offset(i), i < block.a ? left[block.a - 1].second : left_offset(i), right_offset(j),
                            j < block.b ? right[block.b - 1].second : right_offset(j)});
        i = block.a + block.size;
        j = block.b + block.size;
    }
    return changes;
}

QPair<QList<Range>, QList<Range>> changed_ranges(const QString &before, const QString &after) {
    QPair<QList<Range>, QList<Range>> out;
    for (const Change &c : paired_changes(before, after)) {
        // Empty sides are dropped, so the two lists may differ in length and cannot be paired by
        // index.
        if (c.left_start < c.left_end) out.first.append({c.left_start, c.left_end});
        if (c.right_start < c.right_end) out.second.append({c.right_start, c.right_end});
    }
    return out;
}

QString restore_fragment(const QString &before, const QString &after, const Change &change) {
    // An insertion has an empty left side and is simply removed: {1, 1, 1, 3} turns "a b" back
    // into "a". A deletion has an empty right side, and the old text is put in at right_start.
    return after.left(change.right_start) + before.mid(change.left_start, change.left_end - change.left_start) +
           after.mid(change.right_end);
}

} // namespace eklo::book::translator
