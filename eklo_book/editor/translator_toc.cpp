/*
 * Carries translated titles from printed contents lines over to the matching contents entries.
 * Each saved page is compared with its source line by line, and a line pair with equal page
 * numbers is looked up by page and normalised title. The outcome is one new draft per matched
 * entry, in order of first appearance. A conflict throws, so the caller then gets no partial list.
 */
#include "eklo_book/editor/translator_toc.h"

#include "eklo_book/editor/translation_memory.h"
#include "eklo_book/editor/translator_core.h"
#include "eklo_book/editor/translator_drafts.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::book::translator {

namespace {

const QRegularExpression &contents_line() {
    // For "- Opening moves pg12" group 2 is "Opening moves" and group 4 is "12". The end anchor
    // makes the last pg number count, so a title may itself contain "pg3".
    static const QRegularExpression re(QStringLiteral("^(\\s*[-+•]\\s+)(.+?)(\\s+pg(\\d+)\\s*)$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

} // namespace

QList<UnitJob> translated_contents_jobs(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents) {
    QList<UnitJob> out;
    for (const auto &[unit, draft] : jobs) {
        if (unit.kind != QLatin1String("Page")) continue;
        const QString source = draft.text(QStringLiteral("source"));
        const QString text = draft.text(QStringLiteral("text"));
        if (!validate(source, text).isEmpty()) continue;
        const QStringList source_lines = text_lines(source);
        const QStringList text_lines_ = text_lines(text);
        // Lines are paired by index, so a differing line count could give an entry the title of
        // another line.
        if (source_lines.size() != text_lines_.size()) continue;
        for (qsizetype i = 0; i < source_lines.size(); ++i) {
            const auto ru = contents_line().match(source_lines[i]);
            const auto uk = contents_line().match(text_lines_[i]);
            if (!ru.hasMatch() || !uk.hasMatch() || ru.captured(4) != uk.captured(4)) continue;
            const int page = ru.captured(4).toInt();
            const QString title = ru.captured(2);
            const QString comparable = phrase(title);
            const TranslationUnit *match = nullptr;
            for (const TranslationUnit &entry : contents) {
                // The scan goes on after a hit in order to notice a second entry with the same
                // page and title.
                if (entry.page != page || phrase(entry.source) != comparable) continue;
                if (match)
                    throw core::ValueError(
                        QStringLiteral("Ambiguous TOC entry: %1. Resolve duplicates before saving.").arg(title));
                match = &entry;
            }
            if (!match) continue;
            const QString derived = phrase(uk.captured(2));
            if (!validate(match->source, derived).isEmpty())
                throw core::ValueError(QStringLiteral("TOC title changed protected structure: %1").arg(title));
            bool seen = false;
            // A title printed twice with the same translation yields one job; a differing
            // translation throws.
            for (const auto &[entry, job] : out) {
                if (entry.key != match->key) continue;
                seen = true;
                if (job.text(QStringLiteral("text")) != derived)
                    throw core::ValueError(QStringLiteral("Different translations for TOC title: %1. Make the contents "
                                                          "consistent before saving.")
                                               .arg(title));
            }
            if (seen) continue;
            JsonRecord job = new_draft(*match);
            job.set(QStringLiteral("text"), derived);
            out.append({*match, job});
        }
    }
    return out;
}

} // namespace eklo::book::translator
