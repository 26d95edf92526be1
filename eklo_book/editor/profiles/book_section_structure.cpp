/*
 * Works out which H1 to H3 section each diagram frame of a book belongs to, and picks frames by
 * page or section range. load_context reads page texts and contents entries and hands them to
 * section_context, which walks the pages in ascending order and feeds the headings to a Builder.
 * The Builder's current path becomes the owner of the frames met under it, and select_targets
 * filters by these owners. Counters and path carry over from page to page, so pages must be walked
 * from the start and in order. Doubtful places are collected as issues; an invalid selection rule
 * throws.
 */
#include "eklo_book/editor/profiles/book_section_structure.h"

#include "eklo_book/editor/profiles/diagram_placement_store.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"
#include "eklo_core/stored_files.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <vector>

namespace eklo::book::editor::book_section_structure {

namespace bts = book_text_styles;

namespace {

// Compared with the whole title after trimming and case folding, so entries here must be in
// folded, lower-case form.
const QStringList CONTENTS_TITLES = {QString::fromUtf8("содержание"), QString::fromUtf8("оглавление"),
                                     QStringLiteral("contents"), QString::fromUtf8("зміст")};

// Zero stands for any style that is not a heading, so callers can use the result as a condition.
int heading_level(const QString &style) {
    if (style == QLatin1String("H1")) return 1;
    if (style == QLatin1String("H2")) return 2;
    if (style == QLatin1String("H3")) return 3;
    return 0;
}

// Gives the form used in issue messages, such as {1: 2, 2: 3} for the third H2 of the second H1.
QString path_text(const SectionPath &path) {
    QStringList parts;
    for (auto it = path.begin(); it != path.end(); ++it)
        parts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
    return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QJsonObject path_json(const SectionPath &path) {
    QJsonObject o;
    for (auto it = path.begin(); it != path.end(); ++it) o.insert(QString::number(it.key()), it.value());
    return o;
}

// isDigit alone would accept the digits of other scripts, hence the ASCII limit. The empty key
// needs its own test because all_of is true for an empty range.
bool numeric_key(const QString &key) {
    return !key.isEmpty() &&
           std::all_of(key.begin(), key.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; });
}

// Writes JSON in one fixed form, so that equal values give equal text for context_signature. A
// change in spacing, key order or number format here changes every signature.
void write_sorted(QString &out, const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject o = value.toObject();
        QStringList keys = o.keys();
        std::stable_sort(keys.begin(), keys.end(), [](const QString &a, const QString &b) {
            // Two numeric keys compare by value, which puts "2" before "10"; as strings they would
            // stand the other way round.
            if (numeric_key(a) && numeric_key(b)) return a.toLongLong() < b.toLongLong();
            return a < b;
        });
        out += QLatin1Char('{');
        for (int i = 0; i < keys.size(); ++i) {
            if (i) out += QStringLiteral(", ");
            core::append_json_string(out, keys[i]);
            out += QStringLiteral(": ");
            write_sorted(out, o.value(keys[i]));
        }
        out += QLatin1Char('}');
        break;
    }
    case QJsonValue::Array: {
        const QJsonArray a = value.toArray();
        out += QLatin1Char('[');
        for (int i = 0; i < a.size(); ++i) {
            if (i) out += QStringLiteral(", ");
            write_sorted(out, a[i]);
        }
        out += QLatin1Char(']');
        break;
    }
    case QJsonValue::String: core::append_json_string(out, value.toString()); break;
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // A whole number is written without a fraction, 3.0 as 3. Other values get 17 significant
        // digits, enough to tell any two doubles apart.
        if (d == static_cast<double>(static_cast<qint64>(d))) out += QString::number(static_cast<qint64>(d));
        else out += QString::number(d, 'g', 17);
        break;
    }
    case QJsonValue::Bool: out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false"); break;
    default: out += QStringLiteral("null"); break;
    }
}

