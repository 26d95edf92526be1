/*
 * Moves frame levels between stored JSON payloads, page texts and a parent tree, with no state
 * kept between calls and results returned as new values. Levels are read in two steps:
 * heading_diagram_styles walks the book in page order and gives levels to frames that follow
 * headings, and infer_style settles one frame, taking such a level as its heading_level argument.
 * hierarchy then links records to parents, and sync_text writes their levels into a page text as
 * line prefixes. That prefix on a line with the frame's token is what infer_style looks for first,
 * so a written level takes precedence over headings and profile on the next reading.
 */
#include "eklo_book/editor/profiles/diagram_placements.h"

#include "eklo_book/styles/diagram_styles.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/text/terminology.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>
#include <numeric>

namespace eklo::book::editor::diagram_placements {

namespace bts = book_text_styles;

namespace {

// Must name the same keys that to_json writes and from_json reads. A handled key left out here
// would also be copied into `extra`, and since to_json starts from `extra`, a field reset to
// nullopt would come back with its old value.
const QStringList KNOWN_KEYS = {
    "link_id",      "page",           "position",     "style",   "title",  "style_source",  "import_type",
    "role",         "structure_rule", "section_path", "section", "parent", "parent_manual", "structured_relation",
    "task_link_id", "structure_issue"};

// JSON numbers are read as doubles, so a value counts as an integer when the round trip through
// qint64 leaves it unchanged: 7 and 7.0 pass, while 7.5, null and the string "7" give nullopt.
std::optional<qint64> integer_of(const QJsonValue &value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (d != static_cast<double>(static_cast<qint64>(d))) return std::nullopt;
    return static_cast<qint64>(d);
}

// An absent key gives nullopt, while an explicit null gives an empty string.
std::optional<QString> text_field(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return std::nullopt;
    return v.toVariant().toString();
}

// Keeps an absent flag apart from a stored false, so writing the record back adds no key that the
// payload did not have.
std::optional<bool> bool_field(const QJsonObject &o, const char *key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return std::nullopt;
    return v.toVariant().toBool();
}

bool is_d_style(const QString &style) { return LEVELS.contains(style); }

int level_number(const QString &style) { return style.mid(1).toInt(); }

// "@DIAGRAM<digits>:" at any place; the digits end at the colon, so 13 never reads as 1.
const QRegularExpression &token_start() {
    // No closing "@" is required here, unlike in complete_token, so heading_diagram_styles also
    // counts a mention whose caption is left open.
    static const QRegularExpression re(QStringLiteral("@DIAGRAM(\\d+):"));
    return re;
}

QString token_text(int position) { return QStringLiteral("@DIAGRAM%1:").arg(position); }

// The complete token of one position: "@DIAGRAM<position>:", a caption without "@" or a line break, "@".
QRegularExpression complete_token(int position) {
    return QRegularExpression(QStringLiteral("@DIAGRAM%1:[^@\\r\\n]*@").arg(position));
}

// prefix_length and `rest` refer to the trimmed copy and are not offsets into `line`. sync_text
// rewrites lines in place and therefore calls paragraph_style on the untrimmed line.
bts::LineStyle trimmed_style(const QString &line, QString *rest = nullptr) {
    const QString trimmed = line.trimmed();
    const bts::LineStyle style = bts::paragraph_style(trimmed);
    if (rest) *rest = trimmed.mid(style.prefix_length);
    return style;
}

// For reading only: a carriage return stays on its line, and an empty text gives one empty line.
// Text that is to be written back goes through lines_with_ends.
QStringList split_lines(const QString &text) { return text.split(u'\n'); }

// Lines with their ends kept, so joining them gives the text back.
QStringList lines_with_ends(const QString &text) {
    // "a\r\nb" gives "a\r\n" and "b". An empty text gives no lines, and a final line break adds no
    // empty line after it, unlike in split_lines.
    QStringList lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            lines << text.mid(start);
            break;
        }
        lines << text.mid(start, end - start + 1);
        start = end + 1;
    }
    return lines;
}

