/*
 * Rebuilds the text of a rendered book as editable markup, one entry per page number and language.
 * Page numbers and card slots come from the PDF result, while the wording comes from the options
 * and the problem snapshots, so the options must be the ones rendering has already completed. The
 * title and the single-text pages are written first. Placements are then grouped by page and
 * sorted by slot, and PageTextWriter supplies the marker label and the text of each card, adding a
 * replay footnote to answers.
 */
#include "eklo_book/problem_book/problem_book_page_texts.h"

#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_markup.h"
#include "eklo_shared/preview/replay_footnote.h"
#include "eklo_shared/preview/sgf_preview.h"
#include "eklo_shared/sgf/normalize.h"
#include "eklo_shared/sgf/variation_paths.h"

#include <QHash>

#include <algorithm>

namespace eklo::book::problem_book {

namespace {

// Trailing blanks and line breaks removed, one line break added.
QString finished(const QString &text) {
    // Text made of blanks alone shrinks to nothing here and comes back as a single line break, not
    // as an empty string.
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end) + u'\n';
}

// Points into a snapshot without owning anything, so it must not outlive the snapshot it was taken
// from.
struct Fields {
    const QString *question, *explanation;
};

// The primary language is tested first and wins when the source language is the same. A language
// that matches neither falls through to the secondary fields.
Fields fields_for(const ProblemSnapshot &p, const ProblemBookOptions &options, const QString &language) {
    if (language == options.language) return {&p.question, &p.explanation};
    if (options.source_language && *options.source_language == language)
        return {&p.source_question, &p.source_explanation};
    return {&p.secondary_question, &p.secondary_explanation};
}

class PageTextWriter {
public:
    // Keeps a reference to the options and pointers into `problems`, so both must outlive the
    // writer and the vector must not be resized meanwhile.
    PageTextWriter(const std::vector<ProblemSnapshot> &problems, const ProblemBookOptions &options)
        : options_(options) {
        // With a repeated problem id the later snapshot replaces the earlier one.
        for (const ProblemSnapshot &p : problems) by_id_.insert(p.problem_id, &p);
    }

    QString label(const ProblemSnapshot &p, const DiagramPlacement &d, const QString &language) const {
        const bool task = d.section == u"tasks";
        QString number = QString::number(d.sequence_number);
        // The third answer to problem 12 is numbered "12.3". A solution number of 0 means none was
        // recorded, and the variation number is used instead.
        if (!task) number += u'.' + QString::number(d.solution_number ? d.solution_number : d.variation_number);
        QString out = item_name(d.section, language) + u' ' + number;
        const QString suffix = diagram_heading_suffix(p, options_, d.section, d.variation_number, language,
                                                      d.solution_number);
        if (!suffix.isEmpty()) out += QStringLiteral(". ") + suffix;
        // The marker ends at its first "@": a title must not cut it short.
        return out.remove(u'@');
    }

    QString card_text(const ProblemSnapshot &p, const DiagramPlacement &d, const QString &language) {
        const Fields f = fields_for(p, options_, language);
        if (d.section == u"tasks") return f.question->trimmed();
        // The key joins problem, variation and language, as in "17:2:uk". An override that exists
        // is used even when it is empty, so it can blank out the explanation.
        const auto it = options_.solution_text_overrides.constFind(
            QStringLiteral("%1:%2:%3").arg(p.problem_id).arg(d.variation_number).arg(language));
        // Generated replay notes are taken out before the fresh footnote is appended below;
        // otherwise an explanation that already holds one would show it twice.
        QString text = strip_generated_replay_notes(
            (it != options_.solution_text_overrides.cend() ? *it : *f.explanation).trimmed());
        const QString note = footnote(p, d, language);
        if (!note.isEmpty()) text = text.isEmpty() ? note : text + u'\n' + note;
        return text;
    }

    // Gives null for an id that is not among the problems; the caller must check.
    const ProblemSnapshot *problem(qint64 id) const { return by_id_.value(id); }

private:
    // The cache key leaves out the language because the preview is the same in each one; only the
    // wording of the note differs. The section is left out too, which works because card_text
    // returns before this call for tasks.
    QString footnote(const ProblemSnapshot &p, const DiagramPlacement &d, const QString &language) {
        const auto key = std::pair{p.problem_id, d.variation_number};
        auto cached = previews_.find(key);
        if (cached == previews_.end()) {
            std::optional<shared::SgfPreview> preview;
            try {
                const DiagramSettings settings = options_.diagram_settings(d.section, p.problem_id, d.variation_number);
                const QString sgf = settings.area == u"corner" ? shared::normalize_sgf_to_lower_left_19(p.canonical_sgf)
                                                               : p.canonical_sgf;
                // Paths are enumerated from the same, possibly normalised, SGF that the preview is
                // built from, so a path always fits the tree it is applied to.
                const QList<shared::VariationPath> paths = shared::enumerate_variation_paths(sgf, 100);
                if (d.variation_number >= 1 && d.variation_number <= paths.size())
                    preview = shared::build_sgf_preview(sgf, false, paths[d.variation_number - 1], true);
            } catch (const core::ValueError &) {
                // An SGF the preview cannot read has no replay to note; the PDF drew it already.
            }
            // An empty preview is stored as well, so an SGF that failed once is not parsed again
            // for the next language.
            cached = previews_.emplace(key, preview).first;
        }
        return cached->second ? shared::replay_footnote(*cached->second, language, true) : QString();
    }

