/*
 * Turns the text blocks of PDF pages into one record per line, gathers records of equal format
 * into groups and writes each group's paragraph style into the book text. pdf_records works page
 * by page, infer_groups proposes styles from the records, restore_group_styles overrides them with
 * saved rules, and apply_groups puts the outcome into the text. merge_style_rules turns the groups
 * back into rules to keep. The GroupKey links these steps: groups are formed by the full key,
 * while rules are compared through style_rule_key.
 */
#include "eklo_book/editor/pdf/pdf_line_records.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_core/errors.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace eklo::book::editor::pdf_text_structure {

namespace styles = book_text_styles;

namespace {

// Half-to-even, as the stored records have always been rounded.
double half_point(double size) { return std::nearbyint(size * 2) / 2; }
// Snapping to multiples of 5 lets small differences in position fall into one group: distances of
// 9.1 and 11.8 both give 10. A half goes to the even multiple, so 12.5 gives 10 as well.
int five_points(double distance) { return static_cast<int>(std::nearbyint(distance / 5) * 5); }

bool heading_or_body(const QString &style) {
    static const QSet<QString> known{"Body", "H1", "H2", "H3", "H4", "H5", "H6"};
    return known.contains(style);
}

bool digits_only(const QString &text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); });
}

// The order of the seven parts must match the positions that PdfStyleRule::from_json reads.
QJsonArray key_json(const GroupKey &key) {
    const auto &[font, size, bold, italic, indent, align, gap] = key;
    return QJsonArray{font, size, bold, italic, indent, align, gap};
}

} // namespace

// The box is stored as its left, top, right and bottom edges, not as a width and height; from_json
// rebuilds it from these two corners.
QJsonObject PdfLineRecord::to_json() const {
    return QJsonObject{{"page", page},
                       {"text", text},
                       {"bbox", QJsonArray{bbox.left(), bbox.top(), bbox.right(), bbox.bottom()}},
                       {"font", font},
                       {"size", size},
                       {"bold", bold},
                       {"italic", italic},
                       {"indent", indent},
                       {"align", align},
                       {"gap", gap}};
}

PdfLineRecord PdfLineRecord::from_json(const QJsonObject &o) {
    PdfLineRecord r;
    r.page = o.value("page").toInt();
    r.text = o.value("text").toString();
    const QJsonArray box = o.value("bbox").toArray();
    if (box.size() == 4)
        r.bbox = QRectF(QPointF(box[0].toDouble(), box[1].toDouble()), QPointF(box[2].toDouble(), box[3].toDouble()));
    r.font = o.value("font").toString();
    r.size = o.value("size").toDouble();
    r.bold = o.value("bold").toBool();
    r.italic = o.value("italic").toBool();
    r.indent = o.value("indent").toInt();
    r.align = o.value("align").toString(QStringLiteral("left"));
    r.gap = o.value("gap").toInt();
    return r;
}

QJsonObject PdfStyleRule::to_json() const { return QJsonObject{{"key", key_json(key)}, {"style", style}}; }

PdfStyleRule PdfStyleRule::from_json(const QJsonObject &o) {
    // A malformed key throws instead of being filled with defaults as in PdfLineRecord::from_json,
    // since a key with a made-up part would stand for another group. JSON has one number type, so
    // the whole numbers are tested with isDouble too.
    const QJsonArray k = o.value("key").toArray();
    if (k.size() != 7 || !k[0].isString() || !k[1].isDouble() || !k[2].isBool() || !k[3].isBool() || !k[4].isDouble() ||
        !k[5].isString() || !k[6].isDouble() || !o.value("style").isString())
        throw core::ValueError(QStringLiteral("Invalid PDF style rule"));
    return PdfStyleRule{GroupKey{k[0].toString(), k[1].toDouble(), k[2].toBool(), k[3].toBool(), k[4].toInt(),
                                 k[5].toString(), k[6].toInt()},
                        o.value("style").toString()};
}

