/*
 * Groups a book's frames into families of connected diagrams, saves such groups, and merges a
 * family's separate SGFs into one. Reading gathers frames and relation records from the database,
 * settings and inference, and build_connections turns them into groups with a state. prepare_merge
 * works from those groups without touching the database, and apply_merge writes its result.
 * Because time passes between the view and the write, apply_merge and change_variant read the rows
 * again under a lock and refuse to write if these differ from what was seen.
 */
#include "eklo_book/editor/dgr/planning/diagram_connections.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/dgr/planning/book_targets.h"
#include "eklo_book/shell/book_editor_settings.h"
#include "eklo_core/data_dirs.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"
#include "eklo_shared/sgf/sgf_parser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <QHash>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <map>

namespace eklo::book::editor::diagram_connections {

namespace {

namespace rs = diagram_relation_store;

// A structure plan with the name used in issue messages, and as the origin of relations whose
// record names no source.
struct Plan {
    QString label;
    rs::StructurePlan plan;
};

// What is left of a record once it has been matched to a live frame. An empty parent means that
// the relation puts the frame in no group.
struct SavedRelation {
    std::optional<qint64> parent;
    QString mode;
    std::optional<qint64> task;
    Nullable<int> variant;
    QString role;
    QString origin;
};

// state_of and prepare_merge dereference diagram_id as soon as this returns true, so a true result
// must imply that the frame has an id.
bool linked(const FrameRow &f) {
    BookTarget t;
    t.diagram_id = f.diagram_id;
    t.has_book_sgf = true;
    t.book_sgf = f.sgf;
    return book_target_linked(t);
}

QString place(const FrameRow &f) { return QStringLiteral("%1-%2").arg(f.page).arg(f.position); }

bool before(const GroupMember &a, const GroupMember &b) {
    return std::pair(a.frame.page, a.frame.position) < std::pair(b.frame.page, b.frame.position);
}

// The root goes first even when it stands later in the book: with root 12-1, the frames 10-2, 11-1
// and 12-1 become 12-1, 10-2, 11-1. The save functions number members by index, so this order is
// what gives the root number 0.
void sort_members(QList<GroupMember> &members, qint64 root) {
    std::stable_sort(members.begin(), members.end(), [root](const GroupMember &a, const GroupMember &b) {
        const bool ra = a.frame.link_id == root, rb = b.frame.link_id == root;
        if (ra != rb) return ra;
        return before(a, b);
    });
}

QList<Plan> settings_plans(const BookEditorSettings *settings, qint64 book_id) {
    QList<Plan> out;
    if (!settings) return out;
    // The underscore after the id keeps book 1 from picking up the plans of book 12.
    const QString prefix = QStringLiteral("wud_structured_plan_%1_").arg(book_id);
    QStringList keys;
    for (auto it = settings->settings().begin(); it != settings->settings().end(); ++it)
        if (it.key().startsWith(prefix)) keys << it.key();
    // The stored key list can add plans whose names lack the prefix; a key already found is not
    // added twice.
    for (const QJsonValue &k : settings->get(QStringLiteral("wud_structured_plan_keys_%1").arg(book_id)).toArray())
        if (k.isString() && !keys.contains(k.toString())) keys << k.toString();
    for (const QString &key : keys) {
        const QJsonValue value = settings->get(key);
        if (!value.isObject()) continue; // a damaged plan is passed over
        const QJsonObject plan = value.toObject();
        Plan p;
        p.label = key;
        p.plan.mode = plan.value("mode").toString();
        // A missing or non-boolean value leaves the field at its default, because
        // build_connections acts only on an explicit false.
        if (plan.value("link_by_number").isBool()) p.plan.link_by_number = plan.value("link_by_number").toBool();
        for (const QJsonValue &r : plan.value("records").toArray()) {
            if (!r.isObject()) continue;
            try {
                p.plan.records << RelationRecord::from_json(r.toObject());
            } catch (const core::ValueError &) {
                // A record of the wrong shape is passed over; the rest of the plan still counts.
            }
        }
        out << p;
    }
    return out;
}

// A record without a box cannot contradict the frame. Otherwise the comparison is exact, so the
// smallest move of an edge counts as a change.
bool box_differs(const FrameRow &f, const RelationRecord &r) {
    if (!r.box) return false;
    return *r.box != f.box;
}

// The order of the tests decides the result. Diagrams 5 and 7 give MERGEABLE, 5 and 5 SHARED_SGF,
// and 5, 7 and an unlinked frame PARTLY_MERGEABLE. One diagram beside an unlinked frame gives
// NO_SGF, since there are no two trees to join. Staleness is looked up by the group's root only.
QString state_of(const ConnectionGroup &g, const QSet<qint64> &stale) {
    if (stale.contains(g.root)) return QString::fromUtf8(STALE);
    QSet<qint64> diagrams;
    bool unlinked = false;
    for (const GroupMember &m : g.members) {
        if (!linked(m.frame)) unlinked = true;
        else diagrams.insert(*m.frame.diagram_id);
    }
    if (unlinked) return QString::fromUtf8(diagrams.size() > 1 ? PARTLY_MERGEABLE : NO_SGF);
    if (g.members.size() == 1) return QString::fromUtf8(ONE_DIAGRAM);
    if (diagrams.size() == 1) return QString::fromUtf8(SHARED_SGF);
    return QString::fromUtf8(MERGEABLE);
}

// Stores the frame's place and box along with its link. build_connections compares them on the
// next load to notice that a frame has moved since the relation was saved.
RelationRecord member_record(const GroupMember &m) {
    RelationRecord r;
    r.link_id = m.frame.link_id;
    r.page = m.frame.page;
    r.position = m.frame.position;
    r.stored_position = m.frame.position;
    r.box = m.frame.box;
    return r;
}

} // namespace

Connections build_connections(const QList<FrameRow> &rows, const BookEditorSettings *settings, qint64 book_id,
                              const QList<RelationRecord> &persisted, const QList<RelationRecord> &inferred) {
    // Plan order is priority, because a later record for the same frame replaces an earlier one:
    // inferred relations are weakest, then those in the settings, and the persisted map wins.
    QList<Plan> plans;
    for (const rs::StructurePlan &p : rs::as_plans(inferred))
        plans << Plan{QString::fromUtf8("По сохранённому тексту"), p};
    plans << settings_plans(settings, book_id);
    for (const rs::StructurePlan &p : rs::as_plans(persisted)) plans << Plan{QString::fromUtf8("Карта книги"), p};

    QHash<qint64, const FrameRow *> frames;
    // The pointers lead into rows, which must stay unchanged until the groups are built.
    for (const FrameRow &f : rows) frames.insert(f.link_id, &f);
    Connections out;
    QHash<qint64, SavedRelation> relations;
    QSet<qint64> stale;
    for (const Plan &p : plans) {
        const qsizetype mode_index = rs::MODES().indexOf(p.plan.mode);
        if (mode_index < 0) continue;
        // Built anew for each plan, so task 3 of one plan is not joined to task 3 of another.
        // Records without a task share the key 0.
        QHash<qint64, qint64> roots; // task -> root link
        for (const RelationRecord &r : p.plan.records) {
            const qint64 task = r.task.value_or(0);
            // n_var has two levels, absent and null, and only a real 0 marks a root here. The
            // first such record of a task is kept.
            const bool rootish = (r.n_var && *r.n_var && **r.n_var == 0) || r.role == QLatin1String("base") ||
                                 r.role == QLatin1String("task");
            if (rootish && !roots.contains(task)) roots.insert(task, r.link_id);
        }
        // In this mode a task without a marked root takes its first record as the root, so its
        // frames still form a group.
        if (mode_index == 1)
            for (const RelationRecord &r : p.plan.records)
                if (!roots.contains(r.task.value_or(0))) roots.insert(r.task.value_or(0), r.link_id);
        for (const RelationRecord &r : p.plan.records) {
            const FrameRow *f = frames.value(r.link_id);
            if (!f) {
                out.issues << QString::fromUtf8("%1: рамка %2 удалена").arg(p.label).arg(r.link_id);
                continue;
            }
            // A record that no longer fits its frame gives no relation, but it does not erase one
            // that an earlier plan gave. The frame is remembered as stale for state_of.
            if (f->page != r.page || f->position != r.frame_position() || box_differs(*f, r)) {
                out.issues << QString::fromUtf8("%1: сохранённая структура устарела").arg(place(*f));
                stale.insert(f->link_id);
                continue;
            }
            SavedRelation rel;
            // An explicit parent link goes before the root found through the task number.
            if (r.task_link_id) rel.parent = *r.task_link_id;
            else if (roots.contains(r.task.value_or(0))) rel.parent = roots.value(r.task.value_or(0));
            // Only an explicit false separates the frames here, and it drops an explicit parent as
            // well. Such frames can still meet in the second pass if they share a diagram.
            if (mode_index == 4 && p.plan.link_by_number == std::optional<bool>(false)) rel.parent.reset();
            rel.mode = p.plan.mode;
            rel.task = r.task;
            rel.variant = r.n_var ? *r.n_var : std::optional<int>();
            rel.role = r.role.value_or(QStringLiteral("diagram"));
            rel.origin = r.structure_source.value_or(p.label);
            relations.insert(f->link_id, rel);
        }
    }

    // Groups are found by index and not by pointer, because the list grows while it is being
    // filled.
    std::map<qint64, qsizetype> group_of_root;
    QList<ConnectionGroup> groups;
    QSet<qint64> placed;
    for (const FrameRow &f : rows) {
        const auto own = relations.constFind(f.link_id);
        // A frame without a relation, or whose parent is not among the rows, waits for the second
        // pass below.
        if (own == relations.constEnd() || !own->parent || !frames.contains(*own->parent)) continue;
        // Climbs from parent to parent up to the topmost frame. With 10 under 11, 11 under 12 and
        // 12 under itself, all three get root 12, so a chain becomes one group.
        QSet<qint64> seen{f.link_id};
        qint64 root = *own->parent;
        bool cycle = false;
        while (true) {
            // A root that names itself as parent has to stop the climb here, before the seen test,
            // or every such root would be reported as a cycle.
            const auto rel = relations.constFind(root);
            if (rel == relations.constEnd() || !rel->parent || !frames.contains(*rel->parent) || *rel->parent == root)
                break;
            // With 10 under 11 and 11 under 10, the climb from 10 comes back to 10 and ends here.
            // Without this test it would not end. The frame is reported and then grouped in the
            // second pass.
            if (seen.contains(root)) {
                cycle = true;
                break;
            }
            seen.insert(root);
            root = *rel->parent;
        }
        if (cycle) {
            out.issues << QString::fromUtf8("%1: цикл связей").arg(place(f));
            continue;
        }
        auto at = group_of_root.find(root);
        if (at == group_of_root.end()) {
            // Task and source come from the first member met in row order; later members can only
            // add their modes.
            ConnectionGroup g;
            g.root = root;
            g.modes = QStringList{own->mode};
            g.task = own->task;
            g.source = own->origin;
            at = group_of_root.emplace(root, groups.size()).first;
            groups << g;
        }
        ConnectionGroup &g = groups[at->second];
        if (!g.modes->contains(own->mode)) *g.modes << own->mode;
        GroupMember m{f, own->role, std::optional<qint64>(own->task), own->variant};
        // A present but null variant means that the relation has no number. save_proposed_groups
        // keeps that null, while an absent variant gets the member's index.
        if (!m.relation_variant) m.relation_variant = std::optional<int>();
        g.members << m;
        placed.insert(f.link_id);
    }
    for (ConnectionGroup &g : groups) {
        g.mode = g.modes->join(QStringLiteral(" + "));
        const bool has_root = std::any_of(g.members.begin(), g.members.end(),
                                          [&](const GroupMember &m) { return m.frame.link_id == g.root; });
        // A root that has no usable relation of its own was not added by the loop above. The climb
        // stepped only onto frames that exist, so the lookup finds it. Marking it as placed keeps
        // it from appearing again in the second pass.
        if (!has_root) {
            g.members << GroupMember{*frames.value(g.root), QStringLiteral("base"), std::nullopt, std::nullopt};
            placed.insert(g.root);
        }
        sort_members(g.members, g.root);
    }
    // Leftover frames are joined by the diagram they already share: diagrams 5, none and 5 give
    // one group of two and one single. Frames placed by a relation are not searched for a match.
    QHash<qint64, qsizetype> by_diagram;
    for (const FrameRow &f : rows) {
        if (placed.contains(f.link_id)) continue;
        if (f.diagram_id && by_diagram.contains(*f.diagram_id)) {
            groups[by_diagram.value(*f.diagram_id)].members << GroupMember{f, QStringLiteral("diagram"), {}, {}};
            continue;
        }
        ConnectionGroup g;
        g.root = f.link_id;
        g.mode = QString::fromUtf8(BOOK_LINKS);
        g.members << GroupMember{f, QStringLiteral("diagram"), {}, {}};
        if (f.diagram_id) by_diagram.insert(*f.diagram_id, groups.size());
        groups << g;
    }
    // Each group has at least one member by now, so first() is valid. The indexes held in the two
    // maps no longer fit after this sort and must not be used below it.
    std::stable_sort(groups.begin(), groups.end(), [](const ConnectionGroup &a, const ConnectionGroup &b) {
        return before(a.members.first(), b.members.first());
    });
    for (ConnectionGroup &g : groups) g.state = state_of(g, stale);
    out.groups = groups;
    return out;
}

// The left join keeps frames that have no diagram yet. Rows come in book order, and
// build_connections depends on that when it takes a group's task and source from its first member.
// The schema name is checked because it goes into the SQL as text.
QList<FrameRow> read_frames(Connection &connection, const QString &schema, qint64 book_id) {
    const QString prefix = schema.isEmpty() ? QString() : check_schema_name(schema) + QLatin1Char('.');
    const QString ph = connection.is_postgresql() ? QStringLiteral("%s") : QStringLiteral("?");
    const QString frames_sql =
        QStringLiteral("SELECT l.link_id, p.page_number, l.position_on_page, l.diagram_id, l.n_var, l.x0, l.y0, "
                       "l.x1, l.y1, d.sgf, d.board_part, d.symmetry, d.dia_name FROM %1page_diagram_links l "
                       "JOIN %1book_pages p ON p.page_id = l.page_id "
                       "LEFT JOIN %1book_diagrams d ON d.diagram_id = l.diagram_id "
                       "WHERE p.book_id = %2 ORDER BY p.page_number, l.position_on_page, l.link_id")
            .arg(prefix, ph);
    QList<FrameRow> rows;
    for (const Row &row : connection.execute(frames_sql, {book_id}).fetchall()) {
        FrameRow f;
        f.link_id = row[0].toLongLong();
        f.page = row[1].toInt();
        f.position = row[2].toInt();
        // A stored 0 is treated like null: the frame has no diagram.
        if (!row[3].isNull() && row[3].toLongLong() != 0) f.diagram_id = row[3].toLongLong();
        // Null becomes 0 here, and the later checks in apply_merge and change_variant read null
        // the same way, so such a row does not look changed.
        f.n_var = row[4].isNull() ? 0 : row[4].toInt();
        for (int i = 0; i < 4; ++i) f.box[size_t(i)] = row[5 + i].toDouble();
        f.sgf = row[9].isNull() ? QString() : row[9].toString();
        f.board_part = row[10].toString();
        if (!row[11].isNull()) f.symmetry = row[11].toInt();
        f.dia_name = row[12].toString();
        rows << f;
    }
    return rows;
}

Connections load_connections(const ConnectionsViewer &viewer) {
    QList<RelationRecord> persisted;
    QList<FrameRow> rows;
    QMap<int, QString> texts;
    // Relations, frames and Russian page texts are all read on one connection. Grouping and
    // inference run after it has been handed back.
    on_books_connection(viewer.open_connection, [&](BooksConnection &books) {
        const ConnectionPtr &c = books.connection;
        const QString schema = c->is_postgresql() ? _viewer_pg_schema(books.config) : QString();
        const QString prefix = schema.isEmpty() ? QString() : check_schema_name(schema) + QLatin1Char('.');
        const QString ph = rs::placeholder(books);
        Cursor cursor = c->cursor();
        persisted = rs::read_records(cursor, rs::table_name(books), ph, viewer.book_id);
        rows = read_frames(*c, schema, viewer.book_id);
        // Books of the older SQLite form keep their texts in page_text.
        const QString column = page_text_column(c, schema);
        const QString texts_sql = QStringLiteral("SELECT p.page_number, t.%3 FROM %1page_translations t "
                                                 "JOIN %1book_pages p ON p.page_id = t.page_id "
                                                 "WHERE p.book_id = %2 AND t.language = 'ru' ORDER BY p.page_number")
                                      .arg(prefix, ph, check_column_name(column));
        for (const Row &row : c->execute(texts_sql, {viewer.book_id}).fetchall())
            texts.insert(row[0].toInt(), row[1].toString());
        // Nothing was written; this only ends the read transaction.
        c->rollback();
    });
    const std::optional<QJsonObject> layouts = viewer.layouts ? viewer.layouts() : std::nullopt;
    return build_connections(rows, viewer.settings, viewer.book_id, persisted,
                             diagram_connection_inference::infer_records(rows, texts, layouts));
}

// The chosen root becomes both task and parent of all members, itself included, which
// build_connections accepts as a root. With root 20 on 5-1 and frames 18 on 4-2 and 19 on 4-3, the
// numbers are 20: 0, 18: 1, 19: 2. Returns the number of records.
int save_manual_group(const ConnectionsViewer &viewer, const QList<GroupMember> &members, qint64 root_id) {
    if (members.size() < 2) throw core::ValueError(QString::fromUtf8("Выберите хотя бы две диаграммы."));
    if (std::none_of(members.begin(), members.end(), [&](const GroupMember &m) { return m.frame.link_id == root_id; }))
        throw core::ValueError(QString::fromUtf8("Выберите базовую диаграмму группы."));
    QList<GroupMember> sorted = members;
    sort_members(sorted, root_id);
    QList<RelationRecord> records;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        RelationRecord r = member_record(sorted[i]);
        r.task = root_id;
        r.task_link_id = root_id;
        r.n_var = std::optional<int>(int(i));
        r.role = QString::fromLatin1(i == 0 ? "base" : "diagram");
        r.structure_source = QStringLiteral("manual");
        records << r;
    }
    rs::save_for_viewer({viewer.book_id, viewer.open_connection}, rs::MODES()[0], records, false);
    return int(records.size());
}