// The line feed has to go first, because the carriage return of "\r\n" is at the end only after
// that.
QString without_line_end(const QString &line) {
    QString out = line;
    if (out.endsWith(u'\n')) out.chop(1);
    if (out.endsWith(u'\r')) out.chop(1);
    return out;
}

// Makes titles comparable despite emphasis marks, case and outer blanks: "**Main Task** " and
// "main task" both become "main task". Marks go before trimming, so blanks just inside them are
// trimmed too.
QString normalised(const QString &text) {
    static const QRegularExpression marks(QStringLiteral("[*_]+"));
    QString out = text;
    out.remove(marks);
    return eklo::book::full_case_fold(out.trimmed());
}

} // namespace

QMap<int, PageTextRow> choose_page_texts(const QList<PageTextRow> &rows, const QString &language) {
    QList<PageTextRow> ordered = rows;
    // false sorts before true, so the preferred language leads its page and the others follow by
    // code.
    std::stable_sort(ordered.begin(), ordered.end(), [&](const PageTextRow &a, const PageTextRow &b) {
        const auto key = [&](const PageTextRow &r) {
            return std::make_tuple(r.page, r.language != language, r.language);
        };
        return key(a) < key(b);
    });
    QMap<int, PageTextRow> chosen;
    // The first row that is not blank wins. With a blank "ru" row and filled "de" and "en" rows,
    // "de" is chosen; a page with blank rows only gets no entry.
    for (const PageTextRow &row : ordered)
        if (!chosen.contains(row.page) && !row.before.trimmed().isEmpty()) chosen.insert(row.page, row);
    return chosen;
}

QJsonObject PlacementRecord::to_json() const {
    // Starting from `extra` lets the typed fields overwrite it, so a value kept there because it
    // could not be read gives way once its field is set.
    QJsonObject o = extra;
    o["link_id"] = link_id;
    o["page"] = page;
    o["position"] = position;
    o["style"] = style;
    const auto put = [&o](const char *key, const auto &value) {
        if (value) o[QLatin1String(key)] = *value;
    };
    put("title", title);
    put("style_source", style_source);
    put("import_type", import_type);
    put("role", role);
    put("structure_rule", structure_rule);
    put("section_path", section_path);
    put("section", section);
    // An absent parent and a null parent are different payloads, and `parent` alone cannot tell
    // them apart; has_parent decides whether the key is written.
    if (has_parent) o["parent"] = parent ? QJsonValue(*parent) : QJsonValue(QJsonValue::Null);
    put("parent_manual", parent_manual);
    put("structured_relation", structured_relation);
    put("task_link_id", task_link_id);
    put("structure_issue", structure_issue);
    // Guards against a revision that a caller put into `extra`; from_json itself does not copy it
    // there.
    o.remove("_revision");
    return o;
}

PlacementRecord PlacementRecord::from_json(const QJsonObject &payload) {
    PlacementRecord r;
    const auto link = integer_of(payload.value("link_id"));
    const auto page = integer_of(payload.value("page"));
    const auto position = integer_of(payload.value("position"));
    if (!link || !page || !position) throw core::ValueError("Invalid placement record.");
    r.link_id = *link;
    r.page = static_cast<int>(*page);
    r.position = static_cast<int>(*position);
    r.style = payload.value("style").toVariant().toString();
    r.title = text_field(payload, "title");
    r.style_source = text_field(payload, "style_source");
    r.import_type = text_field(payload, "import_type");
    r.role = text_field(payload, "role");
    r.structure_rule = text_field(payload, "structure_rule");
    if (payload.value("section_path").isObject()) r.section_path = payload.value("section_path").toObject();
    if (const auto section = integer_of(payload.value("section"))) r.section = static_cast<int>(*section);
    r.has_parent = payload.contains("parent");
    r.parent = integer_of(payload.value("parent"));
    r.parent_manual = bool_field(payload, "parent_manual");
    r.structured_relation = bool_field(payload, "structured_relation");
    r.task_link_id = integer_of(payload.value("task_link_id"));
    r.structure_issue = text_field(payload, "structure_issue");
    r.revision = static_cast<int>(integer_of(payload.value("_revision")).value_or(0));
    for (auto it = payload.begin(); it != payload.end(); ++it)
        if (!KNOWN_KEYS.contains(it.key()) && it.key() != QLatin1String("_revision")) r.extra.insert(it.key(), *it);
    // A known key whose value had a type we do not read stays as it was.
    const QJsonObject read = r.to_json();
    // Comparing with a fresh to_json finds the values that were dropped. A "section" stored as the
    // string "2" fails integer_of, is missing from `read`, and so goes into `extra` to be written
    // back unchanged.
    for (const QString &key : KNOWN_KEYS)
        if (payload.contains(key) && !read.contains(key)) r.extra.insert(key, payload.value(key));
    return r;
}

