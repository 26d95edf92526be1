#include "eklo_reader/ui/books/contents_rows.h"

#include "eklo_reader/ui/books/book_records.h"

#include <QMap>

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
        row.parent = last_of_level.value(row.level - 1, -1);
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