// Returns the number of groups saved, not of records. Each group is saved by a call of its own,
// under its own mode.
int save_proposed_groups(const ConnectionsViewer &viewer, const QList<ConnectionGroup> &groups) {
    int saved = 0;
    for (const ConnectionGroup &g : groups) {
        // The mode must equal one known mode as a whole, because it is stored with the records. A
        // group with several modes has them joined by " + " and is passed over, as is a single
        // frame.
        if (!rs::MODES().contains(g.mode) || g.members.size() < 2) continue;
        QList<GroupMember> sorted = g.members;
        sort_members(sorted, g.root);
        QList<RelationRecord> records;
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            const GroupMember &m = sorted[i];
            RelationRecord r = member_record(m);
            // A group without a task uses its root's link id, the same key a manual group gets.
            r.task = g.task.value_or(g.root);
            r.task_link_id = g.root;
            r.n_var = m.relation_variant ? *m.relation_variant : std::optional<int>(int(i));
            r.role = m.role;
            r.structure_source = g.source.value_or(QStringLiteral("saved_text"));
            records << r;
        }
        rs::save_for_viewer({viewer.book_id, viewer.open_connection}, g.mode, records, false);
        ++saved;
    }
    return saved;
}

MergePlan prepare_merge(const QList<ConnectionGroup> &groups) {
    MergePlan plan;
    for (const ConnectionGroup &g : groups) {
        // Compared by prefix, so any state whose text begins with the MERGEABLE text is accepted
        // as well. That is why unlinked members are still filtered out below.
        if (!g.state.startsWith(QString::fromUtf8(MERGEABLE))) continue;
        QList<QJsonObject> members;
        for (const GroupMember &m : g.members) {
            if (!linked(m.frame)) {
                plan.skipped << QString::fromUtf8("%1: нет SGF, рамка остаётся без изменений").arg(place(m.frame));
                continue;
            }
            // Records the frame as it was seen. apply_merge reads these keys back from the merged
            // links and compares them with the database, so a key changed here must be changed
            // there too. Ids travel as doubles, which are exact up to 2^53.
            QJsonObject o{{"link_id", double(m.frame.link_id)},
                          {"page", m.frame.page},
                          {"position", m.frame.position},
                          {"diagram_id", double(*m.frame.diagram_id)},
                          {"sgf", m.frame.sgf},
                          {"n_var", m.frame.n_var},
                          {"box", QJsonArray{m.frame.box[0], m.frame.box[1], m.frame.box[2], m.frame.box[3]}}};
            // Left out when null, and apply_merge then skips its check of symmetry and board part.
            if (m.frame.symmetry) o.insert("symmetry", *m.frame.symmetry);
            if (!m.frame.board_part.isEmpty()) o.insert("board_part", m.frame.board_part);
            members << o;
        }
        // A group that cannot be combined is listed as skipped under its first frame, and the
        // other groups go on.
        try {
            plan.records << MergePlanRecord{combine_group(members), g.root};
        } catch (const core::Error &e) {
            plan.skipped << QStringLiteral("%1: %2").arg(place(g.members.first().frame), e.message());
        }
    }
    return plan;
}

