/*
 * Turns printed diagram mentions and captions in page text into "@DIAGRAM<position>:<label>@"
 * links and works out which diagram a printed label belongs to. diagram_caption_positions matches
 * captions to boxes by geometry, and its map tells link_first_diagram_title_mentions which
 * position a printed number means. link_profile_diagrams is a separate route driven by a profile:
 * it links literal PDF captions first and then runs diagram_links over the result. The database
 * readers supply boxes or frames from the same page_diagram_links table but number them
 * differently, so their positions are not interchangeable.
 */
#include "eklo_book/editor/wud_text/diagram_title_links.h"

#include "eklo_book/editor/profiles/diagram_links.h"
#include "eklo_book/editor/profiles/diagram_profiles.h"
#include "eklo_book/editor/slots/book_slots.h"
#include "eklo_book/editor/wud_text/text_regex.h"
#include "eklo_book/editor/wud_text/text_repair.h"
#include "eklo_core/logging.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace eklo::book::editor::wud_text {

namespace dp = diagram_profiles;

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo.book.editor.wud_text.links"));
    return logger;
}

// The label runs to the next "@", so a label cannot contain that sign itself.
const QString TOKEN = QStringLiteral("@DIAGRAM\\d+:[^@]*@");

} // namespace

// Kinds beginning with "фиг" or "fig" share one key and every other kind, even an empty one,
// counts as a diagram. So "Фиг. 5" and "Fig. 5" are the same label, while "Диа. 5" is another one.
LabelKey printed_diagram_label_key(const QString &kind, int number) {
    const QString folded = dp::case_fold(kind.trimmed());
    const bool figure = folded.startsWith(QStringLiteral("фиг")) || folded.startsWith(QStringLiteral("fig"));
    return {figure ? QStringLiteral("figure") : QStringLiteral("diagram"), number};
}

bool text_has_diagram_links(const QString &content) { return search(content, TOKEN, true); }

// The gap is measured to the previous value, not to the start of the cluster, so values can chain:
// 0, 40, 80 with tolerance 45 form one cluster with mean 40, while 0, 40, 90 give 20 and 90.
QList<double> cluster_axis_values(QList<double> values, double tolerance) {
    std::sort(values.begin(), values.end());
    QList<double> out;
    QList<double> cluster;
    for (const double v : values) {
        if (!cluster.isEmpty() && v - cluster.back() > tolerance) {
            double sum = 0;
            for (const double c : cluster) sum += c;
            out << sum / double(cluster.size());
            cluster.clear();
        }
        cluster << v;
    }
    // The loop closes a cluster only when a gap follows, so the last one is still open here.
    if (!cluster.isEmpty()) {
        double sum = 0;
        for (const double c : cluster) sum += c;
        out << sum / double(cluster.size());
    }
    return out;
}

// The hyphen test looks at the text joined so far, so a word may run over several lines. When the
// next line counts as a continuation, "пози-" and "ция" become "позиция"; otherwise the hyphen
// stays and a space follows.
QString join_wrapped_pdf_lines(const QStringList &lines) {
    QString result;
    for (const QString &raw : lines) {
        const QString line = raw.simplified();
        if (line.isEmpty()) continue;
        if (result.isEmpty()) {
            result = line;
            continue;
        }
        if (search(result, QStringLiteral("[a-zа-яёіїєґ]-$"), true) && looks_like_word_continuation(line)) {
            // The separate prefix "ко-" keeps its hyphen, because there it belongs to the spelling
            // and is not a line break mark.
            if (search(result, QStringLiteral("(?:^|\\s)ко-$"), true)) result += line;
            else {
                result.chop(1);
                result += line;
            }
        } else result += u' ' + line;
    }
    return result.trimmed();
}

