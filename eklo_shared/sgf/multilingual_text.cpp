#include "eklo_shared/sgf/multilingual_text.h"

#include <QList>
#include <QStringList>

namespace eklo::shared {

namespace {

struct Section {
    QString language; // empty for text before the first header
    QStringList lines;
};

QStringList split_lines(const QString &text) {
    QString normal = text;
    if (normal.contains(u'\r')) {
        normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        normal.replace(u'\r', u'\n');
    }
    if (normal.contains(u'\\')) normal.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    return normal.split(u'\n');
}

// The language of a header line ("EN: ..."), or an empty text. Only the six languages of the
// multilingual form open a section, so that "D4: the key point" or "OK: ..." stay comment text.
QString header_language(const QString &line) {
    if (line.size() < 3 || line[2] != u':' || !line[0].isUpper() || !line[1].isUpper()) return QString();
    const QString code = line.left(2).toLower();
    return COMMENT_LANGUAGES.contains(code) ? code : QString();
}

QList<Section> sections_of(const QString &text) {
    QList<Section> sections;
    Section current;
    auto close = [&](const Section &s) {
        // A section without any text is not kept; a later section of a language replaces an earlier one.
        const QString joined = s.lines.join(u'\n').trimmed();
        if (joined.isEmpty()) return;
        for (Section &earlier : sections) {
            if (!s.language.isEmpty() && earlier.language == s.language) {
                earlier.lines = {joined};
                return;
            }
        }
        sections.append({s.language, {joined}});
    };
    for (const QString &line : split_lines(text)) {
        const QString language = header_language(line);
        if (language.isEmpty()) {
            current.lines.append(line);
            continue;
        }
        close(current);
        current = Section{language, {}};
        const QString rest = line.mid(3).trimmed();
        if (!rest.isEmpty()) current.lines.append(rest);
    }
    close(current);
    return sections;
}

} // namespace

QString comment_for_language(const QString &text, const QString &language) {
    if (text.isEmpty()) return QString();
    if (!text.contains(u':')) return text.trimmed(); // no section header can stand in it
    const QList<Section> sections = sections_of(text);
    QList<Section> named;
    for (const Section &s : sections) {
        if (!s.language.isEmpty()) named.append(s);
    }
    if (named.isEmpty()) return text.trimmed();
    const QString wanted = language.toLower();
    for (const QString &choice : {wanted, QStringLiteral("en")}) {
        for (const Section &s : named) {
            if (s.language == choice) return s.lines.first();
        }
    }
    return named.first().lines.first();
}

QMap<QString, QString> comment_sections(const QString &text) {
    QMap<QString, QString> out;
    for (const Section &s : sections_of(text)) {
        if (!s.language.isEmpty()) out.insert(s.language, s.lines.first());
    }
    return out;
}

QString join_comment_sections(const QMap<QString, QString> &texts) {
    QMap<QString, QString> kept;
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        const QString t = it.value().trimmed();
        if (!t.isEmpty()) kept.insert(it.key().toLower(), t);
    }
    if (kept.size() == 1 && kept.contains("en")) return kept.value("en");
    QStringList lines;
    for (const QString &code : COMMENT_LANGUAGES) {
        if (kept.contains(code)) lines.append(code.toUpper() + ": " + kept.value(code));
    }
    return lines.join(u'\n');
}

} // namespace eklo::shared
