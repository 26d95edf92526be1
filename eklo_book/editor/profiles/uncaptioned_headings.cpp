/*
 * Ties the headings of a text to diagram positions by rewriting the text with link tokens.
 * link_headings splits the text into lines, collects those that pass the heading test, then checks
 * the counts and any existing links before it edits a line. Equal counts put tokens into the
 * heading lines, while too few headings send the original text to append_unlinked. Either way the
 * result carries the text and the number of links added.
 */
#include "eklo_book/editor/profiles/uncaptioned_headings.h"

#include "eklo_book/styles/heading_test.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QSet>

namespace eklo::book::editor::uncaptioned_headings {

namespace {

namespace bts = book_text_styles;

// `ending` is "\n", "\r\n" or empty, so joining content and ending over all lines gives the input
// back unchanged.
struct Line {
    QString content, ending;
};

// "a\r\nb" gives ("a", "\r\n") and ("b", no ending). A newline that ends the text adds no empty
// line after it.
QList<Line> split_lines(const QString &text) {
    QList<Line> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines.append({text.mid(start), QString()});
            break;
        }
        qsizetype content_end = end;
        if (content_end > start && text[content_end - 1] == u'\r') --content_end;
        lines.append({text.mid(start, content_end - start), text.mid(content_end, end + 1 - content_end)});
        start = end + 1;
    }
    return lines;
}

// Leading blanks and a heading mark or paragraph prefix with the blanks after it.
const QRegularExpression &lead() {
    // Each part is optional, so the pattern matches every line, with length 0 when there is
    // nothing to skip.
    static const QRegularExpression re("^[ \\t]*(?:(?:#{1,6}|\\[(?:D[0-3]|H[0-6])\\])[ \\t]+)?");
    return re;
}

const QRegularExpression &empty_link_at_start() {
    // Group 1 is the whole token, group 2 its number. A link with a caption between ":" and the
    // last "@" does not match.
    static const QRegularExpression re("^[ \\t]*(?:(?:#{1,6}|\\[(?:D[0-3]|H[0-6])\\])[ \\t]+)?(@DIAGRAM(\\d+):@)",
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QSet<int> linked_positions(const QString &text) {
    static const QRegularExpression token("@DIAGRAM(\\d+):[^@]*@", QRegularExpression::CaseInsensitiveOption);
    QSet<int> linked;
    for (auto it = token.globalMatch(text); it.hasNext();) linked.insert(it.next().captured(1).toInt());
    return linked;
}

struct Heading {
    qsizetype line = 0;
    int existing = -1; // the position of an empty link the line already carries
};

LinkedText append_unlinked(const QString &text, const QList<int> &positions) {
    const QSet<int> linked = linked_positions(text);
    QStringList links;
    QSet<int> seen;
    for (int position : positions) {
        // With positions 3, 4, 4 and a text that already links 3, only one link is added, for 4.
        if (linked.contains(position) || seen.contains(position)) continue;
        seen.insert(position);
        links.append(QStringLiteral("@DIAGRAM%1:Диаграмма %1@").arg(position));
    }
    if (links.isEmpty()) return {text, 0};
    const QString eol = text.contains(QStringLiteral("\r\n")) ? QStringLiteral("\r\n") : QStringLiteral("\n");
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    QString out = text.left(end);
    if (!out.isEmpty()) out += eol + eol;
    out += links.join(eol) + eol;
    return {out, int(links.size())};
}

} // namespace

bool is_heading(const QString &line, const bts::CaptionScope *scope) {
    return bts::heading_test().is_heading(line, scope);
}

LinkedText link_headings(const QString &text, const QList<int> &positions, const bts::CaptionScope *scope) {
    QList<Line> lines = split_lines(text);
    QList<Heading> headings;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString tested = lines[i].content;
        int existing = -1;
        const auto link = empty_link_at_start().match(tested);
        if (link.hasMatch()) {
            existing = link.captured(2).toInt();
            // The token is cut out of the copy, so a heading is judged as it read before it was
            // linked.
            tested.remove(link.capturedStart(1), link.capturedLength(1));
        }
        if (is_heading(tested, scope)) headings.append({i, existing});
    }
    // Without this return, a page with headings but no diagrams would reach the error for too many
    // headings.
    if (positions.isEmpty()) return {text, 0};
    if (headings.size() < positions.size()) return append_unlinked(text, positions);
    if (headings.size() > positions.size())
        throw core::ValueError(QStringLiteral("Diagrams without captions: %1 text headings for %2 diagrams. Check the "
                                              "headings and diagram positions before inserting text.")
                                   .arg(headings.size())
                                   .arg(positions.size()));
    for (qsizetype k = 0; k < headings.size(); ++k) {
        if (headings[k].existing >= 0 && headings[k].existing != positions[k])
            throw core::ValueError(
                QStringLiteral("An existing diagram heading link conflicts with the page order. Review it first."));
    }
    int added = 0;
    for (qsizetype k = 0; k < headings.size(); ++k) {
        if (headings[k].existing >= 0) continue;
        QString &content = lines[headings[k].line].content;
        // The token goes after the heading mark: "# Fig. 5" with position 7 becomes "#
        // @DIAGRAM7:@Fig. 5". empty_link_at_start finds it there on a later call.
        content.insert(lead().match(content).capturedLength(), QStringLiteral("@DIAGRAM%1:@").arg(positions[k]));
        ++added;
    }
    QString out;
    for (const Line &line : lines) out += line.content + line.ending;
    return {out, added};
}

} // namespace eklo::book::editor::uncaptioned_headings