namespace {

inline constexpr int LINK_WRITERS_LOCK = 42817; // with the book id: every writer of a book's links

// What the write functions need to build SQL for either database. The prefix is empty or ends in a
// dot, so it can stand directly before a table name.
struct Scope {
    ConnectionPtr c;
    QString prefix, ph;
    bool pg = false;
};

Scope scope_of(BooksConnection &books) {
    Scope s;
    s.c = books.connection;
    s.pg = s.c->is_postgresql();
    s.prefix = s.pg ? check_schema_name(_viewer_pg_schema(books.config)) + QLatin1Char('.') : QString();
    s.ph = rs::placeholder(books);
    return s;
}

// Must run inside a transaction, since both the timeout and the advisory lock last until it ends.
// The key includes the book id, so writers of different books do not wait for each other. SQLite
// needs nothing here, because its callers open an Immediate transaction.
void lock_book_links(const Scope &s, qint64 book_id) {
    if (!s.pg) return;
    s.c->execute(QStringLiteral("SET LOCAL lock_timeout = '5s'"));
    s.c->execute(QStringLiteral("SELECT pg_advisory_xact_lock(%1, %2)").arg(LINK_WRITERS_LOCK).arg(s.ph), {book_id});
}

// Null equals nothing, not even 0. Exact comparison works because the expected number was read
// from the same column and was not rounded on the way.
bool same(const QVariant &stored, double expected) { return !stored.isNull() && stored.toDouble() == expected; }

// The links hold the diagram id and n_var from before the merge, the same values apply_merge
// checks against the rows, so the backup records what each frame pointed to.
QJsonObject plan_json(const MergePlan &plan) {
    QJsonArray records;
    for (const MergePlanRecord &r : plan.records) {
        QJsonArray links;
        for (const QJsonObject &l : r.merge.links) links << l;
        records << QJsonObject{{"root", double(r.root)},
                               {"sgf", r.merge.sgf},
                               {"size", QJsonArray{r.merge.size.first, r.merge.size.second}},
                               {"links", links}};
    }
    return QJsonObject{{"records", records}, {"skipped", QJsonArray::fromStringList(plan.skipped)}};
}

} // namespace

