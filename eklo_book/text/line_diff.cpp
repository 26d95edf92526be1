/*
 * Compares two texts line by line and writes the result as unified-diff hunks. A table of
 * common-subsequence lengths is filled from the ends of both texts, then a forward walk over it
 * yields a list of kept, removed and added lines. A last pass groups the changes with their
 * context and numbers each hunk. Table size and time grow with the product of the two line counts.
 */
#include "eklo_book/text/line_diff.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace eklo::book::text {

namespace {

constexpr size_t DIFF_CONTEXT = 3;

} // namespace

QString unified_line_diff(const QString &before, const QString &after, const QString &before_label,
                          const QString &after_label) {
    const QStringList a = before.split(u'\n'), b = after.split(u'\n');
    const qsizetype n = a.size(), m = b.size();
    // Longest common subsequence of lines, then the edit script in order.
    std::vector<std::vector<int>> lcs(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
    // Cell (i, j) holds the longest common run of lines, gaps allowed, of a from i and b from j.
    // Filling backwards lets the walk below look ahead from its current position.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            lcs[size_t(i)][size_t(j)] = a[i] == b[j]
                                            ? lcs[size_t(i + 1)][size_t(j + 1)] + 1
                                            : std::max(lcs[size_t(i + 1)][size_t(j)], lcs[size_t(i)][size_t(j + 1)]);
    struct Op {
        QChar kind;
        QString line;
        qsizetype old_line, new_line;
    };
    std::vector<Op> ops;
    for (qsizetype i = 0, j = 0; i < n || j < m;) {
        // The braces evaluate left to right, so the line is read before its index moves on.
        if (i < n && j < m && a[i] == b[j]) ops.push_back({u' ', a[i], i++, j++});
        else if (i < n && (j == m || lcs[size_t(i + 1)][size_t(j)] >= lcs[size_t(i)][size_t(j + 1)]))
            ops.push_back({u'-', a[i], i++, j});
        else ops.push_back({u'+', b[j], i, j++});
    }
    QString out;
    const bool changed = std::any_of(ops.begin(), ops.end(), [](const Op &op) { return op.kind != u' '; });
    if (changed && !before_label.isEmpty()) out += QStringLiteral("--- ") + before_label + u'\n';
    if (changed && !after_label.isEmpty()) out += QStringLiteral("+++ ") + after_label + u'\n';
    for (size_t k = 0; k < ops.size();) {
        if (ops[k].kind == u' ') {
            ++k;
            continue;
        }
        size_t first = k >= DIFF_CONTEXT ? k - DIFF_CONTEXT : 0, last = k;
        // Changes with up to six unchanged lines between them share a hunk, since their contexts
        // would touch or overlap. With the last change at 10, one at 17 still joins; one at 18
        // starts a new hunk.
        for (size_t e = k; e < ops.size(); ++e) {
            if (ops[e].kind != u' ') last = e;
            else if (e - last > 2 * DIFF_CONTEXT) break;
        }
        last = std::min(ops.size() - 1, last + DIFF_CONTEXT);
        qsizetype old_count = 0, new_count = 0;
        for (size_t e = first; e <= last; ++e) {
            if (ops[e].kind != u'+') ++old_count;
            if (ops[e].kind != u'-') ++new_count;
        }
        // Positions are counted from 0 inside and from 1 in the header. Changing "x\ny" to "x\nz"
        // gives "@@ -1,2 +1,2 @@".
        out += QStringLiteral("@@ -%1,%2 +%3,%4 @@\n")
                   .arg(ops[first].old_line + 1)
                   .arg(old_count)
                   .arg(ops[first].new_line + 1)
                   .arg(new_count);
        for (size_t e = first; e <= last; ++e) out += ops[e].kind + ops[e].line + u'\n';
        k = last + 1;
    }
    return out;
}

} // namespace eklo::book::text
