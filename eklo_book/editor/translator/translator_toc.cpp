/*
 * Keeps the titles of the table of contents in step with the translated pages. heading_toc_jobs()
 * derives contents titles from translated headings, translated_contents_jobs() derives them from
 * translated contents lines, and linked_contents_page_jobs() goes the other way and writes new
 * titles into the contents lines of pages. Source and translation are paired by line number, so
 * all three ask for equal line counts and no issues from validate() first. They return jobs for
 * the caller; a conflict throws ValueError, and the jobs gathered until then are lost.
 */
#include "eklo_book/editor/translator/translator_toc.h"

#include "eklo_book/editor/translator/translation_memory.h"
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_drafts.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>

namespace eklo::book::translator {

namespace {

// Groups: marker, title, page link with its spacing, page number. "- Opening pg12" gives "- ",
// "Opening", " pg12" and "12". The title ends at the last link: in "- A pg3 pg12" it is "A pg3".
const QRegularExpression &contents_line() {
    static const QRegularExpression re(QStringLiteral("^(\\s*[-+•]\\s+)(.+?)(\\s+pg(\\d+)\\s*)$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// Group 1 is the title without the "#" run and outer spaces: "## Opening  " gives "Opening".
const QRegularExpression &heading_line() {
    static const QRegularExpression re(QStringLiteral("^\\s*#{1,6}\\s+(.*?)\\s*$"),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

// With equal line counts, line i of the source and line i of the translation can be read as a
// pair; heading_toc_jobs() indexes both lists with the same i without a further check.
bool usable_page_job(const TranslationUnit &unit, const JsonRecord &draft) {
    return unit.kind == QLatin1String("Page") &&
           validate(draft.text(QStringLiteral("source")), draft.text(QStringLiteral("text"))).isEmpty() &&
           text_lines(draft.text(QStringLiteral("source"))).size() ==
               text_lines(draft.text(QStringLiteral("text"))).size();
}

} // namespace

// Takes each heading line together with its translated partner, finds the contents entry with the
// same page and title, and proposes the translated heading as that entry's new text. Titles are
// compared after phrase() on both sides. A heading without an entry gives no job.
QList<UnitJob> heading_toc_jobs(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents) {
    QList<UnitJob> out;
    for (const auto &[unit, draft] : jobs) {
        if (!usable_page_job(unit, draft)) continue;
        const QStringList ru_lines = text_lines(draft.text(QStringLiteral("source")));
        const QStringList uk_lines = text_lines(draft.text(QStringLiteral("text")));
        for (qsizetype i = 0; i < ru_lines.size(); ++i) {
            const auto ru = heading_line().match(ru_lines[i]);
            const auto uk = heading_line().match(uk_lines[i]);
            if (!ru.hasMatch() || !uk.hasMatch()) continue;
            const QString comparable = phrase(ru.captured(1));
            const TranslationUnit *match = nullptr;
            for (const TranslationUnit &entry : contents) {
                if (entry.page != unit.page || phrase(entry.source) != comparable) continue;
                // The search goes on after a hit, because a second entry with the same page and
                // title leaves no way to tell which one the heading belongs to.
                if (match)
                    throw core::ValueError(
                        QStringLiteral("Ambiguous heading / TOC link. Resolve duplicate entries before saving."));
                match = &entry;
            }
            if (!match) continue;
            const QString derived = phrase(uk.captured(1));
            // An entry that already holds this title needs no job; one without a target counts as
            // empty.
            if (derived == match->target.value_or(QString())) continue;
            if (!validate(match->source, derived).isEmpty())
                throw core::ValueError(
                    QStringLiteral("The heading translation changes protected elements in the TOC title."));
            // Several headings can lead to the same entry. Equal translations are folded into one
            // job, different ones are an error, since the entry can take one title.
            bool seen = false;
            for (const auto &[entry, job] : out) {
                if (entry.key != match->key) continue;
                seen = true;
                if (job.text(QStringLiteral("text")) != derived)
                    throw core::ValueError(
                        QStringLiteral("Different headings propose different translations for the same TOC entry."));
            }
            if (seen) continue;
            JsonRecord job = new_draft(*match);
            job.set(QStringLiteral("text"), derived);
            out.append({*match, job});
        }
    }
    return out;
}

// Each title job pairs a contents entry with its new title. A page's text comes from current_jobs
// when it is there, otherwise from drafts; a page in neither is passed over. The result holds just
// the pages on which a title was replaced.
QList<UnitJob> linked_contents_page_jobs(const QList<UnitJob> &title_jobs, const QList<TranslationUnit> &units,
                                         const QHash<QString, JsonRecord> &drafts, const QList<UnitJob> &current_jobs) {
    QList<UnitJob> out;
    for (const TranslationUnit &unit : units) {
        if (unit.kind != QLatin1String("Page")) continue;
        bool current = false;
        JsonRecord draft;
        // There is no break, so with two jobs for one unit the later one counts.
        for (const auto &[u, d] : current_jobs)
            if (u.key == unit.key) {
                draft = d;
                current = true;
            }
        if (!current) {
            if (!drafts.contains(unit.key)) continue;
            draft = drafts.value(unit.key);
        }
        const QString text = draft.text(QStringLiteral("text"));
        if (text.isEmpty() || !validate(unit.source, text).isEmpty()) continue;
        const QStringList source_lines = text_lines(unit.source, true);
        QStringList lines = text_lines(text, true);
        if (source_lines.size() != lines.size()) continue;
        bool rewritten = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // The ending is cut off before matching, because the trailing \s* of contents_line()
            // would take a newline into group 3, and it would be written twice when the line is
            // put together again.
            const QString ending = lines[i].endsWith(QLatin1String("\r\n")) ? QStringLiteral("\r\n")
                                   : lines[i].endsWith(u'\n')               ? QStringLiteral("\n")
                                                                            : QString();
            const auto ru = contents_line().match(text_lines(source_lines[i]).value(0));
            const QString bare = lines[i].left(lines[i].size() - ending.size());
            const auto uk = contents_line().match(bare);
            if (!ru.hasMatch() || !uk.hasMatch()) continue;
            for (const auto &[entry, job] : title_jobs) {
                const QString title = job.text(QStringLiteral("text"));
                // A line that already shows the title is left alone and does not count as
                // rewritten.
                if (entry.page != ru.captured(4).toInt() || phrase(entry.source) != phrase(ru.captured(2)) ||
                    phrase(uk.captured(2)) == title)
                    continue;
                // Text that differs from its baseline holds unsaved edits, and a job built on it
                // would carry them along. The check sits this deep so that such a page stops the
                // run just when one of its titles has to change. Pages from current_jobs are
                // exempt.
                if (!current && draft.value(QStringLiteral("text")) != draft.value(QStringLiteral("baseline")))
                    throw core::ValueError(
                        QStringLiteral("Contents page %1 has unsaved draft edits. Save/review that page "
                                       "first, then retry heading synchronization.")
                            .arg(unit.page));
                // "- Old pg12" with the title "New" becomes "- New pg12": marker, spacing, page
                // link and line ending are kept from the translated line.
                lines[i] = uk.captured(1) + title + uk.captured(3) + ending;
                rewritten = true;
            }
        }
        if (!rewritten) continue;
        draft.set(QStringLiteral("text"), lines.join(QString()));
        // Validated a second time, since the first check saw the text before the titles were
        // replaced.
        if (!validate(unit.source, draft.text(QStringLiteral("text"))).isEmpty())
            throw core::ValueError(
                QStringLiteral("Contents page %1: protected formatting differs. Review this page before "
                               "synchronizing.")
                    .arg(unit.page));
        out.append({unit, draft});
    }
    return out;
}

// A contents line names its target page itself, so the entry is sought by the number after "pg",
// not by the page the line stands on. Unlike heading_toc_jobs(), nothing is compared with the
// entry's present target: a title that is already there still gives a job.
QList<UnitJob> translated_contents_jobs(const QList<UnitJob> &jobs, const QList<TranslationUnit> &contents) {
    QList<UnitJob> out;
    for (const auto &[unit, draft] : jobs) {
        if (unit.kind != QLatin1String("Page")) continue;
        const QString source = draft.text(QStringLiteral("source"));
        const QString text = draft.text(QStringLiteral("text"));
        if (!validate(source, text).isEmpty()) continue;
        const QStringList source_lines = text_lines(source);
        const QStringList text_lines_ = text_lines(text);
        if (source_lines.size() != text_lines_.size()) continue;
        for (qsizetype i = 0; i < source_lines.size(); ++i) {
            const auto ru = contents_line().match(source_lines[i]);
            const auto uk = contents_line().match(text_lines_[i]);
            // Page numbers are compared as text: "pg07" against "pg7" is a mismatch and the line
            // is skipped.
            if (!ru.hasMatch() || !uk.hasMatch() || ru.captured(4) != uk.captured(4)) continue;
            const int page = ru.captured(4).toInt();
            const QString title = ru.captured(2);
            const QString comparable = phrase(title);
            const TranslationUnit *match = nullptr;
            for (const TranslationUnit &entry : contents) {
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
            // The same title may stand in several contents lines; repeats with the same
            // translation add no second job.
            bool seen = false;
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
