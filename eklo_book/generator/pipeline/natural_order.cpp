#include "eklo_book/generator/pipeline/natural_order.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <variant>
#include <vector>

namespace eklo::book {

namespace {

using Run = std::variant<QString, qint64>;
using Key = std::vector<Run>;

bool ascii_digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

Key natural_key(const QString &path) {
    Key key;
    for (const QString &component : QDir::fromNativeSeparators(path).split(u'/')) {
        const QString folded = component.toCaseFolded();
        qsizetype at = 0;
        while (at < folded.size()) {
            qsizetype end = at;
            const bool digits = ascii_digit(folded[at]);
            while (end < folded.size() && ascii_digit(folded[end]) == digits) ++end;
            if (digits) key.emplace_back(folded.mid(at, std::min<qsizetype>(end - at, 18)).toLongLong());
            else key.emplace_back(folded.mid(at, end - at));
            at = end;
        }
        // The empty separator after each component keeps "a/b" apart from "ab".
        key.emplace_back(QString());
    }
    return key;
}

bool key_less(const Key &a, const Key &b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const Run &x, const Run &y) {
        if (x.index() != y.index()) return x.index() > y.index(); // numbers before text, as in a mixed sort
        if (x.index() == 1) return std::get<1>(x) < std::get<1>(y);
        return std::get<0>(x) < std::get<0>(y);
    });
}

} // namespace

bool natural_path_less(const QString &a, const QString &b) { return key_less(natural_key(a), natural_key(b)); }

QStringList natsorted_paths(QStringList paths) {
    std::vector<std::pair<Key, QString>> keyed;
    keyed.reserve(paths.size());
    for (const QString &p : paths) keyed.emplace_back(natural_key(p), p);
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto &x, const auto &y) { return key_less(x.first, y.first); });
    paths.clear();
    for (auto &entry : keyed) paths << entry.second;
    return paths;
}

QStringList natural_folder_files(const QString &folder, const QString &extension) {
    QStringList out;
    const QDir dir(folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::Hidden, QDir::NoSort))
        if (info.fileName().endsWith(extension, Qt::CaseInsensitive)) out << dir.filePath(info.fileName());
    return natsorted_paths(out);
}

} // namespace eklo::book
