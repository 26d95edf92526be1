/*
 * Parses page texts with a few regular expressions and works out slots on demand; no parsed text
 * is kept between calls. The book's text language is settled first, then the lesson headings cut
 * the book into page ranges, then the tokens of one range are classified by caption and the
 * answers of each task get their variation numbers. The row helpers turn a page and position into
 * a link row and change links and diagrams by id, so a caller looks up the link before updating
 * it. Table names and the placeholder follow the configuration, which lets one SQL text serve
 * PostgreSQL and SQLite.
 */
#include "eklo_book/editor/slots/book_slots.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/trace_points.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.book_slots"));
    return logger;
}

// The Unicode option makes \b and \d follow Unicode, so a word boundary is seen next to Cyrillic
// letters as well as Latin ones; the captions and headings below depend on it.
constexpr auto RE_OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;
// Stands in for the last page of the final lesson, which has no following heading to end it. It
// goes into SQL as an inclusive upper bound and still fits an int.
constexpr int END_OF_BOOK = 1000000000;

// "@DIAGRAM2:Задача 7@" gives position 2 and caption "Задача 7". The caption runs to the next "@",
// so it can't hold that character itself, and an empty caption makes no token.
const QRegularExpression &token_re() {
    static const QRegularExpression re(QStringLiteral("@DIAGRAM(\\d+):([^@]+)@"), RE_OPTIONS);
    return re;
}
// Needs a single "#" at the start of the line: "# Урок № 5" gives 5, while "## Урок 5" does not
// match. The patterns have no multiline option, so they must be fed one line at a time.
const QRegularExpression &heading_re(bool english) {
    static const QRegularExpression re(QStringLiteral("^\\s*#\\s*урок[ау]?\\s*(?:№|no?\\.?)?\\s*(\\d+)\\b"),
                                       RE_OPTIONS);
    static const QRegularExpression re_english(
        QStringLiteral("^\\s*#\\s*(?:урок[ау]?|lesson)\\s*(?:№|no?\\.?)?\\s*(\\d+)\\b"), RE_OPTIONS);
    return english ? re_english : re;
}
// Matches anywhere in the caption, in Ukrainian, Russian or English, full or short: "Діа. 12"
// gives 12.
const QRegularExpression &diagram_caption_re() {
    static const QRegularExpression re(QStringLiteral("\\b(?:діаграма|діа|диаграмма|диа|diagram)\\.?\\s*(\\d+)\\b"),
                                       RE_OPTIONS);
    return re;
}
// The ending of the Cyrillic word is free within the listed vowels, but the number must follow the
// word directly, with at most white space between: "Задача 7" gives 7.
const QRegularExpression &task_caption_re() {
    static const QRegularExpression re(QStringLiteral("\\b(?:задач[аіїи]*|problem)\\s*(\\d+)\\b"), RE_OPTIONS);
    return re;
}
// The letter class holds Cyrillic а, б and Latin a, b, which look alike in print. "Відповідь 7 -
// б" gives 7 and "б"; "Відповідь 7 - в" still matches as answer 7 but without a suffix, since the
// dash and letter are optional.
const QRegularExpression &answer_caption_re() {
    static const QRegularExpression re(
        QStringLiteral("\\b(?:відповід[а-яіїєґ]*|ответ[а-я]*|answer)\\s*(\\d+)\\b(?:\\s*[-–—]\\s*([абab])\\b)?"),
        RE_OPTIONS);
    return re;
}

bool is_pg(const SlotDbConfig &db_config) { return _viewer_db_type_value(db_config) == QLatin1String("postgresql"); }

// The names and the placeholder of one call, resolved once. They are joined into the SQL text, so
// nothing taken from a page text or a user may be put here; such values go through the bound list.
struct Tables {
    QString books, pages, texts, links, diagrams, p;
    explicit Tables(const SlotDbConfig &c)
        : books(_dgr_table_name(c, "books")), pages(_dgr_table_name(c, "book_pages")),
          texts(_dgr_table_name(c, "page_translations")), links(_dgr_table_name(c, "page_diagram_links")),
          diagrams(_dgr_table_name(c, "book_diagrams")), p(_dgr_placeholder(c)) {}
};

