#include "eklo_book/text/text_inline_atoms.h"

#include <QRegularExpression>

namespace eklo::book::text {

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;

const QRegularExpression &protected_reference() {
    static const QRegularExpression re(
        QStringLiteral(R"(\G(?:@DIAGRAM\d+:[^@\n]*@|@GOMARK:[A-Z_]+@|`[^`\n]*`|(?<!\w)pg\d+(?!\w)))"), UNICODE);
    return re;
}

struct Emphasised {
    QRegularExpression pattern;
    unsigned flags;
};

const QList<Emphasised> &emphasis() {
    static const QList<Emphasised> list{
        {QRegularExpression(QStringLiteral(R"(\G\*\*\*([^*\n]+)\*\*\*)"), UNICODE), BOLD | ITALIC},
        {QRegularExpression(QStringLiteral(R"(\G\*\*([^*\n]+)\*\*)"), UNICODE), BOLD},
        {QRegularExpression(QStringLiteral(R"(\G\*([^*\n]+)\*)"), UNICODE), ITALIC},
        {QRegularExpression(QStringLiteral(R"(\G<u>(.*?)</u>)"), UNICODE), UNDERLINE},
    };
    return list;
}

qsizetype code_point_size(const QString &text, qsizetype at) {
    return text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate() ? 2 : 1;
}

// `base` is where `text` starts in the line; `positions`, when given, receives each atom's place there.
void append_atoms(QList<Atom> &out, const QString &text, unsigned flags, qsizetype base, QList<qsizetype> *positions) {
    qsizetype i = 0;
    while (i < text.size()) {
        const QRegularExpressionMatch ref = protected_reference().match(text, i, QRegularExpression::NormalMatch,
                                                                        QRegularExpression::AnchorAtOffsetMatchOption);
        if (ref.hasMatch() && ref.capturedLength() > 0) {
            const QString token = ref.captured();
            for (qsizetype k = 0; k < token.size();) {
                const qsizetype n = code_point_size(token, k);
                out.append({token.mid(k, n), flags, true});
                if (positions) positions->append(base + i + k);
                k += n;
            }
            i = ref.capturedEnd();
            continue;
        }
        bool marked = false;
        if (text[i] == u'*' || text[i] == u'<') {
            for (const Emphasised &e : emphasis()) {
                const QRegularExpressionMatch m = e.pattern.match(text, i, QRegularExpression::NormalMatch,
                                                                  QRegularExpression::AnchorAtOffsetMatchOption);
                if (!m.hasMatch()) continue;
                append_atoms(out, m.captured(1), flags | e.flags, base + m.capturedStart(1), positions);
                i = m.capturedEnd();
                marked = true;
                break;
            }
        }
        if (marked) continue;
        const qsizetype n = code_point_size(text, i);
        out.append({text.mid(i, n), flags, false});
        if (positions) positions->append(base + i);
        i += n;
    }
}

bool blank(QChar c) { return c == u' ' || c == u'\t'; }

} // namespace

QList<Atom> atoms(const QString &text, unsigned flags) {
    QList<Atom> out;
    append_atoms(out, text, flags, 0, nullptr);
    return out;
}

QList<Atom> atoms_at(const QString &text, QList<qsizetype> &positions, unsigned flags) {
    QList<Atom> out;
    positions.clear();
    append_atoms(out, text, flags, 0, &positions);
    return out;
}

QString visible(const QList<Atom> &list) {
    QString out;
    for (const Atom &a : list) out += a.character;
    return out;
}

QString render(const QList<Atom> &list) {
    QString out;
    qsizetype i = 0;
    while (i < list.size()) {
        qsizetype j = i;
        QString run;
        while (j < list.size() && list[j].flags == list[i].flags) run += list[j++].character;
        const unsigned flags = list[i].flags;
        qsizetype start = 0, end = run.size();
        while (start < end && blank(run[start])) ++start;
        while (end > start && blank(run[end - 1])) --end;
        if (flags == 0 || start == end) {
            out += run;
        } else {
            QString body = run.mid(start, end - start);
            const QString mark = (flags & BOLD) && (flags & ITALIC) ? QStringLiteral("***")
                                 : (flags & BOLD)                   ? QStringLiteral("**")
                                 : (flags & ITALIC)                 ? QStringLiteral("*")
                                                                    : QString();
            body = mark + body + mark;
            if (flags & UNDERLINE) body = QStringLiteral("<u>") + body + QStringLiteral("</u>");
            out += run.left(start) + body + run.mid(end);
        }
        i = j;
    }
    return out;
}

} // namespace eklo::book::text