QMap<qint64, QString> heading_diagram_styles(const QList<BookTarget> &targets, const QList<PageTextRow> &texts,
                                             const QList<QPair<int, int>> &contents) {
    // One text per page is read, so a heading repeated in several translations counts once.
    QMap<int, QString> chosen;
    for (const PageTextRow &row : choose_page_texts(texts)) chosen.insert(row.page, row.before);
    std::map<int, QList<const BookTarget *>> frames;
    for (const BookTarget &t : targets) frames[t.page].append(&t);
    std::map<int, QList<int>> levels;
    for (const auto &[page, level] : contents)
        if (level == 1 || level == 2) levels[page].append(level);

    // Pages without frames are visited too, because a heading there can set the level of a frame
    // on a later page.
    QSet<int> pages(chosen.keyBegin(), chosen.keyEnd());
    for (const auto &entry : frames) pages.insert(entry.first);
    for (const auto &entry : levels) pages.insert(entry.first);
    QList<int> ordered(pages.begin(), pages.end());
    std::sort(ordered.begin(), ordered.end());

    // Levels waiting for the next frames, in order. The list lives outside the page loop, so it
    // carries over page ends.
    QStringList pending;
    const auto heading = [&pending](const QString &style) {
        // An H1 drops whatever was still waiting; an H2 queues behind it. H1, H2 and H2 with no
        // frame between leave D1 and D2: the next frame gets D1, the one after it D2, and a third
        // gets no entry.
        if (style == QLatin1String("H1")) pending = {QStringLiteral("D1")};
        else if (!pending.contains(QStringLiteral("D2"))) pending << QStringLiteral("D2");
    };
    QMap<qint64, QString> result;
    for (const int page : ordered) {
        const QStringList lines = split_lines(chosen.value(page));
        QList<int> entry_levels = levels.count(page) ? levels[page] : QList<int>{};
        // Level 1 has to come before level 2, since an H1 handled second would discard the D2 just
        // queued.
        std::sort(entry_levels.begin(), entry_levels.end());
        for (const int level : entry_levels) {
            const QString style = QStringLiteral("H%1").arg(level);
            // A heading line found in the text is handled at its own place in the line loop below;
            // counting it here as well would queue its level too early.
            const bool in_text = std::any_of(lines.begin(), lines.end(),
                                             [&](const QString &l) { return trimmed_style(l).style == style; });
            if (!in_text) heading(style);
        }

        QList<const BookTarget *> page_frames = frames.count(page) ? frames[page] : QList<const BookTarget *>{};
        std::stable_sort(page_frames.begin(), page_frames.end(),
                         [](const BookTarget *a, const BookTarget *b) { return a->position < b->position; });
        // Anchor line of each position: the smallest (priority, line index) of its mentions.
        QMap<int, std::pair<int, int>> anchor;
        for (int i = 0; i < lines.size(); ++i) {
            QString rest;
            const bool d_line = is_d_style(trimmed_style(lines[i], &rest).style);
            for (auto it = token_start().globalMatch(lines[i]); it.hasNext();) {
                const auto m = it.next();
                const int position = m.captured(1).toInt();
                const int priority = (d_line || rest.startsWith(m.captured(0))) ? 0 : 1;
                const std::pair<int, int> key{priority, i};
                if (!anchor.contains(position) || key < anchor[position]) anchor[position] = key;
            }
        }
        QSet<const BookTarget *> served;
        // Takes one waiting level, if there is one. A frame served while nothing waits gets no
        // entry but still counts as served, so it cannot take a later level.
        const auto serve = [&](const BookTarget *frame) {
            served.insert(frame);
            if (!pending.isEmpty()) result.insert(frame->link_id, pending.takeFirst());
        };
        for (int i = 0; i < lines.size(); ++i) {
            const QString style = trimmed_style(lines[i]).style;
            // The heading is queued before the tokens of the same line are read, so a frame
            // anchored on a heading line gets that heading's level.
            if (style == QLatin1String("H1") || style == QLatin1String("H2")) heading(style);
            for (auto it = token_start().globalMatch(lines[i]); it.hasNext();) {
                const int position = it.next().captured(1).toInt();
                if (!anchor.contains(position) || anchor[position].second != i) continue;
                // One mention serves one frame. If two frames share a position, the second waits
                // for another token on the anchor line or for the end of the page.
                for (const BookTarget *frame : page_frames)
                    if (frame->position == position && !served.contains(frame)) {
                        serve(frame);
                        break;
                    }
            }
        }
        // Frames without a mention come after the page's text, in position order, and before the
        // next page, so they can still take a waiting level.
        for (const BookTarget *frame : page_frames)
            if (!served.contains(frame)) serve(frame);
    }
    return result;
}

