#pragma once
// Text rules shared by the page extraction and the cleaning: Cyrillic read through legacy fonts
// (CP1251 bytes shown as Latin-1) and the book fonts' private symbols turned back into letters and
// Go symbols, the printed page number removed, the tests that tell whether the next PDF line
// continues a paragraph, and the structural lines of problem books in the vantor layout.
#include <QString>
#include <QStringList>

#include <utility>

namespace eklo::book::editor::wud_text {

inline constexpr char16_t PDF_SOFT_BREAK = 0xE000;

// (substring, replacement) pairs of the legacy book fonts, in the order they are replaced.
const QList<std::pair<QString, QString>> &legacy_text_symbol_pairs();

inline const QString VANTOR_TURN_PATTERN = QStringLiteral("^ход\\s+(?:ч[её]рных|белых)\\s*[.:;]?$");
inline const QString VANTOR_PROBLEM_TITLE_PATTERN = QStringLiteral(
    "^(?:[А-ЯЁ][А-Яа-яЁё\\- ]{1,70}\\s*\\(\\d{1,3}\\)|Задача\\s+\\d{1,3})$");
inline const QString VANTOR_VARIANT_PATTERN = QStringLiteral(
    "^(?:\\*\\*)?\\s*[дd]\\s*[.\\-]?\\s*(?<number>[0-9Зз]{1,2})\\s*(?<caption>\\([^)]*\\)|правильн\\w*\\s+(?:"
    "ответ|решени\\w*).*)?\\s*(?:\\*\\*)?$");
inline const QString VANTOR_CORRECT_ANSWER_PATTERN = QStringLiteral("^правильн\\w*\\s+(?:ответ|решени\\w*).*$");

int cyrillic_score(const QString &text);
QString decode_cp1251(const QByteArray &bytes, bool replace_undefined);
QString decode_mixed_cp1251_text(const QString &text);
QString replace_pdf_private_symbols(const QString &text);
QString repair_pdf_text_encoding(const QString &text);

// formats: the page-number formats text ("7" by default); ValueError for an invalid one.
QString strip_repeated_page_number(const QString &text, int page_number, const QString &formats = QStringLiteral("7"));

bool should_merge_text_lines(const QString &previous, const QString &current, int merged_line_count = 99);
bool is_section_heading_line(const QString &line);
bool is_italic_word_wrap(const QString &previous, const QString &current);
bool looks_like_word_continuation(const QString &line);

bool is_vantor_problem_title(const QString &line);
bool is_vantor_answer_heading(const QString &line);
bool is_vantor_structural_line(const QString &line);

QString strip_leading_soft_breaks(const QString &line);

} // namespace eklo::book::editor::wud_text