// The running state of one pass over the pages.
class Builder {
public:
    SectionContext context;
    // The section in force at this point of the walk, as level to number. It is copied into nodes
    // and owners, so later headings do not alter what was recorded.
    SectionPath current;

    // Takes one heading, in reading order, and makes it the current section. The outcome depends
    // on the calls before it: it may extend the previous title, or be numbered after its earlier
    // siblings.
    void add(int level, const QString &title, int page, int line, const QString &source) {
        // The title of a contents page is no section: it leaves path, counters and the open
        // heading untouched.
        if (CONTENTS_TITLES.contains(full_case_fold(title.trimmed()))) return;
        if (last_ >= 0) {
            HeadingNode &last = context.nodes[last_];
            if (last.level == level && last.page == page && !printed_number(title) && line <= last.line + 1) {
                last.title += QStringLiteral(" / ") + title;
                return;
            }
        }
        std::vector<int> parent;
        // A missing level counts as 0, so an H3 straight under the second H1 has the parent 2, 0
        // and is counted apart from those under a real H2.
        for (int l = 1; l < level; ++l) parent.push_back(current.value(l, 0));
        // Counters are kept per parent path and level, which restarts H2 numbers under each H1. A
        // new entry starts at zero, so the first unnumbered heading becomes 1.
        int &counter = counters_[{parent, level}];
        const std::optional<int> printed = printed_number(title);
        // A printed number takes precedence and also moves the counter: after "Глава 5" an
        // unnumbered chapter becomes 6.
        const int number = printed ? *printed : counter + 1;
        counter = number;
        // A new heading closes its own level and all deeper ones: an H2 with number 4 turns {1: 2,
        // 2: 3, 3: 1} into {1: 2, 2: 4}.
        for (auto it = current.lowerBound(level); it != current.end();) it = current.erase(it);
        current.insert(level, number);
        // The search runs before the new node is appended, or the node would find itself. A
        // duplicate is reported once and still recorded.
        for (const HeadingNode &node : context.nodes)
            if (node.path == current) {
                context.issues << QStringLiteral("p%1: duplicate H%2 path %3; review section numbering.")
                                      .arg(page)
                                      .arg(level)
                                      .arg(path_text(current));
                break;
            }
        context.nodes.append({level, number, current, title, page, line, source});
        last_ = static_cast<int>(context.nodes.size()) - 1;
    }
    // Called at a non-blank line that is no heading, so that a later heading is not joined to the
    // one before that line.
    void end_heading() { last_ = -1; }

private:
    std::map<std::pair<std::vector<int>, int>, int> counters_;
    // Index in context.nodes of the heading that may still be continued, or -1. An index stays
    // valid when the list grows, unlike a pointer.
    int last_ = -1;
};

} // namespace

// This is also the input of context_signature, so a field added or renamed here changes the
// signatures. Page, link and level keys become strings, as JSON objects require.
QJsonObject SectionContext::to_json() const {
    QJsonArray node_list;
    for (const HeadingNode &n : nodes)
        node_list.append(QJsonObject{{"level", n.level},
                                     {"number", n.number},
                                     {"path", path_json(n.path)},
                                     {"title", n.title},
                                     {"page", n.page},
                                     {"line", n.line},
                                     {"source", n.source}});
    QJsonObject owner_map;
    for (auto it = owners.begin(); it != owners.end(); ++it)
        owner_map.insert(QString::number(it.key()), path_json(*it));
    QJsonArray text_list;
    for (const PageTextRow &row : texts)
        text_list.append(
            QJsonObject{{"id", row.id}, {"page", row.page}, {"language", row.language}, {"before", row.before}});
    return {{"nodes", node_list},
            {"owners", owner_map},
            {"issues", QJsonArray::fromStringList(issues)},
            {"texts", text_list}};
}

