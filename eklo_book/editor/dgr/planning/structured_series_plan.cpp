/*
 * Matches a folder of DGR files with the diagram slots of a book's text and produces the plan that
 * the import carries out. The file prefix is detected first, then the slots of each requested
 * chapter are read in one visit to the database, and after that files and slots are paired: by
 * order in chapters 1 and 2, by task and variant in chapter 3, by game, kind and number in chapter
 * 4. Mismatches are gathered in the plan's errors, which block the import, while ignored items
 * become warnings. Nothing is written to the database here.
 */
#include "eklo_book/editor/dgr/planning/structured_series_plan.h"

#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/generator/pipeline/natural_order.h"
#include "eklo_core/errors.h"
#include "eklo_core/natural_order.h"
#include "eklo_problems/ingest/dgr/dgr_content.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <tuple>

namespace eklo::book::editor::structured_series {

namespace {

// The Unicode option makes \b, \w and \s treat Cyrillic letters as letters; without it the word
// boundaries in the patterns below would fail on Russian and Ukrainian text.
constexpr auto OPTIONS = QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

QRegularExpression rx(const QString &pattern) { return QRegularExpression(pattern, OPTIONS); }

QString stem(const QString &path) { return QFileInfo(path).completeBaseName(); }
QString name(const QString &path) { return QFileInfo(path).fileName(); }

// The group does not capture, so the number that follows it stays capture 1 in each pattern built
// from this text.
const QString TASK_WORD = QStringLiteral("(?:задач[аіїи]*|problem)");

// A task word with its number, and a variant after a dash: "Задача 12", "Problem 3 – 2".
std::optional<std::pair<int, int>> caption_task(const QString &text) {
    // Not anchored, so the task word may stand anywhere in the caption. Without a dash and second
    // number the variant is 0, the base position.
    static const QRegularExpression task = rx(TASK_WORD + QStringLiteral("\\s*(\\d+)\\b(?:\\s*[-–—]\\s*(\\d+))?"));
    const auto m = task.match(text);
    if (!m.hasMatch()) return std::nullopt;
    return std::pair{m.captured(1).toInt(), m.capturedLength(2) ? m.captured(2).toInt() : 0};
}

QString list_text(const QList<int> &values) {
    QStringList parts;
    for (int v : values) parts << QString::number(v);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString target_line(const TextTarget &t) {
    return QStringLiteral("p%1 #%2 %3").arg(t.page).arg(t.position).arg(t.title);
}

// Hashes the full content, so equal digests mean byte-identical files whatever their names.
QByteArray file_digest(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw core::OSError(QStringLiteral("Cannot read DGR file: ") + path);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Pairs files and slots purely by position in two sorted lists, so both must have the same length
// and targets must arrive in page order. After the prefix and chapter, a name ending in "-5" reads
// as section 1, diagram 5, and one ending in "-2-f3" as section 2, figure 3; within a section
// diagrams sort before figures.
void plan_positions(SeriesPlan &plan, int chapter, const QString &prefix, const QStringList &files,
                    const QList<TextTarget> &targets) {
    const QRegularExpression pattern = rx(
        QStringLiteral("^%1-%2-(?:(\\d+)-)?(f)?(\\d+)$").arg(QRegularExpression::escape(prefix)).arg(chapter));
    struct Item {
        QString path;
        int section, figure, number;
    };
    QList<Item> items;
    for (const QString &f : files) {
        const auto m = pattern.match(stem(f));
        if (m.hasMatch())
            items.append({f, m.capturedLength(1) ? m.captured(1).toInt() : 1, m.capturedLength(2) ? 1 : 0,
                          m.captured(3).toInt()});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        if (std::tie(a.section, a.figure, a.number) != std::tie(b.section, b.figure, b.number))
            return std::tie(a.section, a.figure, a.number) < std::tie(b.section, b.figure, b.number);
        return natural_name_less(a.path, b.path);
    });
    // Looks for repeated files only when the counts differ. They are dropped only if that makes
    // the counts equal: 12 files with one repeat fit 11 slots, but 13 files with one repeat stay
    // 13 and end in the error below.
    if (items.size() != targets.size()) {
        QMap<QByteArray, QString> first;
        QList<std::pair<int, QString>> duplicates; // index, the file it repeats
        for (int i = 0; i < items.size(); ++i) {
            const QByteArray digest = file_digest(items[i].path);
            if (first.contains(digest)) duplicates.append({i, first.value(digest)});
            else first.insert(digest, items[i].path);
        }
        if (first.size() == targets.size() && !duplicates.isEmpty()) {
            // The warnings come before the removal because each index refers to the full list. The
            // first file in sort order is the one kept.
            for (const auto &[index, original] : duplicates)
                plan.warnings << QStringLiteral("Chapter %1: ignored exact duplicate %2 (same as %3).")
                                     .arg(chapter)
                                     .arg(name(items[index].path), name(original));
            // Removes from the highest index down, so the indexes still to be used stay valid.
            for (auto it = duplicates.rbegin(); it != duplicates.rend(); ++it) items.removeAt(it->first);
        }
    }
    if (items.size() != targets.size()) {
        plan.errors << QStringLiteral("Chapter %1: %2 DGR files but %3 marked text slots.")
                           .arg(chapter)
                           .arg(items.size())
                           .arg(targets.size());
        // With unequal counts a pairing by order would put files on the wrong slots, so the
        // chapter gets no records at all.
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        const TextTarget &t = targets[i];
        if (!t.link_id) {
            plan.errors << QStringLiteral("Chapter %1: page %2 position %3 has no database link.")
                               .arg(chapter)
                               .arg(t.page)
                               .arg(t.position);
            // Goes on with the next slot, so one run reports all missing links of the chapter.
            continue;
        }
        SeriesRecord r;
        r.chapter = chapter;
        r.mode = QStringLiteral("dynamic");
        r.source = items[i].path;
        r.family = {items[i].path};
        r.targets = {{t, 1}};
        r.label = QStringLiteral("%1 -> p%2 #%3 %4").arg(name(items[i].path)).arg(t.page).arg(t.position).arg(t.title);
        plan.records << r;
    }
}

// The task and variant a chapter-3 file gives, by the first rule its stem matches.
std::optional<std::pair<int, int>> task_source(SeriesPlan &plan, const QString &prefix, const QString &path) {
    // The rules run from special to general. The p184 names must be caught before the last
    // pattern, which would read "-p184-01" as task 184; here it gives task 183, variant 1. In the
    // general form "-p045-2" gives task 45, variant 2, and "-p045" gives variant 0. A stem that
    // fits no rule is left out without a warning.
    const QString s = stem(path);
    const QString p = QRegularExpression::escape(prefix);
    if (s.endsWith(QStringLiteral("p178-1dgr"), Qt::CaseInsensitive)) {
        plan.warnings << QStringLiteral("Ignored confirmed extra file: ") + name(path);
        return std::nullopt;
    }
    static const QRegularExpression p184 = rx(QStringLiteral("-p184-(0|01|02)$"));
    if (const auto m = p184.match(s); m.hasMatch()) return std::pair{183, m.captured(1).toInt()};
    if (s.endsWith(QStringLiteral("-p184-3"), Qt::CaseInsensitive)) return std::pair{183, 3};
    if (const auto m = rx(QStringLiteral("^%1-p233--([123])$").arg(p)).match(s); m.hasMatch())
        return std::pair{233, m.captured(1).toInt()};
    if (const auto m = rx(QStringLiteral("^%1-p(\\d{3})(?:-(\\d+))?$").arg(p)).match(s); m.hasMatch())
        return std::pair{m.captured(1).toInt(), m.capturedLength(2) ? m.captured(2).toInt() : 0};
    return std::nullopt;
}

// Three outcomes: nullopt when the title is no continuation, a number when the title states one
// ("продолжение с хода 25" gives 25), and 0 when the caller has to take it from the file.
std::optional<int> continuation_start(const QString &title) {
    static const QRegularExpression word = rx(QStringLiteral("продолжение|продовження|continuation"));
    if (!word.match(title).hasMatch()) return std::nullopt;
    static const QRegularExpression number = rx(
        QStringLiteral("(?:MN[:=]?\\s*|(?<!\\w)с\\s+(?:хода\\s+)?|\\bfrom\\s+)(\\d+)"));
    if (const auto m = number.match(title); m.hasMatch()) return m.captured(1).toInt();
    return 0; // from the file
}

// Builds two maps, files and slots, each keyed by task and then variant, and makes one tree record
// for each task where both sides agree completely. A task with a problem adds its errors and is
// skipped, while the others are still planned.
void plan_tasks(SeriesPlan &plan, const QString &prefix, const QStringList &files, const QList<TextTarget> &targets) {
    std::map<int, std::map<int, QString>> sources;
    for (const QString &f : files)
        if (const auto task = task_source(plan, prefix, f)) sources[task->first][task->second] = f;
    std::map<int, std::map<int, TextTarget>> slot_map;
    for (const TextTarget &t : targets) {
        std::optional<std::pair<int, int>> task;
        // A number already found while reading the text has priority, since it can come from a
        // heading above the slot; the title is parsed only when there is none.
        if (t.task_number) task = std::pair{*t.task_number, t.task_variant.value_or(0)};
        else task = caption_task(t.title);
        if (!task) {
            plan.warnings << QStringLiteral("Chapter 3 non-task slot ignored: ") + target_line(t);
            continue;
        }
        if (slot_map[task->first].contains(task->second))
            plan.errors
                << QStringLiteral("Task %1-%2: duplicate marked text target.").arg(task->first).arg(task->second);
        slot_map[task->first][task->second] = t;
    }
    // The union of both sides is needed so that a task known only from files or only from slots is
    // reported too.
    QSet<int> numbers;
    for (const auto &[n, v] : sources) numbers.insert(n);
    for (const auto &[n, v] : slot_map) numbers.insert(n);
    QList<int> ordered(numbers.begin(), numbers.end());
    std::sort(ordered.begin(), ordered.end());
    for (const int n : ordered) {
        // operator[] adds an empty map when the task exists on one side only, so both references
        // are valid and the comparison below lists all its variants as missing.
        const std::map<int, QString> &files_of = sources[n];
        const std::map<int, TextTarget> &slots_of = slot_map[n];
        QList<int> without_file, without_slot, variants;
        for (const auto &[v, t] : slots_of)
            if (!files_of.contains(v)) without_file << v;
        for (const auto &[v, f] : files_of) {
            variants << v;
            if (!slots_of.contains(v)) without_slot << v;
        }
        if (!without_file.isEmpty() || !without_slot.isEmpty()) {
            if (!without_file.isEmpty())
                plan.errors << QStringLiteral("Task %1: no DGR for variants %2.").arg(n).arg(list_text(without_file));
            if (!without_slot.isEmpty())
                plan.errors << QStringLiteral("Task %1: no marked slots for DGR variants %2.")
                                   .arg(n)
                                   .arg(list_text(without_slot));
            continue;
        }
        if (!files_of.contains(0)) {
            plan.errors << QStringLiteral("Task %1: base DGR/Var 0 is missing.").arg(n);
            continue;
        }
        // The family's frames are read by their place in the file list: a gap would shift them.
        if (variants.last() != variants.size() - 1) {
            // The variants come from a std::map, so they are distinct and ascending, and 0 is
            // known to be present. Then the last one equals the count minus one only if nothing is
            // skipped: 0, 1, 3 ends in 3 where three items should end in 2.
            plan.errors << QStringLiteral("Task %1: answer variants must run 0, 1, 2 … without a gap.").arg(n);
            continue;
        }
        SeriesRecord r;
        r.chapter = 3;
        r.mode = QStringLiteral("tree");
        r.source = files_of.at(0);
        bool complete = true;
        QStringList names;
        for (const int v : variants) {
            const TextTarget &t = slots_of.at(v);
            const QString &file = files_of.at(v);
            // Variants are visited in ascending order without gaps, so a file's index in family
            // equals its variant number.
            r.family << file;
            names << name(file);
            if (!t.link_id) {
                plan.errors << QStringLiteral("Task %1-%2: marked slot has no database link.").arg(n).arg(v);
                // The loop carries on after a missing link to report the others as well; the
                // incomplete record is dropped afterwards.
                complete = false;
                continue;
            }
            r.targets << SeriesTarget{t, v};
            if (v == 0) continue;
            if (auto start = continuation_start(t.title)) {
                // A title without a number falls back to the first move number in the file, and to
                // 1 if the file gives none. Variant 0 never gets here.
                if (*start == 0) start = problems::dgr::dgr_first_move_number(file).value_or(1);
                r.continuation_starts.append({v, *start});
            }
        }
        if (!complete) continue;
        r.label =
            QStringLiteral("Task %1: %2 -> Vars %3").arg(n).arg(names.join(QStringLiteral(", ")), list_text(variants));
        if (!r.continuation_starts.isEmpty()) {
            QStringList pairs;
            for (const auto &[v, start] : r.continuation_starts) pairs << QStringLiteral("(%1, %2)").arg(v).arg(start);
            r.label += QStringLiteral("; continuations [") + pairs.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        plan.records << r;
    }
}

// Matches on the triple of game, kind and number. After the prefix, "-4-2-f3" is figure 3 of game
// 2 and "-4-2-15" is diagram 15 of game 2. File names state the game, but slot titles do not, so
// for slots it is worked out by counting.
void plan_games(SeriesPlan &plan, const QString &prefix, const QStringList &files, const QList<TextTarget> &targets) {
    using Key = std::tuple<int, int, int>; // game, kind (0 diagram, 1 figure), number
    const auto kind_name = [](int kind) { return kind ? QStringLiteral("figure") : QStringLiteral("diagram"); };
    const QRegularExpression pattern = rx(
        QStringLiteral("^%1-4-(\\d+)-(f)?(\\d+)$").arg(QRegularExpression::escape(prefix)));
    std::map<Key, QString> sources;
    for (const QString &f : files)
        if (const auto m = pattern.match(stem(f)); m.hasMatch())
            sources.emplace(Key{m.captured(1).toInt(), m.capturedLength(2) ? 1 : 0, m.captured(3).toInt()}, f);
    static const QRegularExpression figure = rx(QStringLiteral("фигура\\s*(\\d+)"));
    static const QRegularExpression diagram = rx(QStringLiteral("(?:диаграмма|диа)\\.?\\s*(\\d+)"));
    std::map<Key, TextTarget> occurrences;
    std::map<std::pair<int, int>, int> seen;
    for (const TextTarget &t : targets) {
        int kind = 1;
        // Figure is tried first, so a title that names both a figure and a diagram counts as a
        // figure.
        auto m = figure.match(t.title);
        if (!m.hasMatch()) {
            kind = 0;
            m = diagram.match(t.title);
        }
        if (!m.hasMatch()) {
            plan.warnings << QStringLiteral("Chapter 4 unrecognized slot ignored: ") + target_line(t);
            continue;
        }
        const int number = m.captured(1).toInt();
        // The second slot titled "Диаграмма 5" is taken as game 2. This needs targets in page
        // order, and the count equals the game number only if each earlier game has that same kind
        // and number.
        const int game = ++seen[{kind, number}];
        occurrences.emplace(Key{game, kind, number}, t);
    }
    // Merges the keys of both sides so that a gap on either is reported. The map order also sets
    // the order of records: by game, diagrams before figures, then by number.
    std::map<Key, int> keys;
    for (const auto &[k, f] : sources) keys[k] = 0;
    for (const auto &[k, t] : occurrences) keys[k] = 0;
    static const QRegularExpression move_range = rx(QStringLiteral("\\(\\s*(\\d+)\\s*[-–—]"));
    for (const auto &[key, unused] : keys) {
        const auto [game, kind, number] = key;
        const auto file = sources.find(key);
        const auto slot = occurrences.find(key);
        if (file == sources.end()) {
            plan.errors
                << QStringLiteral("Game %1 %2 %3: DGR file is missing.").arg(game).arg(kind_name(kind)).arg(number);
            continue;
        }
        const QString file_name = name(file->second);
        if (slot == occurrences.end()) {
            plan.errors << QStringLiteral("%1: matching %2 %3 slot in game %4 is missing.")
                               .arg(file_name, kind_name(kind))
                               .arg(number)
                               .arg(game);
            continue;
        }
        const TextTarget &t = slot->second;
        if (!t.link_id) {
            plan.errors << file_name + QStringLiteral(": matching text slot has no database link.");
            continue;
        }
        SeriesRecord r;
        if (kind == 1) {
            // A figure must state its move range, because numbering starts from it: "(25-48)" in
            // the title gives 25. Diagrams leave move_number_start unset, and the import then
            // keeps the numbering of the converted text.
            const auto m = move_range.match(t.title);
            if (!m.hasMatch()) {
                plan.errors << file_name + QStringLiteral(": Figure heading has no move range: ") + t.title;
                continue;
            }
            r.move_number_start = m.captured(1).toInt();
        }
        r.chapter = 4;
        r.mode = QStringLiteral("dynamic");
        r.source = file->second;
        r.family = {file->second};
        r.targets = {{t, 1}};
        r.label = QStringLiteral("%1 -> game %2 %3 %4, p%5 #%6")
                      .arg(file_name)
                      .arg(game)
                      .arg(kind_name(kind))
                      .arg(number)
                      .arg(t.page)
                      .arg(t.position);
        plan.records << r;
    }
}

} // namespace

// Makes a key whose plain string order is numeric order. Digit runs lose leading zeros and are
// padded to 20 places, so "P7" and "p07" give the same key and "p10" sorts after "p9". Longer runs
// are not cut.
QString _structured_dgr_natural_key(const QString &path) {
    const QString name = QFileInfo(path).fileName().toCaseFolded();
    QString key;
    for (qsizetype i = 0; i < name.size();) {
        if (!name[i].isDigit()) {
            key += name[i++];
            continue;
        }
        qsizetype end = i;
        while (end < name.size() && name[end].isDigit()) ++end;
        QString digits = name.mid(i, end - i);
        while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits.remove(0, 1);
        key += digits.rightJustified(20, QLatin1Char('0'));
        i = end;
    }
    return key;
}

// Compares file names only; the folder part of the path plays no role.
bool natural_name_less(const QString &a, const QString &b) {
    return core::natural_less(QFileInfo(a).fileName(), QFileInfo(b).fileName());
}

QStringList _structured_dgr_files(const QString &folder) {
    return natural_folder_files(folder, QStringLiteral(".dgr"));
}

// Picks the prefix carried by the most files of the form prefix-pNNN. Prefixes that differ only in
// case are counted apart, although the later file patterns ignore case. No matching file gives
// nullopt.
std::optional<QString> series_prefix(const QStringList &files) {
    static const QRegularExpression pattern = rx(QStringLiteral("^(.+)-p\\d{3}(?:-|$)"));
    QMap<QString, int> counts;
    QStringList order;
    for (const QString &f : files) {
        const auto m = pattern.match(stem(f));
        if (!m.hasMatch()) continue;
        const QString prefix = m.captured(1);
        if (!counts.contains(prefix)) order << prefix;
        ++counts[prefix];
    }
    std::optional<QString> best;
    // Goes through the prefixes in order of first appearance, and the strict comparison leaves a
    // tie with the earlier one.
    for (const QString &p : order)
        if (!best || counts.value(p) > counts.value(*best)) best = p;
    return best;
}

// Chapters are the first four distinct start pages of level 1, and each ends just before the next
// start. Starts 5, 40, 80, 150 and 190 give 5–39, 40–79, 80–149 and 150–189; without a fifth entry
// the last range runs to the highest page of the book.
QList<std::pair<int, int>> _structured_dgr_chapter_ranges(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                          qint64 book_id) {
    const QString p = _dgr_placeholder(config);
    cursor.execute(
        QStringLiteral("SELECT num_page FROM %1 WHERE book_id = %2 AND level = 1 ORDER BY num_page, content_id")
            .arg(_dgr_table_name(config, QStringLiteral("book_contents")), p),
        {book_id});
    QList<int> starts;
    for (const Row &r : cursor.fetchall()) {
        const int page = r[0].toInt();
        // Two level-1 entries on one page count as one chapter start; otherwise the first of them
        // would get a range that ends before it begins.
        if (!starts.contains(page)) starts << page;
    }
    if (starts.size() < 4)
        throw core::ValueError(QStringLiteral("Contents must contain at least four level-1 chapter entries."));
    cursor.execute(QStringLiteral("SELECT MAX(page_number) FROM %1 WHERE book_id = %2")
                       .arg(_dgr_table_name(config, QStringLiteral("book_pages")), p),
                   {book_id});
    const auto last = cursor.fetchone();
    // MAX over no rows is NULL, which becomes 0 here.
    const int highest = last && !(*last)[0].isNull() ? (*last)[0].toInt() : 0;
    QList<std::pair<int, int>> ranges;
    for (int i = 0; i < 4; ++i) ranges.append({starts[i], i + 1 < starts.size() ? starts[i + 1] - 1 : highest});
    return ranges;
}

// Joins two sources: link rows give the slots that exist, page text gives their titles and task
// numbers. Slots that only one side knows are kept as well, so the planners can report or count
// them.
QList<TextTarget> _structured_dgr_text_targets(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                               qint64 book_id, int start_page, int end_page) {
    const QString p = _dgr_placeholder(config);
    cursor.execute(
        QStringLiteral("SELECT bp.page_number, l.position_on_page, l.link_id, l.diagram_id FROM %1 bp JOIN %2 l "
                       "ON l.page_id = bp.page_id WHERE bp.book_id = %3 AND bp.page_number BETWEEN %3 AND %3 "
                       "ORDER BY bp.page_number, l.position_on_page, l.link_id")
            .arg(_dgr_table_name(config, QStringLiteral("book_pages")),
                 _dgr_table_name(config, QStringLiteral("page_diagram_links")), p),
        {book_id, start_page, end_page});
    std::map<int, std::map<int, std::pair<qint64, std::optional<qint64>>>> links;
    for (const Row &r : cursor.fetchall()) {
        auto &page = links[r[0].toInt()];
        const int position = r[1].toInt();
        // Rows are ordered by link_id within a position, so the lowest link_id stands for the
        // slot.
        if (page.contains(position)) continue;
        page.emplace(position, std::pair{r[2].toLongLong(),
                                         r[3].isNull() ? std::nullopt : std::optional<qint64>(r[3].toLongLong())});
    }
    const QString language = _book_page_text_language(cursor, config, book_id);
    std::map<int, QString> texts;
    for (const auto &[page, text] : book_page_texts(cursor, config, book_id, language))
        if (page >= start_page && page <= end_page) texts.emplace(page, text);
    // Pages that have links but no text get an empty text, so their slots still come out as
    // unnamed targets. Existing texts are not touched.
    for (const auto &[page, unused] : links) texts.try_emplace(page, QString());

    static const QRegularExpression heading = rx(QStringLiteral("^\\s*(?:#{1,6}\\s+)?(?:\\*\\*|__)?") + TASK_WORD +
                                                 QStringLiteral("\\s*(\\d+)\\b"));
    static const QRegularExpression figure_line = rx(QStringLiteral("^\\s*###\\s+(фигура\\s*\\d+.*)$"));
    QList<TextTarget> out;
    for (const auto &entry : texts) {
        const int page = entry.first;
        const QString &text = entry.second;
        const auto &page_links = links[page];
        const auto target_for = [&](int position, const QString &title) {
            TextTarget t;
            t.page = page;
            t.position = position;
            t.title = title;
            // A position named in the text but absent from the links keeps link_id unset, which
            // the planners turn into an error if they try to use the slot.
            if (const auto it = page_links.find(position); it != page_links.end()) {
                t.link_id = it->second.first;
                t.diagram_id = it->second.second;
            }
            return t;
        };
        // Collects the positions named anywhere on the page before the lines are walked, so a
        // figure heading cannot claim a slot that a later line names itself.
        QSet<int> named;
        for (const DiagramToken &token : diagram_tokens(text)) named.insert(token.position);
        QList<int> unreferenced;
        for (const auto &[position, link] : page_links)
            if (!named.contains(position)) unreferenced << position;
        QSet<int> done;
        // Task and answer count live within one page; a heading does not reach over to the next
        // page.
        std::optional<int> task;
        int answers = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const QList<DiagramToken> tokens = diagram_tokens(line);
            if (tokens.isEmpty()) {
                if (const auto m = heading.match(line); m.hasMatch()) {
                    task = m.captured(1).toInt();
                    answers = 0;
                    continue;
                }
                // A figure heading names no position, so it takes the lowest unreferenced slot
                // left. Its text becomes the title and keeps the move range that plan_games reads.
                if (const auto m = figure_line.match(line); m.hasMatch()) {
                    while (!unreferenced.isEmpty() && done.contains(unreferenced.first())) unreferenced.removeFirst();
                    if (!unreferenced.isEmpty()) {
                        const int position = unreferenced.takeFirst();
                        out << target_for(position, m.captured(1).trimmed());
                        done.insert(position);
                    }
                }
                continue;
            }
            for (const DiagramToken &token : tokens) {
                if (done.contains(token.position)) continue;
                TextTarget t = target_for(token.position, token.caption);
                // A caption that names its task takes precedence and does not advance the count.
                // Under a heading for task 12, a token captioned "Problem 12" becomes variant 0,
                // and two tokens without a task caption become variants 1 and 2.
                if (const auto named_task = caption_task(token.caption)) {
                    t.task_number = named_task->first;
                    t.task_variant = named_task->second;
                } else if (task) {
                    t.task_number = *task;
                    t.task_variant = ++answers;
                }
                out << t;
                done.insert(token.position);
            }
        }
        // What neither a token nor a heading claimed is still returned. Its generic title holds no
        // task number, so plan_tasks ignores it with a warning, while plan_positions counts it as
        // a slot.
        for (const int position : unreferenced)
            if (!done.contains(position)) out << target_for(position, QStringLiteral("Marked diagram slot"));
    }
    // Targets were added in the order of the text. The planners need page and position order,
    // since one pairs by index and another counts occurrences.
    std::stable_sort(out.begin(), out.end(), [](const TextTarget &a, const TextTarget &b) {
        return std::pair(a.page, a.position) < std::pair(b.page, b.position);
    });
    return out;
}

// A scope other than the three tested here means all four chapters. The filter can only narrow the
// scope: "tasks" with a filter of 1 and 2 leaves an empty list.
QList<int> series_chapters(const QString &scope, const std::optional<QSet<int>> &chapter_filter) {
    QList<int> chapters = {1, 2, 3, 4};
    if (scope == QLatin1String("positions")) chapters = {1, 2};
    else if (scope == QLatin1String("tasks")) chapters = {3};
    else if (scope == QLatin1String("games")) chapters = {4};
    if (chapter_filter) chapters.removeIf([&](int c) { return !chapter_filter->contains(c); });
    return chapters;
}

// Checks the files and their prefix before opening a connection, and pairs files with slots after
// the database visit, so reading DGR files does not keep the connection busy.
SeriesPlan _build_structured_series_dgr_plan(const std::function<BooksConnection()> &open_connection, qint64 book_id,
                                             const QString &folder, const QString &scope,
                                             const std::optional<QSet<int>> &chapter_filter) {
    const QStringList files = _structured_dgr_files(folder);
    if (files.isEmpty()) throw core::ValueError(QStringLiteral("No DGR files were found in the selected folder."));
    const std::optional<QString> prefix = series_prefix(files);
    if (!prefix) throw core::ValueError(QStringLiteral("Could not detect the series file prefix from pNNN DGR names."));
    const QList<int> chapters = series_chapters(scope, chapter_filter);
    std::map<int, QList<TextTarget>> targets;
    on_books_connection(open_connection, [&](BooksConnection &books) {
        Cursor cursor = books.connection->cursor();
        for (const char *table :
             {"book_contents", "book_pages", "page_translations", "page_diagram_links", "book_diagrams"})
            if (!_viewer_table_exists(cursor, QString::fromLatin1(table), books.config))
                throw core::ValueError(
                    QStringLiteral("Structured DGR import requires Contents, text pages, diagrams and links."));
        const QList<std::pair<int, int>> ranges = _structured_dgr_chapter_ranges(cursor, books.config, book_id);
        // Chapter numbers run from 1 to 4 and the range list has exactly four entries, so c - 1
        // stays within it.
        for (const int c : chapters)
            targets[c] = _structured_dgr_text_targets(cursor, books.config, book_id, ranges[c - 1].first,
                                                      ranges[c - 1].second);
        // Only queries ran here, so the rollback ends the transaction they may have opened without
        // losing anything.
        if (books.connection->in_transaction()) books.connection->rollback();
    });
    SeriesPlan plan;
    plan.folder = folder;
    plan.scope = scope;
    for (const int c : chapters) {
        if (c <= 2) plan_positions(plan, c, *prefix, files, targets[c]);
        else if (c == 3) plan_tasks(plan, *prefix, files, targets[c]);
        else plan_games(plan, *prefix, files, targets[c]);
    }
    for (const SeriesRecord &r : plan.records) plan.link_count += int(r.targets.size());
    return plan;
}

// Copies the plan into the general preview form. The link_id and diagram_id keys are present only
// when the slot has them, so a reader must test for the key. Move number starts are not copied as
// fields; continuation starts show up only within the label.
ImportPlan SeriesPlan::preview() const {
    ImportPlan out;
    out.folder = folder;
    out.scope = scope;
    out.errors = errors;
    out.warnings = warnings;
    out.link_count = link_count;
    for (const SeriesRecord &r : records) {
        PlanRecord p;
        p.chapter = r.chapter;
        p.mode = r.mode;
        p.source = r.source;
        p.family = r.family;
        p.label = r.label;
        for (const SeriesTarget &t : r.targets) {
            QVariantMap m{{QStringLiteral("n_var"), t.n_var},
                          {QStringLiteral("page"), t.text.page},
                          {QStringLiteral("position"), t.text.position},
                          {QStringLiteral("title"), t.text.title}};
            if (t.text.link_id) m.insert(QStringLiteral("link_id"), *t.text.link_id);
            if (t.text.diagram_id) m.insert(QStringLiteral("diagram_id"), *t.text.diagram_id);
            p.targets << m;
        }
        out.records << p;
    }
    return out;
}

} // namespace eklo::book::editor::structured_series
