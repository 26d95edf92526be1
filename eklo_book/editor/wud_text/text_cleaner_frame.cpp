/*
 * Sorts single lines of book text into classes and assembles the cleaned output. The tests match
 * the whole line without trimming it, so surrounding blanks make them fail. Output holds one open
 * paragraph that add_text extends and write_line or finish() flushes; it borrows the options and
 * statistics, which must outlive it.
 */
#include "eklo_book/editor/wud_text/text_cleaner_frame.h"

namespace eklo::book::editor::text_cleaners::frame {

namespace {

constexpr auto ANY_CASE = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

} // namespace

bool is_separator(const QString &line) {
    // Accepts "===" and "====." but not "==".
    static const QRegularExpression re(QStringLiteral("\\A={3,}\\.?\\z"));
    return re.match(line).hasMatch();
}

bool is_extractor_page_header(const QString &line) {
    static const QRegularExpression re(QStringLiteral("\\APAGE\\s+\\d+\\z"), QRegularExpression::CaseInsensitiveOption);
    return re.match(line).hasMatch();
}

bool is_dashed_page_number(const QString &line) {
    static const QRegularExpression re(QString::fromUtf8("\\A[-–—]\\s*\\d{1,4}\\s*[-–—]\\z"));
    return re.match(line).hasMatch();
}

bool is_plain_number(const QString &line) {
    static const QRegularExpression re(QStringLiteral("\\A\\d{1,4}\\z"));
    return re.match(line).hasMatch();
}

bool is_page_marker(const QString &line) {
    static const QRegularExpression re(QStringLiteral("\\A@\\s*\\d{1,4}\\z"));
    return re.match(line).hasMatch();
}

bool is_form_header(const QString &line) {
    static const QRegularExpression re(QString::fromUtf8("\\AФорма\\s+\\d+\\z"), ANY_CASE);
    return re.match(line).hasMatch();
}

bool is_diagram_caption(const QString &line) {
    // The period is required: "Решение 12." matches, "Решение 12" does not.
    static const QRegularExpression re(QString::fromUtf8("\\A(?:Решение|Ошибка|Справка|Вариант)(?:\\s*\\d+)?\\..*\\z"),
                                       ANY_CASE);
    return re.match(line).hasMatch();
}

bool is_single_letter(const QString &line) {
    static const QRegularExpression re(QString::fromUtf8("\\A[A-Za-zА-Яа-яЁё]\\z"));
    return re.match(line).hasMatch();
}

bool is_symbol_artefact(const QString &line) {
    if (line.isEmpty() || line.size() > 12) return false;
    for (const QChar c : line)
        if (c.unicode() >= 0xF000 && c.unicode() <= 0xF8FF) return true;
    return false;
}

// Gives 57 for "@ 57", and 0 when there are no digits or the number overflows an int.
int first_number(const QString &line) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    return digits.match(line).captured().toInt();
}

QString normalised(const QString &line) { return line.simplified(); }

QStringList input_lines(const QString &text) {
    // "\r\n" comes first so that it counts as one break. "a\r\nb\n" splits into "a", "b" and an
    // empty tail, which is dropped; an empty text gives no lines.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

Output::Join Output::add_text(const QString &raw) {
    const QString line = normalised(raw);
    if (paragraph_.isEmpty()) {
        paragraph_ = line;
        return Join::Started;
    }
    // Tested before the other rules, so a hyphen joins even when wrapped lines are kept apart:
    // "шах-" and "мат" become "шахмат".
    if (options_.join_hyphenated_line_breaks && paragraph_.endsWith(u'-')) {
        paragraph_.chop(1);
        paragraph_ += line;
        ++stats_.hyphen_joins;
        return Join::Hyphen;
    }
    if (!options_.join_wrapped_lines_after_periods) {
        emit_paragraph();
        paragraph_ = line;
        return Join::EmittedUnjoined;
    }
    // A period closes the paragraph; otherwise "Ход" and "белых" become "Ход белых".
    if (paragraph_.endsWith(u'.')) {
        emit_paragraph();
        paragraph_ = line;
        return Join::EmittedAfterPeriod;
    }
    paragraph_ += u' ' + line;
    ++stats_.wrapped_lines_joined;
    return Join::Wrapped;
}

void Output::emit_paragraph() {
    const QString text = paragraph_.trimmed();
    if (!text.isEmpty()) lines_.append(text);
    paragraph_.clear();
}

void Output::write_line(const QString &line) {
    // Flushed first, or the marker would land ahead of the text that precedes it.
    emit_paragraph();
    lines_.append(line);
}

// Call it last, as it flushes the open paragraph and sets output_lines. With no output the result
// is a single line feed.
QString Output::finish() {
    emit_paragraph();
    stats_.output_lines = int(lines_.size());
    return lines_.join(u'\n').trimmed() + u'\n';
}

} // namespace eklo::book::editor::text_cleaners::frame
