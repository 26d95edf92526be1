// Answers placed under the task headings of page texts, and saved relations restored on import
// targets.
#include "eklo_book/editor/dgr/planning/diagram_connections.h"
#include "eklo_book/editor/dgr/planning/page_cycle_headings.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/profiles/diagram_relation_store.h"
#include "eklo_book/editor/slots/structured_task_links.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::structured_task_links {

namespace {

namespace pcs = page_cycle_scheme;
namespace dp = diagram_profiles;

// Matches a single line that starts with a task or answer word and a number, after optional
// heading signs, a bracketed prefix and emphasis marks. "## [a] Задача № 15" gives 15, but a line
// with other words before the keyword, or between it and the number, does not match.
const QRegularExpression &task_heading_line() {
    static const QRegularExpression re(
        QString::fromUtf8("^[ \\t]*(?:#{1,6}[ \\t]*)?(?:\\[[^\\]]*\\][ \\t]*)?[*_]*(?:задача|ответ на задачу|ответ к "
                          "задаче|решение задачи|problem|task)[ \\t]*№?[ \\t]*(\\d+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

bool by_hand(const BookTarget &r, const char *key) {
    return r.extra.value(QLatin1String(key)).toString() == QLatin1String("manual");
}

// Flags the target as related and sets its style: D1 for a task, D2 for an answer.
void mark(BookTarget &t, bool task) {
    t.extra.insert("structured_relation", true);
    t.extra.insert("style", task ? "D1" : "D2");
}

} // namespace

// Pairs the captions of a page with its frames one to one and gives each frame the number of the
// last task heading at or above its caption. Returns a message for each page where the two counts
// differ.
QStringList assign_answers_by_heading(QList<BookTarget> &records, const QMap<int, QString> &page_texts,
                                      const QJsonObject &profile) {
    const QJsonObject book_profile = profile.isEmpty() ? dp::defaults() : profile;
    // The map visits pages in ascending order, which the carried task number relies on. It holds
    // pointers into records, so the list must not grow or shrink meanwhile.
    QMap<int, QList<BookTarget *>> by_page;
    for (BookTarget &r : records) by_page[r.page] << &r;
    QStringList issues;
    // Lives across pages, because the solutions of a task may continue on a page that has no
    // heading of its own.
    std::optional<int> current;
    for (auto it = by_page.begin(); it != by_page.end(); ++it) {
        const int page = it.key();
        const QList<BookTarget *> frames = pcs::frames_in_reading_order(it.value());
        const QJsonObject scope = dp::effective(book_profile, page);
        const QString text = page_texts.value(page);
        const QStringList lines = pcs::text_lines(pcs::separate_task_headings(text, scope));
        QList<std::pair<int, int>> headings; // line, task number
        for (int i = 0; i < lines.size(); ++i)
            if (const auto m = task_heading_line().match(lines[i]); m.hasMatch())
                headings << std::pair(i, m.captured(1).toInt());
        const auto heading_line = [&](int line) {
            return std::any_of(headings.begin(), headings.end(), [line](const auto &h) { return h.first == line; });
        };
        const auto segment = [&](int line) {
            return int(
                std::count_if(headings.begin(), headings.end(), [line](const auto &h) { return h.first <= line; }));
        };
        QList<pcs::NamedHeading> captions;
        for (const pcs::NamedHeading &h : pcs::named_diagram_headings(text, scope))
            if (h.second.kind.value("role").toString() != QLatin1String("task") && !heading_line(h.first))
                captions << h;
        captions = pcs::primary_caption_headings(text, captions, scope, int(frames.size()));
        if (captions.size() != frames.size()) {
            // Captions repeated under one task (a caption line printed again below) count once.
            QList<pcs::NamedHeading> thinned;
            QSet<QString> seen;
            for (const pcs::NamedHeading &h : captions) {
                // The segment is part of the key, so the same caption under two different tasks
                // counts twice and only a repeat under one task is dropped.
                const QString key = QStringLiteral("%1|%2|%3")
                                        .arg(segment(h.first))
                                        .arg(h.second.kind.value("id").toString(), dp::number_key(h.second.number));
                if (seen.contains(key)) continue;
                seen.insert(key);
                thinned << h;
            }
            // The thinned list is used just when it fits the frames exactly; otherwise the message
            // reports the unthinned count.
            if (thinned.size() == frames.size()) captions = thinned;
        }
        // Without a one-to-one match a caption could land on the wrong frame, so no frame of this
        // page gets a task number.
        if (captions.size() != frames.size()) {
            issues << QString::fromUtf8("Страница %1: подписей решений %2, рамок %3; задачу по заголовку назначьте "
                                        "вручную.")
                          .arg(page)
                          .arg(captions.size())
                          .arg(frames.size());
        } else {
            for (qsizetype i = 0; i < frames.size(); ++i) {
                for (const auto &h : headings)
                    if (h.first <= captions[i].first) current = h.second;
                // A frame before the first heading has no task to take, and one whose profile was
                // set by hand is left alone.
                if (current && !by_hand(*frames[i], "profile_source"))
                    frames[i]->extra.insert("heading_task", *current);
            }
        }
        // Also runs for a page with mismatched counts, and covers a heading below the last
        // caption, so the next page starts from the right task.
        if (!headings.isEmpty()) current = headings.last().second;
    }
    return issues;
}

// The settings pointer is kept inside the returned store, so the settings must outlive it.
RelationStore book_relation_store(std::function<BooksConnection()> open_connection,
                                  const BookEditorSettings *settings) {
    RelationStore store;
    // The connection function is copied here and moved into the second closure below. Swapping the
    // two would leave this one with a moved-from function.
    store.build_connections = [open = open_connection, settings](qint64 book_id, const QList<BookTarget> &targets,
                                                                 const QList<BookTarget> &) {
        QList<ConnectionGroup> out;
        if (targets.isEmpty()) return out;
        diagram_connections::ConnectionsViewer viewer{book_id, settings};
        // An empty function is not assigned, so the viewer keeps its own default.
        if (open) viewer.open_connection = open;
        for (const diagram_connections::ConnectionGroup &g : diagram_connections::load_connections(viewer).groups) {
            ConnectionGroup group;
            group.mode = g.mode;
            group.state = g.state;
            if (g.task) group.task = int(*g.task);
            group.root = g.root;
            for (const diagram_connections::GroupMember &m : g.members) {
                ConnectionMember member;
                member.link_id = m.frame.link_id;
                // Two optional levels are unwrapped, and both must be set. Otherwise the member
                // has no task of its own and apply_saved_relations uses the group's.
                if (m.relation_task && *m.relation_task) member.task = int(**m.relation_task);
                if (m.relation_variant && *m.relation_variant) member.variant = **m.relation_variant;
                member.role = m.role;
                group.members << member;
            }
            out << group;
        }
        return out;
    };
    store.rows = [open = std::move(open_connection)](qint64 book_id) {
        diagram_relation_store::RelationViewer viewer{book_id};
        if (open) viewer.open_connection = open;
        QList<BookTarget> rows;
        for (const diagram_relation_store::RelationRecord &r : diagram_relation_store::read_for_viewer(viewer))
            rows << BookTarget::from_map(r.to_json().toVariantMap());
        return rows;
    };
    return store;
}

// Saved rows are applied first and built connections second, so a connection overwrites the task,
// variant, role and task link that a row has set.
void apply_saved_relations(const BookEditorSettings *settings, qint64 book_id, QList<BookTarget> &targets,
                           const RelationStore &store) {
    const QList<BookTarget> rows = store.rows ? store.rows(book_id) : QList<BookTarget>();
    // Points into targets, which must keep its size for the whole call.
    QHash<qint64, BookTarget *> by_link;
    for (BookTarget &t : targets) by_link.insert(t.link_id, &t);
    for (const BookTarget &row : saved_records(settings, book_id, targets, rows)) {
        BookTarget *t = by_link.value(row.link_id);
        const QString role = row.extra.value("role").toString();
        const QVariant task_link = row.extra.value("task_link_id");
        if (!t || (role != QLatin1String("task") && role != QLatin1String("answer"))) continue;
        if (task_link.isNull() || !task_link.isValid() || by_link.contains(task_link.toLongLong())) continue;
        // The saved relation belongs to a frame in a certain place; if the box differs, the row is
        // not applied.
        if (t->box != row.box) continue;
        // Keys missing from the row are not touched, so the target keeps its present values for
        // them.
        for (const char *key : {"task", "n_var", "role", "task_link_id", "profile_type_id", "profile_number"})
            if (row.extra.contains(QLatin1String(key)))
                t->extra.insert(QLatin1String(key), row.extra.value(QLatin1String(key)));
        mark(*t, role == QLatin1String("task"));
    }
    // A store without this function stops here, with the saved rows already applied.
    if (!store.build_connections) return;
    for (const ConnectionGroup &group : store.build_connections(book_id, targets, rows)) {
        // Groups are told apart by these exact Russian texts, so they must stay equal to the mode
        // and state that the connections report.
        if (group.mode == QString::fromUtf8("Связи в книге") || group.state == QString::fromUtf8("Структура устарела"))
            continue;
        for (qsizetype i = 0; i < group.members.size(); ++i) {
            const ConnectionMember &member = group.members[i];
            BookTarget *t = by_link.value(member.link_id);
            if (!t) continue;
            const std::optional<int> task = member.task ? member.task : group.task;
            // When neither the member nor its group has a task, a null value is written, which
            // replaces a number set earlier.
            t->extra.insert("task", task ? QVariant(*task) : QVariant());
            // Without a stored variant the place in the group is used, counted from 0: the third
            // member gets 2.
            t->extra.insert("n_var", member.variant ? *member.variant : int(i));
            t->extra.insert("role", member.role);
            t->extra.insert("task_link_id", group.root);
            // The member that is the root of its group is styled as the task, and the others as
            // answers, whatever their role text says.
            mark(*t, member.link_id == group.root);
        }
    }
}

} // namespace eklo::book::editor::structured_task_links
