/*
 * Turns stored settings, a book's catalogue and the status of its problems into decisions, without
 * a window or state of its own. Statuses come in through a callback and randomness through the
 * caller's generator, so equal input and an equal seed give the same training set.
 */
#include "eklo_reader/problems/problem_rules.h"

#include "eklo_reader/problems/progress.h"

#include <algorithm>

namespace eklo::reader {

bool is_solved(const QString &status) { return SOLVED.contains(status); }

// An unknown text such as "maybe" is off, not the fallback; the fallback is for null, missing,
// array and object values.
bool setting_flag(const QJsonValue &value, bool fallback) {
    if (value.isBool()) return value.toBool();
    if (value.isString()) {
        const QString t = value.toString().trimmed().toLower();
        return t == u"1" || t == u"true" || t == u"yes" || t == u"on";
    }
    if (value.isDouble()) return value.toDouble() != 0;
    return fallback;
}

int setting_count(const QJsonValue &value, int fallback) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d != static_cast<long long>(d)) return fallback;
        // Clamped before the cast, because a double beyond the range of int has no defined result:
        // 5e12 gives 1000000000, -3 gives 1, and 2.5 has already gone to the fallback.
        return std::max(1, static_cast<int>(std::clamp(d, -1e9, 1e9)));
    }
    if (value.isString()) {
        bool ok = false;
        const int n = value.toString().trimmed().toInt(&ok);
        return ok ? std::max(1, n) : fallback;
    }
    return fallback;
}

std::optional<Problem> start_problem(const BookProblems &problems, int page, const StatusOf &status) {
    if (problems.problems.isEmpty()) return std::nullopt;
    const auto find = [&](auto &&pred) -> std::optional<Problem> {
        for (const Problem &p : problems.problems)
            if (pred(p)) return p;
        return std::nullopt;
    };
    const auto fresh = [&](const Problem &p) { return !status(p); };
    // With problems on pages 3, 5 and 8 and only page 5 solved, page 5 leads to 8. With 5 and 8
    // both done it leads to 5 again, even if 3 is untried; from page 9 it leads to 3.
    if (auto p = find([&](const Problem &p) { return fresh(p) && p.page >= page; })) return p;
    if (auto p = find([&](const Problem &p) { return p.page >= page; })) return p;
    if (auto p = find(fresh)) return p;
    return problems.problems.first();
}

QList<Problem> training_set(const BookProblems &problems, int size, const StatusOf &status, std::mt19937 &random) {
    QList<Problem> fresh, done, again;
    for (const Problem &p : problems.problems) {
        const auto s = status(p);
        if (!s) fresh << p;
        else if (*s == u"solved") done << p;
        else again << p;
    }
    for (QList<Problem> *group : {&fresh, &done, &again}) std::shuffle(group->begin(), group->end(), random);
    QList<Problem> set;
    // For size 10 with 7 to do again, 4 new and 5 solved: 5 again, then 4 new, then 1 more again,
    // and no solved one. A short book gives a smaller set, never a repeated problem, since
    // taken_again marks where the first pass stopped.
    const int half = std::max(0, size) / 2;
    qsizetype taken_again = 0;
    for (; taken_again < again.size() && set.size() < half; ++taken_again) set << again[taken_again];
    for (const Problem &p : fresh) {
        if (set.size() >= size) break;
        set << p;
    }
    for (qsizetype i = taken_again; i < again.size() && set.size() < size; ++i) set << again[i];
    for (const Problem &p : done) {
        if (set.size() >= size) break;
        set << p;
    }
    // Without this the problems to do again would come first.
    std::shuffle(set.begin(), set.end(), random);
    return set;
}

QStringList problem_keys(const BookProblems &problems) {
    QStringList keys;
    for (const Problem &p : problems.problems) keys << problem_key(p);
    return keys;
}

QString summary_text(const BookProblems &problems, const ProblemProgress &progress) {
    if (!problems) return QString();
    const QMap<QString, int> c = progress.summary(problems.book_id, problem_keys(problems));
    return QStringLiteral("Problems: %1 solved, %2 failed, %3 answer shown, %4 not tried (of %5)")
        .arg(c.value("solved"))
        .arg(c.value("failed"))
        .arg(c.value("shown"))
        .arg(c.value("new"))
        .arg(c.value("total"));
}

std::pair<int, int> solver_view_axis(int min, int max, int lines) {
    int low = std::max(1, min - 2);
    int high = std::min(lines, max + 2);
    if (low <= 4) low = 1;
    if (high >= lines - 3) high = lines;
    // Both sides grow by one line per round and stop at the board's edge. On 19 lines, stones from
    // 10 to 11 give 8..13, six lines, then 7..14, so the result is (7, 8). On 9 lines a single
    // stone at 3 gives 1..5, then only the high side grows, to (1, 7).
    while (high - low + 1 < std::min(7, lines)) {
        low = std::max(1, low - 1);
        high = std::min(lines, high + 1);
    }
    return {low, high - low + 1};
}

} // namespace eklo::reader
