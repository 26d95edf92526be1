/*
 * Cuts pasted answers into pieces, cleans and counts them, and lays them out, or plain numbered
 * diagram lines, on pages with limited room. Splitting searches for the separator throughout the
 * text, while counting, formatting and layout accept it only at the start of an answer. With a
 * separator, the same test decides how many pages are estimated and which lines use up room on
 * them. The functions share no state, but the markup step may write a total back into the caller's
 * parameters.
 */
#include "eklo_book/editor/detection/text_markups.h"

#include <algorithm>

namespace eklo::book::text_markups {

namespace {

// A missing key or a value that does not convert to a whole number gives the fallback. The range
// is not checked here, so callers clamp where they need to.
int int_param(const QVariantMap &params, const char *key, int fallback) {
    const QVariant value = params.value(QString::fromLatin1(key));
    bool ok = false;
    const int number = value.toInt(&ok);
    return value.isValid() && ok ? number : fallback;
}

} // namespace

int compute_pages_needed(int diagram_total, int first_page_diagrams, int other_pages_diagrams) {
    const int total = std::max(0, diagram_total);
    const int first = std::max(1, first_page_diagrams);
    const int other = std::max(1, other_pages_diagrams);
    if (total <= first) return 1;
    // Adding one less than the divisor rounds up: 20 diagrams with 6 on the first page and 8 on
    // others give 1 + (14 + 7) / 8 = 3 pages.
    return 1 + (total - first + other - 1) / other;
}

std::optional<QRegularExpression> compile_separator(const QString &pattern, bool multiline, QString *error) {
    if (pattern.isEmpty()) return std::nullopt;
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (multiline) options |= QRegularExpression::MultilineOption;
    QRegularExpression separator(pattern, options);
    if (!separator.isValid()) {
        if (error) *error = separator.errorString();
        return std::nullopt;
    }
    return separator;
}

bool starts_with_separator(const QString &answer, const QRegularExpression &separator) {
    // Anchoring ties the match to offset 0; an ordinary search would also accept a separator
    // further on in the answer.
    return separator.match(answer, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
        .hasMatch();
}

int count_diagram_entries(const QStringList &answers, const std::optional<QRegularExpression> &separator) {
    return int(std::count_if(answers.begin(), answers.end(), [&](const QString &answer) {
        // The answer is tested untrimmed, so a leading blank prevents a match unless the pattern
        // allows for it.
        return separator ? !answer.isEmpty() && starts_with_separator(answer, *separator) : !answer.trimmed().isEmpty();
    }));
}

SplitAnswers split_user_answers(const QString &text, const QRegularExpression &separator) {
    SplitAnswers split;
    // Start offsets are enough, because each piece keeps its separator and runs up to the next
    // one. With "^\d+\." compiled multi-line, "1. a", a newline and "2. b" give the starts 0 and
    // 5.
    QList<qsizetype> starts;
    QRegularExpressionMatchIterator matches = separator.globalMatch(text);
    while (matches.hasNext()) starts << matches.next().capturedStart();
    if (starts.isEmpty()) {
        if (!text.trimmed().isEmpty()) split.pieces << text.trimmed();
        return split;
    }
    if (starts.first() > 0) {
        const QString before = text.left(starts.first()).trimmed();
        if (!before.isEmpty()) {
            split.pieces << before;
            split.note = QString::fromUtf8("Текст до первого разделителя добавлен как первый ответ.");
        }
    }
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts[i + 1] : text.size();
        split.pieces << text.mid(starts[i], end - starts[i]).trimmed();
    }
    return split;
}

NormalizedAnswers normalize_answers(const QStringList &answers, const std::optional<QRegularExpression> &separator) {
    NormalizedAnswers normalized;
    int removed = 0;
    for (const QString &answer : answers) {
        const QString trimmed = answer.trimmed();
        if (trimmed.isEmpty()) ++removed;
        else normalized.answers << trimmed;
    }
    if (removed > 0) normalized.warning = QString::fromUtf8("Удалено пустых строк: %1.").arg(removed);
    // Counting uses the trimmed answers, so leading blanks no longer hide a separator.
    normalized.diagrams = count_diagram_entries(normalized.answers, separator);
    return normalized;
}

QString format_answer_text(const QString &answer, const std::optional<QRegularExpression> &separator) {
    if (!separator) return answer.trimmed();
    const QRegularExpressionMatch match = separator->match(answer, 0, QRegularExpression::NormalMatch,
                                                           QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch()) return answer.trimmed();
    QString head = match.captured(0);
    while (!head.isEmpty() && head.back().isSpace()) head.chop(1);
    QString rest = answer.mid(match.capturedEnd());
    qsizetype lead = 0;
    while (lead < rest.size() && rest[lead].isSpace()) ++lead;
    rest = rest.mid(lead);
    return rest.isEmpty() ? head : head + u' ' + rest;
}

Markup create_markup_text(QVariantMap &params, const std::optional<QStringList> &answers) {
    const int start_page = std::max(1, int_param(params, "start_page", 1));
    const int start_diagram = int_param(params, "start_diagram", 1);
    const QString type = params.value(QStringLiteral("markup_type"), QStringLiteral("Problem")).toString();
    const int first = std::max(1, int_param(params, "first_page_diagrams", 6));
    const int other = std::max(1, int_param(params, "other_pages_diagrams", 8));
    // Without the multi-line option "^" means the start of an answer. An invalid pattern acts like
    // an empty one: its reason is not collected and pasted answers come out as plain lines.
    const std::optional<QRegularExpression> separator = compile_separator(
        params.value(QStringLiteral("separator_pattern")).toString(), false);

    int total = 0;
    if (answers) total = count_diagram_entries(*answers, separator);
    else {
        total = std::max(0, int_param(params, "diagram_total", 0));
        if (total == 0) {
            total = first;
            params.insert(QStringLiteral("diagram_total"), total);
        }
    }
    const int pages = compute_pages_needed(total, first, other);
    QStringList lines;
    int last_page = start_page;
    int next_number = start_diagram;
    int remaining = total;
    qsizetype next_answer = 0;
    // The counters captured by reference carry over from page to page, so pages must be filled in
    // ascending order.
    const auto fill_page = [&](int page, int room) {
        lines << QStringLiteral("@%1").arg(page);
        last_page = page;
        if (!answers) {
            for (; remaining > 0 && room > 0; --remaining, --room)
                lines << QStringLiteral("#%1 %2").arg(type).arg(next_number++);
            return;
        }
        // Only a line that starts with the separator uses up room; other lines are added freely.
        // Once the room is gone the loop stops, so plain text after the last diagram that fits
        // moves to the next page.
        while (next_answer < answers->size() && room > 0) {
            const QString &answer = (*answers)[next_answer++];
            if (answer.isEmpty()) continue;
            if (separator && starts_with_separator(answer, *separator)) {
                lines << QStringLiteral("#%1 %2").arg(type, format_answer_text(answer, separator));
                --room;
            } else lines << answer.trimmed();
        }
    };
    for (int i = 0; i < pages; ++i) fill_page(start_page + i, i == 0 ? first : other);
    // Answers can be left when the estimated pages are full, for example plain text after the last
    // diagram. Each further page has room for at least one diagram and so takes at least one
    // answer, which ends the loop.
    for (int page = start_page + pages; answers && next_answer < answers->size(); ++page) fill_page(page, other);
    return {lines.join(u'\n'), std::max(last_page, start_page)};
}

} // namespace eklo::book::text_markups
