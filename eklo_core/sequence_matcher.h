#pragma once
// Ratcliff–Obershelp matching of two sequences: the longest common block (earliest in a, then
// earliest in b), then the same on the parts left and right of it. No element is treated as junk.
#include <QList>
#include <QString>
#include <array>
#include <vector>

namespace eklo::core {

struct MatchingBlock {
    qsizetype a = 0, b = 0, size = 0;
};

template <class T>
QList<MatchingBlock> matching_blocks(const QList<T> &a, const QList<T> &b) {
    QList<MatchingBlock> blocks;
    std::vector<std::array<qsizetype, 4>> pending = {{0, a.size(), 0, b.size()}};
    std::vector<qsizetype> row, previous;
    while (!pending.empty()) {
        const auto [alo, ahi, blo, bhi] = pending.back();
        pending.pop_back();
        qsizetype best_i = alo, best_j = blo, best = 0;
        previous.assign(static_cast<size_t>(bhi - blo + 1), 0);
        for (qsizetype i = alo; i < ahi; ++i) {
            row.assign(static_cast<size_t>(bhi - blo + 1), 0);
            for (qsizetype j = blo; j < bhi; ++j) {
                if (!(a[i] == b[j])) continue;
                const qsizetype k = previous[static_cast<size_t>(j - blo)] + 1;
                row[static_cast<size_t>(j - blo + 1)] = k;
                if (k > best) {
                    best = k;
                    best_i = i - k + 1;
                    best_j = j - k + 1;
                }
            }
            std::swap(row, previous);
        }
        if (best == 0) continue;
        blocks.append({best_i, best_j, best});
        if (alo < best_i && blo < best_j) pending.push_back({alo, best_i, blo, best_j});
        if (best_i + best < ahi && best_j + best < bhi) pending.push_back({best_i + best, ahi, best_j + best, bhi});
    }
    return blocks;
}

// Twice the matched characters (code points) over both lengths; two empty texts are alike (1.0).
double similarity_ratio(const QString &a, const QString &b);

} // namespace eklo::core
