/*
 * Cuts a page's text into sections around its diagram tokens and works out where each diagram is
 * placed. sections and diagram_styles walk the tokens with the same acceptance test, so their
 * indexes name the same diagrams. placement takes such a style together with the stored settings
 * and picks the most specific value, and save_placement writes the key that is looked up first.
 * The functions keep no state of their own beyond compiled patterns.
 */
#include "eklo_book/editor/profiles/inline_sections.h"

#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/styles/presentation.h"

#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

namespace eklo::book::inline_page {
namespace {

const QRegularExpression &token_re() {
    static const QRegularExpression re(INLINE_TOKEN);
    return re;
}

bool blank(const QString &s) { return s.trimmed().isEmpty(); }

// A line holding nothing but a paragraph prefix such as "[D1]", "[H0]" or "[P]".
bool prefix_only(const QString &line) {
    static const QRegularExpression re(QStringLiteral("^[ \\t]*\\[(?:[DH][0-6]|P)\\][ \\t]*$"));
    return re.match(line).hasMatch();
}

// The paragraph prefix that opened the token's own line goes, with the blank lines before it; a
// heading mark left alone at the end goes too.
QString clean_piece(const QString &piece) {
    // Start offsets of the lines; line_at uses them to return a line without its newline. There is
    // always at least one line, even for an empty piece.
    QList<qsizetype> starts{0};
    for (qsizetype i = 0; i < piece.size(); ++i)
        if (piece[i] == QLatin1Char('\n')) starts << i + 1;
    auto line_at = [&](qsizetype k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] - 1 : piece.size();
        return piece.mid(starts[k], end - starts[k]);
    };
    QString out;
    qsizetype kept_from = 0;
    for (qsizetype k = 0; k < starts.size(); ++k) {
        // Only prefix lines start a cut. For "text\n\n[D1] " the cut runs from the blank line to
        // the end and leaves "text\n".
        if (!prefix_only(line_at(k))) continue;
        qsizetype first = k;
        while (first > 0 && blank(line_at(first - 1)) && starts[first - 1] >= kept_from) --first;
        qsizetype next = k + 1;
        while (next < starts.size() && blank(line_at(next))) ++next;
        const qsizetype from = starts[first];
        // The cut stops before the newline that leads into the next kept line, so "a\n[D1]\nb"
        // becomes "a\n\nb" and the two paragraphs stay apart.
        const qsizetype to = next < starts.size() ? starts[next] - 1 : piece.size();
        if (from < kept_from) continue;
        out += piece.mid(kept_from, from - kept_from);
        kept_from = to;
        // The loop's own increment then lands on next, the first line after the blank ones.
        k = next - 1;
    }
    out += piece.mid(kept_from);
    static const QRegularExpression heading_end(QStringLiteral("(?:^|(?<=\\n))[ \\t]*#{1,6}[ \\t]*\\z"));
    out.remove(heading_end);
    return out;
}

// The first line of a diagram's text that begins a heading ("## Title", "[H2] Title").
qsizetype heading_cut(const QString &text) {
    // A blank must follow the mark, so "#5" does not count as a heading, and neither does "[H0]".
    static const QRegularExpression re(QStringLiteral("^[ \\t]*(?:#{1,6}|\\[H[1-6]\\])[ \\t]"),
                                       QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.capturedStart() : -1;
}

QJsonObject as_object(const QJsonValue &v) { return v.isObject() ? v.toObject() : QJsonObject(); }
std::optional<QString> as_text(const QJsonValue &v) {
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
QString number_text(std::optional<int> n) { return n ? QString::number(*n) : QString(); }

// The three Russian names are read as their English equivalents. Any other unknown value turns
// into Block, which is what lets placement() promise a member of PLACEMENTS.
QString normalised(const QString &value) {
    if (value == QStringLiteral("Отдельно")) return QStringLiteral("Block");
    if (value == QStringLiteral("Слева")) return QStringLiteral("Left");
    if (value == QStringLiteral("Справа")) return QStringLiteral("Right");
    return PLACEMENTS.contains(value) ? value : PLACEMENT_BLOCK;
}

InlineSettingsStore *owner_store(InlinePlacementSource &source) { return source.settings_manager(); }

} // namespace

std::optional<int> row_size(const QString &placement) {
    for (int n = 2; n <= 5; ++n)
        if (placement == QStringLiteral("Row of %1").arg(n)) return n;
    return std::nullopt;
}

bool is_wrapping(const QString &placement) {
    return placement == QLatin1String("Left") || placement == QLatin1String("Right");
}

// First splits the text at the tokens, then joins the text after a diagram to that diagram, then
// cuts that text at its first heading. "Intro @DIAGRAM2:cap@ tail" with count 2 gives a text
// section "Intro " and diagram index 1 with caption "cap" and text " tail". Diagram 1 has no
// section here.
QList<TextSection> sections(const QString &text, int count) {
    QList<TextSection> raw;
    QSet<int> seen;
    qsizetype previous_end = 0;
    for (auto it = token_re().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const int index = m.captured(1).toInt(&ok) - 1;
        // A number that is 0, too large or already used is skipped without moving previous_end, so
        // that token stays in the surrounding text as written.
        if (!ok || index < 0 || index >= count || seen.contains(index)) continue;
        seen.insert(index);
        raw.append({std::nullopt, QString(), clean_piece(text.mid(previous_end, m.capturedStart() - previous_end))});
        raw.append({index, m.captured(2), QString()});
        previous_end = m.capturedEnd();
    }
    // With no usable token the text is kept unchanged in front and the diagrams follow in list
    // order without captions.
    if (seen.isEmpty()) {
        raw = {{std::nullopt, QString(), text}};
        for (int i = 0; i < count; ++i) raw.append({i, QString(), QString()});
    } else {
        raw.append({std::nullopt, QString(), text.mid(previous_end)});
    }

    QList<TextSection> merged;
    for (const TextSection &s : std::as_const(raw)) {
        if (s.index) {
            // Once a diagram has been added, later text always joins the latest one. So a
            // text-only section can only come first at this stage, and it is dropped when blank.
            merged.append(s);
        } else if (!merged.isEmpty() && merged.last().index) {
            merged.last().text += s.text;
        } else if (!blank(s.text)) {
            merged.append(s);
        }
    }

    QList<TextSection> out;
    for (TextSection s : std::as_const(merged)) {
        // "note\n## Next\nmore" leaves "note\n" with the diagram and makes "## Next\nmore" a text
        // section. The rest is not cut again, so later headings stay inside it.
        const qsizetype cut = s.index ? heading_cut(s.text) : -1;
        if (cut < 0) {
            out.append(s);
            continue;
        }
        const QString rest = s.text.mid(cut);
        s.text.truncate(cut);
        out.append(s);
        out.append({std::nullopt, QString(), rest});
    }
    return out;
}

QMap<int, QString> diagram_styles(const QString &text, int count) {
    QMap<int, QString> styles;
    QSet<int> seen;
    for (auto it = token_re().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bool ok = false;
        const int index = m.captured(1).toInt(&ok) - 1;
        // Must stay the same test as in sections(), or styles would be given to other diagrams
        // than those shown.
        if (!ok || index < 0 || index >= count || seen.contains(index)) continue;
        seen.insert(index);
        const qsizetype line_start = text.lastIndexOf(QLatin1Char('\n'), m.capturedStart() - 1) + 1;
        QString before = text.mid(line_start, m.capturedStart() - line_start);
        while (!before.isEmpty() && before.front().isSpace()) before.remove(0, 1);
        const QString style = book::book_text_styles::paragraph_style(before).style;
        // Heading styles and lines without a D prefix are left out of the map.
        if (style.size() == 2 && style.front() == QLatin1Char('D')) styles.insert(index, style);
    }
    return styles;
}

QString placement_short_key(const InlinePlacementSource &source, int index) {
    return number_text(source.book_id()) + QLatin1Char(':') + number_text(source.current_page()) + QLatin1Char(':') +
           QString::number(index);
}

QString placement_key(const InlinePlacementSource &source, const PlacedDiagram &diagram) {
    return placement_short_key(source, diagram.index) + QLatin1Char(':') + QString::number(diagram.dia_id) +
           QLatin1Char(':') + QString::number(diagram.n_var);
}

// From strongest to weakest: the diagram's long key, its short key, the page, the style, the book,
// then Block. Within the style level a material template beats the book's style rule.
QString placement(InlinePlacementSource &source, const PlacedDiagram &diagram) {
    const InlineSettingsStore *store = owner_store(source);
    // The owner's store is replaced even when the presentation is null; every lookup then finds
    // nothing and the result is Block. The stacked layout gives Block before any setting is read.
    if (source.has_book_presentation()) {
        if (source.diagram_layout() == QLatin1String("stacked")) return PLACEMENT_BLOCK;
        store = source.book_presentation();
    }
    auto mapping = [store](const char *key) {
        return store ? as_object(store->get(QString::fromLatin1(key))) : QJsonObject();
    };
    const QJsonObject per_diagram = mapping(book::TEXT_INLINE_PLACEMENTS);
    const QJsonObject per_page = mapping(book::TEXT_INLINE_PAGE_PLACEMENTS);
    const QJsonObject per_book = mapping(book::TEXT_INLINE_BOOK_PLACEMENTS);
    const QString book = number_text(source.book_id());
    const QString page = number_text(source.current_page());
    const QJsonObject style_rules = as_object(mapping(book::TEXT_INLINE_STYLE_PLACEMENTS).value(book));

    std::optional<QString> styled;
    if (diagram.style) styled = as_text(style_rules.value(*diagram.style));
    if (diagram.style && store && source.book_id()) {
        const QJsonObject profile = as_object(store->get(book::material_structure_key(*source.book_id())));
        const QJsonObject assignment = as_object(as_object(profile.value(QStringLiteral("pages"))).value(page));
        const std::optional<QString> layout = as_text(assignment.value(QStringLiteral("layout")));
        if (layout) {
            const QJsonObject templ = as_object(as_object(profile.value(QStringLiteral("templates"))).value(*layout));
            const std::optional<QString> value = as_text(
                as_object(templ.value(QStringLiteral("placements"))).value(*diagram.style));
            // A template value outside PLACEMENTS is ignored and the style rule stays in force.
            if (value && PLACEMENTS.contains(*value)) styled = value;
        }
    }

    QString fallback = PLACEMENT_BLOCK;
    // A page entry that is a string ends the search even if its name is unknown; it then becomes
    // Block. An unknown style value instead lets the book's placement through.
    if (const auto v = as_text(per_page.value(book + QLatin1Char(':') + page))) fallback = *v;
    else if (styled && PLACEMENTS.contains(*styled)) fallback = *styled;
    else if (const auto b = as_text(per_book.value(book))) fallback = *b;

    QString result = fallback;
    if (const auto v = as_text(per_diagram.value(placement_key(source, diagram)))) result = *v;
    else if (const auto s = as_text(per_diagram.value(placement_short_key(source, diagram.index)))) result = *s;
    return normalised(result);
}

// The long key is the first one placement() tries, so the new value wins over page, style and book
// entries of the same store. The value is stored as given and checked only on reading.
void save_placement(InlinePlacementSource &source, const PlacedDiagram &diagram, const QString &value) {
    InlineSettingsStore *store = owner_store(source);
    if (!store) return;
    QJsonObject mapping = as_object(store->get(QString::fromLatin1(book::TEXT_INLINE_PLACEMENTS)));
    mapping.insert(placement_key(source, diagram), value);
    store->set(QString::fromLatin1(book::TEXT_INLINE_PLACEMENTS), mapping);
    store->save();
}

} // namespace eklo::book::inline_page
