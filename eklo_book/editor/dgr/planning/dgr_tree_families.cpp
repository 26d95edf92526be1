/*
 * Assigns frames to tree families by mapping a frame's link id to the link id of its family's
 * root; a frame that stands alone is its own root. position_families walks the frames in reading
 * order and decides from roles, saved links, parents and D styles, with separate state per
 * section. source_position_families starts from that result and, when D styles are not used, also
 * joins neighbouring files that show the same starting position.
 */
#include "eklo_book/editor/dgr/planning/dgr_tree_families.h"

#include "eklo_core/errors.h"
#include "eklo_problems/ingest/dgr/diagram_frame.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <map>

namespace eklo::book::editor::dgr_tree_families {

namespace {

QString role_of(const BookTarget &row) {
    const QString role = row.extra.value("role").toString();
    if (!role.isEmpty() || !row.profile_label) return role;
    return row.profile_label->value("role").toString();
}

// 0..3 for "D0".."D3", nothing otherwise.
std::optional<int> level_of(const BookTarget &row) {
    const QString style = row.extra.value("style").toString();
    if (style.size() == 2 && style[0] == u'D' && style[1] >= u'0' && style[1] <= u'3') return style[1].unicode() - u'0';
    return std::nullopt;
}

// Keeps "no link" apart from link 0, since toLongLong turns a missing value into 0.
std::optional<qint64> link_value(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    const qint64 id = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

bool has_relation(const BookTarget &row) {
    return row.extra.value("structured_relation").toBool() && link_value(row.extra.value("task_link_id"));
}

bool is_one_of(const QString &role, std::initializer_list<const char *> roles) {
    return std::any_of(roles.begin(), roles.end(), [&](const char *r) { return role == QLatin1String(r); });
}

// What an open family leaves for later frames of its section: the root last seen at each level,
// and the root that variants without a usable parent attach to.
struct Section {
    std::map<int, qint64> stack; // level 1..3 -> root
    std::optional<qint64> active;
    void reset() {
        stack.clear();
        active.reset();
    }
};

} // namespace

FamilyMap position_families(const QList<BookTarget> &rows) {
    QList<const BookTarget *> order;
    for (const BookTarget &row : rows) order << &row;
    std::stable_sort(order.begin(), order.end(), [](const BookTarget *a, const BookTarget *b) {
        return std::pair(a->page, a->position) < std::pair(b->page, b->position);
    });
    FamilyMap roots;
    QHash<qint64, int> section_of;
    QHash<int, Section> sections;
    for (const BookTarget *row : order) {
        const int number = row->extra.value("section").toInt();
        Section &section = sections[number];
        const QString role = role_of(*row);
        const auto level = level_of(*row);
        const auto parent = link_value(row->extra.value("parent"));
        // A parent counts only if it was already walked and lies in the same section. This also
        // guarantees that roots holds an entry for it when it is looked up below.
        const bool parent_seen = parent && section_of.contains(*parent) && section_of.value(*parent) == number;
        const qint64 own = row->link_id;
        qint64 root = own;
        // Such a frame closes the open family, so a variant after it cannot attach to a position
        // before it.
        if (is_one_of(role, {"reference", "unmatched"})) {
            section.reset();
        } else if (has_relation(*row) && !row->extra.value("parent_manual").toBool()) {
            root = *link_value(row->extra.value("task_link_id"));
        } else if (is_one_of(role, {"position", "base", "task"})) {
            section.reset();
            section.stack[1] = own;
            section.active = own;
        } else if (is_one_of(role, {"variant", "answer"})) {
            root = parent_seen ? roots.value(*parent) : section.active.value_or(own);
        } else if (level == 0) {
            section.reset();
        } else if (parent_seen) {
            root = roots.value(*parent);
        } else if (level) {
            // Level 0 is never stored, so a D1 is its own root. For D1, D2, D3, D2 with links 10
            // to 13 all roots are 10; a D3 straight after a D1 finds no level 2 and stands alone.
            const auto above = section.stack.find(*level - 1);
            root = above != section.stack.end() ? above->second : own;
            if (*level == 1) section.active = root;
        } else {
            section.reset();
        }
        // Deeper levels belong to the branch just left and are dropped before this one is stored.
        // Position roles are excluded because they have already set level 1 themselves.
        if (level && *level >= 1 && !is_one_of(role, {"position", "base", "task"})) {
            section.stack.erase(section.stack.lower_bound(*level), section.stack.end());
            section.stack[*level] = root;
        }
        roots.insert(own, root);
        section_of.insert(own, number);
    }
    return roots;
}

namespace {

struct Signature {
    QStringList owners;
    int width = 0;
    int height = 0;
    problems::dgr::Board setup;
    bool operator==(const Signature &) const = default;
};

// Owners are sorted so that their order does not affect the comparison.
std::optional<Signature> signature_of(const QString &path, const QStringList &owners) {
    try {
        const problems::dgr::Frame frame = problems::dgr::frame(path);
        QStringList sorted = owners;
        sorted.sort();
        return Signature{sorted, frame.width, frame.height, frame.setup};
    } catch (const core::Error &) {
        return std::nullopt; // an unreadable file stands alone; the planner reports it
    }
}

} // namespace

FamilyMap source_position_families(const QList<FamilySource> &sources, const QMap<Slot, BookTarget> &rows_by_slot,
                                   const std::optional<QHash<qint64, QStringList>> &owners, bool use_d_styles) {
    QList<BookTarget> rows = rows_by_slot.values();
    if (use_d_styles) return position_families(rows);
    // Without styles level_of finds nothing, so the level branches of position_families stay idle.
    // Only the local copies lose the key.
    for (BookTarget &row : rows) row.extra.remove("style");
    FamilyMap families = position_families(rows);

    QList<std::pair<Slot, const FamilySource *>> placed;
    for (const FamilySource &source : sources)
        if (source.entry && rows_by_slot.contains(*source.entry)) placed.append({*source.entry, &source});
    // Neighbours are consecutive placed files in slot order, so a frame without a file does not
    // interrupt a run.
    std::stable_sort(placed.begin(), placed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    std::optional<std::pair<Signature, qint64>> previous; // signature and link of the last counting source
    for (const auto &[slot, source] : placed) {
        const BookTarget &row = *rows_by_slot.find(slot);
        QString role = source->role;
        if (role.isEmpty()) role = role_of(row);
        if (role.isEmpty()) role = QStringLiteral("diagram");
        const bool plain = role == QLatin1String("diagram") && !row.extra.value("structured_relation").toBool() &&
                           !link_value(row.extra.value("parent")) &&
                           QFileInfo(source->path).suffix().compare(QLatin1String("dgr"), Qt::CaseInsensitive) == 0;
        const auto signature = plain ? signature_of(source->path, owners ? owners->value(row.link_id) : QStringList())
                                     : std::nullopt;
        // A file that is not a plain diagram, or cannot be read, breaks the run: equal files on
        // either side of it are not joined here.
        if (!signature) {
            previous.reset();
            continue;
        }
        if (previous && previous->first == *signature) {
            // Both roots are looked up afresh because earlier merges may have moved them. With
            // equal files on links 7, 8, 9, link 8 moves to root 7, then 9 finds root 7 through 8.
            // The loop moves the whole old family, including its variants.
            const qint64 old_root = families.value(row.link_id, row.link_id);
            const qint64 new_root = families.value(previous->second, previous->second);
            for (auto it = families.begin(); it != families.end(); ++it)
                if (it.value() == old_root) it.value() = new_root;
        }
        previous = std::pair(*signature, row.link_id);
    }
    return families;
}

} // namespace eklo::book::editor::dgr_tree_families