    const ProblemBookOptions &options_;
    QHash<qint64, const ProblemSnapshot *> by_id_;
    std::map<std::pair<qint64, int>, std::optional<shared::SgfPreview>> previews_;
};

} // namespace

QStringList problem_book_languages(const ProblemBookOptions &options) {
    // The order here is the order of texts on each page, and repeats are dropped: primary "uk"
    // with source and secondary both "ru" gives uk, ru.
    QStringList out{options.language};
    if (options.source_language && !options.source_language->isEmpty() && !out.contains(*options.source_language))
        out << *options.source_language;
    if (options.secondary_language && !options.secondary_language->isEmpty() &&
        !out.contains(*options.secondary_language))
        out << *options.secondary_language;
    return out;
}

ProblemBookPageTexts build_problem_book_page_texts(const std::vector<ProblemSnapshot> &problems,
                                                   const ProblemBookOptions &options, const PdfBuildResult &pdf) {
    const QStringList languages = problem_book_languages(options);
    ProblemBookPageTexts out;
    for (const QString &language : languages) {
        QString title = options.title;
        // The secondary title serves each language other than the primary, the source language
        // included. When it is blank, the main title stays.
        if (language != options.language && !options.secondary_title.trimmed().isEmpty())
            title = options.secondary_title;
        QString text = QStringLiteral("# ") + title.trimmed();
        if (!options.author.trimmed().isEmpty()) text += QStringLiteral("\n\n") + options.author.trimmed();
        // The title is page 1 because the page planner adds it before anything else.
        out[1].emplace_back(language, finished(text));
    }
    // A page the book does not have is skipped. One that exists gets a single entry, in the
    // primary language, whatever other languages are set.
    const auto primary_only = [&](std::optional<int> page, const QString &text) {
        if (page) out[*page] = {{options.language, finished(text)}};
    };
    primary_only(pdf.book_info_page, options.book_info_text.value_or(QString()));
    primary_only(pdf.preface_page, options.preface_text);
    primary_only(pdf.author_page, options.author_page_text);
    for (size_t i = 0; i < pdf.booklet_blank_pages.size(); ++i)
        primary_only(pdf.booklet_blank_pages[i], options.booklet_blank_page_texts.value(qsizetype(i)));

    // Holds pointers into pdf.placements, which stays unchanged for the whole call.
    std::map<int, std::vector<const DiagramPlacement *>> by_page;
    for (const DiagramPlacement &d : pdf.placements) by_page[d.page_number].push_back(&d);
    PageTextWriter writer(problems, options);
    for (auto &[page, placements] : by_page) {
        std::stable_sort(placements.begin(), placements.end(),
                         [](const DiagramPlacement *a, const DiagramPlacement *b) {
                             return a->position_on_page < b->position_on_page;
                         });
        std::vector<std::pair<QString, QString>> texts;
        for (const QString &language : languages) {
            // One heading covers the page because the planner never mixes tasks and answers on a
            // page. A group is created only by adding a placement, so front() always has an
            // element.
            QStringList lines{QStringLiteral("# ") + section_name(placements.front()->section, language), QString()};
            for (const DiagramPlacement *d : placements) {
                const ProblemSnapshot *p = writer.problem(d->problem_id);
                // A placement whose problem is not in the list gets no marker; the page keeps its
                // heading and its other cards.
                if (!p) continue;
                lines << QStringLiteral("### @DIAGRAM%1:%2@")
                             .arg(d->position_on_page)
                             .arg(writer.label(*p, *d, language));
                const QString text = writer.card_text(*p, *d, language);
                if (!text.isEmpty()) lines << text;
                // The blank line separates this card from the next marker; after the last card
                // finished() trims it away.
                lines << QString();
            }
            texts.emplace_back(language, finished(lines.join(u'\n')));
        }
        out[page] = std::move(texts);
    }
    return out;
}

} // namespace eklo::book::problem_book
