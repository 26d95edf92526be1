/*
 * Turns the stored rows of a generated book back into problem snapshots and options, renders them
 * to a new PDF and replaces the book's pages with freshly stored ones. The stored definition is
 * assembled from several tables, later sources overriding earlier ones, and rendering works from
 * that result without a transaction of this code open. Storing then happens in one transaction
 * under a per-book lock. The revision stamp read at the start is compared again under that lock,
 * so a book edited during rendering is left as it is. Diagram ids are collected before the old
 * links and pages are deleted, because they can only be found through those rows.
 */
#include "eklo_book/problem_book/problem_book_rebuild.h"

#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/problem_book/problem_book_cards.h"
#include "eklo_book/problem_book/problem_book_markup.h"
#include "eklo_book/problem_book/problem_book_pdf.h"
#include "eklo_book/problem_book/problem_book_stored_options.h"
#include "eklo_core/errors.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace eklo::book::problem_book {

namespace {

QString table(const QString &schema, const char *name) { return qualified_table(schema, QString::fromLatin1(name)); }

// Accepts a JSON column either as text or bytes, which are parsed, or as an already converted
// variant. Null gives an empty object. Text that does not parse to an object throws, while a
// converted variant that is not an object gives an empty one.
QJsonObject stored_object(const QVariant &value) {
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(value.toByteArray(), &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject())
            throw core::ValueError(QStringLiteral("Stored book data is damaged: %1").arg(error.errorString()));
        return doc.object();
    }
    return QJsonValue::fromVariant(value).toObject();
}

