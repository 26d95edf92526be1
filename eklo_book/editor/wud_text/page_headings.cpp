/*
 * Merges chapter headings into the new text of a page and supplies the contents headings for that
 * merge. The contents query yields level and title pairs, which the merge joins with the leading
 * headings of the stored text. Headings and text lines are compared through one normalised key, so
 * marks, case and spacing make no difference. The new text is walked once from top to bottom, and
 * each line is tried against three forms of a heading before it is copied unchanged. Headings that
 * found no place go to the top.
 */
#include "eklo_book/editor/wud_text/page_headings.h"

#include "eklo_book/db/books_connection.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/text_repair.h"

#include <QSet>

namespace eklo::book::editor::wud_text {

// The order of the removals matters: emphasis goes before the dot leader, because a closing mark
// after the page number would keep the end-anchored pattern from matching. "## **Chapter 2** .....
// 15" becomes "chapter 2". A single full stop is no leader, so "Game 1. 15" keeps its number.
QString normalize_heading_for_match(const QString &value) {
    QString text = value.trimmed();
    text.remove(rx(QStringLiteral("^#{1,6}\\s*")));
    text.remove(rx(QStringLiteral("^[-*]\\s+")));
    text.remove(rx(QStringLiteral("[*_`]+")));
    text.remove(rx(QStringLiteral("\\s*(?:\\.{2,}|(?:\\s*[.…·•]\\s*){2,}|…+)\\s*\\d+\\s*$")));
    text = text.simplified();
    return diagram_profiles::case_fold(text);
}

// Blank lines between headings are skipped, and the first other line ends the scan, so headings
// further down the text are not returned.
QStringList leading_markdown_heading_lines(const QString &text) {
    QStringList out;
    const QRegularExpression &heading = rx(QStringLiteral("^\\s*#{1,6}\\s+\\S"));
    for (const QString &line : text.split(u'\n')) {
        if (line.trimmed().isEmpty()) continue;
        if (!heading.match(line).hasMatch()) break;
        out << line.trimmed();
    }
    return out;
}

namespace {

QString heading_line(const Heading &heading) { return QString(heading.first, u'#') + u' ' + heading.second.trimmed(); }

// Leading blanks stay, which trimmed() would remove as well.
QString rstripped(const QString &text) {
    qsizetype end = text.size();
    while (end > 0 && text[end - 1].isSpace()) --end;
    return text.left(end);
}

} // namespace

QString merge_existing_page_heading(const QString &existing_text, const QString &new_text,
                                    const QList<Heading> &toc_headings) {
    QStringList headings;
    QStringList keys;
    for (const QString &line : leading_markdown_heading_lines(existing_text))
        if (search(line, QStringLiteral("^#{1,3}\\s+\\S")) && !line.contains(QStringLiteral("@DIAGRAM")))
            headings << line;
    // Contents headings win over stored ones with the same key, so a changed level or spelling in
    // the contents replaces the stored line.
    QStringList authoritative;
    QSet<QString> authoritative_keys;
    for (const Heading &heading : toc_headings) {
        const QString key = normalize_heading_for_match(heading.second);
        if (key.isEmpty()) continue;
        authoritative << heading_line(heading);
        authoritative_keys.insert(key);
    }
    QStringList merged;
    for (const QString &line : headings)
        if (!authoritative_keys.contains(normalize_heading_for_match(line))) merged << line;
    merged += authoritative;
    // Runs parallel to merged: an index found in keys is used directly in merged and placed.
    for (const QString &line : merged) keys << normalize_heading_for_match(line);

    QStringList lines;
    for (const QString &line : new_text.split(u'\n')) lines << rstripped(line);
    while (!lines.isEmpty() && lines.front().trimmed().isEmpty()) lines.removeFirst();
    if (merged.isEmpty()) return rstripped(lines.join(u'\n')) + u'\n';

    // A blank line or one made only of marks has an empty key and must not match any heading.
    const auto index_of = [&](const QString &key) { return key.isEmpty() ? -1 : keys.indexOf(key); };
    QList<bool> placed(merged.size(), false);
    QStringList out;
    // First form: an emphasised title with prose after it on the same line. "**Chapter 1** White
    // plays" becomes the heading line, a blank line and "White plays".
    const QRegularExpression &titled = rx(
        QStringLiteral("^\\s*(?<marker>\\*{1,3}|_{1,3})(?<title>.+?)\\k<marker>\\s+(?<body>\\S.*)$"));
    for (qsizetype i = 0; i < lines.size();) {
        const QString &line = lines[i];
        if (const auto m = titled.match(line); m.hasMatch()) {
            const qsizetype h = index_of(normalize_heading_for_match(m.captured(QStringLiteral("title"))));
            if (h >= 0) {
                out << merged[h] << QString() << m.captured(QStringLiteral("body"));
                placed[h] = true;
                ++i;
                continue;
            }
        }
        // Second form: the title fills one to three whole lines. With the key "chapter 1 the
        // opening", the line "Chapter 1" alone has no match but can still grow, and joined with
        // "The Opening" it matches with used = 2.
        qsizetype matched = -1, used = 0;
        QString joined;
        for (qsizetype n = 1; n <= 3 && i + n - 1 < lines.size(); ++n) {
            joined = n == 1 ? lines[i] : joined + u' ' + lines[i + n - 1];
            const QString key = normalize_heading_for_match(joined);
            if (key.isEmpty()) break;
            if (const qsizetype h = index_of(key); h >= 0) {
                matched = h;
                used = n;
                break;
            }
            // The added blank demands a whole-word continuation, so "chapter 1" does not grow
            // towards "chapter 12".
            const bool grows = std::any_of(keys.begin(), keys.end(),
                                           [&](const QString &k) { return k.startsWith(key + u' '); });
            if (!grows) break;
        }
        if (matched >= 0) {
            // A repeat of a heading already placed is dropped from the text, not written again.
            if (!placed[matched]) out << merged[matched];
            placed[matched] = true;
            i += used;
            continue;
        }
        const QString bare = strip_leading_soft_breaks(line);
        qsizetype glued = -1;
        QString rest;
        // Third form: title and prose run together without marks. Every blank is tried as the
        // border and a later hit overwrites an earlier one, so the longest matching title wins.
        for (auto it = rx(QStringLiteral("\\s+")).globalMatch(bare); it.hasNext();) {
            const auto split = it.next();
            const QString head = bare.left(split.capturedStart());
            const QString tail = bare.mid(split.capturedEnd());
            const qsizetype h = index_of(normalize_heading_for_match(head));
            if (h >= 0 && !tail.trimmed().isEmpty()) {
                glued = h;
                rest = tail;
            }
        }
        if (glued >= 0) {
            if (!placed[glued]) out << merged[glued];
            placed[glued] = true;
            out << QString() << rest;
            ++i;
            continue;
        }
        out << line;
        ++i;
    }
    QStringList top;
    for (qsizetype h = 0; h < merged.size(); ++h)
        if (!placed[h]) top << merged[h];
    // The separating blank line is added only if real text follows the headings.
    const bool other = std::any_of(out.begin(), out.end(), [](const QString &l) { return !l.trimmed().isEmpty(); });
    if (!top.isEmpty() && other) top << QString();
    return rstripped((top + out).join(u'\n')) + u'\n';
}

QList<Heading> toc_headings_for_page(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 book_id,
                                     int page_number, const QString &language) {
    if (!_viewer_table_exists(cursor, QStringLiteral("book_contents"), config) ||
        !_viewer_table_exists(cursor, QStringLiteral("content_translations"), config))
        return {};
    const QString contents = _dgr_table_name(config, QStringLiteral("book_contents"));
    const QString names = _dgr_table_name(config, QStringLiteral("content_translations"));
    const QString ph = _dgr_placeholder(config);
    // One placeholder argument fills all three %3 markers, so the bound values must keep the order
    // book, page, language.
    cursor.execute(QStringLiteral("SELECT c.level, t.name FROM %1 c JOIN %2 t ON t.content_id = c.content_id "
                                  "WHERE c.book_id = %3 AND c.num_page = %3 AND t.language = %3 "
                                  "ORDER BY c.level, c.content_id")
                       .arg(contents, names, ph),
                   {book_id, page_number, language});
    QList<Heading> out;
    for (const Row &row : cursor.fetchall()) {
        const QString title = row[1].toString().simplified();
        if (title.isEmpty()) continue;
        // A missing level counts as 1, and others are forced into the Markdown range: 0 gives 1
        // and 9 gives 6.
        const int level = row[0].isNull() ? 1 : std::clamp(row[0].toInt(), 1, 6);
        out.append({level, title});
    }
    return out;
}

} // namespace eklo::book::editor::wud_text
