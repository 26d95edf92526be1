/*
 * Builds page text tokens and joins neighbouring emphasis spans. The merge first collects the
 * protected ranges, then all spans with their offsets, and only then copies the text, leaving out
 * the marks between joined spans. All offsets refer to the unchanged input.
 */
#include "eklo_book/markup/markup_writer.h"

#include <QRegularExpression>
#include <QVector>
#include <algorithm>

namespace eklo::book::markup {

QString diagram_token(int position_on_page, const QString &label) {
    QString clean = label;
    clean.remove(QLatin1Char('@'));
    // The label is put in last, so a "%1" inside it is not taken for a placeholder.
    return QStringLiteral("@DIAGRAM%1:%2@").arg(position_on_page).arg(clean);
}

QString page_link_token(int page) { return QStringLiteral("pg%1").arg(page); }

QString go_mark_token(const QString &name) { return QStringLiteral("@GOMARK:%1@").arg(name); }

namespace {

struct Range {
    qsizetype start, end;
};

// Ranges are half-open and grouped by pattern, not sorted by position, so a caller must test
// against all of them. Triple backticks go first because the check on single ones looks at what is
// already in the list.
QVector<Range> protected_ranges(const QString &text) {
    static const QRegularExpression triple(QStringLiteral("```[\\s\\S]*?```"));
    static const QRegularExpression single(QStringLiteral("`[^`\\n]*`"));
    static const QRegularExpression at_run(QStringLiteral("@[^@\\n]*@"));
    QVector<Range> out;
    auto inside = [&out](qsizetype s, qsizetype e) {
        return std::any_of(out.begin(), out.end(), [&](const Range &r) { return s < r.end && e > r.start; });
    };
    for (const auto *re : {&triple, &single, &at_run}) {
        auto it = re->globalMatch(text);
        while (it.hasNext()) {
            const auto m = it.next();
            // A backtick inside a triple-backtick stretch opens nothing of its own.
            if (re == &single && inside(m.capturedStart(), m.capturedEnd())) continue;
            out.push_back({m.capturedStart(), m.capturedEnd()});
        }
    }
    return out;
}

} // namespace

QString merge_emphasis_spans(const QString &text) {
    // The closing mark must equal the opening one, and neither may be part of a longer row of "*"
    // or "_" or follow a backslash.
    static const QRegularExpression span(
        QStringLiteral("(?<![\\\\*_])(\\*{1,3}|_{1,3})(?![*_])([^*_\\n]*[^*_\\n\\\\])\\1(?![*_])"));
    static const QRegularExpression blank_gap(QStringLiteral("\\A[ \\t\\x{00A0}]+\\z"));

    const QVector<Range> guarded = protected_ranges(text);
    struct Span {
        QString mark;
        qsizetype start, body_end, end;
        bool guarded;
    };
    QVector<Span> spans;
    auto it = span.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype s = m.capturedStart(), e = m.capturedEnd();
        const bool g = std::any_of(guarded.begin(), guarded.end(),
                                   [&](const Range &r) { return s < r.end && e > r.start; });
        spans.push_back({m.captured(1), s, m.capturedEnd(2), e, g});
    }

    QString out;
    qsizetype pos = 0;
    for (qsizetype i = 0; i + 1 < spans.size(); ++i) {
        const Span &a = spans[i];
        const Span &b = spans[i + 1];
        // Skipping leaves pos alone, so the unmerged text is copied later with the next join or
        // the tail.
        if (a.guarded || b.guarded || a.mark != b.mark) continue;
        if (!blank_gap.match(text.mid(a.end, b.start - a.end)).hasMatch()) continue;
        // For "**a**  **b**" this copies "**a", adds one blank and moves pos to 7 + 2 = 9, leaving
        // "b**" for the tail. A third span joins the same way, since pos then stands at the start
        // of the second body.
        out += QStringView(text).mid(pos, a.body_end - pos);
        out += QLatin1Char(' ');
        pos = b.start + b.mark.size();
    }
    out += QStringView(text).mid(pos);
    return out;
}

} // namespace eklo::book::markup
