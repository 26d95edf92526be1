/*
 * Splits comments and titles into language sections and joins them again. The tolerant readers go
 * through sections_of, which settles repeated and blank sections by itself; the split functions
 * return nullopt instead when a text does not divide cleanly, so an editor can keep it whole.
 * Bracketed tags have their own parser and their own fallback order. Joining follows
 * COMMENT_LANGUAGES, whatever the order of the map.
 */
#include "eklo_shared/sgf/multilingual_text.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <iterator>

namespace eklo::shared {

namespace {

// While a section is open only lines grows; text is set when the section is closed and stored.
struct Section {
    QString language; // empty for text before the first header
    QStringList lines;
    QString text;
};

QStringList split_lines(const QString &text, const CommentForm &form) {
    if (!form.real_line_breaks) return text.split(QStringLiteral("\\n"));
    QString normal = text;
    // "\r\n" must be replaced before the lone "\r", or each Windows line break would count as two
    // and leave an empty line between.
    if (normal.contains(u'\r')) {
        normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normal.replace(u'\r', u'\n');
    }
    if (normal.contains(u'\\')) normal.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return normal.split(u'\n');
}

// The language of a header line ("EN: ..."), or an empty text. In the book form only the six
// languages open a section, so that "D4: the key point" or "OK: ..." stay comment text.
QString header_language(const QString &line, const CommentForm &form) {
    if (line.size() < 3 || line[2] != u':') return QString();
    if (form.any_section_code) {
        // "EN:" and "R1:" pass, while "En:" fails for its lower-case letter and "12:" for having
        // no letter.
        if (line[0].isLower() || line[1].isLower() || !(line[0].isLetter() || line[1].isLetter())) return QString();
        return line.left(2).toLower();
    }
    if (!line[0].isUpper() || !line[1].isUpper()) return QString();
    const QString code = line.left(2).toLower();
    return COMMENT_LANGUAGES.contains(code) ? code : QString();
}

QList<Section> sections_of(const QString &text, const CommentForm &form) {
    QList<Section> sections;
    Section current;
    // Stores a finished section. A repeated language overwrites the text of the earlier entry in
    // place, so EN: a, RU: b, EN: c gives en = c followed by ru = b.
    auto close = [&](const Section &s) {
        const QString joined = s.lines.join(form.line_joiner).trimmed();
        // A skipped section also leaves an earlier one of the same language untouched: a blank
        // second EN does not erase the first in the default form.
        if (form.blank_sections_kept ? s.lines.isEmpty() : joined.isEmpty()) return;
        for (Section &earlier : sections) {
            if (earlier.language == s.language) {
                earlier.text = joined;
                return;
            }
        }
        sections.append({s.language, {}, joined});
    };
    for (const QString &line : split_lines(text, form)) {
        const QString language = header_language(line, form);
        if (language.isEmpty()) {
            current.lines.append(line);
            continue;
        }
        close(current);
        current = Section{language, {}, {}};
        const QString rest = line.mid(3).trimmed();
        // A header with nothing after it adds no line. A bare "EN:" directly followed by another
        // header therefore has an empty list and is dropped even when blank_sections_kept is set.
        if (!rest.isEmpty()) current.lines.append(rest);
    }
    // The last section has no header after it to close it.
    close(current);
    return sections;
}

} // namespace

QString comment_for_language(const QString &text, const QString &language, const CommentForm &form) {
    if (text.isEmpty()) return QString();
    if (!text.contains(u':')) return text.trimmed(); // no section header can stand in it
    const QList<Section> sections = sections_of(text, form);
    QList<Section> named;
    // Points into sections, which is const and outlives every use of the pointer. At most one
    // entry has an empty language, since only the text before the first header lacks one.
    const Section *unnamed = nullptr;
    for (const Section &s : sections) {
        if (s.language.isEmpty()) unnamed = &s;
        else named.append(s);
    }
    if (named.isEmpty()) {
        // This returns the text as stored, with its line breaks not normalised, unlike the joined
        // text of the unnamed section below.
        if (form.whole_text_without_sections) return text.trimmed();
        return unnamed ? unnamed->text : QString();
    }
    const QString wanted = language.toLower();
    for (const QString &choice : {wanted, QStringLiteral("en")}) {
        for (const Section &s : named) {
            if (s.language == choice) return s.text;
        }
    }
    // The list keeps the order of first appearance, so this is the section written first, not the
    // first by code.
    return named.first().text;
}

BracketComment bracket_comment_sections(const QString &text, const std::function<QString(const QString &)> &normalize) {
    static const QRegularExpression TAG(QStringLiteral("^\\s*\\[([A-Za-z]{2,8}(?:-[A-Za-z0-9]+)?)\\]\\s*(.*)$"));
    QStringList common;
    QMap<QString, QStringList> sections;
    QString current;
    for (const QString &line : text.split(u'\n')) {
        const QRegularExpressionMatch m = TAG.match(line);
        if (m.hasMatch()) {
            current = normalize(m.captured(1));
            // operator[] creates the entry even for a tag without text, so a bare "[EN]" still
            // yields an empty section. A repeated tag adds to the same list, where the colon form
            // would replace the earlier text.
            QStringList &lines = sections[current];
            if (!m.captured(2).trimmed().isEmpty()) lines.append(m.captured(2));
            continue;
        }
        if (current.isEmpty()) {
            if (common.isEmpty() && line.trimmed().isEmpty()) continue;
            common.append(line);
        } else {
            sections[current].append(line);
        }
    }
    BracketComment out;
    out.common = common.join(u'\n').trimmed();
    for (auto it = sections.begin(); it != sections.end(); ++it)
        out.sections[it.key()] = it.value().join(u'\n').trimmed();
    return out;
}

QString choose_bracket_section(const QMap<QString, QString> &sections, const QString &language) {
    // The match is exact, case included, so language must be in the same form as the map's keys.
    if (sections.contains(language)) return sections.value(language);
    if (sections.size() == 1) return sections.first();
    // This order differs from COMMENT_LANGUAGES: with only ru and uk present, uk is chosen.
    for (const char *code : {"en", "uk", "cn", "ru", "ja", "ko"}) {
        if (sections.contains(QLatin1String(code))) return sections.value(QLatin1String(code));
    }
    // QMap sorts by key, so the last resort is the lowest code, not the tag that came first in the
    // text.
    return sections.isEmpty() ? QString() : sections.first();
}

QMap<QString, QString> comment_sections(const QString &text) {
    QMap<QString, QString> out;
    for (const Section &s : sections_of(text, CommentForm{})) {
        if (!s.language.isEmpty()) out.insert(s.language, s.text);
    }
    return out;
}

QStringList comment_lines(const QString &text, const CommentForm &form) { return split_lines(text, form); }

// Walks the lines itself rather than calling sections_of, which would silently merge a repeated
// language.
std::optional<QMap<QString, QString>> split_comment_sections(const QString &text) {
    const CommentForm form;
    QMap<QString, QString> out;
    QString current;
    QMap<QString, QStringList> lines;
    for (const QString &line : split_lines(text, form)) {
        const QString language = header_language(line, form);
        if (language.isEmpty()) {
            if (current.isEmpty()) {
                if (!line.trimmed().isEmpty()) return std::nullopt; // text before the first section
                continue;
            }
            lines[current].append(line);
            continue;
        }
        if (lines.contains(language)) return std::nullopt; // a language twice: one would be lost
        current = language;
        // The line is added even when blank, so that the language counts as seen and a second
        // header for it is still refused.
        lines[current].append(line.mid(3).trimmed());
    }
    if (lines.isEmpty()) return std::nullopt;
    for (auto it = lines.cbegin(); it != lines.cend(); ++it) {
        const QString joined = it.value().join(u'\n').trimmed();
        // Blank sections are left out only now, so "EN:" alone gives an empty map rather than
        // nullopt.
        if (!joined.isEmpty()) out.insert(it.key(), joined);
    }
    return out;
}

std::optional<QMap<QString, QString>> split_title_sections(const QString &text) {
    QMap<QString, QString> out;
    for (const QString &part : text.split(u'|')) {
        const QString trimmed = part.trimmed();
        // A "|" inside a title's own text also splits it, and the piece without a code then makes
        // the whole title nullopt.
        if (trimmed.size() < 3 || trimmed[2] != u':' || !trimmed[0].isUpper() || !trimmed[1].isUpper())
            return std::nullopt;
        const QString code = trimmed.left(2).toLower();
        if (!COMMENT_LANGUAGES.contains(code) || out.contains(code)) return std::nullopt;
        out.insert(code, trimmed.mid(3).trimmed());
    }
    // Blank parts are erased after the loop so that they still count as duplicates: "EN:|EN:x"
    // gives nullopt.
    for (auto it = out.begin(); it != out.end();) it = it.value().isEmpty() ? out.erase(it) : std::next(it);
    return out;
}

namespace {

QString join_sections(const QMap<QString, QString> &texts, const QString &after_code, QChar joiner) {
    // English alone is stored as it is, untrimmed, so a plain text survives a load and a save.
    if (texts.size() == 1 && texts.firstKey().toLower() == QLatin1String("en")) return texts.first();
    // Keys are lowered here to match COMMENT_LANGUAGES, so a map with "EN" and "RU" joins as well
    // as one in lower case.
    QMap<QString, QString> kept;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString t = it.value().trimmed();
        if (!t.isEmpty()) kept.insert(it.key().toLower(), t);
    }
    QStringList lines;
    // Going through the fixed list sets the order and drops other codes: ru = b with en = a gives
    // "EN: a" before "RU: b".
    for (const QString &code : COMMENT_LANGUAGES) {
        if (kept.contains(code)) lines.append(code.toUpper() + after_code + kept.value(code));
    }
    return lines.join(joiner);
}

} // namespace

QString join_comment_sections(const QMap<QString, QString> &texts) {
    return join_sections(texts, QStringLiteral(": "), u'\n');
}

QString join_title_sections(const QMap<QString, QString> &texts) {
    return join_sections(texts, QStringLiteral(":"), u'|');
}

} // namespace eklo::shared