// Returns the new text and the number of links written, those appended at the end included.
// Without patterns the default title pattern is used; a given but empty list returns the content
// unchanged, even with ensure_all.
std::pair<QString, int> link_first_diagram_title_mentions(const QString &content, int link_count,
                                                          const std::optional<QStringList> &patterns, bool ensure_all,
                                                          const CaptionPositions &caption_positions) {
    // Empty content goes on with ensure_all, since the appended links alone can then make up the
    // text.
    if (link_count <= 0 || (content.isEmpty() && !ensure_all)) return {content, 0};
    // Links already in the text hold their positions, so no second link is written for them, and
    // their spans are kept to avoid linking inside them.
    QList<std::pair<qsizetype, qsizetype>> tokens;
    QSet<int> used;
    for (auto it = rx(QStringLiteral("@DIAGRAM(\\d+):[^@]*@"), true).globalMatch(content); it.hasNext();) {
        const auto m = it.next();
        tokens.append({m.capturedStart(), m.capturedEnd()});
        used.insert(m.captured(1).toInt());
    }
    const QStringList list = patterns ? *patterns : QStringList{DIAGRAM_TITLE_PATTERN};
    if (list.isEmpty()) return {content, 0};
    struct Candidate {
        QRegularExpressionMatch match;
        int pattern;
        bool heading;
    };
    QList<Candidate> candidates;
    for (qsizetype p = 0; p < list.size(); ++p)
        for (auto it = rx(list[p], true).globalMatch(content); it.hasNext();)
            candidates.append({it.next(), int(p), list[p] == FIGURE_TITLE_PATTERN});
    if (candidates.isEmpty() && !ensure_all) return {content, 0};
    // Matches are taken in reading order. Where two patterns match at the same place, the one
    // listed first is handled first and the other then falls inside its span.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.match.capturedStart() != b.match.capturedStart())
            return a.match.capturedStart() < b.match.capturedStart();
        return a.pattern < b.pattern;
    });
    QSet<LabelKey> seen;
    struct Replacement {
        qsizetype start, end;
        QString text;
    };
    QList<Replacement> replacements;
    for (const Candidate &c : candidates) {
        const QString kind = c.match.captured(QStringLiteral("kind"));
        const LabelKey key = printed_diagram_label_key(kind.isEmpty() ? QString::number(c.pattern) : kind,
                                                       c.match.captured(QStringLiteral("number")).toInt());
        // Only the first mention of a label is considered. The key is recorded before a position
        // is sought, so a later mention is not tried when the first finds none.
        if (seen.contains(key)) continue;
        seen.insert(key);
        int position = 0;
        // With caption positions the printed number is only a key: if diagram 57 maps to position
        // 2, "57" links to @DIAGRAM2. A label may have several positions, and the first free one
        // is taken.
        if (!caption_positions.isEmpty()) {
            for (const int p : caption_positions.value(key))
                if (!used.contains(p)) {
                    position = p;
                    break;
                }
            if (!position) continue;
        } else {
            // Without captions the printed number is itself the position, so with three links on
            // the page a mention of number 5 is left as it is.
            position = key.second;
            if (position < 1 || position > link_count || used.contains(position)) continue;
        }
        used.insert(position);
        const qsizetype start = c.match.capturedStart();
        // A link inside another would put an "@" into the outer label and end it too early.
        const bool inside = std::any_of(tokens.begin(), tokens.end(),
                                        [&](const auto &t) { return start >= t.first && start < t.second; }) ||
                            std::any_of(replacements.begin(), replacements.end(),
                                        [&](const Replacement &r) { return start >= r.start && start < r.end; });
        if (inside) continue;
        QString label = c.match.captured().simplified();
        const QString prefix = c.match.captured(QStringLiteral("prefix"));
        if (!prefix.isEmpty()) label = c.match.captured().mid(prefix.size()).trimmed();
        if (c.heading) {
            // Emphasis marks and spaces are peeled from both ends, as the heading mark is added
            // below: "**Фигура 3**" at position 1 becomes "### @DIAGRAM1:Фигура 3@".
            qsizetype a = 0, b = label.size();
            while (a < b && (label[a] == u'*' || label[a].isSpace())) ++a;
            while (b > a && (label[b - 1] == u'*' || label[b - 1].isSpace())) --b;
            label = label.mid(a, b - a).simplified();
        }
        const QString token = QStringLiteral("@DIAGRAM%1:%2@").arg(position).arg(label);
        replacements.append({start, c.match.capturedEnd(), c.heading ? QStringLiteral("### ") + token : token});
    }
    if (replacements.isEmpty() && !ensure_all) return {content, 0};
    std::sort(replacements.begin(), replacements.end(),
              [](const Replacement &a, const Replacement &b) { return a.start < b.start; });
    QString text;
    // Offsets refer to the original content, so the result is built from left to right in a new
    // string instead of editing in place, which would shift later offsets.
    qsizetype at = 0;
    for (const Replacement &r : replacements) {
        if (r.start < at) continue;
        text += content.mid(at, r.start - at) + r.text;
        at = r.end;
    }
    text += content.mid(at);
    int written = int(replacements.size());
    if (ensure_all) {
        QStringList appended;
        for (int position = 1; position <= link_count; ++position) {
            if (used.contains(position)) continue;
            // Both %1 marks are filled by the one arg call, so position 4 gives
            // "@DIAGRAM4:Диаграмма 4@". This wording stays when no caption is known for the
            // position.
            QString line = QStringLiteral("@DIAGRAM%1:Диаграмма %1@").arg(position);
            // The map is searched backwards, from position to label, to recover the printed
            // number: position 2 under diagram 57 gives "@DIAGRAM2:Диа. 57@".
            for (auto it = caption_positions.cbegin(); it != caption_positions.cend(); ++it)
                if (it.value().contains(position)) {
                    line = it.key().first == QStringLiteral("figure")
                               ? QStringLiteral("### @DIAGRAM%1:Фигура %2@").arg(position).arg(it.key().second)
                               : QStringLiteral("@DIAGRAM%1:Диа. %2@").arg(position).arg(it.key().second);
                    break;
                }
            appended << line;
        }
        if (!appended.isEmpty()) {
            while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
            text = (text.isEmpty() ? QString() : text + QStringLiteral("\n\n")) + appended.join(u'\n') + u'\n';
            written += int(appended.size());
        }
    }
    return {text, written};
}

