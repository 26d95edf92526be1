/*
 * Compiles semicolon-separated templates into patterns that must cover a whole line, and tests
 * trimmed lines against them. Each pattern captures one number and carries a flag saying whether
 * its template was the number alone. matches_page_number compares the captured number with the
 * page only for those bare templates. Compiled lists are shared between threads through a
 * mutex-guarded cache keyed by the raw format text.
 */
#include "eklo_book/generator/page_number_formats.h"

#include "eklo_core/errors.h"

#include <QHash>
#include <QMutex>

#include <list>

namespace eklo::book::generator {

namespace {

// Spacing becomes optional and the four dash characters interchangeable, so the template "– 7 –"
// also accepts "-7-". All other characters are escaped and match literally.
QString piece_pattern(const QString &text) {
    QString out;
    bool in_space = false;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!in_space) out += QStringLiteral("\\s*");
            in_space = true;
            continue;
        }
        in_space = false;
        if (c == u'-' || c == u'–' || c == u'—' || c == u'−') out += QStringLiteral("[-–—−]");
        else out += QRegularExpression::escape(QString(c));
    }
    return out;
}

using Compiled = std::vector<std::pair<QRegularExpression, bool>>;

Compiled compile_uncached(const QString &value) {
    if (value.trimmed() == QLatin1String(KEEP_PAGE_NUMBERS)) return {};
    static const QRegularExpression placeholder(QStringLiteral("\\{n\\}|\\d+"));
    const core::ValueError error("Use one number or {n} per format, e.g. 7; – 7 –; Page {n}.");
    Compiled out;
    for (const QString &raw : value.split(u';')) {
        const QString tpl = raw.trimmed();
        if (tpl.contains(u'@') || tpl.contains(u'\r') || tpl.contains(u'\n')) throw error;
        auto it = placeholder.globalMatch(tpl);
        if (!it.hasNext()) throw error;
        const auto m = it.next();
        // Exactly one number or {n} is allowed per template: "7 / 120" is refused here, and "7;"
        // above, because its second piece is empty.
        if (it.hasNext()) throw error;
        const QString prefix = tpl.left(m.capturedStart()), suffix = tpl.mid(m.capturedEnd());
        const QRegularExpression rx(QRegularExpression::anchoredPattern(
                                        piece_pattern(prefix) + QStringLiteral("(\\d+)") + piece_pattern(suffix)),
                                    QRegularExpression::CaseInsensitiveOption |
                                        QRegularExpression::UseUnicodePropertiesOption);
        out.emplace_back(rx, prefix.trimmed().isEmpty() && suffix.trimmed().isEmpty());
    }
    return out;
}

} // namespace

Compiled compile_page_number_formats(const QString &value) {
    static QMutex mutex;
    static QHash<QString, Compiled> cache;
    static std::list<QString> order;
    {
        QMutexLocker lock(&mutex);
        if (auto it = cache.constFind(value); it != cache.cend()) return it.value();
    }
    // Compiled without the lock, so other threads can use the cache meanwhile. An invalid value
    // throws here and is not cached.
    Compiled compiled = compile_uncached(value);
    QMutexLocker lock(&mutex);
    cache.insert(value, compiled);
    order.push_back(value);
    while (order.size() > 64) {
        cache.remove(order.front());
        order.pop_front();
    }
    return compiled;
}

bool matches_page_number(const QString &line, int page_number, const QString &formats) {
    const QString stripped = line.trimmed();
    for (const auto &[rx, bare] : compile_page_number_formats(formats)) {
        const auto m = rx.match(stripped);
        // A lone "12" matches only on page 12, as elsewhere it may be ordinary text, while "– 12
        // –" matches on any page.
        if (m.hasMatch() && (!bare || m.captured(1).toInt() == page_number)) return true;
    }
    return false;
}

} // namespace eklo::book::generator
