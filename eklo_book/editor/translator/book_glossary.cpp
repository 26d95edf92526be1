/*
 * Turns glossary page texts into rows and stages rows as draft definitions on a copy of the
 * thesaurus cards. parse_pages walks the lines in page order with one open article at a time, so
 * an article may run over a page break. stage_import then takes the rows in order, finds the card
 * of each through matching_entries and appends a version to it, or makes a new card. Later rows
 * are matched against the copy as the earlier ones left it, so the order of the rows matters.
 */
#include "eklo_book/editor/translator/book_glossary.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace eklo::book {

namespace {

// Without the Unicode option \b and \s follow ASCII rules, and the \b after a Cyrillic word such
// as "японською" in parse_pages would not match at a space.
QRegularExpression rx(const QString &pattern, bool ignore_case = false) {
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignore_case) options |= QRegularExpression::CaseInsensitiveOption;
    return QRegularExpression(pattern, options);
}

// Removes the separator that the bold pattern leaves in front of the explanation: for "**Term** —
// a throw" the second capture is "— a throw" and the result "a throw". A text made up of nothing
// but these characters gives an empty string.
QString strip_definition_ends(const QString &text) {
    static const QString ends = QStringLiteral(" :–—-");
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && ends.contains(text[first])) ++first;
    while (last > first && ends.contains(text[last - 1])) --last;
    return text.mid(first, last - first);
}

QJsonObject diagram_json(const CataloguedDiagram &d) {
    return {{"page", d.page}, {"position", d.position}, {"diagram_id", d.diagram_id}, {"variation", d.variation}};
}

} // namespace

QString format_pairs(const QList<QPair<int, int>> &pairs) {
    QStringList parts;
    for (const auto &[page, number] : pairs) parts << QStringLiteral("(%1, %2)").arg(page).arg(number);
    return u'[' + parts.join(QStringLiteral(", ")) + u']';
}

QList<GlossaryRow> parse_pages(const QList<QPair<int, QString>> &pages, const QString &language, qint64 book_id) {
    static const QRegularExpression formatted_rx = rx(QStringLiteral("^\\*{2,3}[^*\\n]{1,80}\\*{2,3}"));
    static const QRegularExpression heading_rx = rx(QStringLiteral("^#{1,6}\\s"));
    // Needs a digit right after the @, so a line "@12" is dropped while "@DIAGRAM3:" stays in the
    // text and is counted as a mention.
    static const QRegularExpression marker_rx = rx(QStringLiteral("^@\\d+\\b"));
    static const QRegularExpression folio_rx = rx(QStringLiteral("^[-–—]\\s*\\d+\\s*[-–—]$"));
    static const QRegularExpression bold_rx = rx(QStringLiteral("^\\*{2,3}([^*\\n]{1,80}?)\\s*\\*{2,3}\\s*(.*)$"));
    // The dash needs white space on both sides, so a hyphenated word is not cut in two. The term
    // may not contain sentence punctuation, which keeps a dash late in a paragraph from starting
    // an article.
    static const QRegularExpression dashed_rx = rx(QStringLiteral("^([^.:;!?]{2,60}?)\\s+[—–-]\\s+(.+)$"));
    static const QRegularExpression colon_rx = rx(QStringLiteral("^([^.:;!?]{2,60}?):\\s+(.+)$"));
    static const QRegularExpression japanese_rx = rx(
        QStringLiteral("^\\*?([^*\\n.]{1,40}?)\\*?\\s+(?:по-японски|японською|in Japanese)\\b"), true);
    static const QRegularExpression mention_rx = rx(QStringLiteral("@DIAGRAM(\\d+)\\s*:"), true);

    // One line starting with a bold term, on whichever page, switches the dashed and colon forms
    // off for the whole run. In such a book a line like "grip - both hands" is part of an
    // explanation, not a new term.
    bool formatted = false;
    for (const auto &[page, text] : pages) {
        for (const QString &line : text.split(u'\n'))
            if (formatted_rx.match(line).hasMatch()) formatted = true;
    }
    QList<GlossaryRow> rows;
    std::optional<GlossaryRow> pending;
    // Closes the open article. A term that never got an explanation is dropped here, so
    // parse_pages returns no row with an empty definition.
    const auto finish = [&] {
        if (!pending) return;
        pending->definition = pending->definition.trimmed();
        if (!pending->definition.isEmpty()) rows << *pending;
        pending.reset();
    };
    // The open article is kept from page to page: begun on page 12 and continued on 13, it ends
    // with page 12 and last_page 13. Lines before the first term belong to no article and are
    // passed over.
    for (const auto &[page, text] : pages) {
        for (const QString &raw : text.split(u'\n')) {
            const QString line = raw.trimmed();
            if (line.isEmpty() || heading_rx.match(line).hasMatch() || marker_rx.match(line).hasMatch() ||
                folio_rx.match(line).hasMatch())
                continue;
            QRegularExpressionMatch start = bold_rx.match(line);
            if (!start.hasMatch() && !formatted) {
                start = dashed_rx.match(line);
                if (!start.hasMatch()) start = colon_rx.match(line);
            }
            if (start.hasMatch()) {
                finish();
                GlossaryRow row;
                row.term = start.captured(1).trimmed();
                // May be empty when the bold term stands alone on its line. The following lines
                // then fill it, and the first of them is added without a leading line break.
                row.definition = strip_definition_ends(start.captured(2));
                row.language = language;
                row.book_id = book_id;
                row.page = row.last_page = page;
                pending = row;
            } else if (pending) {
                if (!pending->definition.isEmpty()) pending->definition += u'\n';
                pending->definition += line;
                pending->last_page = page;
                const QRegularExpressionMatch alias = japanese_rx.match(line);
                if (alias.hasMatch()) pending->aliases << alias.captured(1).trimmed();
            }
            if (!pending) continue;
            // Also runs on the line that opened the article, and notes the page of the mention
            // rather than the page of the term. The mention itself stays in the definition.
            auto it = mention_rx.globalMatch(line);
            while (it.hasNext()) pending->reference_mentions.append({page, it.next().captured(1).toInt()});
        }
    }
    finish();
    return rows;
}