// (page number, text) of the book's pages in the language, in page order, the first row of each page.
QList<std::pair<int, QString>> page_texts(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                          const QString &language, std::optional<int> first = std::nullopt,
                                          std::optional<int> last = std::nullopt) {
    // The stored language is trimmed and lowered in the query but the argument is not, so callers
    // must pass a trimmed, lower-case code, as _book_page_text_language returns it.
    const Tables t(db_config);
    QString sql = "SELECT bp.page_number, pt.content FROM " + t.pages + " bp JOIN " + t.texts +
                  " pt ON pt.page_id = bp.page_id WHERE bp.book_id = " + t.p + " AND LOWER(TRIM(pt.language)) = " + t.p;
    QVariantList values{book_id, language};
    // Both bounds are inclusive. Each value is added together with its placeholder, because
    // binding goes by position.
    if (first) {
        sql += " AND bp.page_number >= " + t.p;
        values << *first;
    }
    if (last) {
        sql += " AND bp.page_number <= " + t.p;
        values << *last;
    }
    // The second sort key makes the choice among several texts of one page stable: the lowest
    // page_translation_id comes first.
    sql += " ORDER BY bp.page_number, pt.page_translation_id";
    QList<std::pair<int, QString>> texts;
    for (const Row &row : cursor.execute(sql, values).fetchall()) {
        const int page = row[0].toInt();
        // The order by page puts rows of one page next to each other, so comparing with the last
        // kept row is enough: (5, A), (5, B), (6, C) gives (5, A), (6, C).
        if (!texts.isEmpty() && texts.last().first == page) continue;
        texts.append({page, row[1].toString()});
    }
    return texts;
}

// (page, lesson) of every page whose text holds a lesson heading.
QList<std::pair<int, int>> lesson_headings(const QList<std::pair<int, QString>> &texts) {
    // A page adds at most one entry, its first heading, so the page numbers in the result rise
    // strictly. The range arithmetic in _dgr_chapter_page_range relies on this.
    QList<std::pair<int, int>> headings;
    for (const auto &[page, text] : texts)
        if (const auto lesson = first_lesson_heading(text)) headings.append({page, *lesson});
    return headings;
}

} // namespace

// The pointer looks into `entries` and is valid only as long as that list lives unchanged. Null
// means the texts of the lesson never name the reference.
const QList<SlotTarget> *ChapterTargets::find(const SlotReference &reference) const {
    for (const auto &entry : entries)
        if (entry.first == reference) return &entry.second;
    return nullptr;
}

// Identifiers can't be bound as SQL values, so both database kinds go through a checking helper
// before the name is joined into a statement.
QString _dgr_table_name(const SlotDbConfig &db_config, const QString &table_name) {
    if (is_pg(db_config)) return qualified_table(_viewer_pg_schema(db_config), table_name);
    return check_table_name(table_name);
}

QString _dgr_placeholder(const SlotDbConfig &db_config) {
    return is_pg(db_config) ? QStringLiteral("%s") : QStringLiteral("?");
}

// The diagram pattern is tried first, so a caption naming both a diagram and a task counts as the
// diagram: "Діаграма 3, задача 7" gives ("d", 3).
std::optional<CaptionClass> classify_slot_caption(const QString &caption) {
    if (const auto m = diagram_caption_re().match(caption); m.hasMatch())
        return CaptionClass{{QStringLiteral("d"), m.captured(1).toInt()}, false, std::nullopt};
    return classify_task_answer_caption(caption);
}

std::optional<CaptionClass> classify_task_answer_caption(const QString &caption) {
    if (const auto m = task_caption_re().match(caption); m.hasMatch())
        return CaptionClass{{QStringLiteral("p"), m.captured(1).toInt()}, false, std::nullopt};
    // An answer gets the same kind "p" and number as its task, which puts both into one entry of
    // ChapterTargets; only the `answer` flag tells them apart. "Відповідь 7 - Б" gives ("p", 7),
    // answer, suffix "б".
    if (const auto m = answer_caption_re().match(caption); m.hasMatch()) {
        CaptionClass result{{QStringLiteral("p"), m.captured(1).toInt()}, true, std::nullopt};
        // The patterns ignore case, so the letter is lowered here; answer_variation_numbers
        // compares with lower-case letters only.
        if (m.hasCaptured(2) && !m.captured(2).isEmpty()) result.suffix = m.captured(2).toLower().at(0);
        return result;
    }
    return std::nullopt;
}