// Boxes choose in position order and a caption is used once, so an earlier box can take a caption
// that a later one would also accept. A box without a caption is left out of the map, and equal
// labels collect several positions under one key.
CaptionPositions diagram_caption_positions(const PdfPageDict &page, const QList<GridBox> &boxes) {
    CaptionPositions out;
    if (boxes.isEmpty()) return out;
    struct Caption {
        LabelKey key;
        QRectF box;
        bool taken = false;
    };
    QList<Caption> captions;
    const QRegularExpression &pattern = rx(PRINTED_CAPTION_LINE_PATTERN, true);
    for (const PdfTextBlock &block : page.blocks)
        for (const PdfTextLine &line : block.lines) {
            // The text of a line may be split over spans with different formatting, so the spans
            // are joined before matching.
            QString text;
            for (const PdfTextSpan &span : line.spans) text += span.text;
            const auto m = pattern.match(text.trimmed());
            if (!m.hasMatch()) continue;
            captions.append({printed_diagram_label_key(m.captured(QStringLiteral("kind")),
                                                       m.captured(QStringLiteral("number")).toInt()),
                             line.bbox});
        }
    QList<GridBox> ordered = boxes;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const GridBox &a, const GridBox &b) { return a.position < b.position; });
    for (const GridBox &box : ordered) {
        qsizetype best = -1;
        double best_v = 0, best_h = 0;
        for (qsizetype i = 0; i < captions.size(); ++i) {
            const Caption &c = captions[i];
            if (c.taken) continue;
            const double cx = c.box.center().x();
            // For a box from x 100 to 250 with its bottom at 300, a caption centred at 80 is
            // accepted and one at 70 is not. Its top may lie up to 22 units above or below the
            // bottom, so 322 passes and 323 fails.
            if (cx < box.box.left() - 25.0 || cx > box.box.right() + 25.0) continue;
            const double v = std::abs(c.box.top() - box.box.bottom());
            if (v > 22.0) continue;
            const double h = std::abs(cx - box.box.center().x());
            // Vertical distance decides; the horizontal one is compared only when the vertical
            // distances are equal.
            if (best < 0 || v < best_v || (v == best_v && h < best_h)) {
                best = i;
                best_v = v;
                best_h = h;
            }
        }
        if (best < 0) continue;
        captions[best].taken = true;
        out[captions[best].key] << box.position;
    }
    return out;
}

