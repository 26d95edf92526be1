#include "eklo_reader/ui/books/contents_rows.h"

#include "eklo_reader/ui/books/book_records.h"

#include <QMap>
#include <iterator>

namespace eklo::reader {

QList<ContentsRow> contents_rows(const QList<QVariantMap> &parts) {
    QList<ContentsRow> rows;
    QMap<int, int> last_of_level;
    for (const QVariantMap &part : parts) {
        ContentsRow row;
        row.title = book_value(part, {"part_name", "Part_Name", "name"}).toString();
        if (row.title.isEmpty()) row.title = QStringLiteral("Untitled");
        row.page_text = book_value(part, {"n_page", "N_Page", "num_page"}).toString();
        bool ok = false;
        const int page = row.page_text.trimmed().toInt(&ok);
        if (ok) row.page = page;
        const int level = book_value(part, {"level", "Level"}).toString().trimmed().toInt(&ok);
        row.level = ok && level > 0 ? level : 1;
        // The nearest shallower row, also across a skipped level (a level 3 right under a level 1);
        // only deeper levels than the last row's are ever forgotten, so the map's last key below
        // the row's level is that row.
        auto shallower = last_of_level.lowerBound(row.level);
        row.parent = shallower == last_of_level.begin() ? -1 : std::prev(shallower).value();
        const int index = static_cast<int>(rows.size());
        last_of_level.insert(row.level, index);
        for (auto it = last_of_level.begin(); it != last_of_level.end();) {
            if (it.key() > row.level) it = last_of_level.erase(it);
            else ++it;
        }
        rows.append(row);
    }
    return rows;
}

} // namespace eklo::reader