// A suffix fixes the number whatever is taken already; only answers without one search for a gap.
// Suffixes none, б, none with 0 taken give 1, 2, 3: the second unmarked answer finds 1 and 2 used.
QList<int> answer_variation_numbers(const QList<std::optional<QChar>> &suffixes, QSet<int> taken) {
    QList<int> numbers;
    for (const auto &suffix : suffixes) {
        int n = 0;
        // The two literals are Latin "a" and Cyrillic "а". The caption pattern lets through just
        // one other letter, "b" or "б", so a plain else is enough for 2.
        if (suffix && (*suffix == QChar(u'a') || *suffix == QChar(u'а'))) n = 1;
        else if (suffix) n = 2;
        else
            for (n = 1; taken.contains(n); ++n) {
            }
        numbers.append(n);
        // Inserted before the next suffix is read, since the search for a free number must see the
        // ones given earlier in this list.
        taken.insert(n);
    }
    return numbers;
}

// Opens the file's page reader to other code without page bounds. The language must be trimmed and
// lower case, as there.
QList<std::pair<int, QString>> book_page_texts(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                               const QString &language) {
    return page_texts(cursor, db_config, book_id, language);
}

std::optional<int> first_lesson_heading(const QString &text, bool english) {
    // Split because the heading pattern is anchored to the start of its input; matched against the
    // whole text it could find a heading on the first line only.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const auto m = heading_re(english).match(line);
        if (m.hasMatch()) return m.captured(1).toInt();
    }
    return std::nullopt;
}

QList<DiagramToken> diagram_tokens(const QString &text) {
    QList<DiagramToken> tokens;
    auto it = token_re().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        bool ok = false;
        const int position = m.captured(1).toInt(&ok);
        // A number too large for int fails to convert and the token is dropped; without the check
        // it would turn up as position 0.
        if (ok) tokens.append({position, m.captured(2).trimmed()});
    }
    return tokens;
}

// The primary language wins if at least one page text exists in it, otherwise the language with
// the most text rows. A book without texts gives "uk".
QString _book_page_text_language(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id) {
    const Tables t(db_config);
    QString primary;
    if (const auto row =
            cursor.execute("SELECT primary_language FROM " + t.books + " WHERE book_id = " + t.p, {book_id}).fetchone())
        primary = (*row)[0].toString().trimmed().toLower();
    // The query groups by the stored spelling, so sums are formed again after trimming and
    // lowering: "EN" with 3 rows and "en " with 2 count as "en" with 5. page_texts compares
    // languages in the same normal form.
    QMap<QString, qint64> counts;
    for (const Row &row :
         cursor
             .execute("SELECT pt.language, COUNT(*) FROM " + t.texts + " pt JOIN " + t.pages +
                          " bp ON bp.page_id = pt.page_id WHERE bp.book_id = " + t.p + " GROUP BY pt.language",
                      {book_id})
             .fetchall())
        counts[row[0].toString().trimmed().toLower()] += row[1].toLongLong();
    if (counts.isEmpty()) return QStringLiteral("uk");
    if (!primary.isEmpty() && counts.contains(primary)) return primary;
    QString best;
    // Starts below zero so that the first language is taken whatever its count.
    qint64 most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) // keys ascending: ties keep the smaller code
        if (it.value() > most) {
            best = it.key();
            most = it.value();
        }
    return best;
}