QList<PdfLineRecord> pdf_records(const PdfPageDict &page, int number, const QList<QRectF> &excluded,
                                 const TextRepair &repair) {
    std::vector<const PdfTextBlock *> blocks;
    for (const PdfTextBlock &b : page.blocks)
        if (!b.lines.isEmpty()) blocks.push_back(&b);
    // The outer edges of all blocks with lines, excluded areas included. Indents and centring are
    // measured against this text column, not against the page's edges.
    double left = 0, right = page.width;
    if (!blocks.empty()) {
        left = blocks.front()->bbox.left();
        right = blocks.front()->bbox.right();
        for (const PdfTextBlock *b : blocks) {
            left = std::min(left, b->bbox.left());
            right = std::max(right, b->bbox.right());
        }
    }
    // From top to bottom, then left to right. The gaps depend on this order, because each is
    // measured from the bottom of the block before.
    std::stable_sort(blocks.begin(), blocks.end(), [](const PdfTextBlock *a, const PdfTextBlock *b) {
        if (a->bbox.top() != b->bbox.top()) return a->bbox.top() < b->bbox.top();
        return a->bbox.left() < b->bbox.left();
    });
    QList<PdfLineRecord> out;
    double previous_bottom = 0;
    for (const PdfTextBlock *block : blocks) {
        for (qsizetype index = 0; index < block->lines.size(); ++index) {
            const PdfTextLine &line = block->lines[index];
            // The line's centre decides: a line that reaches into an excluded area is kept as long
            // as its centre lies outside.
            const QPointF centre = line.bbox.center();
            const bool inside = std::any_of(excluded.begin(), excluded.end(), [&](const QRectF &box) {
                return box.left() <= centre.x() && centre.x() <= box.right() && box.top() <= centre.y() &&
                       centre.y() <= box.bottom();
            });
            if (inside) continue;
            QList<const PdfTextSpan *> spans;
            // Blank spans are left out so that their font cannot count towards the line's format.
            for (const PdfTextSpan &s : line.spans)
                if (!s.text.trimmed().isEmpty()) spans << &s;
            if (spans.isEmpty()) continue;
            using Format = std::tuple<QString, double, int>;
            std::vector<std::pair<Format, qsizetype>> tally; // in order of first appearance
            QString joined;
            for (const PdfTextSpan *s : spans) {
                const Format format{s->font, half_point(s->size), s->flags};
                // Counted in code points, so a character that takes two UTF-16 units counts once.
                const qsizetype count = s->text.toUcs4().size();
                auto found = std::find_if(tally.begin(), tally.end(), [&](const auto &t) { return t.first == format; });
                if (found == tally.end()) tally.emplace_back(format, count);
                else found->second += count;
                joined += s->text;
            }
            const auto dominant = std::max_element(tally.begin(), tally.end(), [](const auto &a, const auto &b) {
                return a.second < b.second; // the first of equal counts stays the maximum
            });
            const QString text = (repair ? repair(joined) : joined).trimmed();
            // Drops lines such as a bare page number; "12." stays, because the full stop is not a
            // digit.
            if (text.isEmpty() || digits_only(text)) continue;
            // The line takes the format that covers the most characters: with 40 regular and 12
            // bold ones it is regular, so a single bold word does not make a bold line.
            const auto &[font, size, flags] = dominant->first;
            PdfLineRecord r;
            r.page = number;
            r.text = text;
            r.bbox = line.bbox;
            r.font = font;
            r.size = size;
            r.bold = flags & 16;
            r.italic = flags & 2;
            r.indent = five_points(line.bbox.left() - left);
            // The sum of both edges is twice the middle, so a difference below 12 means less than
            // 6 points off centre. In a column from 50 to 450, a line from 180 to 326 gives 506
            // against 500 and is centred. The width test keeps full body lines out, as their
            // middle coincides with the column's too.
            const bool centred = std::abs(line.bbox.left() + line.bbox.right() - (left + right)) < 12 &&
                                 line.bbox.width() < 0.85 * (right - left);
            r.align = centred ? QStringLiteral("center") : QStringLiteral("left");
            // Only a block's first line carries a gap; for the first block it is the distance from
            // the top of the page. A block that starts above the previous one's bottom, as in
            // side-by-side columns, gets 0.
            r.gap = index == 0 ? five_points(std::max(0.0, line.bbox.top() - previous_bottom)) : 0;
            out << r;
        }
        // Also set when every line of the block was skipped, so the next gap is measured from the
        // skipped block.
        previous_bottom = block->bbox.bottom();
    }
    return out;
}

