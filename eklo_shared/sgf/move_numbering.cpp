/*
 * Reads and writes the first move number by scanning the SGF text directly, without building a
 * tree. Both coerce overloads and the text search end in the same floor of 1, so a caller never
 * gets zero or a negative number. Writing either strips the property from the whole text or sets
 * it in the root alone, and both paths step over bracketed values so that comment text is not
 * taken for a property.
 */
#include "eklo_shared/sgf/move_numbering.h"

#include <QMetaType>

namespace eklo::shared {

namespace {

// Where the value of the property at `name_at` ends (just past its last "]"), honouring escapes.
qsizetype end_of_values(QStringView text, qsizetype i) {
    // One name may carry several values, as in AB[dd][pp], and the loop takes them all. If i is
    // not at "[", it comes back unchanged.
    while (i < text.size() && text[i] == u'[') {
        ++i;
        while (i < text.size() && text[i] != u']') i += text[i] == u'\\' ? 2 : 1;
        // An unclosed value or a final backslash can carry i past the end, so it is clamped to
        // keep later slices in range.
        i = qMin(i + 1, text.size());
    }
    return i;
}

bool is_upper(QChar c) { return c >= u'A' && c <= u'Z'; }

// Start of the root node's properties (just after "(;" and blanks), or -1.
qsizetype root_start(QStringView text) {
    const qsizetype open = text.indexOf(u'(');
    if (open < 0) return -1;
    qsizetype i = open + 1;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i >= text.size() || text[i] != u';') return -1;
    return i + 1;
}

} // namespace

int coerce_move_number_start(QStringView value, int default_value) {
    bool ok = false;
    const int number = value.trimmed().toInt(&ok, 10);
    // The floor covers both branches: "0" and "-5" give 1, and digits too large for an int fail to
    // parse and give the default, itself raised to 1 if lower.
    return qMax(ok ? number : default_value, 1);
}

int coerce_move_number_start(const QVariant &value, int default_value) {
    // The type is checked before converting, so doubles, booleans and an invalid QVariant give the
    // default even where QVariant could turn them into a number.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        bool ok = false;
        const int number = value.toInt(&ok);
        return qMax(ok ? number : default_value, 1);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: return coerce_move_number_start(QStringView(value.toString()), default_value);
    default: return qMax(default_value, 1);
    }
}

int extract_move_number_start(QStringView sgf_text, int default_value) {
    qsizetype from = 0;
    while (true) {
        const qsizetype at = sgf_text.indexOf(u"MN[", from);
        if (at < 0) return qMax(default_value, 1);
        qsizetype i = at + 3;
        const qsizetype digits_from = i;
        while (i < sgf_text.size() && sgf_text[i].isDigit() && sgf_text[i].unicode() < 128) ++i;
        // At least one digit and an immediate "]" are required. "MN[]" or "MN[-3]" is passed over
        // and the search goes on behind it.
        if (i > digits_from && i < sgf_text.size() && sgf_text[i] == u']') {
            return coerce_move_number_start(sgf_text.mid(digits_from, i - digits_from), default_value);
        }
        from = at + 3;
    }
}

QString set_move_number_start(const QString &sgf, int start) {
    QString out;
    if (start <= 1) {
        // Remove every MN property (identifier and its values), wherever it stands.
        out.reserve(sgf.size());
        const QStringView text(sgf);
        qsizetype i = 0;
        bool in_value = false;
        while (i < text.size()) {
            const QChar c = text[i];
            if (in_value) {
                out += c;
                // The escaped character is copied together with its backslash, so "\]" does not
                // end the value.
                if (c == u'\\' && i + 1 < text.size()) out += text[++i];
                else if (c == u']') in_value = false;
                ++i;
                continue;
            }
            if (c == u'[') {
                in_value = true;
                out += c;
                ++i;
                continue;
            }
            // The check on the preceding character keeps a longer name that merely ends in MN.
            if (c == u'M' && i + 2 < text.size() && text[i + 1] == u'N' && text[i + 2] == u'[' &&
                (i == 0 || !is_upper(text[i - 1]))) {
                i = end_of_values(text, i + 2);
                continue;
            }
            out += c;
            ++i;
        }
        return out;
    }
    const QStringView text(sgf);
    const qsizetype begin = root_start(text);
    if (begin < 0) return sgf;
    const QString property = QStringLiteral("MN[%1]").arg(start);
    // Look for MN among the root's own properties.
    qsizetype i = begin;
    while (i < text.size()) {
        const QChar c = text[i];
        // The root node ends here, so an MN on a later node is neither found nor replaced.
        if (c == u';' || c == u'(' || c == u')') break;
        if (c == u'[') {
            i = end_of_values(text, i);
            continue;
        }
        if (is_upper(c)) {
            const qsizetype name_from = i;
            while (i < text.size() && is_upper(text[i])) ++i;
            const QStringView name = text.mid(name_from, i - name_from);
            const qsizetype values_end = end_of_values(text, i);
            if (name == u"MN") {
                return sgf.left(name_from) + property + sgf.mid(values_end);
            }
            i = values_end;
            continue;
        }
        ++i;
    }
    // With start 7, "(;SZ[19])" becomes "(;MN[7]SZ[19])".
    return sgf.left(begin) + property + sgf.mid(begin);
}

} // namespace eklo::shared