// A missing scope, first or last keeps the default of the struct, while a missing H1 or H2 becomes
// an empty string, which select_targets reads as no filter. Going through QVariant lets a filter
// be stored as a number or as text.
SectionSelection SectionSelection::from_json(const QJsonObject &rule) {
    SectionSelection s;
    if (rule.contains("scope")) s.scope = rule.value("scope").toVariant().toString();
    if (rule.contains("first")) s.first = rule.value("first");
    if (rule.contains("last")) s.last = rule.value("last");
    s.h1 = rule.value("H1").toVariant().toString();
    s.h2 = rule.value("H2").toVariant().toString();
    return s;
}

// Accepts 5, 5.0 and " +12 ", and gives nothing for 5.5, an empty string, a boolean or null.
std::optional<int> whole_number(const QJsonValue &value) {
    if (value.isDouble()) {
        const double d = value.toDouble();
        if (d != static_cast<double>(static_cast<int>(d))) return std::nullopt;
        return static_cast<int>(d);
    }
    if (value.isString()) {
        // Nine digits at most, so the largest value, 999999999, still fits an int and toInt cannot
        // overflow.
        static const QRegularExpression digits(QStringLiteral("^[+-]?\\d{1,9}$"));
        const QString text = value.toString().trimmed();
        if (!digits.match(text).hasMatch()) return std::nullopt;
        return text.toInt();
    }
    return std::nullopt;
}