// Lies next to the settings file when one is known, else in the user's data folder.
QString merge_backup_folder(const ConnectionsViewer &viewer) {
    const QString base = viewer.settings && !viewer.settings->config_file().isEmpty()
                             ? QFileInfo(viewer.settings->config_file()).absolutePath()
                             : core::user_data_dir(QStringLiteral("eklo_book"));
    return QDir(base).filePath(QStringLiteral("diagram_link_backups"));
}

// Runs in a fixed order: lock, check every link of every record, write the backup, then update. A
// difference found in the last record therefore stops the merge before the first row is changed.
// All updates share one transaction.
AppliedMerge apply_merge(const ConnectionsViewer &viewer, const MergePlan &plan, const QDateTime &now) {
    if (plan.records.isEmpty()) throw core::ValueError(QString::fromUtf8("Нет подготовленных групп для объединения."));
    AppliedMerge applied;
    on_books_connection(viewer.open_connection, [&](BooksConnection &books) {
        const Scope s = scope_of(books);
        Transaction guard(*s.c, s.pg ? TransactionLock::Deferred : TransactionLock::Immediate);
        lock_book_links(s, viewer.book_id);
        const QString changed_links = QString::fromUtf8("Связи изменились после просмотра. Повторите анализ.");
        // A frame can point to only one diagram, so a link that occurs in two groups would keep
        // just the last one written.
        QSet<qint64> seen;
        for (const MergePlanRecord &record : plan.records)
            for (const QJsonObject &link : record.merge.links) {
                const qint64 link_id = qint64(link.value("link_id").toDouble());
                if (seen.contains(link_id))
                    throw core::RuntimeError(QString::fromUtf8("Рамка попала в несколько групп."));
                seen.insert(link_id);
                // The row locks exist only in PostgreSQL, so SQLite gets an empty suffix. Each %2
                // becomes one more positional placeholder, and the values must follow the order of
                // the SQL.
                const auto row = s.c->execute(
                                        QStringLiteral(
                                            "SELECT l.diagram_id, l.n_var, p.page_number, l.position_on_page, l.x0, "
                                            "l.y0, l.x1, l.y1 FROM %1page_diagram_links l JOIN %1book_pages p ON "
                                            "p.page_id = l.page_id WHERE p.book_id = %2 AND l.link_id = %2%3")
                                            .arg(s.prefix, s.ph, s.pg ? QStringLiteral(" FOR UPDATE OF l") : QString()),
                                        {viewer.book_id, link_id})
                                     .fetchone();
                const QJsonArray box = link.value("box").toArray();
                // A deleted link, another diagram, another number or a moved frame all count as a
                // change, because the merged tree was computed from the old state.
                bool same_link = row && same((*row)[0], link.value("diagram_id").toDouble()) &&
                                 ((*row)[1].isNull() ? 0 : (*row)[1].toInt()) == link.value("n_var").toInt() &&
                                 same((*row)[2], link.value("page").toDouble()) &&
                                 same((*row)[3], link.value("position").toDouble());
                for (int i = 0; same_link && i < 4; ++i) same_link = same((*row)[4 + i], box.at(i).toDouble());
                if (!same_link) throw core::RuntimeError(changed_links);
                // A shared lock is enough for the source diagram: it is only read, but its SGF
                // must not change before the commit.
                const auto dia = s.c->execute(QStringLiteral("SELECT sgf, symmetry, board_part FROM %1book_diagrams "
                                                             "WHERE diagram_id = %2%3")
                                                  .arg(s.prefix, s.ph, s.pg ? QStringLiteral(" FOR SHARE") : QString()),
                                              {qint64(link.value("diagram_id").toDouble())})
                                     .fetchone();
                bool same_sgf = dia && (*dia)[0].toString() == link.value("sgf").toString();
                if (same_sgf && link.contains("symmetry"))
                    same_sgf = ((*dia)[1].isNull() ? 0 : (*dia)[1].toInt()) == link.value("symmetry").toInt() &&
                               (*dia)[2].toString() == link.value("board_part").toString();
                if (!same_sgf)
                    throw core::RuntimeError(QString::fromUtf8("SGF изменён после просмотра. Повторите анализ."));
            }

        // The file has to be complete before the first update; a failed folder, open, write or
        // flush throws while the rows are still untouched.
        const QString folder = merge_backup_folder(viewer);
        if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create folder: %1").arg(folder));
        // Milliseconds are written as six digits, so 45 ms becomes 045000.
        const QString name = QStringLiteral("book%1_%2_%3.json")
                                 .arg(viewer.book_id)
                                 .arg(now.toString(QStringLiteral("yyyyMMdd_HHmmss")))
                                 .arg(qint64(now.time().msec()) * 1000, 6, 10, QLatin1Char('0'));
        applied.backup_path = QDir(folder).filePath(name);
        QFile file(applied.backup_path);
        const QByteArray text = core::to_json_text(
            QJsonObject{{"book_id", double(viewer.book_id)}, {"plan", plan_json(plan)}});
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() || !file.flush())
            throw core::OSError(QStringLiteral("Cannot write the backup: %1").arg(applied.backup_path));
        file.close();

        for (const MergePlanRecord &record : plan.records) {
            // The name depends only on the root and the merged SGF. Applying the same merge again
            // thus finds the earlier diagram and updates it, where a random name would add a copy
            // each time.
            const QString dia_name = QStringLiteral("chapter_tree_linked_text_%1_%2")
                                         .arg(record.root)
                                         .arg(QString::fromLatin1(QCryptographicHash::hash(record.merge.sgf.toUtf8(),
                                                                                           QCryptographicHash::Sha256)
                                                                      .toHex()
                                                                      .left(12)));
            const auto existing = s.c->execute(
                                         QStringLiteral("SELECT diagram_id FROM %1book_diagrams WHERE book_id = %2 "
                                                        "AND dia_name = %2 ORDER BY diagram_id LIMIT 1")
                                             .arg(s.prefix, s.ph),
                                         {viewer.book_id, dia_name})
                                      .fetchone();
            qint64 diagram_id = 0;
            if (existing) {
                diagram_id = (*existing)[0].toLongLong();
                s.c->execute(QStringLiteral("UPDATE %1book_diagrams SET sgf = %2, w = %2, h = %2 WHERE diagram_id = %2")
                                 .arg(s.prefix, s.ph),
                             {record.merge.sgf, record.merge.size.first, record.merge.size.second, diagram_id});
            } else {
                const QString insert = QStringLiteral("INSERT INTO %1book_diagrams (book_id, dia_name, sgf, w, h) "
                                                      "VALUES (%2, %2, %2, %2, %2)")
                                           .arg(s.prefix, s.ph);
                const QVariantList values{viewer.book_id, dia_name, record.merge.sgf, record.merge.size.first,
                                          record.merge.size.second};
                // PostgreSQL returns the new id from the insert itself, SQLite through the
                // cursor's last row id.
                diagram_id = s.pg ? s.c->execute(insert + QStringLiteral(" RETURNING diagram_id"), values)
                                        .fetchone()
                                        .value()[0]
                                        .toLongLong()
                                  : s.c->execute(insert, values).lastrowid().toLongLong();
            }
            // Only the diagram and the frame number change, and place and box stay. The diagrams
            // that the frames used before are not deleted here.
            for (const QJsonObject &link : record.merge.links) {
                s.c->execute(
                    QStringLiteral("UPDATE %1page_diagram_links SET diagram_id = %2, n_var = %2 WHERE link_id = %2")
                        .arg(s.prefix, s.ph),
                    {diagram_id, link.value("new_n_var").toInt(), qint64(link.value("link_id").toDouble())});
                ++applied.frames;
            }
            ++applied.groups;
        }
        // Reached only when every group has been written; an exception before this point skips the
        // commit for all of them.
        guard.commit();
    });
    return applied;
}