QList<PdfStyleGroup> infer_groups(const QList<PdfLineRecord> &records) {
    std::vector<std::pair<double, qsizetype>> sizes;
    for (const PdfLineRecord &r : records) {
        // Sizes from pdf_records are whole or half points, which a double holds exactly, so
        // comparing with == is reliable.
        auto found = std::find_if(sizes.begin(), sizes.end(), [&](const auto &s) { return s.first == r.size; });
        if (found == sizes.end()) sizes.emplace_back(r.size, r.text.size());
        else found->second += r.text.size();
    }
    // The body size is the one with the most text, the first seen among equals; 10 stands in when
    // there are no records.
    double body = 10;
    if (!sizes.empty())
        body = std::max_element(sizes.begin(), sizes.end(), [](const auto &a, const auto &b) {
                   return a.second < b.second;
               })->first;
    QList<PdfStyleGroup> groups;
    std::map<GroupKey, qsizetype> index;
    for (const PdfLineRecord &r : records) {
        const GroupKey key{r.font, r.size, r.bold, r.italic, r.indent, r.align, r.gap};
        // groups.size() is taken before the append, so it is the index the new group is about to
        // get. Groups thus stay in order of first appearance.
        auto [it, added] = index.try_emplace(key, groups.size());
        if (added) groups << PdfStyleGroup{key, {}, QStringLiteral("Body")};
        groups[it->second].records << r;
    }
    std::vector<qsizetype> candidates;
    std::vector<std::pair<double, bool>> pairs;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto &[font, size, bold, italic, indent, align, gap] = groups[i].key;
        qsizetype total = 0;
        for (const PdfLineRecord &r : groups[i].records) total += r.text.size();
        const double mean = double(total) / groups[i].records.size();
        // With a body size of 10, a group at 11 passes the 10.8 threshold, while one at 10.5 has
        // to be bold or centred. Groups averaging 160 characters or more per line remain Body.
        if (!((size > 1.08 * body || bold || align == QLatin1String("center")) && mean < 160)) continue;
        candidates.push_back(i);
        // Only size and boldness set the heading level, so groups that differ just in font, indent
        // or gap share one.
        if (std::find(pairs.begin(), pairs.end(), std::pair{size, bold}) == pairs.end()) pairs.emplace_back(size, bold);
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first) return a.first > b.first;
        return a.second && !b.second;
    });
    for (const qsizetype i : candidates) {
        // Candidates of 18 bold, 14 bold and 14 regular become H1, H2 and H3. From the sixth pair
        // on, the level stays at H6.
        const std::pair pair{std::get<1>(groups[i].key), std::get<2>(groups[i].key)};
        const auto rank = std::find(pairs.begin(), pairs.end(), pair) - pairs.begin();
        groups[i].style = QStringLiteral("H%1").arg(std::min<qsizetype>(6, rank + 1));
    }
    return groups;
}

// PDF marks an embedded font subset with six capitals and a plus sign, and these can differ from
// file to file. Without them "ABCDEF+Times" becomes "Times", and a rule saved from one PDF can
// match another.
GroupKey style_rule_key(const GroupKey &key) {
    static const QRegularExpression tag(QStringLiteral("^[A-Z]{6}\\+"));
    GroupKey out = key;
    std::get<0>(out).remove(tag);
    return out;
}