// The result has one number per box, in position order, or is empty. Boxes under the same heading
// repeat its number.
QList<int> task_diagram_numbers_for_page(const QList<caption_ocr::PageTextLine> &lines, const QList<GridBox> &boxes) {
    if (boxes.isEmpty()) return {};
    struct Heading {
        int number;
        double centre, top;
    };
    QList<Heading> headings;
    // The heading must fill the whole line, so "Задача 12" counts but a sentence that mentions it
    // does not.
    for (const caption_ocr::PageTextLine &line : lines)
        if (const auto m = rx(QStringLiteral("\\A(?:задача|завдання|problem|task)\\s+(\\d{1,3})\\z"), true)
                               .match(line.text.trimmed());
            m.hasMatch())
            headings.append({m.captured(1).toInt(), line.box.center().x(), line.box.top()});
    if (headings.isEmpty()) return {};
    QList<double> centres;
    for (const Heading &h : headings) centres << h.centre;
    const QList<double> columns = cluster_axis_values(centres, 45.0);
    // Columns cannot be empty here because at least one heading was found. They are ascending, so
    // a tie goes to the left column.
    const auto nearest = [&](double x) {
        qsizetype best = 0;
        for (qsizetype i = 1; i < columns.size(); ++i)
            if (std::abs(columns[i] - x) < std::abs(columns[best] - x)) best = i;
        return best;
    };
    QList<GridBox> ordered = boxes;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const GridBox &a, const GridBox &b) { return a.position < b.position; });
    QList<int> out;
    for (const GridBox &box : ordered) {
        const qsizetype column = nearest(box.box.center().x());
        const Heading *best = nullptr;
        // The lowest heading in the column that starts no more than 8 units below the top of the
        // box wins: with headings at 100 and 400, a box at 395 takes the second, as 400 is within
        // 403.
        for (const Heading &h : headings)
            if (nearest(h.centre) == column && h.top <= box.box.top() + 8.0 && (!best || h.top > best->top)) best = &h;
        // One box without a heading voids the whole page, since a shorter list would no longer
        // line up with the boxes.
        if (!best) return {};
        out << best->number;
    }
    return out;
}

int page_diagram_link_count(Cursor &cursor, const std::optional<DatabaseConfig> &config, qint64 page_id) {
    cursor.execute(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE page_id = %2")
                       .arg(_dgr_table_name(config, QStringLiteral("page_diagram_links")), _dgr_placeholder(config)),
                   {page_id});
    const auto row = cursor.fetchone();
    return row ? (*row)[0].toInt() : 0;
}

// Rows with a missing position or coordinate are skipped, so the list can be shorter than
// page_diagram_link_count. Positions are the stored ones, and the coordinates are two opposite
// corners, not a corner and a size.
QList<GridBox> diagram_grid_boxes_for_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                           qint64 page_id) {
    cursor.execute(QStringLiteral("SELECT position_on_page, x0, y0, x1, y1 FROM %1 WHERE page_id = %2 "
                                  "ORDER BY position_on_page")
                       .arg(_dgr_table_name(config, QStringLiteral("page_diagram_links")), _dgr_placeholder(config)),
                   {page_id});
    QList<GridBox> out;
    for (const Row &row : cursor.fetchall()) {
        if (row[0].isNull() || row[1].isNull() || row[2].isNull() || row[3].isNull() || row[4].isNull()) continue;
        out.append({row[0].toInt(), QRectF(QPointF(row[1].toDouble(), row[2].toDouble()),
                                           QPointF(row[3].toDouble(), row[4].toDouble()))});
    }
    return out;
}

