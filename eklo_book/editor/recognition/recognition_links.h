#pragma once
// Explicit recognition dependencies between the diagram slots of one book: a variation whose static
// stones come from a base position, or an answer whose set-up comes from its task. Stored in the
// editor settings per book; used when a selection is prepared and when one slot's static position
// is looked up.
#include "eklo_book/data/placements.h"
#include "eklo_book/editor/recognition/recognition_items.h"
#include "eklo_recognition/book_context.h"

#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

namespace eklo::book {

class BookEditorSettings;

namespace recognition_links {

// (kind, text shown), "position" first.
const QList<QPair<QString, QString>> &KINDS();
QString kind_text(const QString &kind);

inline constexpr const char *STALE_MESSAGE = "Место диаграммы удалено или изменилось. Удалите устаревшую связь.";
inline constexpr const char *NO_SOURCE_SGF_MESSAGE = "У исходной диаграммы ещё нет SGF: сначала распознайте её.";

// What the links read of the editor window.
struct Viewer {
    std::optional<qint64> book_id;
    BookEditorSettings *settings_manager = nullptr;
    int doc_page_count = 0;
    // The placements of pages 1..doc_page_count; the books database's own reader when unset.
    std::function<QList<Placement>()> load_placements;
    std::function<void(int page)> goto_page;

    QList<Placement> placements() const;
};

// "recognition_diagram_links_{book_id}"
QString key(qint64 book_id);
QString key(const Viewer &viewer);
// A copy of the stored list; empty without a book or settings, or when nothing (or no list) is stored.
QJsonArray links_for(const Viewer &viewer);

// Target link id -> source link id. ValueError with the first failing check's message.
QMap<qint64, qint64> validate_links(const QJsonArray &links, const QList<Placement> &placements);

// The static position the slot's explicit source gives, nothing when the slot has no explicit link.
// ValueError for invalid links or a source without SGF; setup_from_sgf's errors pass on.
std::optional<recognition::StaticPosition> source_for(const Viewer &viewer, int page, int position);

// Clears the dependency fields of every item, marks the items whose slot has an explicit source
// and orders the list so that a source in the selection comes before its dependants.
void prepare_dependencies(const Viewer &viewer, QList<RecognitionItem> &diagrams,
                          const std::optional<QList<Placement>> &placements = std::nullopt);

} // namespace recognition_links
} // namespace eklo::book
