#include "eklo_games_db/utils/rank_codes.h"

#include "eklo_games_db/utils/unicode_text.h"

#include <QRegularExpression>

namespace eklo::games {

namespace {

bool is_space(QChar c) { return c.isSpace(); }
bool is_word(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Optional white space, one digit 1 to 9, optional white space and the unit letter, then the end
// of the text or a character that is not a letter, digit or underscore.
std::optional<int> leading_digit_with_unit(const QString &t, char16_t unit) {
    qsizetype i = 0;
    while (i < t.size() && is_space(t[i])) ++i;
    if (i >= t.size() || t[i] < u'1' || t[i] > u'9') return std::nullopt;
    const int digit = t[i].unicode() - u'0';
    ++i;
    while (i < t.size() && is_space(t[i])) ++i;
    if (i >= t.size() || t[i].toLower() != QChar(unit)) return std::nullopt;
    ++i;
    if (i < t.size() && is_word(t[i])) return std::nullopt;
    return digit;
}

} // namespace

std::optional<int> rank_code_from_text(const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    static const QRegularExpression ai(QStringLiteral("^(?:AI\\s*10\\s*(?:dan|d)|10p[-\\s]?ai)$"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::UseUnicodePropertiesOption);
    if (ai.match(t).hasMatch()) return AI_RANK_CODE;
    if (const auto p = leading_digit_with_unit(t, u'p')) return 10 + *p;
    if (const auto d = leading_digit_with_unit(t, u'd')) return *d;
    static const QRegularExpression kyu(QStringLiteral("^\\s*([1-9]|[12][0-9]|30)\\s*[kK]\\s*$"),
                                        QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = kyu.match(t); m.hasMatch()) return -m.captured(1).toInt();
    const QString folded = full_case_fold(t);
    // The honorary title is written in both forms.
    if (folded == QLatin1String("kisei") || folded == QLatin1String("honorary meijin") ||
        folded == QLatin1String("honorary zuvuri"))
        return 19;
    return std::nullopt;
}

std::optional<int> rank_code_from_other_forms(const QString &text) {
    QString t = text.trimmed();
    // Servers mark an uncertain rank with "*" or "?" ("13k*"); "+" stands for a strong one.
    if (t.endsWith(u'*') || t.endsWith(u'?') || t.endsWith(u'+')) t.chop(1);
    if (t.isEmpty()) return std::nullopt;
    if (const auto code = rank_code_from_text(t)) return code;
    static const QRegularExpression kyu(QStringLiteral("^\\s*([1-9]|[12][0-9]|30)\\s*kyu\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = kyu.match(t); m.hasMatch()) return -m.captured(1).toInt();
    // A dan rank in words is read as "9d" is: the amateur code.
    static const QRegularExpression dan(QStringLiteral("^\\s*([1-9])\\s*dan\\s*$"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = dan.match(t); m.hasMatch()) return m.captured(1).toInt();
    // Asian servers: "9段" (Korean "9단") is an amateur dan and "5级" ("5級", "5급") a kyu as the
    // words are; a "P" before the number marks a professional ("P9", "P8段", "P9p", Tygem's forms).
    static const QRegularExpression pro(QStringLiteral("^P\\s*([1-9])\\s*(?:段|단|p|d|dan)?$"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = pro.match(t); m.hasMatch()) return 10 + m.captured(1).toInt();
    static const QRegularExpression cjk_dan(QStringLiteral("^([1-9])\\s*(?:段|단)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = cjk_dan.match(t); m.hasMatch()) return m.captured(1).toInt();
    static const QRegularExpression cjk_kyu(QStringLiteral("^([1-9]|[12][0-9]|30)\\s*(?:级|級|급)$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    if (const auto m = cjk_kyu.match(t); m.hasMatch()) return -m.captured(1).toInt();
    return std::nullopt;
}

} // namespace eklo::games
