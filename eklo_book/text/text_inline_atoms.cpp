/*
 * Turns marked-up text into a flat list of code points, each with its emphasis flags and a
 * protected bit, and turns such a list back into markup. append_atoms does the reading and calls
 * itself for the inside of an emphasised span, adding that span's flags; atoms and atoms_at are
 * its two entries, the second also recording positions. Since the marks themselves produce no
 * atoms, render writes new ones from the flags, and the result can be spelled differently from the
 * input.
 */
#include "eklo_book/text/text_inline_atoms.h"

#include <QRegularExpression>

namespace eklo::book::text {

namespace {

// Makes \w and \d follow Unicode, so a Cyrillic letter right after the digits, as in pg5б, also
// stops a page link.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &protected_reference() {
    // The pattern is run on the whole string at an offset, not on a cut-off tail, so that the
    // lookbehind can see the character before p: in apg3 it finds the a and rejects the link.
    static const QRegularExpression re(
        QStringLiteral(R"(\G(?:@DIAGRAM\d+:[^@\n]*@|@GOMARK:[A-Z_]+@|`[^`\n]*`|(?<!\w)pg\d+(?!\w)))"), UNICODE);
    return re;
}

// Only these characters can begin a reference: the pattern is not run at any other one.
bool may_begin_reference(QChar c) { return c == u'@' || c == u'`' || c == u'p'; }

struct Emphasised {
    QRegularExpression pattern;
    unsigned flags;
};

const QList<Emphasised> &emphasis() {
    // An asterisk body cannot contain an asterisk, so ***a*** fits the first pattern and not the
    // shorter ones. An underlined body may hold asterisk marks, which the recursive call then
    // reads.
    static const QList<Emphasised> list{
        {QRegularExpression(QStringLiteral(R"(\G\*\*\*([^*\n]+)\*\*\*)"), UNICODE), BOLD | ITALIC},
        {QRegularExpression(QStringLiteral(R"(\G\*\*([^*\n]+)\*\*)"), UNICODE), BOLD},
        {QRegularExpression(QStringLiteral(R"(\G\*([^*\n]+)\*)"), UNICODE), ITALIC},
        {QRegularExpression(QStringLiteral(R"(\G<u>(.*?)</u>)"), UNICODE), UNDERLINE},
    };
    return list;
}

// The code point at `at` and its size in UTF-16 units.
std::pair<char32_t, qsizetype> code_point_at(QStringView text, qsizetype at) {
    const QChar c = text[at];
    if (c.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[at + 1]), 2};
    return {c.unicode(), 1};
}

// `base` is where `text` starts in the line; `positions`, when given, receives each atom's place there.
void append_atoms(QList<Atom> &out, const QString &text, unsigned flags, qsizetype base, QList<qsizetype> *positions) {
    qsizetype i = 0;
    while (i < text.size()) {
        if (may_begin_reference(text[i])) {
            const QRegularExpressionMatch ref = protected_reference().match(
                text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            // An empty match would leave i where it is and loop forever.
            if (ref.hasMatch() && ref.capturedLength() > 0) {
                const qsizetype end = ref.capturedEnd();
                while (i < end) {
                    const auto [code, n] = code_point_at(text, i);
                    // Marks inside a reference stay ordinary characters, while the flags of the
                    // span around it still apply.
                    out.append({code, flags, true});
                    if (positions) positions->append(base + i);
                    i += n;
                }
                continue;
            }
        }
        bool marked = false;
        if (text[i] == u'*' || text[i] == u'<') {
            // If no pattern fits, the mark becomes text and the scan moves on by one. In **a* the
            // first asterisk is text, and from the second one *a* is read as italic.
            for (const Emphasised &e : emphasis()) {
                const QRegularExpressionMatch m = e.pattern.match(text, i, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::AnchorAtOffsetMatchOption);
                if (!m.hasMatch()) continue;
                // Offsets add up through the levels: in <u>a *b*</u> the body starts at 3 and b at
                // 3 within that body, so its position is 6 and its flags are underline and italic.
                append_atoms(out, m.captured(1), flags | e.flags, base + m.capturedStart(1), positions);
                i = m.capturedEnd();
                marked = true;
                break;
            }
        }
        if (marked) continue;
        const auto [code, n] = code_point_at(text, i);
        out.append({code, flags, false});
        if (positions) positions->append(base + i);
        i += n;
    }
}

bool blank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

void append_character(QString &text, const Atom &atom) {
    // Codes above 0xFFFF need two UTF-16 units: 0x1F600 becomes 0xD83D and 0xDE00.
    if (atom.code > 0xFFFF) {
        text += QChar(QChar::highSurrogate(atom.code));
        text += QChar(QChar::lowSurrogate(atom.code));
    } else {
        text += QChar(char16_t(atom.code));
    }
}

QString Atom::character() const {
    QString out;
    append_character(out, *this);
    return out;
}

QList<Atom> atoms(const QString &text, unsigned flags) {
    QList<Atom> out;
    // An upper bound: each atom uses up at least one UTF-16 unit of the text.
    out.reserve(text.size());
    append_atoms(out, text, flags, 0, nullptr);
    return out;
}

QList<Atom> atoms_at(const QString &text, QList<qsizetype> &positions, unsigned flags) {
    QList<Atom> out;
    out.reserve(text.size());
    // The list must match the result index by index, so entries from an earlier call are dropped
    // first.
    positions.clear();
    positions.reserve(text.size());
    append_atoms(out, text, flags, 0, &positions);
    return out;
}

QString visible(const QList<Atom> &list) {
    QString out;
    out.reserve(list.size());
    for (const Atom &a : list) append_character(out, a);
    return out;
}

QString render(const QList<Atom> &list) {
    QString out;
    out.reserve(list.size() + list.size() / 4);
    QString run;
    qsizetype i = 0;
    while (i < list.size()) {
        qsizetype j = i;
        run.clear();
        while (j < list.size() && list[j].flags == list[i].flags) append_character(run, list[j++]);
        const unsigned flags = list[i].flags;
        qsizetype start = 0, end = run.size();
        while (start < end && blank(run[start])) ++start;
        while (end > start && blank(run[end - 1])) --end;
        // A run of blanks alone loses its emphasis, since marks are not written around nothing but
        // blanks.
        if (flags == 0 || start == end) {
            out += run;
        } else {
            // A view into run, valid until the next round clears it.
            const QStringView body = QStringView(run).mid(start, end - start);
            const QLatin1String mark = (flags & BOLD) && (flags & ITALIC) ? QLatin1String("***")
                                       : (flags & BOLD)                   ? QLatin1String("**")
                                       : (flags & ITALIC)                 ? QLatin1String("*")
                                                                          : QLatin1String("");
            out += QStringView(run).left(start);
            // Underline goes outside the asterisks, so **<u>a</u>** comes back as <u>**a**</u>.
            if (flags & UNDERLINE) out += QLatin1String("<u>");
            out += mark;
            out += body;
            out += mark;
            if (flags & UNDERLINE) out += QLatin1String("</u>");
            out += QStringView(run).mid(end);
        }
        // The atom at i has its own flags, so j is at least i + 1 and the loop ends.
        i = j;
    }
    return out;
}

} // namespace eklo::book::text
