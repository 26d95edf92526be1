/*
 * Gathers a book's page texts, links and task groups from the database and judges them in memory.
 * gather_diagrams_audit chooses the mode from the saved profile, fills one AuditInput and hands it
 * to audit_diagrams, which needs no database. The audit goes over the links several times: slots
 * against text tokens, passes in the SGF, then frames or answers, and in task mode the pairing of
 * tasks with answers. These steps report to one Findings collector, which drops repeats and sorts
 * at the end. The maps between the steps hold pointers into input.links, so that list must not
 * change during an audit.
 */
#include "eklo_book/editor/audit/diagrams_audit.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/audit/sgf_judges.h"
#include "eklo_book/editor/core/book_viewer_tables.h"
#include "eklo_book/editor/dgr/workflow/dgr_series_profiles.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <set>

namespace eklo::book {

namespace {

using Slot = std::pair<int, int>;

// Keeps findings in the order they were found, which still decides between findings that tie in
// the final sort. The search for repeats is linear, so its cost grows with the square of the
// number of different findings.
class Findings {
public:
    void add(const char *severity, const char *code, int page, int position, int n_var,
             std::optional<qint64> diagram_id, const QString &details) {
        AuditFinding f{
            QString::fromLatin1(severity), QString::fromLatin1(code), page, position, n_var, diagram_id, details};
        // Equality covers all fields of the finding, but a finding has no link id. Two rows with
        // the same slot, variant and diagram therefore give one finding, while rows that differ in
        // diagram id give two.
        if (std::find(list_.begin(), list_.end(), f) == list_.end()) list_.push_back(std::move(f));
    }
    void add(const char *severity, const char *code, const AuditLinkRow &row, const QString &details) {
        add(severity, code, row.page, row.position, row.n_var, row.diagram_id, details);
    }
    // Moves the list out, so it can be called only on a collector that is given up, as by
    // std::move at the end of the audit.
    QList<AuditFinding> sorted() && {
        std::stable_sort(list_.begin(), list_.end(), [](const AuditFinding &a, const AuditFinding &b) {
            const bool a_error = a.severity == QLatin1String("Error"), b_error = b.severity == QLatin1String("Error");
            // Only "Error" has a rank of its own. Warnings and Infos mix by page, so an Info on
            // page 2 comes before a Warning on page 9.
            if (a_error != b_error) return a_error;
            return std::tie(a.page, a.position, a.n_var, a.code) < std::tie(b.page, b.position, b.n_var, b.code);
        });
        return std::move(list_);
    }

private:
    QList<AuditFinding> list_;
};

bool is_missing_sgf(const AuditLinkRow &row) {
    if (!row.diagram_id) return true;
    QString bare = row.sgf;
    // Whitespace is dropped for the comparison only, so a placeholder broken over lines is still
    // recognised: " ( ;GM[1]\n FF[4]\t SZ[19] ) " is compared as "(;GM[1]FF[4]SZ[19])".
    bare.remove(QRegularExpression(QStringLiteral("\\s")));
    return bare.isEmpty() || bare == QLatin1String(PLACEHOLDER_SGF);
}

bool is_chapter_tree(const QString &name) { return name.startsWith(QLatin1String("chapter_tree_")); }

} // namespace

QList<AuditFinding> audit_diagrams(const AuditInput &input) {
    Findings findings;
    // At least one character other than @ must follow the colon: "@diagram2: its answer@" gives
    // position 2, "@DIAGRAM2:@" gives nothing. The description may run over a line break.
    static const QRegularExpression token(QStringLiteral("@DIAGRAM(?<position>\\d+):[^@]+@"),
                                          QRegularExpression::CaseInsensitiveOption);
    // A set, so a token repeated on a page asks for its slot once.
    std::set<Slot> expected;
    for (const AuditPageText &text : input.page_texts)
        for (auto it = token.globalMatch(text.content); it.hasNext();)
            expected.insert({text.page, it.next().captured(u"position").toInt()});

    // Rows keep the order of input.links inside their slot. With the input ordered as AuditInput
    // asks, the first row is the one with the lowest variant and then the lowest link id, and the
    // later steps rely on that.
    std::map<Slot, QList<const AuditLinkRow *>> slot_rows;
    for (const AuditLinkRow &row : input.links) slot_rows[{row.page, row.position}].push_back(&row);

    // The check goes one way: a token without a link is an error, but a linked slot that no text
    // names is not reported. A token carries no variant, so the finding says Var 0.
    for (const Slot &slot : expected)
        if (!slot_rows.count(slot))
            findings.add("Error", "MISSING_LINK", slot.first, slot.second, 0, std::nullopt,
                         QStringLiteral("Text has a diagram token, but the page slot has no database link"));
    for (const auto &[slot, rows] : slot_rows) {
        if (rows.size() > 1)
            findings.add("Error", "DUPLICATE_SLOT", *rows.first(),
                         QStringLiteral("The page slot has %1 database links").arg(rows.size()));
        for (const AuditLinkRow *row : rows)
            if (is_missing_sgf(*row))
                findings.add("Error", "MISSING_DIAGRAM", *row,
                             QStringLiteral("Diagram SGF is absent or still a placeholder"));
    }

    // Each SGF read once, for all three judges.
    std::vector<AuditSgf> trees;
    // trees runs parallel to input.links, so trees[i] belongs to links[i]. A row with unreadable
    // text still adds an entry, with a null root, to keep the indexes in step.
    trees.reserve(std::size_t(input.links.size()));
    std::map<qint64, QList<const AuditLinkRow *>> by_diagram;
    for (const AuditLinkRow &row : input.links) {
        trees.push_back(read_audit_sgf(row.sgf));
        const AuditSgf &sgf = trees.back();
        if (const QStringList passes = _audit_sgf_tenuki(sgf, row.n_var); !passes.isEmpty())
            findings.add("Info", "TENUKI", row, QString::fromUtf8("Тэнуки: ") + passes.join(QStringLiteral(", ")));
        // A sequence that opens with a pass gets both findings: TENUKI lists all its passes,
        // INITIAL_TENUKI names the opening one.
        if (const QStringList first = _audit_sgf_tenuki(sgf, row.n_var, true); !first.isEmpty())
            findings.add("Warning", "INITIAL_TENUKI", row,
                         QString::fromUtf8("Вариант начинается с тэнуки: ") + first.first() +
                             QString::fromUtf8("; требуется проверка источника"));
        // This map must be complete before the next loop, since an answer may stand before its
        // task in the list. Rows without a diagram share nothing and stay out.
        if (row.diagram_id) by_diagram[*row.diagram_id].push_back(&row);
    }

    for (qsizetype i = 0; i < input.links.size(); ++i) {
        const AuditLinkRow &row = input.links[i];
        // Outside task mode this is the only check of a row's variant. In task mode it applies to
        // chapter trees alone, and the continue keeps them from being judged as answers.
        if (!input.task_mode || is_chapter_tree(row.name)) {
            if (const auto message = _audit_sgf_display_frame(trees[std::size_t(i)], row.n_var))
                findings.add("Error", "INVALID_DISPLAY_FRAME", row, *message);
            continue;
        }
        if (row.n_var <= 0) continue;
        // The Var 0 link may be anywhere in the book; whether it is the right task for this answer
        // is left to the pairing below.
        const auto shared = row.diagram_id ? by_diagram.find(*row.diagram_id) : by_diagram.end();
        const bool has_task = shared != by_diagram.end() &&
                              std::any_of(shared->second.begin(), shared->second.end(),
                                          [](const AuditLinkRow *other) { return other->n_var == 0; });
        if (!has_task)
            findings.add("Error", "ANSWER_NO_TASK_LINK", row,
                         QStringLiteral("Answer diagram is not shared with any Var 0 task link"));
        // Blank text has already been reported as MISSING_DIAGRAM, and judging it would add a
        // second error for the same cause.
        if (row.sgf.trimmed().isEmpty()) continue;
        // A tree with display frames shows its answer by the frame, wherever the frame's node lies.
        const std::optional<AnswerBranch> frame = _audit_sgf_answer_frame(trees[std::size_t(i)], row.n_var);
        // No frame result means a tree without frames or one that could not be read. Both fall
        // back to the root branch judge, which supplies the error for the unreadable one.
        const AnswerBranch branch = frame ? *frame : _audit_sgf_answer_branch(trees[std::size_t(i)], row.n_var);
        // The three outcomes exclude each other, so a row gets at most one of them: unreadable,
        // then no such variation, then a variation without moves.
        if (branch.error) findings.add("Error", "INVALID_SGF", row, *branch.error);
        else if (!branch.branch_exists)
            findings.add("Error", "ANSWER_NO_VARIATION", row,
                         frame ? QStringLiteral("SGF display frame %1 is missing or duplicated").arg(row.n_var)
                               : QStringLiteral("SGF has no root branch for Var %1").arg(row.n_var));
        else if (branch.move_count == 0)
            findings.add("Error", "ANSWER_NO_MOVES", row,
                         QStringLiteral("The linked answer variation contains no moves"));
    }

    if (input.task_mode) {
        // Pairing looks at the first row of a slot only; further rows have been reported as
        // DUPLICATE_SLOT. Null means that the slot has no link.
        const auto first_row = [&](int page, int position) -> const AuditLinkRow * {
            const auto it = slot_rows.find({page, position});
            return it == slot_rows.end() ? nullptr : it->second.first();
        };
        for (const TaskAnswerTarget &group : input.groups) {
            const AuditLinkRow *task = first_row(group.task.page, group.task.position);
            // The whole group is passed over, answers included, because a chapter tree's rows are
            // not paired by variant.
            if (task && is_chapter_tree(task->name)) continue;
            if (task && task->n_var != 0)
                findings.add("Error", "TASK_WRONG_VAR", *task, QStringLiteral("Task link must use Var 0"));
            for (const SlotTarget &answer : group.answers) {
                const AuditLinkRow *row = first_row(answer.page, answer.position);
                // There is no row to compare. If the page text names this slot, MISSING_LINK has
                // already told of it.
                if (!row) continue;
                // A target that names no variant expects Var 0.
                const int expected_var = answer.n_var.value_or(0);
                if (row->n_var != expected_var)
                    findings.add("Error", "ANSWER_WRONG_VAR", *row,
                                 QStringLiteral("Expected Var %1, linked as Var %2").arg(expected_var).arg(row->n_var));
                if (!task)
                    findings.add("Error", "MISSING_TASK_LINK", *row,
                                 QStringLiteral("The matching task has no database link"));
                else if (row->diagram_id != task->diagram_id)
                    findings.add(
                        "Error", "BROKEN_ANSWER_LINK", *row,
                        QStringLiteral("Answer points to diagram %1; task points to %2")
                            .arg(row->diagram_id ? QString::number(*row->diagram_id) : QStringLiteral("None"),
                                 task->diagram_id ? QString::number(*task->diagram_id) : QStringLiteral("None")));
            }
        }
    }
    return std::move(findings).sorted();
}

// Brings the label up to date and then turns it into a profile code. A label found in neither
// table is compared as it stands, so the code "positions" works directly, and an empty or unknown
// label means task mode.
bool audit_task_mode(const QJsonObject &saved_profiles) {
    using namespace editor::dgr_workflows;
    QString label = saved_profiles.value(QStringLiteral("profile")).toString();
    for (const auto &[earlier, current] : LEGACY_PROFILE_NAMES())
        if (label == earlier) label = current;
    QString key = label;
    // Compares label but writes key, so a code just found is not looked up again as if it were a
    // label.
    for (const auto &[name, code] : SERIES_PROFILES())
        if (label == name) key = code;
    return key != QLatin1String("games") && key != QLatin1String("positions") &&
           key != QLatin1String("chapter_positions");
}

QList<AuditFinding> gather_diagrams_audit(qint64 book_id, const QJsonObject &saved_profiles) {
    AuditInput input;
    // Set first, because it decides whether the task groups are read at all.
    input.task_mode = audit_task_mode(saved_profiles);
    on_books_connection(
        [] { return _viewer_open_books_connection(10.0); },
        [&](BooksConnection &books) {
            Cursor cursor = books.connection->cursor();
            const QString p = _dgr_placeholder(books.config);
            const auto table = [&](const char *name) {
                return _dgr_table_name(books.config, QString::fromLatin1(name));
            };
            const QString language = _book_page_text_language(cursor, books.config, book_id);
            // The placeholder stands twice in the query, so the values must be bound in this
            // order: book, then language. A page without text in that language yields no tokens,
            // but its links are still audited.
            for (const Row &row :
                 books.connection
                     ->execute(QStringLiteral("SELECT bp.page_number, pt.content FROM %1 bp JOIN %2 pt "
                                              "ON pt.page_id = bp.page_id WHERE bp.book_id = %3 AND "
                                              "pt.language = %3 ORDER BY bp.page_number")
                                   .arg(table("book_pages"), table("page_translations"), p),
                               {book_id, language})
                     .fetchall())
                input.page_texts.push_back({row[0].toInt(), row[1].toString()});
            // The left join keeps a link whose diagram row is absent; its SGF then reads as empty
            // and becomes MISSING_DIAGRAM. The ordering gives the audit the order it needs, with
            // an empty variant sorted as 0.
            for (const Row &row :
                 books.connection
                     ->execute(QStringLiteral("SELECT bp.page_number, l.position_on_page, COALESCE(l.n_var, 0), "
                                              "l.link_id, l.diagram_id, d.sgf, d.dia_name FROM %1 bp JOIN %2 l ON "
                                              "l.page_id = bp.page_id LEFT JOIN %3 d ON d.diagram_id = l.diagram_id "
                                              "WHERE bp.book_id = %4 ORDER BY bp.page_number, l.position_on_page, "
                                              "COALESCE(l.n_var, 0), l.link_id")
                                   .arg(table("book_pages"), table("page_diagram_links"), table("book_diagrams"), p),
                               {book_id})
                     .fetchall()) {
                AuditLinkRow link;
                link.page = row[0].toInt();
                link.position = row[1].toInt();
                link.n_var = row[2].toInt();
                link.link_id = row[3].toLongLong();
                // A null must stay an absent id. Converted to a number it would be 0, and all rows
                // without a diagram would seem to share diagram 0.
                if (!row[4].isNull()) link.diagram_id = row[4].toLongLong();
                link.sgf = row[5].toString();
                link.name = row[6].toString();
                input.links.push_back(std::move(link));
            }
            if (input.task_mode) input.groups = _book_task_answer_targets(cursor, books.config, book_id);
        });
    // Parsing and judging start after the database work is over, so they do not hold the
    // connection.
    return audit_diagrams(input);
}

} // namespace eklo::book
