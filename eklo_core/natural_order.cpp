/*
 * Orders names with their digit runs read as numbers, by cutting each name into a key and
 * comparing keys run by run. natural_key() builds the alternating runs that natural_less() relies
 * on. Paths are compared one component at a time, while sorting keeps each key beside its path, so
 * a name is cut once and not at each comparison.
 */
#include "eklo_core/natural_order.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace eklo::core {

NaturalKey natural_key(const QString &text) {
    // A plain scan: the candidate lists of automatic linking sort thousands of names per frame.
    NaturalKey key;
    // Digits of other scripts do not count here and stay inside the text runs.
    const auto ascii_digit = [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; };
    qsizetype at = 0;
    const qsizetype n = text.size();
    while (true) {
        qsizetype start = at;
        while (start < n && !ascii_digit(text[start])) ++start;
        // "a10" becomes "a", 10, "" and "10" becomes "", 10, "". An empty name still gets one
        // empty text run.
        key.emplace_back(text.mid(at, start - at).toCaseFolded());
        if (start == n) break;
        qsizetype end = start;
        while (end < n && ascii_digit(text[end])) ++end;
        // Runs beyond 64 bits share the largest value.
        bool ok = false;
        const qint64 value = QStringView(text).mid(start, end - start).toLongLong(&ok);
        key.emplace_back(ok ? value : std::numeric_limits<qint64>::max());
        at = end;
    }
    return key;
}

bool natural_less(const NaturalKey &a, const NaturalKey &b) {
    // Text and digit runs alternate from a text run, so the runs at one place are of one kind.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const auto &x, const auto &y) {
        if (x.index() != y.index()) return x.index() < y.index();
        if (x.index() == 0) return std::get<0>(x) < std::get<0>(y);
        return std::get<1>(x) < std::get<1>(y);
    });
}

bool natural_less(const QString &a, const QString &b) { return natural_less(natural_key(a), natural_key(b)); }

bool natural_path_less(const QString &a, const QString &b) {
    const QStringList x = QDir::fromNativeSeparators(a).split(u'/');
    const QStringList y = QDir::fromNativeSeparators(b).split(u'/');
    for (qsizetype k = 0; k < std::min(x.size(), y.size()); ++k) {
        const NaturalKey kx = natural_key(x[k]), ky = natural_key(y[k]);
        if (natural_less(kx, ky)) return true;
        // Neither is less, so the two components rank equal, as "A01" and "a1" do, and the next
        // pair decides.
        if (natural_less(ky, kx)) return false;
    }
    // All shared components are equal, so the shorter path goes first: "p" before "p/1".
    return x.size() < y.size();
}

void sort_by_file_name(QStringList &paths) {
    std::vector<std::pair<NaturalKey, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &path : paths) keyed.emplace_back(natural_key(QFileInfo(path).fileName()), path);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &x, const auto &y) { return natural_less(x.first, y.first); });
    paths.clear();
    for (auto &[key, path] : keyed) paths << path;
}

} // namespace eklo::core