QList<int> matching_entries(const GlossaryRow &row, const QList<thesaurus::ThesaurusEntry> &entries) {
    QList<int> found;
    for (int i = 0; i < entries.size(); ++i) {
        bool hit = entries[i].matches(row.term, row.language);
        for (const QString &alias : row.aliases) hit = hit || entries[i].matches(alias, row.language);
        if (hit) found << i;
    }
    return found;
}

std::pair<QList<thesaurus::ThesaurusEntry>, int> stage_import(const QList<thesaurus::ThesaurusEntry> &entries,
                                                              const QList<GlossaryRow> &rows) {
    // All work is done on this copy, so an exception at a late row leaves the caller's cards as
    // they were. Two "Add" rows for the same new term fail at the second, because the first has
    // already put its card here.
    QList<thesaurus::ThesaurusEntry> staged = entries;
    int added = 0;
    for (const GlossaryRow &row : rows) {
        if (row.action == QLatin1String(GLOSSARY_SKIP)) continue;
        const QString term = row.term.trimmed();
        const QString definition = row.definition.trimmed();
        if (term.isEmpty() || definition.isEmpty()) throw core::ValueError("Term and definition cannot be empty.");
        if (!row.unresolved_references.isEmpty())
            throw core::ValueError(
                QStringLiteral("%1: unresolved diagram references: %2. Check the book links or skip this article.")
                    .arg(row.term, format_pairs(row.unresolved_references)));
        const QList<int> matches = matching_entries(row, staged);
        if (matches.size() > 1)
            throw core::ValueError(
                QStringLiteral("%1: several cards match. Merge them in Thesaurus first, then analyze again.")
                    .arg(row.term));
        if (row.action == QLatin1String(GLOSSARY_ADD) && !matches.isEmpty())
            throw core::ValueError(
                QStringLiteral("%1: a card already exists. Choose Append definition.").arg(row.term));
        if (row.action == QLatin1String(GLOSSARY_APPEND) && matches.isEmpty())
            throw core::ValueError(QStringLiteral("%1: matching card is missing. Analyze again.").arg(row.term));
        thesaurus::ThesaurusEntry created;
        const bool is_new = matches.isEmpty();
        if (is_new) thesaurus::set_term(created.terms, row.language, term);
        // Refers either to the local new card or into the staged list. The list must not grow
        // while this reference is in use, which is why a new card is appended at the very end of
        // the loop.
        thesaurus::ThesaurusEntry &card = is_new ? created : staged[matches.first()];

        QList<QPair<QString, QStringList>> aliases = card.aliases;
        QStringList merged;
        for (const auto &[code, list] : aliases)
            if (code == row.language) merged += list;
        // The row's term goes in beside its aliases, since the card may have been found through an
        // alias and carry another term. The old synonyms of this language must be collected before
        // their pairs are removed below.
        merged << term << row.aliases;
        aliases.removeIf([&](const auto &pair) { return pair.first == row.language; });
        aliases.append({row.language, merged});
        card.aliases = thesaurus::normalize_aliases(card.terms, aliases);

        QJsonObject source{{"kind", "book"},
                           {"book_id", row.book_id},
                           {"page", row.page},
                           {"last_page", row.last_page ? row.last_page : row.page},
                           {"language", row.language}};
        if (row.database) source["database"] = QJsonObject{{"id", row.database->id}, {"label", row.database->label}};
        if (!row.diagrams.isEmpty()) {
            QJsonArray diagrams;
            for (const CataloguedDiagram &d : row.diagrams) diagrams.append(diagram_json(d));
            source["diagrams"] = diagrams;
        }
        const QJsonObject version{{"text", definition},
                                  {"status", "draft"},
                                  {"source", source},
                                  {"original_text", row.original_text.value_or(row.definition).trimmed()}};
        QJsonArray versions = card.definitions.value(row.language).toArray();
        // A version counts as present when both its text and its whole source object are equal, so
        // importing the same row again adds nothing. The same text from another page or with other
        // diagrams becomes a further version.
        const bool present = std::any_of(versions.begin(), versions.end(), [&](const QJsonValue &v) {
            return v.toObject().value("text").toString() == definition && v.toObject().value("source") == source;
        });
        if (!present) {
            versions.append(version);
            card.definitions[row.language] = versions;
            ++added;
        }
        if (is_new) staged << created;
    }
    return {staged, added};
}

} // namespace eklo::book