int restore_group_styles(QList<PdfStyleGroup> &groups, const QList<PdfStyleRule> &rules, bool suggest_unknown) {
    std::map<GroupKey, QString> known;
    // A rule with any other style name is ignored, so its group counts as unknown. Of two rules
    // with the same key, the later one wins.
    for (const PdfStyleRule &rule : rules)
        if (heading_or_body(rule.style)) known[style_rule_key(rule.key)] = rule.style;
    int unknown = 0;
    for (PdfStyleGroup &group : groups) {
        const auto found = known.find(style_rule_key(group.key));
        if (found != known.end()) {
            group.style = found->second;
            continue;
        }
        ++unknown;
        // Otherwise the group keeps the style it came with, such as the proposal of infer_groups.
        // The returned count is of groups, not lines.
        if (!suggest_unknown) group.style = QStringLiteral("Body");
    }
    return unknown;
}

QList<PdfStyleRule> merge_style_rules(const QList<PdfStyleGroup> &groups, const QList<PdfStyleRule> &rules) {
    QList<PdfStyleRule> out;
    std::map<GroupKey, qsizetype> place;
    // A repeated key replaces the rule but keeps its place in the list.
    const auto put = [&](const GroupKey &key, const PdfStyleRule &rule) {
        auto [it, added] = place.try_emplace(key, out.size());
        if (added) out << rule;
        else out[it->second] = rule;
    };
    // The saved rules go in first so that the groups' current styles override them. Rules that
    // match no group are carried over.
    for (const PdfStyleRule &rule : rules) put(style_rule_key(rule.key), rule);
    for (const PdfStyleGroup &group : groups) {
        const GroupKey key = style_rule_key(group.key);
        put(key, PdfStyleRule{key, group.style});
    }
    return out;
}

QString apply_groups(const QString &text, const QList<PdfStyleGroup> &groups, bool clear_words) {
    std::map<std::pair<int, QString>, QString> proposals;
    // Lines are found again by page and plain text. If the same text occurs twice on a page in
    // different groups, the later group's style applies to both.
    for (const PdfStyleGroup &group : groups)
        for (const PdfLineRecord &r : group.records) proposals[{r.page, plain(r.text)}] = group.style;
    static const QRegularExpression marker(QStringLiteral("^@([0-9]+)\\s*$"));
    QString out;
    std::optional<int> page;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        end = end < 0 ? text.size() : end + 1;
        QString line = text.mid(start, end - start);
        start = end;
        QString ending;
        // The line ending is set aside and put back unchanged, so CR LF survives and a last line
        // without an ending gets none.
        while (!line.isEmpty() && (line.back() == u'\n' || line.back() == u'\r')) {
            ending.prepend(line.back());
            line.chop(1);
        }
        // A line such as "@12" sets the page for the lines after it. Lines before the first marker
        // have no page and pass through unchanged.
        if (const QRegularExpressionMatch m = marker.match(line); m.hasMatch()) {
            page = m.captured(1).toInt();
            out += line + ending;
            continue;
        }
        qsizetype marks = 0;
        while (marks < line.size() && line[marks] == QChar(SOFT_BREAK)) ++marks;
        const QString rest = line.mid(marks);
        const auto found = page ? proposals.find({*page, plain(line)}) : proposals.end();
        // A style already set in the text is never overwritten, and a Body proposal matters only
        // when word formatting is to be cleared. The style is read behind the leading soft breaks,
        // which would otherwise hide a prefix.
        if (found == proposals.end() || styles::paragraph_style(rest).style != QLatin1String("Body") ||
            (found->second == QLatin1String("Body") && !clear_words) || line.contains(QLatin1String("@DIAGRAM"))) {
            out += line + ending;
            continue;
        }
        const QString &style = found->second;
        // Leading soft breaks are kept for Body only; a line that becomes a heading loses them.
        const QString soft = style == QLatin1String("Body") ? line.left(marks) : QString();
        out += soft + styles::style_prefix(style) + (clear_words ? clear_word_formatting(rest) : rest) + ending;
    }
    // This pass runs over the whole result, including the lines copied unchanged above.
    return clear_words ? clear_heading_word_formatting(out) : out;
}

} // namespace eklo::book::editor::pdf_text_structure
