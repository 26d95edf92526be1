/*
 * Turns printed contents pages, page headings, pasted text or a PDF outline into Candidate
 * records, and adds to a book those it lacks. The text readers pass each line through
 * parse_toc_line or looks_like_heading to recognise it and through guess_toc_level to rank it,
 * keeping a set of (page, title) pairs for the length of one call. page_texts supplies the page
 * list they work on. Gathering writes nothing: insert_candidates is the writing step, asking
 * content_exists about each candidate and handing the new ones to contents_store::add_entry inside
 * its transaction.
 */
#include "eklo_book/editor/core/contents_import.h"

#include "eklo_book/data/bookshelf_schema.h"
#include "eklo_book/db/identifiers.h"
#include "eklo_book/db/transaction.h"
#include "eklo_book/editor/core/contents_store.h"
#include "eklo_book/text/terminology.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace eklo::book::editor::contents_import {

namespace {

// Without this option \w knows no Cyrillic letters, so a check such as (?!\w) would take a
// following Cyrillic letter for the end of the word.
constexpr auto UNICODE = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto ANY_CASE = UNICODE | QRegularExpression::CaseInsensitiveOption;

const QStringList CONTENTS_WORDS{QStringLiteral("contents"), QStringLiteral("зміст"), QStringLiteral("оглавление"),
                                 QStringLiteral("содержание")};

// The whole trimmed line has to be the word: "Contents" matches, "Contents of part 2" does not.
bool contents_word(const QString &text) { return CONTENTS_WORDS.contains(text.trimmed().toLower()); }

QString collapsed(const QString &text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"), UNICODE);
    QString out = text;
    out.replace(blanks, QStringLiteral(" "));
    return out.trimmed();
}

QString clean_title(const QString &title) {
    QString out = collapsed(title);
    // These characters go from both ends, because a captured title can still carry its leader
    // dots: "Intro .... p. 4" is captured as "Intro ...." and becomes "Intro". A title made of
    // nothing else comes out empty, which parse_toc_line rejects.
    static const QString strip = QStringLiteral(" \t.\u00B7\u2026");
    qsizetype from = 0, to = out.size();
    while (from < to && strip.contains(out.at(from))) ++from;
    while (to > from && strip.contains(out.at(to - 1))) --to;
    return out.mid(from, to - from);
}

// The pattern has no case option, so callers must lowercase the text first. The lookahead demands
// a word end: "problems 1-6" matches, "problematic" does not.
const QRegularExpression &problem_words() {
    static const QRegularExpression r(
        QStringLiteral("^(?:задачі|задачи|problem|problems|відповіді|ответы|answer|answers)(?!\\w)"), UNICODE);
    return r;
}

// A number has to follow the word, so "lesson 3" and "урок №3" match while "lesson plan" does not.
// It also expects lowercased text.
const QRegularExpression &lesson_start() {
    static const QRegularExpression r(QStringLiteral("^(?:урок|lesson)\\s*№?\\s*\\d"), UNICODE);
    return r;
}

struct Tables {
    QString contents, titles, pages, page_texts, ph;
};

// Names are spliced into the SQL text because identifiers cannot be bound as values, hence the
// schema check before they are built. SQLite ignores the schema and uses bare names. `ph` is the
// driver's placeholder, and a query that repeats its marker gets one placeholder per bound value.
Tables tables_of(const Connection &connection, const QString &schema) {
    const bool pg = connection.is_postgresql();
    if (pg && !schema.isEmpty()) check_schema_name(schema);
    const auto t = [&](const char *name) {
        return pg && !schema.isEmpty() ? qualified_table(schema, QString::fromLatin1(name)) : QString::fromLatin1(name);
    };
    return {t("book_contents"), t("content_translations"), t("book_pages"), t("page_translations"),
            pg ? QStringLiteral("%s") : QStringLiteral("?")};
}

} // namespace

