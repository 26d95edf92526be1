/*
 * Turns typed page lists and booklet layouts into page numbers or indexes, and refuses an output
 * path that leads to a source file. Typed lists hold 1-based pages, while the order functions
 * return 0-based source indexes, where position k names the source page that goes there. Bad page
 * lists, booklet counts and output paths raise ValueError, but a swap or move outside the document
 * gives back the identity order.
 */
#include "eklo_book/pdf_viewer/page_orders.h"

#include "eklo_core/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>

namespace eklo::book::pdf_viewer {

namespace {

// Accepts only ASCII digits, at least one of them, so a sign, an inner space or an empty string
// fails. This is what refuses "-5" and "1-" as ranges before any conversion.
bool is_digits(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return digits.match(text).hasMatch();
}

// A number too large for int fails the conversion and is reported as typed; one that converts is
// printed as a number, so "012" appears as 12.
int page_in_range(const QString &digits, int page_count) {
    bool ok = false;
    const int page = digits.toInt(&ok);
    if (!ok || page < 1 || page > page_count)
        throw core::ValueError(
            QStringLiteral("Page %1 is outside 1-%2").arg(ok ? QString::number(page) : digits).arg(page_count));
    return page;
}

QString absolute_normalised(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

bool same_file(const QString &a, const QString &b) {
    struct stat sa {
    }, sb{};
    // stat follows symbolic links, and equal device and inode numbers mean one file under two
    // names. An output that does not exist yet fails here and counts as a different file.
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

QList<int> pages_in_written_order(const QString &text, int page_count) {
    QList<int> pages;
    QString spec = text;
    spec.replace(QLatin1Char(';'), QLatin1Char(','));
    for (const QString &raw : spec.split(QLatin1Char(','))) {
        const QString item = raw.trimmed();
        if (item.isEmpty()) continue;
        // Only the first hyphen splits the item: "1-3-5" leaves "3-5" as the upper end, which
        // fails the digit test.
        const qsizetype hyphen = item.indexOf(QLatin1Char('-'));
        if (hyphen >= 0) {
            const QString low = item.left(hyphen).trimmed(), high = item.mid(hyphen + 1).trimmed();
            if (!is_digits(low) || !is_digits(high))
                throw core::ValueError(QStringLiteral("Invalid page range: ") + item);
            // The pages of the range in order, so that the first one outside is named.
            const bool ascending = low.toLongLong() <= high.toLongLong();
            const qint64 a = ascending ? low.toLongLong() : high.toLongLong();
            const qint64 b = ascending ? high.toLongLong() : low.toLongLong();
            // The check sits inside the loop so that "7-1000000" in an 8-page document stops at
            // page 9 instead of building the whole range first.
            for (qint64 p = a; p <= b; ++p) {
                if (p < 1 || p > page_count)
                    throw core::ValueError(QStringLiteral("Page %1 is outside 1-%2").arg(p).arg(page_count));
                pages << int(p);
            }
            continue;
        }
        if (!is_digits(item)) throw core::ValueError(QStringLiteral("Invalid page number: ") + item);
        pages << page_in_range(item, page_count);
    }
    return pages;
}

std::set<int> _parse_pages_spec(const QString &text, int page_count) {
    const QList<int> written = pages_in_written_order(text, page_count);
    if (written.isEmpty()) throw core::ValueError(QStringLiteral("No pages specified"));
    return std::set<int>(written.begin(), written.end());
}

QList<int> booklet_page_order(int page_count, const QString &layout) {
    const int n = page_count;
    if (n < 2) throw core::ValueError(QStringLiteral("PDF must contain at least 2 pages."));
    if (n % 2) throw core::ValueError(QStringLiteral("Booklet sorting expects an even number of pages."));
    QList<int> order;
    // For 4 pages the order is 0, 2, 3, 1: the even indexes going up, then the odd ones coming
    // down.
    if (layout == QLatin1String("low_first")) {
        for (int i = 0; i < n; i += 2) order << i;
        for (int i = n - 1; i >= 1; i -= 2) order << i;
        return order;
    }
    if (n % 4)
        throw core::ValueError(QStringLiteral("High-page-first booklet sorting expects a page count divisible by 4."));
    // Each group of 4 indexes gives its middle two on the way up and its outer two on the way
    // back. For 8 pages that is 1, 2, 5, 6, then 7, 4, 3, 0.
    for (int g = 0; g < n / 4; ++g) order << 4 * g + 1 << 4 * g + 2;
    for (int g = n / 4 - 1; g >= 0; --g) order << 4 * g + 3 << 4 * g;
    return order;
}

QList<int> swap_with_next_order(int page_count, int active) {
    QList<int> order;
    for (int i = 0; i < page_count; ++i) order << i;
    // The last page has no next one, so it leaves the identity. With 4 pages and active 2 the
    // result is 0, 2, 1, 3.
    if (active >= 1 && active < page_count) order.swapItemsAt(active - 1, active);
    return order;
}

QList<int> move_page_order(int page_count, int active, int target) {
    QList<int> order;
    for (int i = 0; i < page_count; ++i) order << i;
    if (active < 1 || active > page_count || target < 1 || target > page_count) return order;
    // The target counts positions after the removal, so the page ends exactly there: with 5 pages,
    // moving 2 to 4 gives 0, 2, 3, 1, 4.
    order.removeAt(active - 1);
    order.insert(target - 1, active - 1);
    return order;
}

bool is_page_permutation(const QList<int> &order, int page_count) {
    // With the size equal, no index out of range and none repeated, every page must occur once.
    // This test also turns away a negative count before it is cast to a vector size.
    if (order.size() != page_count) return false;
    std::vector<bool> seen(std::size_t(page_count), false);
    for (const int i : order) {
        if (i < 0 || i >= page_count || seen[std::size_t(i)]) return false;
        seen[std::size_t(i)] = true;
    }
    return true;
}

void _ensure_new_output_path(const QString &output_path, const QStringList &source_paths, const QString &message) {
    const QString output = absolute_normalised(output_path);
    const QString output_canonical = QFileInfo(output_path).canonicalFilePath();
    for (const QString &source : source_paths) {
        if (source.isEmpty()) continue;
        const QString source_canonical = QFileInfo(source).canonicalFilePath();
        // canonicalFilePath is empty for a file that does not exist, so without the emptiness test
        // a new output would match a missing source.
        if (output == absolute_normalised(source) ||
            (!output_canonical.isEmpty() && output_canonical == source_canonical) || same_file(output_path, source))
            throw core::ValueError(message);
    }
}

} // namespace eklo::book::pdf_viewer