StyleChoice infer_style(const BookTarget &target, const QStringList &texts, const std::optional<QVariantMap> &profile,
                        const QString &default_level, const std::optional<QString> &heading_level) {
    const QString token = token_text(target.position);
    // Distinct levels over all the given texts: the same level in three languages counts once, and
    // lines without a D style are no evidence.
    QStringList found;
    for (const QString &text : texts)
        for (const QString &line : split_lines(text)) {
            if (!line.contains(token)) continue;
            const QString style = trimmed_style(line).style;
            if (is_d_style(style) && !found.contains(style)) found << style;
        }
    if (found.size() == 1) return {found.first(), QStringLiteral("text"), {}};
    // A conflict ends the search at the default level, so that neither a heading nor the profile
    // hides the disagreement.
    if (found.size() > 1)
        return {default_level, QStringLiteral("default"), QStringLiteral("Conflicting D styles in translations")};
    if (heading_level) return {*heading_level, QStringLiteral("heading"), {}};
    if (!target.title.trimmed().isEmpty()) {
        // The title is styled as if it were a line of text, and the level is read back from the
        // prefix this puts on it.
        const QString styled = bts::assign_diagram_styles(target.title, profile, target.page);
        const QString style = bts::paragraph_style(styled).style;
        if (is_d_style(style)) return {style, QStringLiteral("profile"), {}};
    }
    return {default_level, QStringLiteral("default"), {}};
}