// Both ends are inclusive. With lessons 1, 2, 3 headed on pages 10, 18 and 25, lesson 2 gives 18
// to 24 and lesson 3 gives 25 to END_OF_BOOK. If a lesson number is headed more than once, the
// first heading counts.
std::pair<int, int> _dgr_chapter_page_range(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                            int chapter) {
    const QString language = _book_page_text_language(cursor, db_config, book_id);
    const auto headings = lesson_headings(page_texts(cursor, db_config, book_id, language));
    for (qsizetype i = 0; i < headings.size(); ++i) {
        if (headings[i].second != chapter) continue;
        // The next heading is on a later page, never the same one, so the range holds at least the
        // heading's own page.
        const int last = i + 1 < headings.size() ? headings[i + 1].first - 1 : END_OF_BOOK;
        return {headings[i].first, last};
    }
    throw core::RuntimeError(QStringLiteral("Lesson %1 was not found in %2 book text.").arg(chapter).arg(language));
}

// Reads the texts up to and including the page and takes the last heading found. With headings on
// pages 10 and 18, page 17 belongs to the first lesson and page 18 to the second; a page before 10
// has none.
std::optional<int> _dgr_chapter_for_page(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                         int page_number) {
    const QString language = _book_page_text_language(cursor, db_config, book_id);
    const auto headings = lesson_headings(page_texts(cursor, db_config, book_id, language, std::nullopt, page_number));
    if (headings.isEmpty()) return std::nullopt;
    return headings.last().second;
}

// Works in two passes: the first collects the tokens by reference, the second numbers the answers,
// which is possible only once all answers of a task are known. Only pages of the lesson's own
// range are read, so an answer printed outside it is not among the targets.
ChapterTargets _dgr_targets_for_chapter(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id, int chapter) {
    const auto [first, last] = _dgr_chapter_page_range(cursor, db_config, book_id, chapter);
    const QString language = _book_page_text_language(cursor, db_config, book_id);
    ChapterTargets targets;
    // Both lists run parallel to `targets.entries` and to the target lists inside it. Whatever is
    // appended to one must be appended to the others, or the second pass reads the wrong suffix.
    QList<QList<std::optional<QChar>>> suffixes; // per entry, per target (answers only)
    QList<QList<bool>> answers;
    for (const auto &[page, text] : page_texts(cursor, db_config, book_id, language, first, last)) {
        for (const DiagramToken &token : diagram_tokens(text)) {
            const auto caption = classify_slot_caption(token.caption);
            if (!caption) continue;
            qsizetype index = -1;
            // A linear search instead of a map, because the entries must keep the order in which
            // the texts first name them.
            for (qsizetype i = 0; i < targets.entries.size(); ++i)
                if (targets.entries[i].first == caption->reference) index = i;
            if (index < 0) {
                targets.entries.append({caption->reference, {}});
                suffixes.append(QList<std::optional<QChar>>());
                answers.append(QList<bool>());
                index = targets.entries.size() - 1;
            }
            SlotTarget target{page, token.position, token.caption, std::nullopt};
            // Diagrams and tasks are variation 0, the root of the tree. Answers stay unset until
            // the second pass.
            if (!caption->answer) target.n_var = 0;
            targets.entries[index].second.append(target);
            suffixes[index].append(caption->suffix);
            answers[index].append(caption->answer);
        }
    }
    for (qsizetype e = 0; e < targets.entries.size(); ++e) {
        QList<SlotTarget> &list = targets.entries[e].second;
        QSet<int> taken;
        // Indices are sorted rather than the targets: the numbers follow page and position, while
        // the list itself keeps token order.
        QList<qsizetype> order;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list[i].n_var) taken.insert(*list[i].n_var);
            if (answers[e][i]) order.append(i);
        }
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return std::pair(list[a].page, list[a].position) < std::pair(list[b].page, list[b].position);
        });
        QList<std::optional<QChar>> answer_suffixes;
        for (const qsizetype i : order) answer_suffixes.append(suffixes[e][i]);
        const QList<int> numbers = answer_variation_numbers(answer_suffixes, taken);
        // Task 7 with unmarked answers on page 40, written in the text as position 2 and then
        // position 1, gives position 1 variation 1 and position 2 variation 2.
        for (qsizetype k = 0; k < order.size(); ++k) list[order[k]].n_var = numbers[k];
    }
    return targets;
}

