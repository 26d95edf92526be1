/*
 * Scores likeness by code points: abcd and bcde share the block bcd, which gives 2 * 3 / 8 = 0.75.
 */
#include "eklo_core/sequence_matcher.h"

namespace eklo::core {

double similarity_ratio(const QString &a_text, const QString &b_text) {
    const QList<uint> a = a_text.toUcs4(), b = b_text.toUcs4();
    const qsizetype total = a.size() + b.size();
    if (total == 0) return 1.0;
    qsizetype matched = 0;
    for (const MatchingBlock &block : matching_blocks(a, b)) matched += block.size;
    return 2.0 * static_cast<double>(matched) / static_cast<double>(total);
}

} // namespace eklo::core
