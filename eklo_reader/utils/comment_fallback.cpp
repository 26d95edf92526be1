#include "eklo_reader/utils/comment_fallback.h"

#include <QStringList>
#include <optional>
#include <vector>

namespace eklo::reader {

namespace {

const QString ESCAPED_BREAK = QStringLiteral("\\n");

// "EN:", "UK:", "R1:": two characters with a letter among them and no lower-case letter, then ":".
bool opens_section(const QString &line) {
    if (line.size() < 3 || line.at(2) != QLatin1Char(':')) return false;
    bool letter = false;
    for (int i = 0; i < 2; ++i) {
        if (line.at(i).isLower()) return false;
        if (line.at(i).isLetter()) letter = true;
    }
    return letter;
}

struct Section {
    std::optional<QString> lang; // nothing: the text before the first language line
    QString text;
};

} // namespace

QString get_comment_with_fallback(const QString &comment_text, const QString &user_lang) {
    if (comment_text.isEmpty()) return {};
    std::vector<Section> sections;
    std::optional<QString> open_lang;
    QStringList open_lines;
    bool open_has_lines = false;

    const auto close_section = [&]() {
        if (open_has_lines) {
            Section s{open_lang, open_lines.join(ESCAPED_BREAK).trimmed()};
            bool replaced = false;
            for (Section &existing : sections) {
                if (existing.lang == s.lang) {
                    existing.text = s.text;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) sections.push_back(std::move(s));
        }
        open_lines.clear();
        open_has_lines = false;
    };

    for (const QString &line : comment_text.split(ESCAPED_BREAK)) {
        if (opens_section(line)) {
            close_section();
            open_lang = line.left(2).toLower();
            const QString rest = line.mid(3).trimmed();
            if (!rest.isEmpty()) {
                open_lines.append(rest);
                open_has_lines = true;
            }
        } else {
            open_lines.append(line);
            open_has_lines = true;
        }
    }
    close_section();

    if (sections.size() == 1 && !sections.front().lang) return sections.front().text;
    std::vector<Section> languages;
    for (Section &s : sections)
        if (s.lang) languages.push_back(std::move(s));
    if (languages.empty()) return {};
    const QString wanted = user_lang.toLower();
    for (const QString &lang : {wanted, QStringLiteral("en")})
        for (const Section &s : languages)
            if (*s.lang == lang) return s.text;
    return languages.front().text;
}

} // namespace eklo::reader