// Goes from an answer's slot to the slot of its task in the same lesson. Empty when the page has
// no text, the slot's token is not an answer, no lesson heading precedes the page, or the lesson
// names no such task.
std::optional<SlotTarget> _dgr_task_target_for_answer(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                      int page_number, int position) {
    const QString language = _book_page_text_language(cursor, db_config, book_id);
    const auto texts = page_texts(cursor, db_config, book_id, language, page_number, page_number);
    if (texts.isEmpty()) return std::nullopt;
    std::optional<int> task;
    for (const DiagramToken &token : diagram_tokens(texts.first().second)) {
        if (token.position != position) continue;
        // Only the answer pattern is asked, so the slot of a task or lesson diagram leaves `task`
        // empty. The first token with the position decides, even if it is no answer.
        if (const auto m = answer_caption_re().match(token.caption); m.hasMatch()) task = m.captured(1).toInt();
        break;
    }
    if (!task) return std::nullopt;
    const auto chapter = _dgr_chapter_for_page(cursor, db_config, book_id, page_number);
    if (!chapter) return std::nullopt;
    const ChapterTargets targets = _dgr_targets_for_chapter(cursor, db_config, book_id, *chapter);
    // Variation 0 marks the task itself within the shared "p" entry; its answers have numbers from
    // 1.
    if (const auto *list = targets.find({QStringLiteral("p"), *task}))
        for (const SlotTarget &target : *list)
            if (target.n_var == 0) return target;
    return std::nullopt;
}

// If several link rows share the slot, the one with the lowest link_id is used, so repeated calls
// agree on the same row.
std::optional<SlotLink> _dgr_existing_link(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                           int page_number, int position) {
    EKLO_TRACE_POINT();
    const Tables t(db_config);
    const auto row = cursor
                         .execute("SELECT pdl.link_id, pdl.diagram_id FROM " + t.links + " pdl JOIN " + t.pages +
                                      " bp ON bp.page_id = pdl.page_id WHERE bp.book_id = " + t.p +
                                      " AND bp.page_number = " + t.p + " AND pdl.position_on_page = " + t.p +
                                      " ORDER BY pdl.link_id LIMIT 1",
                                  {book_id, page_number, position})
                         .fetchone();
    if (!row) return std::nullopt;
    SlotLink link{(*row)[0].toLongLong(), std::nullopt};
    // A link without a diagram is reported with an empty diagram_id instead of 0, so callers can
    // tell it from a real id.
    if (!(*row)[1].isNull()) link.diagram_id = (*row)[1].toLongLong();
    return link;
}

// The number of an unmarked answer depends on the other answers of its task, so the whole lesson
// is read even for one slot. Empty when no lesson heading comes at or before the page, or when the
// texts name no such slot.
std::optional<int> _dgr_expected_n_var_for_slot(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                int page_number, int position) {
    const auto chapter = _dgr_chapter_for_page(cursor, db_config, book_id, page_number);
    if (!chapter) return std::nullopt;
    for (const auto &entry : _dgr_targets_for_chapter(cursor, db_config, book_id, *chapter).entries)
        for (const SlotTarget &target : entry.second)
            if (target.page == page_number && target.position == position) return target.n_var;
    return std::nullopt;
}

// Overwrites the row in place, so links to the diagram stay valid and show the new SGF. The board
// is set to 19 by 19 with part "arbitrary" whatever was stored; base_language and symmetry are
// left alone. The book_id in the condition keeps a diagram of another book from being changed.
void _dgr_update_diagram_row(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id, qint64 diagram_id,
                             const QString &dia_name, const QString &sgf_text, const QString &diagram_type) {
    EKLO_TRACE_POINT();
    const Tables t(db_config);
    cursor.execute("UPDATE " + t.diagrams + " SET sgf = " + t.p + ", dia_name = " + t.p + ", board_part = " + t.p +
                       ", w = " + t.p + ", h = " + t.p + ", diagram_type = " + t.p + " WHERE diagram_id = " + t.p +
                       " AND book_id = " + t.p,
                   {sgf_text, dia_name, QStringLiteral("arbitrary"), 19, 19, diagram_type, diagram_id, book_id});
    if (cursor.rowcount() <= 0)
        throw core::RuntimeError(QStringLiteral("Existing diagram %1 was not found in this book.").arg(diagram_id));
}