QList<PlacementRecord> hierarchy(const QList<PlacementRecord> &records, int deepest) {
    for (const PlacementRecord &r : records)
        if (!r.style.isEmpty() && !is_d_style(r.style)) throw core::ValueError(QString::fromUtf8("Choose D0–D3."));
    QList<PlacementRecord> out = records;
    const auto level_of = [](const PlacementRecord &r) { return r.style.isEmpty() ? 1 : level_number(r.style); };
    const auto place = [](const PlacementRecord &r) {
        return std::make_tuple(r.section.value_or(0), r.page, r.position);
    };
    // Records are visited by section, page and position through indices, so `out` keeps the
    // input's order.
    QList<int> order(out.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return place(out[a]) < place(out[b]); });
    // With duplicate link ids the first record in input order is the one a parent reference finds.
    QMap<qint64, int> by_link;
    for (int i = 0; i < out.size(); ++i)
        if (!by_link.contains(out[i].link_id)) by_link.insert(out[i].link_id, i);

    std::map<int, int> stack; // level -> record index
    std::optional<int> previous_section;
    for (const int index : order) {
        PlacementRecord &r = out[index];
        const int section = r.section.value_or(0);
        // Open levels do not cross a section border, so the first D2 of a new section cannot
        // attach to a D1 of the section before.
        if (previous_section && *previous_section != section) stack.clear();
        previous_section = section;
        const int level = level_of(r);
        r.structure_issue = level > deepest ? QStringLiteral("Level is outside the selected hierarchy") : QString();
        r.has_parent = true;
        // A D0 frame has no parent and leaves the stack alone: in D1, D0, D2 the D2 still belongs
        // to the D1.
        if (level == 0) {
            r.parent.reset();
            continue;
        }
        const bool manual = r.parent_manual.value_or(false);
        // A saved task link gives the parent directly, whatever the levels and the order. Such a
        // frame skips the stack, so later frames do not nest under it. A manual parent takes
        // precedence, and a link to the record itself is ignored.
        if (r.structured_relation.value_or(false) && r.task_link_id && *r.task_link_id != r.link_id && !manual) {
            if (by_link.contains(*r.task_link_id)) r.parent = *r.task_link_id;
            else {
                r.parent.reset();
                r.structure_issue = QStringLiteral("Missing task from saved text structure");
            }
            continue;
        }
        std::optional<int> parent;
        if (manual) {
            const std::optional<qint64> named = r.parent;
            // A parent set by hand has to be exactly one level up, in the same section and earlier
            // by page and position. The strict comparison also rules out the frame itself, and
            // together these rules exclude cycles among manual parents.
            const bool valid = [&] {
                if (!named || !by_link.contains(*named)) return false;
                const PlacementRecord &p = out[by_link[*named]];
                return level_of(p) == level - 1 && p.section.value_or(0) == section &&
                       std::make_pair(p.page, p.position) < std::make_pair(r.page, r.position);
            }();
            if (valid) parent = by_link[*named];
            else r.structure_issue = QStringLiteral("Invalid parent");
        } else if (level > 1 && stack.count(level - 1)) {
            parent = stack[level - 1];
        }
        r.parent = parent ? std::optional<qint64>(out[*parent].link_id) : std::nullopt;
        if (level > 1 && !parent) r.structure_issue = QStringLiteral("Missing D%1 parent").arg(level - 1);
        // Closes this level and the deeper ones. In D1, D2, D1, D3 the second D1 removes the D2,
        // so the D3 is reported as missing a D2 parent instead of joining the earlier branch.
        stack.erase(stack.lower_bound(level), stack.end());
        stack[level] = index;
    }
    return out;
}

