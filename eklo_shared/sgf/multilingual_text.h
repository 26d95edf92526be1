#pragma once
// Comments and titles in several languages, the one codec of the suite. The book form has one
// section per language, each opened by a line "EN: text" (two-letter code in upper case and a
// colon), in the order en, ru, uk, cn, ja, ko; the reader's books store the same form with the two
// characters backslash and "n" between lines (READER_COMMENT_FORM); the diagram viewer also reads
// sections opened by bracketed tags ("[EN] text").
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace eklo::shared {

inline const QStringList COMMENT_LANGUAGES = {"en", "ru", "uk", "cn", "ja", "ko"};

// How one form writes its sections.
struct CommentForm {
    // Lines end at line breaks and at the two characters "\n"; else only at the two characters.
    bool real_line_breaks = true;
    // A section opens at any two characters with a letter and no lower-case one ("R1:"); else only
    // at the six languages above, in upper case.
    bool any_section_code = false;
    QString line_joiner = QStringLiteral("\n"); // between the lines of one section
    // A section whose lines are all blank is kept (as an empty text) rather than dropped.
    bool blank_sections_kept = false;
    // With no language section: the whole text, trimmed; else the text before any section (or "").
    bool whole_text_without_sections = true;
};

inline const CommentForm READER_COMMENT_FORM{false, true, QStringLiteral("\\n"), true, false};

// The section of `language`, else "en", else the first section; a text without sections comes
// back as it is (trimmed). A later section of a language replaces an earlier one; the text before
// the first section is left out when there are sections. Raises nothing.
QString comment_for_language(const QString &text, const QString &language, const CommentForm &form = {});

// Sections opened by bracketed tags: "[EN] text", "[zh-CN]" (2 to 8 letters, optionally "-" and a
// region) at the start of a line, lines at real line breaks. `common` is the text before the first
// tag (leading blank lines left out); codes go through `normalize`; each section is trimmed.
struct BracketComment {
    QString common;
    QMap<QString, QString> sections;
};
BracketComment bracket_comment_sections(const QString &text, const std::function<QString(const QString &)> &normalize);
// The section of `language`; else the only one; else the first of en, uk, cn, ru, ja, ko; else the
// first; an empty text without sections.
QString choose_bracket_section(const QMap<QString, QString> &sections, const QString &language);

// The sections by language code (lower case); text before the first section is left out.
QMap<QString, QString> comment_sections(const QString &text);

// The lines of a comment as the form reads them (by default at line breaks and at the two
// characters "\n" the reader's books store between lines).
QStringList comment_lines(const QString &text, const CommentForm &form = {});

// A packed comment (either form) split into its languages when nothing is lost by it: at least one
// section, no text before the first, no language twice. Otherwise nothing, and the text is best
// kept as one.
std::optional<QMap<QString, QString>> split_comment_sections(const QString &text);
// The same for a packed title ("EN:text|RU:text", a blank after the colon allowed): every part
// must open with one of the six languages, each once.
std::optional<QMap<QString, QString>> split_title_sections(const QString &text);

// The multilingual form of the given texts: the text exactly as given (untrimmed) when "en" is the
// only entry, else one "XX: text" line (trimmed) per language in the order above, blank texts and
// codes outside the six left out; "" when nothing is left.
QString join_comment_sections(const QMap<QString, QString> &texts);
// The title form of the same: "EN:text|RU:text" (no blank after the colon), or the text as given
// when "en" is the only entry.
QString join_title_sections(const QMap<QString, QString> &texts);

} // namespace eklo::shared