std::optional<TocLine> parse_toc_line(const QString &raw_line) {
    QString line = raw_line;
    while (!line.isEmpty() && line.back().isSpace()) line.chop(1);
    if (line.trimmed().isEmpty() || contents_word(line)) return std::nullopt;
    // The page marker form goes first so that the marker stays out of the title: "Title  p.  4"
    // would also fit the last form, which would give "Title p". A single space before a bare
    // number fits no form, so "Lesson 5" is not read as page 5.
    static const QRegularExpression forms[] = {
        QRegularExpression(QStringLiteral("^(.+?)\\s+(?:pg|p\\.?|стр\\.?|с\\.?)\\s*(\\d+)\\s*$"), ANY_CASE),
        QRegularExpression(
            QStringLiteral("^(.+?)\\s*[.\\x{2024}\\x{2025}\\x{2026}\\x{00B7}\\x{2022}]{2,}\\s*(\\d+)\\s*$"), UNICODE),
        QRegularExpression(QStringLiteral("^(.+?)\\s{2,}(\\d+)\\s*$"), UNICODE),
    };
    for (const QRegularExpression &form : forms) {
        const auto m = form.match(line);
        if (!m.hasMatch()) continue;
        const QString title = clean_title(m.captured(1));
        bool ok = false;
        const int page = m.captured(2).toInt(&ok);
        // A number too large for int or a title that cleans to nothing does not end the search;
        // the next form gets its try. ".... 4" ends up with no result this way.
        if (!title.isEmpty() && ok) return TocLine{raw_line, title, page};
    }
    return std::nullopt;
}

// The order of checks decides: problem words give 2 wherever they stand, and a lesson or part
// keeps 1 even when indented. Indentation counts only for what is left.
int guess_toc_level(const QString &raw_line, const QString &title) {
    const QString lowered = title.toLower().trimmed();
    if (problem_words().match(lowered).hasMatch()) return 2;
    if (lesson_start().match(lowered).hasMatch()) return 1;
    static const QRegularExpression part(QStringLiteral("^(?:часть|части)\\s"), UNICODE);
    if (part.match(lowered).hasMatch()) return 1;
    static const QRegularExpression indented(QStringLiteral("^(?:\\t|[ \\t]{4,})"));
    // The raw line is needed here, as the title has lost its leading blanks. Four spaces or a tab
    // give 2, three spaces give 1.
    if (indented.match(raw_line).hasMatch()) return 2;
    return 1;
}

std::optional<QString> looks_like_heading(const QString &line, int index) {
    const QString text = collapsed(line);
    // Lines that parse as contents entries are refused, so a printed contents page does not yield
    // headings. The test runs on collapsed text, where the form with two spaces cannot match:
    // "Lesson  5" stays a heading instead of becoming "Lesson" on page 5.
    if (text.isEmpty() || text.size() > 140 || contents_word(text) || parse_toc_line(text)) return std::nullopt;
    const QString lowered = text.toLower();
    if (lesson_start().match(lowered).hasMatch() || problem_words().match(lowered).hasMatch()) return text;
    if (index == 0) {
        // none_of is also true for text without letters, so without this check a bare page number
        // such as "12" on the first line would pass as capitals.
        const bool has_letter = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
        const bool all_capitals = std::none_of(text.begin(), text.end(),
                                               [](QChar c) { return c.isLetter() && !c.isUpper(); });
        static const QRegularExpression chapter(QStringLiteral("^(?:chapter|глава|розділ|раздел|часть|части)(?!\\w)"),
                                                UNICODE);
        if ((has_letter && all_capitals) || chapter.match(lowered).hasMatch()) return text;
    }
    return std::nullopt;
}

// The result is lowercased and trimmed even when the fallback is kept. Letter counts do not
// separate Ukrainian from Russian, so a fallback naming either is returned before counting.
QString infer_toc_language_from_text(const QString &text, const QString &fallback) {
    QString language = fallback.toLower().trimmed();
    if (language.isEmpty()) language = QStringLiteral("en");
    if (language == QLatin1String("ru") || language == QLatin1String("uk")) return language;
    // Ё, ё and the Ukrainian letters lie outside the А to я range and have to be listed to be
    // counted.
    static const QString extra_cyrillic = QStringLiteral("ЁёІіЇїЄєҐґ");
    int cyrillic = 0, latin = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'А' && u <= u'я') || extra_cyrillic.contains(c)) ++cyrillic;
        else if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z')) ++latin;
    }
    return cyrillic >= 8 && cyrillic > latin ? QStringLiteral("ru") : language;
}

namespace {

// Adds the lines of one text that parse, skipping (page, title) pairs already taken.
int add_lines(const QString &text, const QString &language, QSet<std::pair<int, QString>> &taken,
              QList<Candidate> &out) {
    int added = 0;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")))) {
        const std::optional<TocLine> line = parse_toc_line(raw);
        if (!line) continue;
        // Titles are compared in lower case, so "Intro" and "INTRO" on page 4 make one candidate,
        // with the spelling met first.
        const std::pair<int, QString> key{line->page, line->title.toLower()};
        if (taken.contains(key)) continue;
        taken.insert(key);
        out.append({line->page, guess_toc_level(raw, line->title), language, line->title});
        ++added;
    }
    return added;
}

} // namespace

QList<Candidate> candidates_from_text(const QString &raw_text, const QString &language) {
    QList<Candidate> out;
    QSet<std::pair<int, QString>> taken;
    add_lines(raw_text, language, taken, out);
    return out;
}