// Finds a number only at the start of a title, after an optional section word and number sign.
// Emphasis marks are removed first, so "**Глава 12. Дебют**" gives 12; "Дебют 12" gives nothing,
// as does a number too large for an int.
std::optional<int> printed_number(const QString &title) {
    static const QRegularExpression marks(QStringLiteral("[*_]"));
    static const QRegularExpression start(
        QString::fromUtf8("^(?:(?:глава|chapter|раздел|section|форма|form|решение задачи)\\s*)?№?\\s*(\\d+)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    QString text = title;
    text.remove(marks);
    const auto m = start.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    bool ok = false;
    const int number = m.captured(1).toInt(&ok);
    return ok ? std::optional<int>(number) : std::nullopt;
}

// Builds the headings and the frame owners in one pass. On each page, contents entries come first,
// then the text lines with their frame tokens, and last the frames that no token placed.
SectionContext section_context(const QList<PageTextRow> &texts, const QList<BookTarget> &targets,
                               const QList<ContentsEntry> &contents, const QString &language) {
    static const QRegularExpression token(QStringLiteral("@DIAGRAM(\\d+):"));
    const QMap<int, PageTextRow> chosen = diagram_placements::choose_page_texts(texts, language);
    std::map<int, QList<ContentsEntry>> entries;
    for (const ContentsEntry &e : contents)
        if (e.level >= 1 && e.level <= 3) entries[e.page].append(e);
    std::map<int, QList<const BookTarget *>> frames;
    for (const BookTarget &t : targets) frames[t.page].append(&t);
    // A page counts if it has a text, a contents entry or a frame, so a frame on a page without
    // text still inherits the section in force. The set has no order, hence the sort.
    QSet<int> page_set(chosen.keyBegin(), chosen.keyEnd());
    for (const auto &e : entries) page_set.insert(e.first);
    for (const auto &f : frames) page_set.insert(f.first);
    QList<int> pages(page_set.begin(), page_set.end());
    std::sort(pages.begin(), pages.end());

    Builder b;
    for (const int page : pages) {
        const bool has_text = chosen.contains(page);
        const QStringList lines = has_text ? chosen[page].before.split(u'\n') : QStringList{};
        if (has_text) b.context.texts << chosen[page];
        QList<ContentsEntry> page_entries = entries.count(page) ? entries[page] : QList<ContentsEntry>{};
        // Parents must be added before their children, or an H2 would be numbered under the
        // previous H1. The stable sort keeps the given order within a level, where only the first
        // entry is used.
        std::stable_sort(page_entries.begin(), page_entries.end(),
                         [](const ContentsEntry &x, const ContentsEntry &y) { return x.level < y.level; });
        QSet<int> added_levels;
        for (const ContentsEntry &e : page_entries) {
            const QString style = QStringLiteral("H%1").arg(e.level);
            // A heading in the text takes the place of contents entries of its level, otherwise
            // the section would be counted twice. If the text has only an H2, an H1 entry for the
            // page is still added.
            const bool in_text = std::any_of(lines.begin(), lines.end(), [&](const QString &line) {
                return bts::paragraph_style(line).style == style;
            });
            if (in_text || added_levels.contains(e.level)) continue;
            added_levels.insert(e.level);
            // Line -1 places the entry before the first text line, and the check for headings at
            // the top of the page below counts it as such.
            b.add(e.level, e.title, page, -1, QStringLiteral("toc"));
        }

        // Collects every section in force on this page, starting with the one at its top after the
        // contents entries.
        QList<SectionPath> contexts = {b.current};
        const QList<const BookTarget *> page_frames = frames.count(page) ? frames[page] : QList<const BookTarget *>{};
        for (int i = 0; i < lines.size(); ++i) {
            const bts::LineStyle style = bts::paragraph_style(lines[i]);
            if (const int level = heading_level(style.style)) {
                b.add(level, lines[i].mid(style.prefix_length).trimmed(), page, i, QStringLiteral("text"));
                contexts << b.current;
            } else if (!lines[i].trimmed().isEmpty()) {
                b.end_heading();
            }
            // A token on a caption line decides the owner even if one is set; any other mention
            // counts only while the frame has none. A frame mentioned in section 1 and captioned
            // in section 2 belongs to section 2.
            const bool caption_line = diagram_placements::LEVELS.contains(style.style);
            for (auto it = token.globalMatch(lines[i]); it.hasNext();) {
                const int position = it.next().captured(1).toInt();
                for (const BookTarget *frame : page_frames)
                    if (frame->position == position && (caption_line || !b.context.owners.contains(frame->link_id)))
                        b.context.owners.insert(frame->link_id, b.current);
            }
        }
        // Every heading node of the page, those of the contents included.
        bool all_at_top = true;
        // Headings on the first two lines, or from the contents, count as the top of the page.
        // With no heading lower down, a frame without a token can take the last section of the
        // page.
        for (const HeadingNode &node : b.context.nodes)
            if (node.page == page && node.line >= 2) all_at_top = false;
        // Empty paths, from before the first heading of the book, do not count as a different
        // section.
        QList<SectionPath> non_empty;
        for (const SectionPath &c : contexts)
            if (!c.isEmpty()) non_empty << c;
        const bool uniform = std::all_of(non_empty.begin(), non_empty.end(),
                                         [&](const SectionPath &c) { return c == b.current; });
        for (const BookTarget *frame : page_frames) {
            if (b.context.owners.contains(frame->link_id)) continue;
            // The owner is clear if the page has one section, has no text to say otherwise, or has
            // its headings at the top.
            if (uniform || !has_text || all_at_top) {
                b.context.owners.insert(frame->link_id, b.current);
                continue;
            }
            // Otherwise only the levels common to all sections of the page are kept: {1: 2, 2: 1}
            // and {1: 2, 2: 2} leave {1: 2}. Two different H1 sections leave nothing, and then no
            // section range selects the frame.
            SectionPath shared;
            if (!non_empty.isEmpty())
                for (auto it = non_empty.first().begin(); it != non_empty.first().end(); ++it)
                    if (std::all_of(non_empty.begin(), non_empty.end(), [&](const SectionPath &c) {
                            return c.contains(it.key()) && c.value(it.key()) == it.value();
                        }))
                        shared.insert(it.key(), it.value());
            b.context.owners.insert(frame->link_id, shared);
            b.context.issues << QStringLiteral("p%1 #%2: no text anchor at an intra-page section boundary.")
                                    .arg(page)
                                    .arg(frame->position);
        }
    }
    return b.context;
}

// Keeps the order of the targets. The range must be whole numbers with 1 <= first <= last, whether
// it counts pages or sections, and both ends are included.
QList<BookTarget> select_targets(const SectionSelection &rule, const QList<BookTarget> &targets,
                                 const SectionContext &context) {
    const std::optional<int> first = whole_number(rule.first), last = whole_number(rule.last);
    if (!first || !last || *first < 1 || *first > *last) throw core::ValueError("Enter a valid section/page range.");
    QList<BookTarget> chosen;
    if (rule.scope == QLatin1String("pages")) {
        for (const BookTarget &t : targets)
            if (t.page >= *first && t.page <= *last) chosen << t;
        return chosen;
    }
    const int level = rule.scope == QLatin1String("H1")   ? 1
                      : rule.scope == QLatin1String("H2") ? 2
                      : rule.scope == QLatin1String("H3") ? 3
                                                          : 0;
    // An unknown scope throws rather than giving an empty selection, which would look like a valid
    // rule without hits.
    if (!level) throw core::ValueError("Choose pages, H1, H2 or H3.");
    // An empty filter or "*" lets everything through. Otherwise the number is compared as text, so
    // "2" matches section 2 but "02" does not, and a frame without that level fails.
    const auto passes = [](const QString &filter, const SectionPath &owner, int at) {
        const QString f = filter.trimmed();
        return f.isEmpty() || f == QLatin1String("*") || (owner.contains(at) && QString::number(owner.value(at)) == f);
    };
    for (const BookTarget &t : targets) {
        const SectionPath owner = context.owners.value(t.link_id);
        // A frame with no section at this level gets 0 and drops out, because first is at least 1.
        // An H2 range thus leaves out frames that stand directly under an H1.
        const int number = owner.value(level, 0);
        if (number < *first || number > *last) continue;
        // H2 numbers restart under each H1, so without this filter the range 2 to 2 takes the
        // second H2 of every chapter.
        if (level >= 2 && !passes(rule.h1, owner, 1)) continue;
        if (level == 3 && !passes(rule.h2, owner, 2)) continue;
        chosen << t;
    }
    return chosen;
}

// Loads what section_context needs for these targets, with Russian as the language of texts and
// titles.
SectionContext load_context(diagram_placement_store::PlacementRepository &repository,
                            const QList<BookTarget> &targets) {
    QList<PageTextRow> texts;
    if (!targets.isEmpty()) {
        const int last = std::max_element(targets.begin(), targets.end(), [](const BookTarget &a, const BookTarget &b) {
                             return a.page < b.page;
                         })->page;
        // Reads from page 1, not from the first target page, because section numbers and the
        // current path build up over all earlier pages.
        if (last >= 1) texts = repository.texts(1, last);
    }
    const QList<ContentsEntry> contents = repository.connection([&](translator::BooksScope &scope) {
        Cursor cursor = scope.connection->execute(
            QStringLiteral("SELECT c.num_page, c.level, t.name FROM %1book_contents c "
                           "LEFT JOIN %1content_translations t ON t.content_id = c.content_id AND t.language = 'ru' "
                           "WHERE c.book_id = ? ORDER BY c.num_page, c.content_id")
                .arg(scope.prefix),
            {repository.book_id()});
        QList<ContentsEntry> entries;
        for (const Row &row : cursor.fetchall()) {
            // A null page or level would turn into 0 through toInt, so such rows are left out.
            if (row[0].isNull() || row[1].isNull()) continue;
            entries.append({row[0].toInt(), row[1].toInt(), row[2].isNull() ? QString() : row[2].toString()});
        }
        // Ends the read transaction; fetchall has already taken the rows out of the cursor.
        scope.connection->rollback();
        return entries;
    });
    return section_context(texts, targets, contents, QStringLiteral("ru"));
}

// Equal contexts give the same SHA-256 hex string, so two states can be compared without keeping
// either. The page texts are part of it: an edit to a used text changes the signature even when no
// section or owner changes.
QString context_signature(const SectionContext &context) {
    QString text;
    write_sorted(text, context.to_json());
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace eklo::book::editor::book_section_structure
