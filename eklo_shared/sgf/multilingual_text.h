#pragma once
// Comments and titles in several languages: one section per language, each opened by a line
// "EN: text" (two-letter code in upper case and a colon), in the order en, ru, uk, cn, ja, ko.
#include <QMap>
#include <QString>

namespace eklo::shared {

inline const QStringList COMMENT_LANGUAGES = {"en", "ru", "uk", "cn", "ja", "ko"};

// The section of `language`, else "en", else the first section; a text without sections comes
// back as it is (trimmed). Sections open only with the six codes above; lines break at real line
// breaks and at the two characters "\n" that older files carry. Raises nothing.
QString comment_for_language(const QString &text, const QString &language);

// The sections by language code (lower case); text before the first section is left out.
QMap<QString, QString> comment_sections(const QString &text);

// The multilingual form of the given texts (empty ones left out): the plain text when "en" is the
// only language, else one "XX: text" line per language in the order above.
QString join_comment_sections(const QMap<QString, QString> &texts);

} // namespace eklo::shared