QList<Candidate> text_toc_candidates(const QList<PageText> &pages, const QString &language) {
    QList<Candidate> out;
    QSet<std::pair<int, QString>> taken;
    for (const auto &page : pages) {
        // The count covers new pairs, so a page that merely repeats earlier lines adds 0 and ends
        // the run too. Pages before the first match are passed over.
        const int added = add_lines(page.second, language, taken, out);
        // Only the first run of contents pages: later pages may print lines of the same forms.
        if (added == 0 && !out.isEmpty()) break;
    }
    return out;
}

QList<Candidate> heading_candidates(const QList<PageText> &pages, const QString &language) {
    QList<Candidate> out;
    QSet<std::pair<int, QString>> taken;
    for (const auto &page : pages) {
        // "\r\n" stands first so that a Windows line end counts as one break. Split in two, it
        // would add blank lines that use up the limit of eight and shift the index.
        const QStringList lines = page.second.split(QRegularExpression(QStringLiteral("\\r\\n|\\n|\\r")));
        for (int i = 0; i < std::min<int>(8, static_cast<int>(lines.size())); ++i) {
            const std::optional<QString> heading = looks_like_heading(lines[i], i);
            if (!heading) continue;
            const std::pair<int, QString> key{page.first, heading->toLower()};
            if (!taken.contains(key)) {
                taken.insert(key);
                out.append({page.first, guess_toc_level(lines[i], *heading), language, *heading});
            }
            break;
        }
    }
    return out;
}

QList<Candidate> outline_candidates(const QList<OutlineEntry> &entries, const QString &language) {
    QList<Candidate> out;
    QStringList titles;
    for (const OutlineEntry &entry : entries) {
        const QString title = entry.title.trimmed();
        // Page 0 marks an entry without a usable target here. Repeated entries are kept;
        // insert_candidates drops them later.
        if (title.isEmpty() || entry.page == 0) continue;
        out.append({entry.page, std::clamp(entry.level, 1, 5), language, title});
        titles << title;
    }
    // The language is judged over the joined titles, since one short title may hold fewer than the
    // eight letters needed.
    const QString guessed = infer_toc_language_from_text(titles.join(u'\n'), language);
    if (guessed != language)
        for (Candidate &c : out) c.language = guessed;
    return out;
}

QList<PageText> page_texts(const ConnectionPtr &connection, const QString &schema, qint64 book_id,
                           const QString &language) {
    const Tables t = tables_of(*connection, schema);
    const QString column = page_text_column(connection, schema);
    QList<PageText> out;
    for (const Row &row :
         connection
             ->execute(QStringLiteral("SELECT p.page_number, pt.%1 FROM %2 p JOIN %3 pt ON pt.page_id = p.page_id "
                                      "WHERE p.book_id = %4 AND pt.language = %4 ORDER BY p.page_number")
                           .arg(column, t.pages, t.page_texts, t.ph),
                       {book_id, language})
             .fetchall()) {
        const QString text = row[1].toString();
        if (!text.trimmed().isEmpty()) out.append({row[0].toInt(), text});
    }
    return out;
}

bool content_exists(Connection &connection, const QString &schema, qint64 book_id, int page, const QString &language,
                    const QString &name) {
    const Tables t = tables_of(connection, schema);
    // Folding is done here and not in SQL because SQLite's built-in lower() changes ASCII letters
    // alone. The query narrows the rows by page and language first.
    const QString wanted = full_case_fold(name);
    for (const Row &row :
         connection
             .execute(QStringLiteral("SELECT ct.name FROM %1 c JOIN %2 ct ON ct.content_id = c.content_id "
                                     "WHERE c.book_id = %3 AND c.num_page = %3 AND ct.language = %3")
                          .arg(t.contents, t.titles, t.ph),
                      {book_id, page, language})
             .fetchall())
        if (full_case_fold(row[0].toString()) == wanted) return true;
    return false;
}

int insert_candidates(Connection &connection, const QString &schema, qint64 book_id,
                      const QList<Candidate> &candidates) {
    Transaction transaction(connection);
    int created = 0;
    for (const Candidate &c : candidates) {
        // The check runs after the earlier inserts of this loop, so a candidate listed twice is
        // found the second time and skipped. An exception leaves before commit().
        if (content_exists(connection, schema, book_id, c.num_page, c.language, c.name)) continue;
        contents_store::add_entry(connection, schema, book_id, c.language, {c.name, c.num_page, c.level});
        ++created;
    }
    transaction.commit();
    return created;
}

} // namespace eklo::book::editor::contents_import
