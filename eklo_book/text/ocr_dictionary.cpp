/*
 * Turns a rule record into a regular expression and judges records by that result. The find text
 * is cut into literal and placeholder segments, each segment becomes a piece of pattern, and
 * word-edge checks are put around the whole. Validation and the entry key both go through the same
 * compile step, so a template it refuses throws ValueError from either. The expression itself is
 * built later, on request, from a cache kept per thread.
 */
#include "eklo_book/text/ocr_dictionary.h"

#include "eklo_core/errors.h"

#include <QHash>
#include <QJsonValue>
#include <QUuid>

namespace eklo::book::ocr_dictionary {

namespace {

using core::ValueError;

const QString WORD_CHAR = QStringLiteral("[\\p{L}\\p{N}_]");
// Ё, І, Ї, Є and Ґ are listed one by one because they lie outside the А-Я and а-я ranges.
const QString PLACEHOLDER_LETTERS = QStringLiteral("A-Za-zА-Яа-яЁёІіЇїЄєҐґ");
const QString STONE_LETTERS = QStringLiteral("A-ZА-ЯЁІЇЄҐ");
const QString BLANKS = QStringLiteral("[ \\t\\x{00A0}]*");

const QRegularExpression &placeholder_pattern() {
    // At least one character is needed between the braces, so "{}" is not a placeholder here and
    // stays literal text.
    static const QRegularExpression p(QStringLiteral("\\{([^{}]+)\\}"));
    return p;
}

} // namespace

QString text_field(const Rule &rule, const char *key) {
    const QJsonValue v = rule.value(QLatin1String(key));
    if (v.isString()) return v.toString();
    // A fraction is cut off: 42.0 and 42.7 both give "42".
    if (v.isDouble()) return QString::number(static_cast<qint64>(v.toDouble()));
    if (v.isBool()) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return {};
}

namespace {

// Absent and null take the fallback; a number is true unless it is zero.
bool flag(const Rule &rule, const char *key, bool fallback) {
    const QJsonValue v = rule.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (v.isBool()) return v.toBool();
    if (v.isDouble()) return v.toDouble() != 0;
    return !v.toString().isEmpty();
}

// Must accept the same characters as WORD_CHAR, since it decides whether an edge check built from
// that class is added.
bool is_word_char(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// The find text with each valid placeholder counted as a letter, for judging word edges.
QString edge_form(const QString &find, bool templated) {
    if (!templated) return find;
    QString out = find;
    // "●{число}" becomes "●x": its front is no word character and its back is one. Without this
    // the closing brace would be judged and the end would get no edge check.
    out.replace(NUMBER_PLACEHOLDER, QStringLiteral("x")).replace(LETTER_PLACEHOLDER, QStringLiteral("x"));
    return out;
}

// Exactly one of the two is filled for a cut template; an untemplated find is a single literal,
// braces included.
struct Segment {
    QString literal;
    QString placeholder; // empty for a literal segment
};

// "a{число}b" gives the literal "a", the placeholder and the literal "b". Names are appended in
// order of appearance, so the position in the list plus one is the capture number; the ban on
// repeats keeps that mapping unique.
QList<Segment> segments(const QString &find, bool templated, QStringList &names) {
    QList<Segment> out;
    if (!templated) {
        out.append({find, {}});
        return out;
    }
    qsizetype at = 0;
    auto it = placeholder_pattern().globalMatch(find);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString name = m.captured(1);
        if ((name != QStringLiteral("число") && name != QStringLiteral("буква")) || names.contains(name))
            throw ValueError(QStringLiteral("Шаблон: допустимы {число} и {буква}, каждый не более одного раза"));
        names.append(name);
        if (m.capturedStart() > at) out.append({find.mid(at, m.capturedStart() - at), {}});
        out.append({{}, name});
        at = m.capturedEnd();
    }
    // Text after the last placeholder; an empty templated find yields no segments at all.
    if (at < find.size()) out.append({find.mid(at), {}});
    return out;
}

// Each class is one capturing group: a run of digits for a number, a single letter for the other.
QString placeholder_class(const QString &name) {
    return name == QStringLiteral("число") ? QStringLiteral("([0-9]+)")
                                           : QStringLiteral("([%1])").arg(PLACEHOLDER_LETTERS);
}

// "●12", "○A", "●{число}": the stone also matches its colour letter written before the number.
bool has_stone_prefix(const QString &find, bool templated, bool case_sensitive) {
    if (find.size() < 2 || (find[0] != u'●' && find[0] != u'○')) return false;
    const QString rest = find.mid(1);
    static const QRegularExpression digits(QStringLiteral("\\A[0-9]+\\z"));
    if (digits.match(rest).hasMatch()) return true;
    static const QRegularExpression stone_letter(QStringLiteral("\\A[%1]\\z").arg(STONE_LETTERS));
    // Only capitals are in the class, so "○a" qualifies in a case-insensitive rule but not in a
    // case-sensitive one.
    if (stone_letter.match(case_sensitive ? rest : rest.toUpper()).hasMatch()) return true;
    return templated && (rest == NUMBER_PLACEHOLDER || rest == LETTER_PLACEHOLDER);
}

} // namespace

QString new_rule_id() { return QUuid::createUuid().toString(QUuid::Id128); }

Rule new_rule(const QString &book_id, const QString &language, const QJsonObject &fields) {
    Rule rule{{"id", new_rule_id()}, {"find", ""},      {"replacement", ""},       {"mode", "word"},
              {"action", "ask"},     {"scope", "book"}, {"book_id", book_id},      {"language", language},
              {"context", "all"},    {"enabled", true}, {"case_sensitive", false}, {"whole_word", true},
              {"target", "text"},    {"comment", ""}};
    // Inserted last so that given values win, the id included: passing an existing id keeps it.
    for (auto it = fields.begin(); it != fields.end(); ++it) rule.insert(it.key(), it.value());
    return rule;
}

QRegularExpression CompiledRule::expression() const {
    // Each scan compiles every rule again; the compiled forms are kept per thread so that a page
    // scan with hundreds of rules pays for matching only.
    thread_local QHash<QString, QRegularExpression> compiled;
    // The case flag is part of the key because equal patterns with different case options are
    // different expressions.
    const QString key = (case_sensitive ? QStringLiteral("1") : QStringLiteral("0")) + pattern;
    if (auto it = compiled.constFind(key); it != compiled.constEnd()) return *it;
    // The whole cache is dropped past this size, which bounds memory at the cost of compiling
    // again.
    if (compiled.size() > 20000) compiled.clear();
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (!case_sensitive) options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression expression(pattern, options);
    expression.optimize();
    compiled.insert(key, expression);
    return expression;
}

// Builds the pattern text only. Throws on a bad placeholder, but does not check the other fields;
// validate_rule does that.
CompiledRule compile_rule(const Rule &rule) {
    CompiledRule out;
    const QString find = text_field(rule, "find");
    const QString mode = text_field(rule, "mode");
    const bool templated = mode == QStringLiteral("template");
    out.case_sensitive = flag(rule, "case_sensitive", false);
    const QList<Segment> parts = segments(find, templated, out.placeholders);

    QString body;
    bool first = true;
    for (const Segment &s : parts) {
        if (!s.placeholder.isEmpty()) {
            body += placeholder_class(s.placeholder);
            first = false;
            continue;
        }
        QString literal = s.literal;
        // Applies to the opening segment alone. The prefix test guarantees that it starts with the
        // stone, so reading literal[0] is in range.
        if (first && has_stone_prefix(find, templated, out.case_sensitive)) {
            const QString letter = literal[0] == u'●' ? QStringLiteral("[чЧ]") : QStringLiteral("[бБ]");
            // For "●12" this accepts "●12", "ч12" and "ч. 12". The look-behind rejects "мяч 12",
            // where the letter ends a word. The group does not capture, so placeholder numbers
            // stay unshifted.
            body += QStringLiteral("(?:%1|(?<![\\p{L}\\p{N}_./\\\\])%2%3\\.?%3)")
                        .arg(QRegularExpression::escape(literal.left(1)), letter, BLANKS);
            literal = literal.mid(1);
        }
        body += QRegularExpression::escape(literal);
        first = false;
    }
    // Mode "word" forces the edge checks even when whole_word is off. An edge is checked only
    // where the find has a word character: "●12" gets none in front, but the one behind keeps it
    // from matching inside "●125".
    if (flag(rule, "whole_word", true) || mode == QStringLiteral("word")) {
        const QString edges = edge_form(find, templated);
        if (!edges.isEmpty() && is_word_char(edges.front())) body.prepend(QStringLiteral("(?<!%1)").arg(WORD_CHAR));
        if (!edges.isEmpty() && is_word_char(edges.back())) body.append(QStringLiteral("(?!%1)").arg(WORD_CHAR));
    }
    out.pattern = body;
    return out;
}

// Returns a reference to its argument, so the caller's rule must outlive the result. Checks run in
// order and the first failure throws.
const Rule &validate_rule(const Rule &rule) {
    if (!rule.contains(QStringLiteral("id")) || text_field(rule, "find").trimmed().isEmpty())
        throw ValueError(QStringLiteral("Заполните поле «Искать»"));
    const QList<std::pair<const char *, QStringList>> sets{{"mode", {"exact", "word", "template"}},
                                                           {"action", {"auto", "ask", "ignore"}},
                                                           {"scope", {"book", "language"}},
                                                           {"context", {"all", "body", "caption", "move"}},
                                                           {"target", {"text", "black", "white"}}};
    for (const auto &[field, values] : sets)
        if (!values.contains(text_field(rule, field)))
            throw ValueError(QStringLiteral("Неверное поле ") + QLatin1String(field));
    if (text_field(rule, "language").isEmpty()) throw ValueError(QStringLiteral("Выберите язык"));
    if (text_field(rule, "scope") == QStringLiteral("book") && text_field(rule, "book_id").isEmpty())
        throw ValueError(QStringLiteral("Не выбрана книга"));
    // Compiling comes before the brace check, so a wrong or repeated name is reported by segments;
    // what remains for the check below are stray braces such as "{}" or a lone "{".
    const CompiledRule compiled = compile_rule(rule);
    const QString find = text_field(rule, "find");
    if (text_field(rule, "mode") == QStringLiteral("template")) {
        QString rest = find;
        rest.remove(NUMBER_PLACEHOLDER).remove(LETTER_PLACEHOLDER);
        if (rest.contains(u'{') || rest.contains(u'}'))
            throw ValueError(QStringLiteral("Неизвестная подстановка в шаблоне"));
    }
    // An ignore rule skips these checks of its replacement and target. For other actions each
    // replacement placeholder must have been captured by the find, so an untemplated rule can have
    // none.
    if (text_field(rule, "action") != QStringLiteral("ignore")) {
        auto it = placeholder_pattern().globalMatch(text_field(rule, "replacement"));
        while (it.hasNext()) {
            const QString name = it.next().captured(1);
            if (!compiled.placeholders.contains(name))
                throw ValueError(QStringLiteral("Подстановка замены отсутствует в поиске: ") + name);
        }
        if (text_field(rule, "target") != QStringLiteral("text") && !find.contains(NUMBER_PLACEHOLDER))
            throw ValueError(QStringLiteral("Для камня нужен шаблон с {число}"));
    }
    return rule;
}

// Built from the compiled pattern, so a "word" rule and an "exact" rule with whole_word on share a
// key for the same find. Replacement, action and target are left out: rules differing only there
// are one entry. Throws when the rule does not compile.
QString rule_key(const Rule &rule) {
    const CompiledRule compiled = compile_rule(rule);
    const bool book_scope = text_field(rule, "scope") == QStringLiteral("book");
    const QStringList parts{compiled.case_sensitive ? compiled.pattern : compiled.pattern.toCaseFolded(),
                            compiled.case_sensitive ? QStringLiteral("1") : QStringLiteral("0"),
                            text_field(rule, "scope"),
                            book_scope ? text_field(rule, "book_id") : QString(),
                            text_field(rule, "language"),
                            text_field(rule, "context")};
    return parts.join(QChar(0x1f));
}

bool rule_enabled(const Rule &rule) { return flag(rule, "enabled", true); }

bool applicable(const Rule &rule, const QString &book_id, const QString &language) {
    if (!rule_enabled(rule) || text_field(rule, "language") != language) return false;
    // The language has already matched; a language-wide rule then fits every book, any other only
    // its own.
    return text_field(rule, "scope") == QStringLiteral("language") || text_field(rule, "book_id") == book_id;
}

bool is_generic(const Rule &rule) {
    const QString find = text_field(rule, "find");
    return text_field(rule, "mode") == QStringLiteral("template") &&
           (find == NUMBER_PLACEHOLDER || find == LETTER_PLACEHOLDER);
}

} // namespace eklo::book::ocr_dictionary