SyncedText sync_text(const QString &text, const QList<PlacementRecord> &records,
                     const std::optional<QVariantMap> &profile) {
    SyncedText out;
    QStringList lines = lines_with_ends(text);
    // Which lines the profile would style as stand-alone captions, styled once for the whole text:
    // a line this function rewrites carries a D prefix afterwards, which the profile never changes.
    QStringList bare_lines;
    for (const QString &line : lines) bare_lines << without_line_end(line);
    // The records are taken to belong to one page, so the first one supplies the page number for
    // the profile.
    const QStringList styled = bts::assign_diagram_styles(bare_lines.join(u'\n'), profile,
                                                          records.isEmpty() ? 1 : records.first().page)
                                   .split(u'\n');
    // Comparing by index is valid only while styling keeps the number of lines; if it differs, no
    // line counts as a profile caption.
    const auto profile_caption = [&](int i) {
        return styled.size() == bare_lines.size() && styled[i] != bare_lines[i];
    };
    // A line that also holds another record's token is left alone: once styled, it would be a
    // heading of both, and the two records would undo each other on every later synchronisation.
    QList<QRegularExpression> tokens;
    // Runs parallel to `records`, with the same index in both.
    for (const PlacementRecord &record : records) tokens << complete_token(record.position);
    const auto other_frame_on = [&](const QString &line, int position) -> std::optional<int> {
        for (qsizetype k = 0; k < records.size(); ++k)
            if (records[k].position != position && tokens[k].match(line).hasMatch()) return records[k].position;
        return std::nullopt;
    };
    for (qsizetype r = 0; r < records.size(); ++r) {
        const PlacementRecord &record = records[r];
        const QString prefix = bts::style_prefix(record.style);
        const QRegularExpression &token = tokens[r];
        const QString title = record.title ? normalised(*record.title) : QString();
        const auto after_prefix = [](const QString &line) {
            const QString bare = without_line_end(line);
            return bare.mid(bts::paragraph_style(bare).prefix_length);
        };
        bool mentioned = false;
        QList<int> candidates;
        // Earlier records may already have rewritten lines in this pass, but lines are replaced
        // and not added or removed, so the indices still fit `styled`.
        for (int i = 0; i < lines.size(); ++i) {
            const QString bare = without_line_end(lines[i]);
            if (!token.match(bare).hasMatch()) continue;
            mentioned = true;
            bool candidate = is_d_style(bts::paragraph_style(bare).style) || profile_caption(i);
            if (!candidate) {
                const QString rest = after_prefix(lines[i]).trimmed();
                const auto m = token.match(rest);
                // A plain line qualifies when the token opens it and is followed by nothing or by
                // the title. "@DIAGRAM4:x@ Main task" fits the title "Main task"; "see
                // @DIAGRAM4:x@" is a mention in running text and is left alone.
                if (m.hasMatch() && m.capturedStart() == 0) {
                    const QString tail = rest.mid(m.capturedEnd());
                    candidate = tail.trimmed().isEmpty() || (!title.isEmpty() && normalised(tail) == title);
                }
            }
            if (candidate) candidates << i;
        }
        // The title search is used only when no line holds the token, so a frame mentioned in a
        // sentence is not matched to some other line with the same words.
        if (!mentioned && !title.isEmpty())
            for (int i = 0; i < lines.size(); ++i)
                if (normalised(after_prefix(lines[i])) == title) candidates << i;
        if (candidates.size() > 1) {
            out.issues << QStringLiteral("Frame %1: multiple headings").arg(record.position);
            continue;
        }
        if (candidates.isEmpty()) {
            // A frame with mentions in running text only has no caption line to style, which is
            // not reported as an issue.
            if (!mentioned)
                out.issues << QStringLiteral("Frame %1: no matching text link or heading").arg(record.position);
            continue;
        }
        QString &line = lines[candidates.first()];
        const bts::LineStyle old = bts::paragraph_style(without_line_end(line));
        // Section headings and contents lines keep their style, since a D prefix would replace it
        // and take the heading out of the book's structure.
        if (old.style == QLatin1String("H0") || old.style == QLatin1String("H1") || old.style == QLatin1String("H2") ||
            old.style.startsWith(QLatin1String("TOC"))) {
            out.issues << QStringLiteral("Frame %1: section heading retained").arg(record.position);
            continue;
        }
        if (const auto other = other_frame_on(without_line_end(line), record.position)) {
            out.issues << QStringLiteral("Frame %1: line shared with frame %2").arg(record.position).arg(*other);
            continue;
        }
        // Blanks at the start of the body would read as part of the new prefix next time.
        QString body = line.mid(old.prefix_length);
        qsizetype blanks = 0;
        while (blanks < body.size() && (body[blanks] == u' ' || body[blanks] == u'\t')) ++blanks;
        body.remove(0, blanks);
        // A line found by its title gets a token with an empty caption, which complete_token
        // accepts, so the next run finds it by position. For frame 4, "Main task" becomes the
        // prefix, then "@DIAGRAM4:@Main task".
        if (!token.match(body).hasMatch()) body.prepend(QStringLiteral("@DIAGRAM%1:@").arg(record.position));
        const QString replaced = prefix + body;
        // `body` still has its line end, so an already synchronised line compares equal and a
        // repeated run does not count it as changed.
        if (replaced != line) {
            line = replaced;
            ++out.changed;
        }
    }
    out.text = lines.join(QString());
    return out;
}

} // namespace eklo::book::editor::diagram_placements
