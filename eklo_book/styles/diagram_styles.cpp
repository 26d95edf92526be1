/*
 * Gives the lines of a page that read as diagram captions the paragraph prefix of their diagram
 * type. The text is split at line breaks, each line goes through restyle_line() with the one scope
 * fetched for the page, and the lines are joined again, so their number and order hold. A line
 * without a matching type comes back untouched.
 */
#include "eklo_book/styles/diagram_styles.h"

#include "eklo_book/styles/caption_text.h"
#include "eklo_book/styles/paragraph_style.h"

#include <QRegularExpression>

namespace eklo::book::book_text_styles {

namespace {

// Only Body and H3 to H6 lines get past this test, so a line that already carries a D style is not
// restyled by a second run.
bool kept_style(const QString &style) {
    return style == "H0" || style == "H1" || style == "H2" || style == "Note" || style.startsWith('D') ||
           style.startsWith("TOC");
}

// Words for a basic, initial or thematic diagram (Russian, Ukrainian and English stems).
bool begins_with_base_word(const QString &plain) {
    static const QStringList stems = {"базов", "исходн", "тематич", "початков", "basic", "initial", "thematic"};
    const QString lower = plain.toLower();
    for (const QString &s : stems)
        if (lower.startsWith(s)) return true;
    return false;
}

std::optional<CaptionType> first_of_role(const CaptionScope &scope, const QString &role) {
    for (const CaptionType &t : scope.types())
        if (t.role == role) return t;
    return std::nullopt;
}

// `rest` begins right after the caption: "" and ". Black" pass, " shows" does not. A capital
// without a mark before it, as in " Black", is left to the heading test.
bool caption_reads_as_heading(const QString &rest) {
    static const QRegularExpression only_marks("^[\\s.:]*$", QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression continues(
        "^\\s*[.:–—-]\\s*[A-Z\\x{0410}-\\x{042F}\\x{0401}\\x{0406}\\x{0407}\\x{0404}\\x{0490}]",
        QRegularExpression::UseUnicodePropertiesOption);
    return only_marks.match(rest).hasMatch() || continues.match(rest).hasMatch();
}

QString restyle_line(const QString &line, const CaptionScope &scope, const HeadingTest &headings) {
    const LineStyle style = paragraph_style(line);
    if (kept_style(style.style)) return line;
    const QString body = line.mid(style.prefix_length);
    const QString visible = diagram_tokens_as_labels(body);
    QString plain = visible;
    plain.remove(u'*');
    plain.remove(u'_');
    plain = plain.trimmed();
    if (plain.isEmpty()) return line;

    std::optional<CaptionType> type;
    // The hit's offsets count in `plain`, where the emphasis marks are gone, so only `plain` may
    // be cut with them. A caption that does not read as a heading leaves `type` empty; the role
    // fallback is not tried for it.
    if (const auto hit = scope.caption_at_start(plain)) {
        const QString lead = visible.trimmed();
        const bool heading_like = style.style != "Body" || lead.startsWith("**") || lead.startsWith("__") ||
                                  caption_reads_as_heading(plain.mid(hit->end)) || headings.is_heading(visible, &scope);
        if (heading_like) type = hit->type;
    } else if (headings.is_heading(visible, &scope)) {
        type = first_of_role(scope, begins_with_base_word(plain) ? "base" : "diagram");
    }
    // A profile can name a text style outside STYLE_IDS, for which style_prefix() would throw, so
    // the line stays. With the default profile "### Диа. 5" becomes "[D1] Диа. 5".
    if (!type || !STYLE_IDS.contains(type->text_style)) return line;
    return style_prefix(type->text_style) + body;
}

} // namespace

QString assign_diagram_styles(const QString &text, const DiagramVocabulary &vocabulary, int page,
                              const HeadingTest &headings) {
    if (!vocabulary.enabled()) return text;
    const auto scope = vocabulary.scope(page);
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) line = restyle_line(line, *scope, headings);
    return lines.join(u'\n');
}

QString assign_diagram_styles(const QString &text, const std::optional<QVariantMap> &profile, int page) {
    return assign_diagram_styles(text, *diagram_vocabulary(profile), page, heading_test());
}

} // namespace eklo::book::book_text_styles
