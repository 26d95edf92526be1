/*
 * Compiles and caches the patterns of the text rules; full_match and search both go through rx,
 * whose cache is shared between threads under one mutex.
 */
#include "eklo_book/editor/wud_text/text_regex.h"

#include <QHash>
#include <QMutex>

namespace eklo::book::editor::wud_text {

const QRegularExpression &rx(const QString &pattern, bool ignore_case) {
    static QMutex mutex;
    static QHash<QString, QRegularExpression *> cache;
    const QString key = (ignore_case ? QStringLiteral("i:") : QStringLiteral("c:")) + pattern;
    QMutexLocker lock(&mutex);
    if (auto it = cache.constFind(key); it != cache.cend()) return *it.value();
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (ignore_case) options |= QRegularExpression::CaseInsensitiveOption;
    // The cache holds pointers that are not deleted, so references already handed out stay valid
    // when the hash grows.
    auto *compiled = new QRegularExpression(pattern, options);
    compiled->optimize();
    cache.insert(key, compiled);
    return *compiled;
}

bool full_match(const QString &text, const QString &pattern, bool ignore_case) {
    // The group keeps alternatives whole: without it "a|b" would tie only "a" to the start and
    // only "b" to the end.
    return rx(QStringLiteral("\\A(?:") + pattern + QStringLiteral(")\\z"), ignore_case).match(text).hasMatch();
}

bool search(const QString &text, const QString &pattern, bool ignore_case) {
    return rx(pattern, ignore_case).match(text).hasMatch();
}

QString remove_marks(const QString &text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (c != u'*' && c != u'_' && c != u'`') out += c;
    return out;
}

} // namespace eklo::book::editor::wud_text