// Diagram and variation are set together, since a variation number has meaning only within the
// tree of its diagram. The row is chosen by link_id alone, so the caller must have taken the id
// from a link of the right book.
void _dgr_update_link(Cursor &cursor, const SlotDbConfig &db_config, qint64 link_id, qint64 diagram_id, int n_var) {
    EKLO_TRACE_POINT();
    const Tables t(db_config);
    cursor.execute("UPDATE " + t.links + " SET diagram_id = " + t.p + ", n_var = " + t.p + " WHERE link_id = " + t.p,
                   {diagram_id, n_var, link_id});
}

// Gives a link its own copy of a diagram before that diagram is changed for this link alone. If
// links 7 and 9 share diagram 50, detaching link 9 inserts a copy, say 81, and returns (81, true),
// while link 7 stays on 50.
std::pair<qint64, bool> _dgr_detach_shared_link(Cursor &cursor, const SlotDbConfig &db_config, qint64 book_id,
                                                qint64 link_id, qint64 diagram_id) {
    EKLO_TRACE_POINT();
    const Tables t(db_config);
    const qint64 users = cursor
                             .execute("SELECT COUNT(*) FROM " + t.links + " pdl JOIN " + t.pages +
                                          " bp ON bp.page_id = pdl.page_id WHERE bp.book_id = " + t.p +
                                          " AND pdl.diagram_id = " + t.p,
                                      {book_id, diagram_id})
                             .fetchone()
                             .value()[0]
                             .toLongLong();
    // With no other user there is nothing to protect, and the caller may change the diagram
    // directly.
    if (users <= 1) return {diagram_id, false};
    const auto row = cursor
                         .execute(
                             "SELECT sgf, base_language, dia_name, board_part, symmetry, w, h, diagram_type FROM " +
                                 t.diagrams + " WHERE diagram_id = " + t.p + " AND book_id = " + t.p,
                             {diagram_id, book_id})
                         .fetchone();
    if (!row) throw core::RuntimeError(QStringLiteral("Shared diagram %1 was not found in this book.").arg(diagram_id));
    const Row &r = *row;
    // Null or empty columns of the old row get defaults in the copy: "en", "arbitrary" and a size
    // of 19. The remaining values are passed on as read.
    const QString base_language = r[1].toString().isEmpty() ? QStringLiteral("en") : r[1].toString();
    const QString board_part = r[3].toString().isEmpty() ? QStringLiteral("arbitrary") : r[3].toString();
    const int w = r[5].toInt() == 0 ? 19 : r[5].toInt();
    const int h = r[6].toInt() == 0 ? 19 : r[6].toInt();
    QString sql = "INSERT INTO " + t.diagrams +
                  " (book_id, sgf, base_language, dia_name, board_part, symmetry, w, h, diagram_type) VALUES (" + t.p +
                  ", " + t.p + ", " + t.p + ", " + t.p + ", " + t.p + ", " + t.p + ", " + t.p + ", " + t.p + ", " +
                  t.p + ")";
    // The order must match the column list above, nine values for nine placeholders.
    const QVariantList values{book_id, r[0], base_language, r[2], board_part, r[4], w, h, r[7]};
    qint64 new_id = 0;
    // PostgreSQL hands back the new id through RETURNING; the SQLite branch takes it from the last
    // inserted row, so nothing may be inserted in between.
    if (is_pg(db_config))
        new_id = cursor.execute(sql + " RETURNING diagram_id", values).fetchone().value()[0].toLongLong();
    else new_id = cursor.execute(sql, values).lastrowid().toLongLong();
    // Only the diagram changes. The link keeps its n_var, which still fits because the copy holds
    // the same SGF.
    cursor.execute("UPDATE " + t.links + " SET diagram_id = " + t.p + " WHERE link_id = " + t.p, {new_id, link_id});
    log().info(QStringLiteral("[BATCH_RECOGNITION] Detached shared diagram %1 -> %2 for link %3")
                   .arg(diagram_id)
                   .arg(new_id)
                   .arg(link_id));
    return {new_id, true};
}

} // namespace eklo::book