// Points one frame at another numbered frame of the same diagram. The tree itself is not changed,
// only the link's n_var.
void change_variant(const ConnectionsViewer &viewer, const FrameRow &row, int number) {
    on_books_connection(viewer.open_connection, [&](BooksConnection &books) {
        const Scope s = scope_of(books);
        Transaction guard(*s.c, s.pg ? TransactionLock::Deferred : TransactionLock::Immediate);
        lock_book_links(s, viewer.book_id);
        const auto link = s.c->execute(QStringLiteral("SELECT l.diagram_id, l.n_var, d.sgf FROM %1page_diagram_links l "
                                                      "JOIN %1book_pages p ON p.page_id = l.page_id "
                                                      "JOIN %1book_diagrams d ON d.diagram_id = l.diagram_id "
                                                      "WHERE p.book_id = %2 AND l.link_id = %2%3")
                                           .arg(s.prefix, s.ph, s.pg ? QStringLiteral(" FOR UPDATE OF l") : QString()),
                                       {viewer.book_id, row.link_id})
                              .fetchone();
        // The inner join gives no row for a frame without a diagram, so that case ends here too,
        // together with a deleted link and one changed since row was read.
        if (!link || !row.diagram_id || (*link)[0].toLongLong() != *row.diagram_id ||
            ((*link)[1].isNull() ? 0 : (*link)[1].toInt()) != row.n_var)
            throw core::RuntimeError(QString::fromUtf8("Рамка изменилась. Обновите карту."));
        // The number is tested against the SGF just read from the database, not against the copy
        // in row, which may be older.
        const auto tree = shared::SGFParser().parse_tree((*link)[2].toString());
        if (!tree) throw core::ValueError(QStringLiteral("SGF не читается"));
        frame_path(*tree, number); // raises when the number names no frame of the tree
        s.c->execute(
            QStringLiteral("UPDATE %1page_diagram_links SET n_var = %2 WHERE link_id = %2").arg(s.prefix, s.ph),
            {number, row.link_id});
        guard.commit();
    });
    // Called after the commit, so the reloaded page shows the new number. An exception above skips
    // it.
    if (viewer.reload_page_frames) viewer.reload_page_frames();
}

} // namespace eklo::book::editor::diagram_connections
