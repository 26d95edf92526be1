/*
 * Turns the stored links between diagram slots into set-up data for recognition. links_for reads a
 * book's raw list from the settings, and validate_links checks it against the placements and
 * returns a map from target to source. Two functions build on that map: source_for answers for a
 * single slot and throws when the source has no SGF, while prepare_dependencies marks a whole
 * selection and reorders it. The list is validated as a whole, so one bad row makes both of them
 * throw, even for slots that row does not concern.
 */
#include "eklo_book/editor/recognition/recognition_links.h"

#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"

#include <QSet>

#include <cmath>

namespace eklo::book::recognition_links {

namespace {

const core::Logger &logger() {
    static const core::Logger log = core::get_logger(QStringLiteral("eklo.book.editor.recognition_links"));
    return log;
}

// The extra keys that prepare_dependencies may set. It clears them from the items first, so a key
// it starts to write must be added here too, or a value from an earlier run would survive.
const QStringList DEPENDENCY_FIELDS{
    QStringLiteral("_recognition_parent_slot"), QStringLiteral("_requires_recognized_source"),
    QStringLiteral("_explicit_static_position"), QStringLiteral("_explicit_source_missing")};

// Ids are accepted as whole JSON numbers or as text: 12 and " 12 " both give 12, while 12.5 or
// "abc" gives nothing, which validate_links reports as a stale link.
std::optional<qint64> link_number(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (std::isfinite(d) && d == std::floor(d)) return qint64(d);
        return std::nullopt;
    }
    if (value.isString()) {
        bool ok = false;
        const qint64 n = value.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

// A slot without a position counts as position 0. The pointer refers into the list passed in, so
// that list must outlive it and stay unmodified.
const Placement *placement_at(const QList<Placement> &placements, int page, int position) {
    for (const Placement &p : placements)
        if (p.page == page && p.position.value_or(0) == position) return &p;
    return nullptr;
}

const Placement *placement_of(const QList<Placement> &placements, qint64 link_id) {
    for (const Placement &p : placements)
        if (p.link_id == link_id) return &p;
    return nullptr;
}

} // namespace

const QList<QPair<QString, QString>> &KINDS() {
    static const QList<QPair<QString, QString>> kinds{{QStringLiteral("position"), QStringLiteral("Позиция → вариант")},
                                                      {QStringLiteral("task"), QStringLiteral("Задача → ответ")}};
    return kinds;
}

QString kind_text(const QString &kind) {
    for (const auto &k : KINDS())
        if (k.first == kind) return k.second;
    return {};
}

QList<Placement> Viewer::placements() const {
    if (load_placements) return load_placements();
    if (!book_id) return {};
    // A page count of 0 still asks for pages 1 to 1, so the range is not reversed.
    return eklo::book::load_placements(*book_id, 1, std::max(1, doc_page_count), false);
}

QString key(qint64 book_id) { return QStringLiteral("recognition_diagram_links_%1").arg(book_id); }
QString key(const Viewer &viewer) { return viewer.book_id ? key(*viewer.book_id) : QString(); }

QJsonArray links_for(const Viewer &viewer) {
    if (!viewer.settings_manager || !viewer.book_id) return {};
    const QJsonValue stored = viewer.settings_manager->get(key(viewer));
    // A book with nothing stored is normal and stays silent; a stored value of another type is
    // logged and treated as no links.
    if (stored.isUndefined() || stored.isNull()) return {};
    if (!stored.isArray()) {
        logger().warning(QStringLiteral("%1 holds no list of links; it is ignored").arg(key(viewer)));
        return {};
    }
    return stored.toArray();
}

QMap<qint64, qint64> validate_links(const QJsonArray &links, const QList<Placement> &placements) {
    QSet<qint64> ids;
    for (const Placement &p : placements) ids.insert(p.link_id);
    QMap<qint64, qint64> parent;
    for (const QJsonValue &row_value : links) {
        // A value that is not an object becomes an empty row here, so it fails the id check below
        // as stale.
        const QJsonObject row = row_value.toObject();
        const auto source = link_number(row.value(QStringLiteral("source")));
        const auto target = link_number(row.value(QStringLiteral("target")));
        if (!source || !target || !ids.contains(*source) || !ids.contains(*target))
            throw core::ValueError(QString::fromUtf8(STALE_MESSAGE));
        if (kind_text(row.value(QStringLiteral("kind")).toString()).isEmpty())
            throw core::ValueError(QStringLiteral("Неизвестный тип связи."));
        if (*source == *target) throw core::ValueError(QStringLiteral("Диаграмма не может ссылаться на саму себя."));
        // One source per target is what lets the result be a map and gives the upward walk below a
        // single path to follow.
        if (parent.contains(*target))
            throw core::ValueError(QStringLiteral("У диаграммы может быть только одна исходная позиция."));
        parent.insert(*target, *source);
    }
    // Walks from each target up through its sources; meeting an id twice means a cycle. With links
    // 1→2 and 2→1 the map is {1: 2, 2: 1}: starting at 1, the walk adds 2, then finds 1 already
    // passed and throws. A chain 1→2→3 ends at 1, which has no entry.
    for (auto it = parent.cbegin(); it != parent.cend(); ++it) {
        QSet<qint64> passed{it.key()};
        for (auto up = parent.constFind(it.key()); up != parent.cend(); up = parent.constFind(up.value())) {
            if (passed.contains(up.value())) throw core::ValueError(QStringLiteral("Связи образуют цикл."));
            passed.insert(up.value());
        }
    }
    return parent;
}

std::optional<recognition::StaticPosition> source_for(const Viewer &viewer, int page, int position) {
    const QJsonArray links = links_for(viewer);
    if (links.isEmpty()) return std::nullopt;
    const QList<Placement> placements = viewer.placements();
    const QMap<qint64, qint64> parent = validate_links(links, placements);
    const Placement *slot = placement_at(placements, page, position);
    if (!slot || !parent.contains(slot->link_id)) return std::nullopt;
    const Placement *source = placement_of(placements, parent.value(slot->link_id));
    if (!source || source->sgf.trimmed().isEmpty()) throw core::ValueError(QString::fromUtf8(NO_SOURCE_SGF_MESSAGE));
    return recognition::setup_from_sgf(source->sgf, source->page, source->position.value_or(0));
}

void prepare_dependencies(const Viewer &viewer, QList<RecognitionItem> &diagrams,
                          const std::optional<QList<Placement>> &given) {
    // Clearing comes before the early return, so a book whose links were all removed leaves no old
    // markers on the items.
    for (RecognitionItem &item : diagrams)
        for (const QString &field : DEPENDENCY_FIELDS) item.extra.remove(field);
    const QJsonArray links = links_for(viewer);
    if (links.isEmpty()) return;
    const QList<Placement> placements = given ? *given : viewer.placements();
    const QMap<qint64, qint64> parent = validate_links(links, placements);

    auto item_at = [&](int page, int position) -> qsizetype {
        for (qsizetype i = 0; i < diagrams.size(); ++i)
            if (diagrams[i].page == page && diagrams[i].index == position) return i;
        return -1;
    };
    // For each item, the index of its source in the selection before reordering, or -1.
    QList<qsizetype> parent_item(diagrams.size(), -1);
    for (qsizetype i = 0; i < diagrams.size(); ++i) {
        RecognitionItem &item = diagrams[i];
        const Placement *slot = placement_at(placements, item.page, item.index);
        if (!slot || !parent.contains(slot->link_id)) continue;
        // No null check is needed: validate_links has confirmed that every source id is among
        // these placements.
        const Placement *source = placement_of(placements, parent.value(slot->link_id));
        const int source_position = source->position.value_or(0);
        item.extra.insert(QStringLiteral("_recognition_parent_slot"), QVariantList{source->page, source_position});
        // A source inside the selection takes priority over its stored SGF: the item is marked and
        // later ordered after it. Otherwise the set-up is read from the stored SGF now, and a
        // source without one is marked as missing, where source_for would throw.
        const qsizetype in_selection = item_at(source->page, source_position);
        if (in_selection >= 0 && in_selection != i) {
            item.extra.insert(QStringLiteral("_requires_recognized_source"), true);
            parent_item[i] = in_selection;
        } else if (!source->sgf.trimmed().isEmpty()) {
            item.extra.insert(QStringLiteral("_explicit_static_position"),
                              recognition::setup_from_sgf(source->sgf, source->page, source_position).to_map());
        } else {
            item.extra.insert(QStringLiteral("_explicit_source_missing"), true);
        }
    }

    QList<RecognitionItem> ordered;
    QList<bool> placed(diagrams.size(), false);
    // Places an item's source before the item itself and otherwise keeps the order. For [5-2, 5-3,
    // 5-1] where 5-2 depends on 5-1, place(0) first places index 2, giving [5-1, 5-2, 5-3]; the
    // later call for index 2 returns at once.
    std::function<void(qsizetype)> place = [&](qsizetype i) {
        if (placed[i]) return;
        placed[i] = true; // validated links have no cycles; this also stops a repeated slot
        if (parent_item[i] >= 0) place(parent_item[i]);
        ordered.append(diagrams[i]);
    };
    for (qsizetype i = 0; i < diagrams.size(); ++i) place(i);
    diagrams = ordered;
}

} // namespace eklo::book::recognition_links