// Matches a diagram marker together with a heading prefix at the start of its line, so "##
// @DIAGRAM2:abc@" is one match with 2 as its first capture. Because the prefix belongs to the
// match, text cut off before a marker does not end in stray hash signs.
const QRegularExpression &marker_pattern() {
    static const QRegularExpression pattern(QStringLiteral("(?:^[ \\t]*#{1,6}[ \\t]*)?@DIAGRAM(\\d+):[^@]+@"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::MultilineOption);
    return pattern;
}

// The revision stamp as the server writes it (microseconds kept); nullopt for a missing book.
std::optional<QString> revision_stamp(Connection &conn, const QString &schema, qint64 book_id) {
    const auto rows = conn.run(QStringLiteral("SELECT COALESCE(updated_at::text, '') FROM %1 WHERE book_id = ?")
                                   .arg(table(schema, "books")),
                               {book_id})
                          .rows;
    // An existing book whose updated_at is null yields an empty string, which stays distinct from
    // the nullopt of a missing book when two stamps are compared.
    if (rows.isEmpty()) return std::nullopt;
    return rows.first().value(0).toString();
}

// The parsed form of a diagram's name; `solution` stays empty when the name has no solution
// number, as for a task diagram.
struct DiagramName {
    int sequence = 0;
    std::optional<int> solution;
};

// "Problem 12 - solution 3" gives sequence 12 and solution 3, and "Problem 12" gives 12 with no
// solution. Only the start of the name is anchored, so trailing text is ignored, and letter case
// does not matter.
std::optional<DiagramName> parse_diagram_name(const QString &name) {
    static const QRegularExpression pattern(
        QStringLiteral("^problem[ \\t]+(\\d+)(?:[ \\t]*-[ \\t]*solution[ \\t]*(\\d+))?"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = pattern.match(name);
    if (!m.hasMatch()) return std::nullopt;
    DiagramName out{m.captured(1).toInt(), std::nullopt};
    if (m.hasCaptured(2)) out.solution = m.captured(2).toInt();
    return out;
}

std::optional<int> optional_number(const QVariant &v) {
    if (v.isNull()) return std::nullopt;
    return v.toInt();
}

// Replaces the option texts with the page texts in the book's main language. Fixed page numbers
// decide which text is which, so the language, the enabled flags and the number of blank page
// texts must already be loaded. The left join keeps pages without a translation, and those set
// their field to an empty text.
void fold_stored_texts(Connection &conn, const QString &schema, qint64 book_id, ProblemBookOptions &o) {
    QMap<int, QString> texts;
    const auto rows = conn.run(QStringLiteral("SELECT p.page_number, t.content FROM %1 p LEFT JOIN %2 t "
                                              "ON t.page_id = p.page_id AND t.language = ? WHERE p.book_id = ?")
                                   .arg(table(schema, "book_pages"), table(schema, "page_translations")),
                               {o.language, book_id})
                          .rows;
    for (const QVariantList &row : rows) texts.insert(row.value(0).toInt(), row.value(1).toString());
    // A page number the book does not have leaves the option's own text in place.
    const auto text_of = [&](int page, QString &field) {
        if (texts.contains(page)) field = texts.value(page);
    };
    if (texts.contains(2)) o.book_info_text = texts.value(2);
    // The page after the book info is 3, and each enabled page shifts the next one. With both
    // enabled the preface is page 3 and the author page 4; without a preface the author page is 3.
    int next = 3;
    if (o.preface_enabled) text_of(next++, o.preface_text);
    if (o.author_page_enabled) text_of(next, o.author_page_text);
    const qsizetype blanks = o.booklet_blank_page_texts.size();
    if (blanks >= 1) {
        // Blank page texts are taken from the end of the book: with last page 40 and three blanks
        // they come from pages 38, 39 and 40, in that order. The list keeps its length, with an
        // empty text for a page number that has no row.
        const int last = texts.isEmpty() ? 0 : texts.lastKey();
        QStringList replaced;
        for (int page = last - int(blanks) + 1; page <= last; ++page) replaced << texts.value(page);
        o.booklet_blank_page_texts = replaced;
    }
}

// The book editor's answer insertions that have not been rebuilt yet.
void apply_pending(const QJsonObject &stored, ProblemBookOptions &o) {
    // Runs on top of the answers read from the pages: each pending list replaces the whole list of
    // its key, and keys without a pending entry keep what the book shows.
    const QJsonObject lists = stored.value(QStringLiteral("pending_selected_solution_variations")).toObject();
    for (auto it = lists.begin(); it != lists.end(); ++it) {
        if (!it.value().isArray()) continue;
        QList<int> numbers;
        // One entry that is not a number discards the whole list, so a partly read list never
        // replaces the answers found in the book. Numbers written as strings count too: " 4 " is
        // read as 4.
        bool usable = true;
        for (const QJsonValue &n : it.value().toArray()) {
            bool ok = n.isDouble();
            const int number = ok ? int(n.toDouble()) : n.toString().trimmed().toInt(&ok);
            if (!ok) {
                usable = false;
                break;
            }
            numbers << number;
        }
        if (usable) o.selected_solution_variations.insert(it.key(), numbers);
    }
    const QJsonObject viewports = stored.value(QStringLiteral("pending_solution_viewport_overrides")).toObject();
    for (auto it = viewports.begin(); it != viewports.end(); ++it) {
        if (!it.value().isObject()) continue;
        const QJsonObject v = it.value().toObject();
        const QJsonValue area = v.value(QStringLiteral("area")), width = v.value(QStringLiteral("width")),
                         height = v.value(QStringLiteral("height"));
        // A null or absent size is allowed and leaves that field of the override at its default.
        // Any other type makes the loop skip the entry, which keeps the earlier viewport for that
        // key.
        const auto number_or_null = [](const QJsonValue &x) { return x.isDouble() || x.isNull() || x.isUndefined(); };
        if (!(area.isString() || area.isNull() || area.isUndefined()) || !number_or_null(width) ||
            !number_or_null(height))
            continue;
        ViewportOverride override_;
        if (area.isString()) override_.area = area.toString();
        if (width.isDouble()) override_.width = int(width.toDouble());
        if (height.isDouble()) override_.height = int(height.toDouble());
        // This replaces the earlier override as a whole. A pending entry with only a width does
        // not inherit the area or height read from the book.
        o.solution_viewport_overrides.insert(it.key(), override_);
    }
}

} // namespace

// Claimed exclusively, so two rebuilds in one second never share a name.
QString claim_rebuild_pdf_path(const ProblemBookOptions &o, qint64 book_id, const QDateTime &at) {
    const QString folder = QDir(o.output_dir).absolutePath();
    if (!QDir().mkpath(folder)) throw core::OSError(QStringLiteral("Cannot create folder %1").arg(folder));
    const QString stem = folder + u'/' + safe_filename(o.title) + u'_' + QString::number(book_id) + u'_' +
                         o.page_format + u'_' + at.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    // The first try has no suffix and the next ones add _2, _3 and so on, up to _9999.
    for (int n = 1; n < 10000; ++n) {
        const QString path = stem + (n == 1 ? QString() : QStringLiteral("_%1").arg(n)) + QStringLiteral(".pdf");
        QFile file(path);
        // NewOnly makes the open fail if the file exists, so checking and creating are one step.
        // The empty file stays on disk as the claim after `file` closes, and the caller must fill
        // or remove it.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
        // If the open failed and there is no such file, the name was not the problem, so trying
        // further suffixes would not help.
        if (!file.exists()) throw core::OSError(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    }
    throw core::FileExistsError(QStringLiteral("No free file name for %1.pdf").arg(stem));
}

namespace {

// The problem and solution diagrams that each problem link of the book already has: its task
// diagram ("Problem <n>" on its task page) and its answers ("Problem <n> - solution ..." on its
// answer pages), slots numbered in page, position and link order. The book's linked diagrams and
// its problem links are read apart and matched here: joined in SQL on those name expressions the
// server compares every link with every diagram when the freshly stored rows have no statistics
// yet (seconds for a book of 2,000 problems).
ReuseDiagramIds diagrams_to_reuse(Connection &conn, const QString &schema, qint64 book_id) {
    struct Linked {
        QString type;
        qint64 diagram_id;
        QString name;
        int position;
        qint64 link_id;
    };
    QHash<int, std::vector<Linked>> by_page; // page number -> its diagrams in position and link order
    for (const QVariantList &row :
         conn.run(QStringLiteral("SELECT p.page_number, d.diagram_type, d.diagram_id, d.dia_name, "
                                 "COALESCE(l.position_on_page, 0), l.link_id FROM %1 p "
                                 "JOIN %2 l ON l.page_id = p.page_id JOIN %3 d ON d.diagram_id = l.diagram_id "
                                 "WHERE p.book_id = ? AND d.diagram_type IN ('problem', 'solution') "
                                 "ORDER BY p.page_number, COALESCE(l.position_on_page, 0), l.link_id")
                      .arg(table(schema, "book_pages"), table(schema, "page_diagram_links"),
                           table(schema, "book_diagrams")),
                  {book_id})
             .rows)
        by_page[row.value(0).toInt()].push_back({row.value(1).toString(), row.value(2).toLongLong(),
                                                 row.value(3).toString(), row.value(4).toInt(),
                                                 row.value(5).toLongLong()});

    // One found diagram with everything the sort below needs; the fields down to link_id form the
    // sort key in that order.
    struct Match {
        qint64 problem;
        QString type;
        int page;
        int position;
        qint64 link_id;
        qint64 diagram_id;
    };
    std::vector<Match> matches;
    // Collects the diagrams of one page that have the wanted type and an accepted name. A page
    // without diagrams adds nothing, so that link simply has no diagram to reuse there.
    const auto match_page = [&](qint64 problem, int page, const QString &type, const auto &accepts) {
        const auto found = by_page.constFind(page);
        if (found == by_page.constEnd()) return;
        for (const Linked &d : *found)
            if (d.type == type && accepts(d.name))
                matches.push_back({problem, type, page, d.position, d.link_id, d.diagram_id});
    };
    // One row per link and answer page (none without answer pages); an answer page listed twice
    // is one page.
    const auto links = conn.run(QStringLiteral("SELECT k.problem_id, k.sequence_number, k.task_page, a.page FROM %1 k "
                                               "LEFT JOIN LATERAL (SELECT DISTINCT page FROM unnest(k.answer_pages) "
                                               "AS u(page) WHERE page IS NOT NULL) a ON true WHERE k.book_id = ? "
                                               "ORDER BY k.problem_id, k.sequence_number, a.page")
                                    .arg(table(schema, "book_problem_links")),
                                {book_id})
                           .rows;
    for (qsizetype i = 0; i < links.size(); ++i) {
        const QVariantList &row = links[i];
        const qint64 problem = row.value(0).toLongLong();
        const QString sequence = row.value(1).toString();
        // The join repeats a link for each of its answer pages. A link with answer pages 40 and 41
        // arrives as two rows, and only the first one looks up the task page. This relies on the
        // rows being ordered by problem and sequence.
        const bool first_of_link = i == 0 || links[i - 1].value(0) != row.value(0) ||
                                   links[i - 1].value(1) != row.value(1);
        if (first_of_link && !row.value(2).isNull() && !row.value(1).isNull()) {
            const QString task = QStringLiteral("Problem ") + sequence;
            match_page(problem, row.value(2).toInt(), QStringLiteral("problem"),
                       [&](const QString &name) { return name == task; });
        }
        if (!row.value(3).isNull() && !row.value(1).isNull()) {
            // The text after the number keeps sequence 1 from matching "Problem 12 - solution 1",
            // which a bare "Problem 1" prefix would accept.
            const QString prefix = QStringLiteral("Problem ") + sequence + QStringLiteral(" - solution ");
            match_page(problem, row.value(3).toInt(), QStringLiteral("solution"),
                       [&](const QString &name) { return name.startsWith(prefix); });
        }
    }
    // Slots are counted in this order below, so page comes before position and link id breaks
    // ties. Without the sort, slots would follow the order of sequence numbers for a problem that
    // has several links.
    std::sort(matches.begin(), matches.end(), [](const Match &a, const Match &b) {
        return std::tie(a.problem, a.type, a.page, a.position, a.link_id) <
               std::tie(b.problem, b.type, b.page, b.position, b.link_id);
    });

    ReuseDiagramIds reuse;
    QHash<qint64, int> answers;
    for (const Match &m : matches) {
        // The task diagram has slot 0 and answers count from 1 per problem, across pages. Two
        // answers on page 40 and one on page 41 become slots 1, 2 and 3.
        const int slot = m.type == u"problem" ? 0 : ++answers[m.problem];
        reuse.emplace(DiagramKey{m.problem, m.type, slot}, m.diagram_id);
    }
    return reuse;
}

} // namespace

// Returns the text between the marker with this number and the following marker, or the end of the
// content. For "@DIAGRAM1:a@ 1. Black to play @DIAGRAM2:b@", position 1 gives "Black to play".
// Empty content or an unknown position gives an empty string.
QString markup_text_after_diagram(const QString &content, int position) {
    if (content.isEmpty()) return {};
    const QRegularExpression &pattern = marker_pattern();
    auto it = pattern.globalMatch(content);
    qsizetype start = -1;
    while (it.hasNext()) {
        const auto m = it.next();
        // The first marker with the number wins if it occurs twice.
        if (m.captured(1).toInt() == position) {
            start = m.capturedEnd(0);
            break;
        }
    }
    if (start < 0) return {};
    const auto next = pattern.match(content, start);
    const qsizetype end = next.hasMatch() ? next.capturedStart(0) : content.size();
    // Removes one leading item number such as "3. " or "**12.1.** ". The text is trimmed first,
    // since the pattern is anchored to its very start.
    static const QRegularExpression item_number(QStringLiteral("^\\*{0,2}\\d+(?:\\.\\d+)?\\.\\*{0,2}[ \\t]*"));
    return content.mid(start, end - start).trimmed().remove(item_number);
}

// The sources are applied in rising priority: options stored with the first link, titles and
// authors, page texts, answers and windows read from the linked diagrams, and last the pending
// insertions. Changing that order changes which value wins.
std::pair<std::vector<ProblemSnapshot>, ProblemBookOptions>
load_problem_book_definition(Connection &conn, qint64 book_id, const QString &schema) {
    // The schema name is put into the SQL text itself rather than bound as a value, so it is
    // checked before the first statement is built from it.
    check_schema_name(schema);
    const QString not_generated = QStringLiteral("This book is not a generated Problem Book.");
    // to_regclass gives null for a table that does not exist, so a schema without the link table
    // reports the same error as a book without links instead of a failed query.
    if (!conn.run(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"), {table(schema, "book_problem_links")})
             .rows.first()
             .value(0)
             .toBool())
        throw core::ValueError(not_generated);
    // Every link holds the same options (tens of kilobytes in a big book): only the first is read.
    const auto links = conn.run(QStringLiteral("SELECT problem_id, sequence_number, problem_snapshot, CASE WHEN "
                                               "sequence_number = min(sequence_number) OVER () THEN layout_options "
                                               "END FROM %1 WHERE book_id = ? ORDER BY sequence_number")
                                    .arg(table(schema, "book_problem_links")),
                                {book_id})
                           .rows;
    if (links.isEmpty()) throw core::ValueError(not_generated);

    // The rows are ordered by sequence, so the first one is the row for which the query returned
    // layout_options; the later rows hold null there.
    const QJsonObject stored = stored_object(links.first().value(3));
    ProblemBookOptions o = problem_book_options_from_json(stored);

    for (const QVariantList &row : conn.run(QStringLiteral("SELECT language, title, author FROM %1 WHERE book_id = ?")
                                                .arg(table(schema, "book_translations")),
                                            {book_id})
                                       .rows) {
        const QString language = row.value(0).toString(), title = row.value(1).toString(),
                      author = row.value(2).toString();
        // Empty titles and authors are ignored, so they cannot blank out the stored options.
        if (language == o.language) {
            if (!title.isEmpty()) o.title = title;
            if (!author.isEmpty()) o.author = author;
        } else if (o.secondary_language && language == *o.secondary_language && !title.isEmpty()) {
            o.secondary_title = title;
        }
    }
    if (stored.contains(QStringLiteral("book_info_text"))) fold_stored_texts(conn, schema, book_id, o);

    QHash<QString, QString> task_sgf;
    for (const QVariantList &row : conn.run(QStringLiteral("SELECT dia_name, sgf FROM %1 WHERE book_id = ? AND "
                                                           "diagram_type = 'problem' ORDER BY diagram_id")
                                                .arg(table(schema, "book_diagrams")),
                                            {book_id})
                                       .rows) {
        const QString name = row.value(0).toString();
        // For a repeated name the diagram with the lowest id is kept, because the query orders by
        // diagram_id.
        if (!task_sgf.contains(name)) task_sgf.insert(name, row.value(1).toString());
    }
    std::vector<ProblemSnapshot> problems;
    QHash<int, qint64> problem_of_sequence;
    for (const QVariantList &row : links) {
        ProblemSnapshot s = problem_snapshot_from_json(stored_object(row.value(2)));
        s.problem_id = row.value(0).toLongLong();
        const int sequence = row.value(1).toInt();
        const auto sgf = task_sgf.constFind(QStringLiteral("Problem %1").arg(sequence));
        if (sgf == task_sgf.cend())
            throw core::KeyError(QStringLiteral("Problem diagram %1 is missing from the book.").arg(sequence));
        // The position comes from the book's own task diagram and replaces the one in the
        // snapshot. A missing diagram stops the load above.
        s.canonical_sgf = *sgf;
        problem_of_sequence.insert(sequence, s.problem_id);
        problems.push_back(std::move(s));
    }
    // These pointers refer to elements of `problems`, so they are taken only after the last
    // push_back; a growing vector would leave them dangling.
    QHash<qint64, ProblemSnapshot *> by_id;
    for (ProblemSnapshot &p : problems) by_id.insert(p.problem_id, &p);

    std::map<qint64, QList<int>> chosen;
    // The query returns one row per link and language. An answer translated into two languages
    // must still enter the chosen list once, while its text is recorded for both.
    QSet<qint64> seen_links;
    const auto rows = conn.run(
                              QStringLiteral(
                                  "SELECT t.language, t.content, l.position_on_page, l.n_var, l.link_id, d.dia_name, "
                                  "d.board_part, d.w, d.h, d.diagram_type FROM %1 p JOIN %2 t ON t.page_id = p.page_id "
                                  "JOIN %3 l ON l.page_id = p.page_id JOIN %4 d ON d.diagram_id = l.diagram_id "
                                  "WHERE p.book_id = ? ORDER BY p.page_number, COALESCE(l.position_on_page, 0), "
                                  "l.link_id, t.language")
                                  .arg(table(schema, "book_pages"), table(schema, "page_translations"),
                                       table(schema, "page_diagram_links"), table(schema, "book_diagrams")),
                              {book_id})
                          .rows;
    for (const QVariantList &row : rows) {
        const auto name = parse_diagram_name(row.value(5).toString());
        // Diagrams with another kind of name, or with a sequence number no link has, belong to no
        // problem and are skipped.
        if (!name || !problem_of_sequence.contains(name->sequence)) continue;
        const qint64 problem_id = problem_of_sequence.value(name->sequence);
        ProblemSnapshot &problem = *by_id.value(problem_id);
        const QString language = row.value(0).toString();
        const QString text = markup_text_after_diagram(row.value(1).toString(), row.value(2).toInt());
        if (row.value(9).toString() == u"problem") {
            // The main language is tested first, so when the source or secondary language equals
            // it, the text goes to `question` alone.
            if (language == o.language) problem.question = text;
            else if (o.source_language && language == *o.source_language) problem.source_question = text;
            else if (o.secondary_language && language == *o.secondary_language) problem.secondary_question = text;
            continue;
        }
        // A positive n_var wins, then the number in the name, then 1. With n_var 0, "Problem 5 -
        // solution 2" gives variation 2.
        const int variation = row.value(3).toInt() > 0 ? row.value(3).toInt() : name->solution.value_or(1);
        const qint64 link_id = row.value(4).toLongLong();
        if (!seen_links.contains(link_id)) {
            seen_links.insert(link_id);
            chosen[problem_id] << variation;
        }
        // The key is problem, variation and language, such as "17:2:en". If a problem shows the
        // same variation twice, both share one key and the later row's text remains.
        o.solution_text_overrides.insert(QStringLiteral("%1:%2:%3").arg(problem_id).arg(variation).arg(language),
                                         strip_generated_replay_notes(text));
        const int w = row.value(7).toInt(), h = row.value(8).toInt();
        // A null, zero or negative stored size becomes 8.
        o.solution_viewport_overrides.insert(
            QStringLiteral("%1:%2").arg(problem_id).arg(variation),
            ViewportOverride{
                area_for_db_board_part(row.value(6).isNull() ? std::nullopt : std::optional(row.value(6).toString())),
                w > 0 ? w : 8, h > 0 ? h : 8});
    }
    // Fills short lists by repeating the last answer: with three fixed solutions, a book showing
    // variations 4 and 7 gives 4, 7, 7. The empty check is needed because last() requires an
    // element.
    if (o.solution_policy == u"fixed" && o.fixed_solutions > 1) {
        for (auto &[problem_id, list] : chosen)
            while (!list.isEmpty() && list.size() < o.fixed_solutions) list << list.last();
    }
    // Lists from the stored options are dropped entirely, so a problem with no answer diagram in
    // the book does not keep an outdated choice.
    o.selected_solution_variations.clear();
    for (const auto &[problem_id, list] : chosen)
        o.selected_solution_variations.insert(QString::number(problem_id), list);
    // This must follow the clearing and refilling above, which would otherwise overwrite the
    // pending lists. Validation comes after it so that it sees the merged result.
    apply_pending(stored, o);
    o.validate();
    return {std::move(problems), std::move(o)};
}

// Uses the caller's options for the layout but takes answer texts, chosen variations and windows
// from the stored book. On any exception the new PDF file is removed and the exception passed on.
BookBuildResult regenerate_problem_book_in_database(Connection &conn, qint64 book_id, ProblemBookOptions options,
                                                    const QString &schema, const ShouldStore &should_store) {
    check_schema_name(schema);
    // Read before the first query, so that a transaction begun for the reads below is not mistaken
    // for the caller's and left open during rendering.
    const bool caller_transaction = conn.in_transaction();
    // Stays empty until a file name is claimed, which tells the handler below whether there is a
    // file to remove.
    QString written;
    try {
        // The stamp comes first: an edit committed while the definition is read then counts as newer.
        const std::optional<QString> stamp = revision_stamp(conn, schema, book_id);
        auto [problems, loaded] = load_problem_book_definition(conn, book_id, schema);
        // Nothing stays open while the book renders.
        if (!caller_transaction) conn.rollback();
        options.solution_text_overrides = loaded.solution_text_overrides;
        options.selected_solution_variations = loaded.selected_solution_variations;
        options.solution_viewport_overrides = loaded.solution_viewport_overrides;
        options.validate();
        written = claim_rebuild_pdf_path(options, book_id, QDateTime::currentDateTime());
        BookBuildResult result{book_id, generate_problem_book_pdf(problems, options, written)};

        Transaction transaction(conn);
        // The lock is held until this transaction ends, so rebuilds of the same book store one
        // after another. The stamp is compared only once the lock is held, since another rebuild
        // may finish while this one waits.
        conn.run(QStringLiteral("SELECT pg_advisory_xact_lock(?, ?)"),
                 {PROBLEM_BOOK_LOCK_NAMESPACE, QVariant::fromValue<qint64>(book_id)});
        // A book deleted in the meantime gives nullopt and also counts as superseded.
        // `should_store` is optional and is asked only if the stamp is unchanged.
        if (revision_stamp(conn, schema, book_id) != stamp || (should_store && !should_store()))
            throw ProblemBookRebuildSuperseded(QStringLiteral("A newer book edit superseded this PDF revision."));
        const ReuseDiagramIds reuse = diagrams_to_reuse(conn, schema, book_id);
        const QString pages_of_book = QStringLiteral("SELECT page_id FROM %1 WHERE book_id = ?")
                                          .arg(table(schema, "book_pages"));
        // Links and translations go before the pages, because the subquery finds them through
        // book_pages and would match nothing once those rows are gone. The content translations
        // below depend on book_contents in the same way.
        conn.run(QStringLiteral("DELETE FROM %1 WHERE page_id IN (%2)")
                     .arg(table(schema, "page_diagram_links"), pages_of_book),
                 {book_id});
        conn.run(QStringLiteral("DELETE FROM %1 WHERE page_id IN (%2)")
                     .arg(table(schema, "page_translations"), pages_of_book),
                 {book_id});
        conn.run(QStringLiteral("DELETE FROM %1 WHERE content_id IN (SELECT content_id FROM %2 WHERE book_id = ?)")
                     .arg(table(schema, "content_translations"), table(schema, "book_contents")),
                 {book_id});
        for (const char *name : {"book_contents", "book_problem_links", "book_pages"})
            conn.run(QStringLiteral("DELETE FROM %1 WHERE book_id = ?").arg(table(schema, name)), {book_id});
        // The book_diagrams rows were not deleted above, so the ids in `reuse` still refer to
        // existing rows here.
        store_problem_book_pages(conn, schema, book_id, problems, options, result.pdf, &reuse);
        record_book_artifact(conn, book_id, QStringLiteral("draft_pdf"), result.pdf.path,
                             problem_book_options_json(options), schema);
        transaction.commit();
        return result;
    } catch (...) {
        // A failing rollback is swallowed so that the final `throw` passes on the original
        // exception and the file is still removed.
        try {
            conn.rollback();
        } catch (const core::Error &) {
        }
        if (!written.isEmpty()) QFile::remove(written);
        throw;
    }
}

} // namespace eklo::book::problem_book
