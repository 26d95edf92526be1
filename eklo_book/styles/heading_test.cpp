/*
 * Tells a diagram heading line from prose. The built-in test strips the paragraph prefix, tries
 * one fixed pattern of known caption words and then, when a scope is given, the captions of the
 * profile. Callers reach the test in force through heading_test(); the slot behind it never holds
 * null, since install_heading_test() puts the built-in test in its place.
 */
#include "eklo_book/styles/heading_test.h"

#include "eklo_book/styles/paragraph_style.h"

#include <QRegularExpression>

namespace eklo::book::book_text_styles {

namespace {

constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto ANY_CASE = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

// Upper-case Latin and Cyrillic letters (Russian and Ukrainian).
#define EKLO_CAPITAL "[A-Z\\x{0410}-\\x{042F}\\x{0401}\\x{0406}\\x{0407}\\x{0404}\\x{0490}]"

// What follows the number decides: "Fig. 12" and "Fig. 12: x" pass, "Fig. 12 shows" does not. Case
// is ignored except in the (?-i:...) group, without which a small letter after the blank would do
// too.
const QRegularExpression &fixed_form() {
    static const QRegularExpression re("^(?:#{1,6}[ \\t]+)?[*_]{0,3}(?:"
                                       "(?:диаграмма|диа|діаграма|діа|diagram|dia|рис|figure|fig)\\.?[ \\t]*\\d+"
                                       "(?:[.:]|[*_ \\t]*$|[*_]*[ \\t]+[*_]*(?-i:" EKLO_CAPITAL "))"
                                       "|(?:базовая|исходная|тематическая)\\s+диаграмма(?!\\w)"
                                       "|(?:базова|початкова|тематична)\\s+діаграма(?!\\w)"
                                       "|(?:basic|initial|thematic)\\s+diagram(?!\\w))",
                                       ANY_CASE);
    return re;
}

bool starts_with_stone(const QString &text) {
    if (text.isEmpty()) return false;
    const char32_t c = text.toUcs4().front();
    return c == U'●' || c == U'○' || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0x2460 && c <= 0x24FF) ||
           (c >= 0x2776 && c <= 0x2793);
}

bool heading_by_scope(const QString &body, const CaptionScope &scope) {
    static const QRegularExpression emphasis("[*_]+");
    static const QRegularExpression only_marks("^[\\s.:]*$", UNICODE);
    static const QRegularExpression move_span("^\\s*\\(\\s*\\d+\\s*[-–—]\\s*\\d+\\s*\\)\\s*[.:]?\\s*$", UNICODE);
    static const QRegularExpression capital("^\\s*[.:–—-]?\\s*" EKLO_CAPITAL, UNICODE);
    QString text = body;
    text.remove(emphasis);
    text = text.trimmed();
    const auto hit = scope.caption_at_start(text);
    if (!hit || hit->start != 0) return false;
    // Unlike in caption_reads_as_heading(), a capital may follow without a mark: after "Задача 5"
    // the rests " Black" and " (1-20)" pass, " is hard" does not.
    const QString rest = text.mid(hit->end);
    if ((hit->type.role == "task" || hit->type.role == "answer") && starts_with_stone(rest.trimmed())) return true;
    return only_marks.match(rest).hasMatch() || move_span.match(rest).hasMatch() || capital.match(rest).hasMatch();
}

std::shared_ptr<const HeadingTest> &installed() {
    static std::shared_ptr<const HeadingTest> test = std::make_shared<BuiltinHeadingTest>();
    return test;
}

} // namespace

bool BuiltinHeadingTest::is_heading(const QString &line, const CaptionScope *scope) const {
    QString body = line.trimmed();
    // The line is trimmed before this, because the prefix patterns match only at its very start.
    body = body.mid(paragraph_style(body).prefix_length).trimmed();
    if (fixed_form().match(body).hasMatch()) return true;
    return scope && heading_by_scope(body, *scope);
}

// A replaced test is destroyed once nobody else shares it, so the reference must not be kept
// across an install.
const HeadingTest &heading_test() { return *installed(); }

void install_heading_test(std::shared_ptr<const HeadingTest> test) {
    installed() = test ? std::move(test) : std::make_shared<BuiltinHeadingTest>();
}

} // namespace eklo::book::book_text_styles
