/*
 * Compares a proposed text with its source and an earlier version, line by line, and puts earlier
 * lines back where the proposal repeats Russian wording. copied_russian judges one line by looking
 * for runs of case-folded words shared with the source; preserve_ukrainian splits the three texts,
 * asks it about each line and joins the result. If the three line counts differ, lines cannot be
 * paired and the proposal comes back untouched.
 */
#include "eklo_book/editor/translator/translator_language.h"

#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/sequence_matcher.h"

#include <QRegularExpression>

namespace eklo::book::translator {

namespace {

QStringList words(const QString &text) {
    static const QRegularExpression word(QStringLiteral("[а-яёіїєґА-ЯЁІЇЄҐ]+"));
    QStringList out;
    auto it = word.globalMatch(text);
    while (it.hasNext()) out << full_case_fold(it.next().captured());
    return out;
}

bool has_any(const QString &text, const QString &letters) {
    for (const QChar c : text)
        if (letters.contains(c)) return true;
    return false;
}

} // namespace

bool copied_russian(const QString &source, const QString &reference, const QString &proposal) {
    const QStringList a = words(source), b = words(proposal);
    // The spaces at both ends make the later contains() match whole words only, so "кот" is not
    // found inside "который".
    const QString reference_words = QLatin1Char(' ') + words(reference).join(u' ') + QLatin1Char(' ');
    for (const core::MatchingBlock &block : core::matching_blocks(a, b)) {
        // A shared run of three words is ignored, one of four is examined.
        if (block.size < 4) continue;
        const QString phrase = a.mid(block.a, block.size).join(u' ');
        if (has_any(phrase, RUSSIAN_LETTERS) && !reference_words.contains(QLatin1Char(' ') + phrase + QLatin1Char(' ')))
            return true;
    }
    return false;
}

QPair<QString, QList<int>> preserve_ukrainian(const QString &source, const QString &reference,
                                              const QString &proposal) {
    const QStringList s = text_lines(source, true), r = text_lines(reference, true);
    QStringList p = text_lines(proposal, true);
    if (s.size() != r.size() || r.size() != p.size()) return {proposal, {}};
    QList<int> restored;
    for (qsizetype i = 0; i < p.size(); ++i) {
        if (!copied_russian(s[i], r[i], p[i]) || !validate(s[i], r[i]).isEmpty()) continue;
        // An earlier line with Russian-only letters and no Ukrainian-only ones is Russian itself,
        // so restoring it would gain nothing.
        if (has_any(r[i], RUSSIAN_LETTERS) && !has_any(r[i], UKRAINIAN_LETTERS)) continue;
        p[i] = r[i];
        restored << static_cast<int>(i + 1);
    }
    return {p.join(QString()), restored};
}

} // namespace eklo::book::translator