// Frames are numbered 1, 2, 3 by rank, whatever the stored positions are: 2, 5, 7 become 1, 2, 3.
// No row is dropped, because that would shift the later ranks; a missing coordinate leaves the
// frame's initial value.
QList<caption_ocr::Frame> profile_frames_for_page(Cursor &cursor, const std::optional<DatabaseConfig> &config,
                                                  qint64 page_id) {
    cursor.execute(QStringLiteral("SELECT link_id, x0, y0, x1, y1 FROM %1 WHERE page_id = %2 "
                                  "ORDER BY position_on_page, link_id")
                       .arg(_dgr_table_name(config, QStringLiteral("page_diagram_links")), _dgr_placeholder(config)),
                   {page_id});
    QList<caption_ocr::Frame> out;
    int rank = 0;
    for (const Row &row : cursor.fetchall()) {
        caption_ocr::Frame frame;
        frame.position = ++rank;
        frame.link_id = row[0].toLongLong();
        for (int k = 0; k < 4; ++k)
            if (!row[k + 1].isNull()) frame.box[size_t(k)] = row[k + 1].toDouble();
        out << frame;
    }
    return out;
}

// Captions come from the PDF page when one is given, and labels from the profile. The count
// returned adds up both linking passes, while the issues come from the second alone.
ProfileLinkResult link_profile_diagrams(const QString &text, const QJsonObject &profile, int page_number,
                                        const QList<caption_ocr::Frame> &frames, const caption_ocr::CaptionPage *page,
                                        bool ensure_all, const QString &anchor_text, bool preserve_mentions) {
    const QJsonObject scope = dp::effective(profile, page_number);
    dp::CaptionMap captions;
    QList<caption_ocr::LiteralCaption> literal;
    if (page) {
        try {
            captions = diagram_links::pdf_captions(*page, frames, scope);
            literal = caption_ocr::physical_captions(*page, frames);
        } catch (const std::exception &) {
            log().warning(
                QStringLiteral("PDF captions unavailable on page %1; using reviewed labels only").arg(page_number));
            // The second call may throw after the first has filled captions, so both are cleared
            // and the page never runs on half of the data.
            captions.clear();
            literal.clear();
        }
    }
    const QJsonObject labels = profile.value(QStringLiteral("labels")).toObject();
    QList<std::pair<QString, int>> wording;
    for (const caption_ocr::LiteralCaption &caption : literal) {
        const auto frame = std::find_if(frames.begin(), frames.end(),
                                        [&](const caption_ocr::Frame &f) { return f.position == caption.position; });
        // A label in the profile for this link replaces the caption printed in the PDF, so the
        // caption is left to the later pass and not linked here. Labels are keyed by link_id, not
        // by position.
        if (frame != frames.end() && frame->link_id && labels.contains(QString::number(*frame->link_id))) continue;
        bool manual = false;
        // A single matching rule with "manual" insertion is enough to keep the caption from being
        // inserted automatically.
        for (const dp::CaptionHit &hit : dp::matches(caption.title, scope, true))
            if (hit.kind.value(QStringLiteral("insertion")).toString() == QStringLiteral("manual")) manual = true;
        if (!manual) wording.append({caption.title, caption.position});
    }
    auto [linked, added] = caption_ocr::link_literal_captions(text, wording, true);
    if (ensure_all) {
        QStringList appended;
        QList<std::pair<QString, int>> by_position = wording;
        std::stable_sort(by_position.begin(), by_position.end(),
                         [](const auto &a, const auto &b) { return a.second < b.second; });
        for (const auto &[title, position] : by_position) {
            // The colon belongs to the search, so a link to position 12 does not count as one to
            // position 1.
            if (search(linked, QStringLiteral("@DIAGRAM%1:").arg(position), true)) continue;
            appended << QStringLiteral("[D1] @DIAGRAM%1:%2@").arg(position).arg(title);
            ++added;
        }
        if (!appended.isEmpty()) {
            while (!linked.isEmpty() && linked.back().isSpace()) linked.chop(1);
            linked += QStringLiteral("\n\n") + appended.join(QStringLiteral("\n\n"));
        }
    }
    diagram_links::LinkOptions options;
    options.ensure_all = ensure_all;
    options.anchor_text = anchor_text;
    options.preserve_mentions = preserve_mentions;
    // This pass gets the text already linked above, so the order of the two passes matters. It
    // also gets the whole profile, not the scope worked out for the page.
    const diagram_links::LinkResult result = diagram_links::link_text(linked, profile, page_number, frames, captions,
                                                                      options);
    return {result.text, added + result.added, result.issues};
}

} // namespace eklo::book::editor::wud_text
