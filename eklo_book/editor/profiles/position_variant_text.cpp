/*
 * Links the diagram frames of a PDF page to the headings or captions they belong to, and numbers
 * diagrams into tasks and variations. page_assignments matches frames to text by geometry, printed
 * captions and image recognition; insert_references finds each match in the page text and writes
 * an @DIAGRAM token there. link_page joins both steps for one page, while analyze_records matches
 * page by page and passes the result to number_records. A frame that cannot be settled adds an
 * issue string, and work goes on with the next frame.
 */
#include "eklo_book/editor/profiles/position_variant_text.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/diagram_links.h"
#include "eklo_book/styles/paragraph_style.h"
#include "eklo_book/text/text_patterns.h"

#include <QJsonArray>
#include <QPainter>
#include <QRegularExpression>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace eklo::book::position_variant_text {

namespace dp = editor::diagram_profiles;

namespace {

// With Unicode properties \w, \d and \s also cover Cyrillic, which the word-end checks "(?!\w)" on
// Russian words depend on.
constexpr QRegularExpression::PatternOption RX = QRegularExpression::UseUnicodePropertiesOption;

const QStringList GAME_RECORD_ALIASES{"Запись партии", "Game record"};
const QStringList CONTINUATION_ALIASES{"Продолжение партии", "Продолжение", "Continuation of game", "Continuation"};
const QString BASE_TITLE = QStringLiteral("Базовая диаграмма");

// The box holds two corners as left, top, right, bottom. A list of another length, or a null,
// non-numeric or infinite value, gives nothing, and the callers then treat the frame as having no
// coordinates.
std::optional<QRectF> frame_box(const QVariantMap &frame) {
    const QVariantList box = frame.value(QStringLiteral("box")).toList();
    if (box.size() != 4) return std::nullopt;
    double v[4];
    for (int i = 0; i < 4; ++i) {
        if (!box[i].isValid() || box[i].isNull()) return std::nullopt;
        bool ok = false;
        v[i] = box[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i])) return std::nullopt;
    }
    return QRectF(QPointF(v[0], v[1]), QPointF(v[2], v[3]));
}

int position_of(const QVariantMap &frame) { return frame.value(QStringLiteral("position")).toInt(); }

// Only the horizontal centre counts, edges included: a row from 90 to 130 has its centre at 110
// and may stick out of the frame on either side.
bool centred_within(const QRectF &row, const QRectF &frame) {
    const double c = row.center().x();
    return c >= frame.left() && c <= frame.right();
}

// The row's first caption when it starts the row.
std::optional<dp::CaptionHit> leading_caption(const QString &text, const QJsonObject &scope) {
    const QList<dp::CaptionHit> hits = dp::matches(text, scope, false);
    if (hits.isEmpty() || hits.first().start != 0) return std::nullopt;
    return hits.first();
}

QString role_of(const QJsonObject &type) { return type.value(QStringLiteral("role")).toString(); }

// Works on a copy of the array, so the extra aliases last only for the caller's scope and do not
// reach the profile. Aliases already listed are not added twice, and types of other roles pass
// through unchanged.
QJsonArray with_aliases(QJsonArray types, const QString &role, const QStringList &aliases) {
    for (qsizetype i = 0; i < types.size(); ++i) {
        QJsonObject type = types[i].toObject();
        if (role_of(type) != role) continue;
        QStringList list;
        for (const QJsonValue &v : type.value(QStringLiteral("aliases")).toArray()) list << v.toString();
        for (const QString &a : aliases)
            if (!list.contains(a)) list << a;
        type.insert(QStringLiteral("aliases"), QJsonArray::fromStringList(list));
        type.insert(QStringLiteral("number_mode"), QStringLiteral("optional"));
        types[i] = type;
    }
    return types;
}

std::optional<QJsonObject> first_of_role(const QJsonObject &scope, const QString &role) {
    for (const QJsonValue &v : scope.value(QStringLiteral("types")).toArray())
        if (role_of(v.toObject()) == role) return v.toObject();
    return std::nullopt;
}

std::optional<QJsonObject> type_by_id(const QJsonObject &scope, const QString &id) {
    for (const QJsonValue &v : scope.value(QStringLiteral("types")).toArray())
        if (v.toObject().value(QStringLiteral("id")).toString() == id) return v.toObject();
    return std::nullopt;
}

// The word must open the text and end there: "Ход 1" fits "Ход", "Ходы" does not. Patterns are
// built once per word and kept, as this runs for every row of every frame.
bool starts_with_word(const QString &text, const QString &word) {
    static QHash<QString, QRegularExpression> cache;
    auto it = cache.find(word);
    if (it == cache.end())
        it = cache.insert(word, QRegularExpression(QStringLiteral("^%1(?!\\w)").arg(QRegularExpression::escape(word)),
                                                   RX | QRegularExpression::CaseInsensitiveOption));
    return it->match(text).hasMatch();
}

// The number is optional, so both "Game record" and "Game record 12" fit, while "Game records"
// does not.
bool is_game_record_row(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^(Запись партии|Game record)(\\s*\\d+)?(?!\\w)"),
                                       RX | QRegularExpression::CaseInsensitiveOption);
    return rx.match(text).hasMatch();
}

// A date must fill the whole row, such as "2019" or "2019-05-12"; a player row only has to begin
// with a colour and a colon, as in "White: …".
bool is_game_info_row(const QString &text) {
    static const QRegularExpression date(QStringLiteral("^\\d{4}([.\\-/]\\d{1,2}){0,2}$"), RX);
    static const QRegularExpression player(QStringLiteral("^(Белые|Черные|Чёрные|White|Black)\\s*:"),
                                           RX | QRegularExpression::CaseInsensitiveOption);
    return date.match(text).hasMatch() || player.match(text).hasMatch();
}

// Accepts the letters in Latin and in the Cyrillic forms that look the same, because a text layer
// may hold either. "B12." fits; "B12" without the dot does not.
bool is_section_label(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^[ABCАВСabcавс]\\d+\\."), RX);
    return rx.match(text).hasMatch();
}

// Fits rows such as "- 12 -", which must not serve as an anchor. An empty row fits too.
bool only_dashes_blanks_digits(const QString &text) {
    static const QRegularExpression rx(QStringLiteral("^[\\s\\d\\-–—]*$"), RX);
    return rx.match(text).hasMatch();
}

// Rows by top, then left.
const PageRow *topmost(const QList<const PageRow *> &rows) {
    const PageRow *best = nullptr;
    for (const PageRow *r : rows)
        if (!best || r->box.top() < best->box.top() ||
            (r->box.top() == best->box.top() && r->box.left() < best->box.left()))
            best = r;
    return best;
}

// Private use characters, enclosed numbers and letters, dingbat circled digits and the four plain
// marks. Both the caption check and normalized_anchor_line use this set, so a change affects which
// rows and lines match.
bool is_glyph(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0x2460 && c <= 0x24FF) || (c >= 0x2776 && c <= 0x2793) || c == U'●' ||
           c == U'○' || c == U'▲' || c == U'△';
}

// What follows a caption in its row: 0 nothing, 1 a move note, 2 further words.
int caption_row_kind(const QString &rest) {
    // A note needs at least one glyph followed by a dash: " ● – 12" gives 1, " ● 12" gives 2 and a
    // blank rest gives 0.
    const QString r = rest.trimmed();
    if (r.isEmpty()) return 0;
    const QList<uint> cps = r.toUcs4();
    qsizetype i = 0;
    bool glyph = false;
    while (i < cps.size() && is_glyph(cps[i])) ++i, glyph = true;
    if (glyph) {
        while (i < cps.size() && QChar::isSpace(cps[i])) ++i;
        if (i < cps.size() && (cps[i] == u'-' || cps[i] == 0x2013 || cps[i] == 0x2014)) return 1;
    }
    return 2;
}

// before chooses how insert_references acts: true puts the link on a line of its own ahead of the
// anchor, false turns the anchor line itself into the link. Title and anchor start out equal;
// callers that pass true replace the anchor with a later row.
FrameAnchor anchor_for(const QVariantMap &frame, const QJsonObject &type, const QString &number, const QString &text,
                       bool before, const QString &source = QStringLiteral("geometry")) {
    FrameAnchor a;
    a.frame = frame;
    a.profile_type_id = type.value(QStringLiteral("id")).toString();
    a.profile_number = number;
    a.profile_source = source;
    a.title = text;
    a.anchor = text;
    a.anchor_before = before;
    a.role = role_of(type);
    return a;
}

} // namespace

// Starts from the frame's own map, so its other keys survive and those named here are replaced.
QVariantMap FrameAnchor::to_map() const {
    QVariantMap m = frame;
    m.insert(QStringLiteral("profile_type_id"), profile_type_id);
    m.insert(QStringLiteral("profile_number"), profile_number);
    m.insert(QStringLiteral("profile_source"), profile_source);
    m.insert(QStringLiteral("title"), title);
    m.insert(QStringLiteral("anchor"), anchor);
    m.insert(QStringLiteral("anchor_before"), anchor_before);
    m.insert(QStringLiteral("deduplicate_caption"), deduplicate_caption);
    m.insert(QStringLiteral("role"), role);
    return m;
}

// Changes a copy: base types get style D1 and an optional number, diagram types D2, both at the
// top level and inside each chapter. These are the same styles that insert_references writes in
// front of links. The result goes through dp::validate before it is returned, so an exception from
// there reaches the caller.
QJsonObject profile_preset(const QJsonObject &profile) {
    const auto preset_scope = [](QJsonObject scope) {
        QJsonArray types = scope.value(QStringLiteral("types")).toArray();
        for (qsizetype i = 0; i < types.size(); ++i) {
            QJsonObject type = types[i].toObject();
            if (role_of(type) == u"base") {
                type.insert(QStringLiteral("text_style"), QStringLiteral("D1"));
                type.insert(QStringLiteral("number_mode"), QStringLiteral("optional"));
            } else if (role_of(type) == u"diagram") {
                type.insert(QStringLiteral("text_style"), QStringLiteral("D2"));
            }
            types[i] = type;
        }
        scope.insert(QStringLiteral("types"), types);
        return scope;
    };
    QJsonObject out = preset_scope(profile);
    QJsonArray chapters = out.value(QStringLiteral("chapters")).toArray();
    for (qsizetype i = 0; i < chapters.size(); ++i) chapters[i] = preset_scope(chapters[i].toObject());
    out.insert(QStringLiteral("chapters"), chapters);
    dp::validate(out);
    return out;
}

// Tries the ways of matching in a fixed order for each frame and stops at the first that works: a
// heading above or beside it, a game record below it, a printed caption of its own, then a move
// row, an image caption or the section fallback. Several headings above one frame end the search
// with an issue. A frame that matches nothing gets neither an anchor nor an issue here. Vertical
// coordinates grow downwards.
std::pair<QList<FrameAnchor>, QStringList> page_assignments(const PositionPage &page, const QList<QVariantMap> &frames,
                                                            const QJsonObject &given_scope,
                                                            const PositionOptions &options,
                                                            const AssignmentSources &sources) {
    // The aliases are added to this copy, and every later lookup must use it instead of
    // given_scope, or rows with an alias would not be found.
    QJsonObject scope = given_scope;
    if (options.base_game_record)
        scope.insert(QStringLiteral("types"),
                     with_aliases(scope.value(QStringLiteral("types")).toArray(), "base", GAME_RECORD_ALIASES));
    if (options.variant_continuation)
        scope.insert(QStringLiteral("types"),
                     with_aliases(scope.value(QStringLiteral("types")).toArray(), "diagram", CONTINUATION_ALIASES));

    // Pointers into page.rows, good only during this call; the anchors copy the text they need.
    QList<const PageRow *> rows;
    for (const PageRow &r : page.rows)
        if (!r.text.trimmed().isEmpty()) rows.append(&r);

    // Headings above.
    std::map<int, QList<std::pair<const PageRow *, dp::CaptionHit>>> above;
    const bool look_above = options.variant_above || options.base_above || options.variant_captioned ||
                            options.variant_continuation;
    if (look_above) {
        for (const QVariantMap &frame : frames) {
            const auto box = frame_box(frame);
            if (!box) continue;
            for (const PageRow *row : rows) {
                const auto hit = leading_caption(row->text, scope);
                if (!hit) continue;
                // A row that starts within 12 units of another frame's bottom and is centred in
                // that frame is taken as the caption below that frame, not as a heading for this
                // one. Frames are told apart by address, so both loops must walk the same list.
                const bool another_frames = std::any_of(frames.begin(), frames.end(), [&](const QVariantMap &other) {
                    if (&other == &frame) return false;
                    const auto ob = frame_box(other);
                    return ob && std::abs(row->box.top() - ob->bottom()) <= 12 && centred_within(row->box, *ob);
                });
                if (another_frames) continue;
                const QString role = role_of(hit->kind);
                // The row's type must be one that an active option asks for. Base headings need
                // base_above; diagram headings need any of the three variant options.
                const bool fits = (role == u"base" && options.base_above) ||
                                  (role == u"diagram" && (options.variant_above || options.variant_captioned ||
                                                          options.variant_continuation));
                if (!fits) continue;
                // Over means the row ends from 24 units above the frame's top to 12 below it, with
                // left edges at most 16 apart. A row ending at 100 over a frame starting at 118
                // has a gap of 18 and fits.
                const double gap = box->top() - row->box.bottom();
                const bool over = gap >= -12 && gap <= 24 && std::abs(row->box.left() - box->left()) <= 16;
                // Beside means that the row begins close to the frame's right edge, from 5 units
                // inside it to 20 beyond, with tops at most 12 apart.
                const double right = row->box.left() - box->right();
                const bool beside = std::abs(row->box.top() - box->top()) <= 12 && right >= -5 && right <= 20;
                if (over || beside) above[position_of(frame)].append({row, *hit});
            }
        }
    }

    // Printed captions are asked for only when an option is on, and only for frames without a
    // heading above, since any such heading settles the frame before captions are looked at.
    dp::CaptionMap printed;
    if (options.any() && sources.printed_captions) {
        QList<QVariantMap> without;
        for (const QVariantMap &frame : frames)
            if (!above.count(position_of(frame))) without.append(frame);
        if (!without.isEmpty()) printed = sources.printed_captions(without);
    }

    QList<FrameAnchor> out;
    QStringList issues;
    const int frame_count = int(frames.size());
    for (const QVariantMap &frame : frames) {
        const int position = position_of(frame);
        const auto box = frame_box(frame);
        if (!box) {
            issues << QStringLiteral("Frame %1: missing PDF coordinates").arg(position);
            continue;
        }
        const auto headings = above.find(position);
        if (headings != above.end() && headings->second.size() == 1) {
            const auto &[row, hit] = headings->second.first();
            FrameAnchor a = anchor_for(frame, hit.kind, hit.number, row->text, false);
            // Lets insert_references keep the first of several identical caption lines and clear
            // the others instead of reporting an ambiguous anchor.
            if (options.variant_captioned || options.variant_continuation) a.deduplicate_caption = true;
            out.append(a);
            continue;
        }
        if (headings != above.end() && headings->second.size() > 1) {
            issues << QStringLiteral("Frame %1: ambiguous headings above diagram").arg(position);
            continue;
        }
        if (options.base_game_record) {
            QList<const PageRow *> records;
            for (const PageRow *r : rows) {
                // The record row may start up to 18 units above the frame's bottom or 25 below it.
                // More than one such row, or a scope without a base type, leaves the frame to the
                // next ways.
                const double d = r->box.top() - box->bottom();
                if (is_game_record_row(r->text) && d >= -18 && d <= 25 && centred_within(r->box, *box))
                    records.append(r);
            }
            const auto base = first_of_role(scope, QStringLiteral("base"));
            if (records.size() == 1 && base) {
                const PageRow *record = records.first();
                // Date and player rows from the record down to 50 units below the frame. The
                // topmost becomes the anchor, so the link lands ahead of the game's details while
                // the record row supplies the title. The record row itself does not fit this test.
                QList<const PageRow *> info;
                for (const PageRow *r : rows)
                    if (r->box.top() >= record->box.top() && r->box.top() <= box->bottom() + 50 &&
                        centred_within(r->box, *box) && is_game_info_row(r->text))
                        info.append(r);
                if (const PageRow *first = topmost(info)) {
                    const QList<dp::CaptionHit> hits = dp::matches(record->text, scope, false);
                    FrameAnchor a = anchor_for(frame, *base, hits.isEmpty() ? QString() : hits.first().number,
                                               record->text, true);
                    a.anchor = first->text;
                    out.append(a);
                    continue;
                }
            }
        }
        // Caption identities printed for this frame alone.
        QList<dp::CaptionKey> own;
        for (auto it = printed.begin(); it != printed.end(); ++it)
            if (it.value() == QList<int>{position}) own.append(it.key());
        if (own.size() == 1) {
            const dp::CaptionKey key = own.first();
            const auto type = type_by_id(scope, key.type_id);
            struct Candidate {
                const PageRow *row;
                dp::CaptionHit hit;
                int kind;
            };
            QList<Candidate> candidates;
            for (const PageRow *r : rows) {
                const double d = r->box.top() - box->bottom();
                if (d < -18 || d > 35) continue;
                const QList<dp::CaptionHit> hits = dp::matches(r->text, scope, false);
                // The row must contain exactly one caption, at its start, with the identity
                // printed for this frame. A row listing two captions is passed over.
                if (hits.size() != 1 || hits.first().start != 0 || dp::caption_key(hits.first()) != key) continue;
                // The hit's end is used as an index of whole characters, so the row is cut in
                // UCS-4; a QString counts characters beyond the basic plane as two units and would
                // be cut in the wrong place.
                const QList<uint> cps = r->text.toUcs4();
                const QString rest = QString::fromUcs4(reinterpret_cast<const char32_t *>(cps.constData()) +
                                                           hits.first().end,
                                                       cps.size() - hits.first().end);
                candidates.append({r, hits.first(), caption_row_kind(rest)});
            }
            // A caption alone or with a move note is the frame's caption; further words come after.
            std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
                // Kinds 0 and 1 rank alike, so between a bare caption and one with a move note the
                // higher row wins. Kind 2 is used only if neither exists.
                const int ra = a.kind < 2 ? 0 : 1, rb = b.kind < 2 ? 0 : 1;
                if (ra != rb) return ra < rb;
                return a.row->box.top() < b.row->box.top();
            });
            if (type && !candidates.isEmpty()) {
                const Candidate &c = candidates.first();
                out.append(anchor_for(frame, *type, c.hit.number, c.row->text, false));
                continue;
            }
        }
        QList<const PageRow *> moves;
        if (options.base_below)
            for (const PageRow *r : rows) {
                const double d = r->box.top() - box->bottom();
                if (starts_with_word(r->text, QStringLiteral("Ход")) && d >= -4 && d <= 20 &&
                    centred_within(r->box, *box))
                    moves.append(r);
            }
        // Any section label that ends above the frame counts, however far up the page it is.
        const bool section = std::any_of(rows.begin(), rows.end(), [&](const PageRow *r) {
            return r->box.bottom() < box->top() && is_section_label(r->text);
        });
        // The page's only frame, and at least 65 percent of the page's width: on a page 600 wide
        // that is 390 or more. Both the image caption and the section fallback need this.
        const bool large = frame_count == 1 && page.size.width() > 0 && box->width() >= 0.65 * page.size.width();
        const bool fallback = options.base_section && large && section;
        std::optional<QString> image_caption;
        // Image recognition is tried only when the text layer gave no move row for this large
        // frame, as the text is the better source when it has one.
        if (options.base_below && moves.isEmpty() && large && sources.raster_move_caption)
            image_caption = sources.raster_move_caption(frame);
        // Two or more move rows do not decide the frame by themselves; only the section fallback
        // can still match it.
        if (moves.size() == 1 || image_caption || fallback) {
            const auto base = first_of_role(scope, QStringLiteral("base"));
            if (!base) {
                issues << QStringLiteral("No base diagram type in profile");
                continue;
            }
            // The single move row is itself the anchor and becomes the link line.
            if (moves.size() == 1) {
                out.append(anchor_for(frame, *base, QString(), moves.first()->text, false));
                continue;
            }
            // The caption is not in the text layer here, so the link must go ahead of something
            // that is: the first row below the frame, leaving out page numbers and dashes. The
            // title is the recognised caption or else BASE_TITLE.
            QList<const PageRow *> after;
            for (const PageRow *r : rows)
                if (r->box.top() >= box->bottom() && !only_dashes_blanks_digits(r->text)) after.append(r);
            const PageRow *first = topmost(after);
            if (!first) {
                issues << QStringLiteral("Frame %1: no text anchor after base diagram").arg(position);
                continue;
            }
            FrameAnchor a = anchor_for(frame, *base, QString(), image_caption.value_or(BASE_TITLE), true);
            a.anchor = first->text;
            out.append(a);
        }
    }
    return {out, issues};
}

// Reduces a line to what PDF rows and edited page text have in common, so the two can be compared.
// Anchors and page lines must both go through it. Diagram tokens shrink to their caption, while
// paragraph prefixes, marks, glyphs, stone references and emphasis signs disappear and case is
// folded.
QString normalized_anchor_line(const QString &line) {
    QString text = line;
    text.replace(DIAGRAM_TOKEN_PATTERN(), QStringLiteral("\\2"));
    qsizetype lead = 0;
    while (lead < text.size() && text[lead].isSpace()) ++lead;
    // Leading blanks go first because prefix_length is counted from the start of the string handed
    // to paragraph_style.
    text = text.mid(lead);
    text = text.mid(book_text_styles::paragraph_style(text).prefix_length);
    static const QRegularExpression mark(QStringLiteral("@GOMARK:[^@]*@"),
                                         RX | QRegularExpression::CaseInsensitiveOption);
    text.remove(mark);
    QString kept;
    for (const char32_t c : text.toUcs4())
        if (!is_glyph(c)) kept += QString::fromUcs4(&c, 1);
    // Drops references such as "б. 12" or "ч.5". The look-behind leaves the letter alone when it
    // ends a word or follows a dot.
    static const QRegularExpression stone_ref(QStringLiteral("(?<![\\w.])[бч]\\.\\s*\\d+"), RX);
    kept.remove(stone_ref);
    QString visible = editor::pdf_text_structure::plain(kept);
    visible.remove(QLatin1Char('*'));
    visible.remove(QLatin1Char('_'));
    visible.remove(QLatin1Char('`'));
    return dp::case_fold(visible.trimmed());
}

namespace {

QString token_of(int position, const QString &label = {}) {
    return QStringLiteral("@DIAGRAM%1:%2@").arg(position).arg(label);
}

QList<int> linked_positions(const QString &line) {
    QList<int> out;
    auto it = DIAGRAM_TOKEN_PATTERN().globalMatch(line);
    while (it.hasNext()) out.append(it.next().captured(1).toInt());
    return out;
}

// True only if the line holds this position's token and nothing else but an optional "[D0]" to
// "[D3]". Such a line can be cleared without losing text of the page.
bool standalone_link_line(const QString &line, int position) {
    static const QRegularExpression rx(QStringLiteral("^\\s*(\\[D[0-3]\\]\\s*)?@DIAGRAM(\\d+):[^@]*@\\s*$"), RX);
    const auto m = rx.match(line);
    return m.hasMatch() && m.captured(2).toInt() == position;
}

} // namespace

// Handles the assignments one after another on the same list of lines, so each one sees the links
// written before it. An assignment that cannot be placed adds an issue and gets no link; the
// others go on. added counts new links, not rewritten ones.
InsertedReferences insert_references(const QString &page_text, const QList<FrameAnchor> &assignments,
                                     bool before_heading, bool relocate_standalone) {
    QStringList lines = page_text.split(QLatin1Char('\n'));
    InsertedReferences out;
    for (const FrameAnchor &a : assignments) {
        const int position = a.position();
        QString needle = normalized_anchor_line(a.anchor);
        // A row that ends in a hyphen may break off inside a word. Without it "contin-" becomes
        // "contin" and can still match the start of a line where the word is whole.
        if (needle.endsWith(QLatin1Char('-')) || needle.endsWith(QChar(0x00AD))) needle.chop(1);
        needle = needle.trimmed();
        if (needle.isEmpty()) {
            out.issues << QStringLiteral("Frame %1: empty text anchor").arg(position);
            continue;
        }
        QList<int> starts, exact;
        for (int i = 0; i < lines.size(); ++i) {
            const QString n = normalized_anchor_line(lines[i]);
            if (!n.startsWith(needle)) continue;
            starts.append(i);
            if (n == needle) exact.append(i);
        }
        // Whole-line matches beat prefix matches: for "variant 1" the line "variant 10" also
        // starts with the needle, but an exact line leaves it out.
        QList<int> candidates = exact.isEmpty() ? starts : exact;
        if (exact.size() > 1 && a.deduplicate_caption) {
            // Repeats are emptied rather than removed, so the indexes collected above stay right.
            // A repeat that already carries a link is left as it is.
            for (int k = 1; k < exact.size(); ++k)
                if (linked_positions(lines[exact[k]]).isEmpty()) lines[exact[k]].clear();
            candidates = {exact.first()};
        }
        if (candidates.size() != 1) {
            out.issues << QStringLiteral("Frame %1: heading/text anchor missing or ambiguous").arg(position);
            continue;
        }
        const int at = candidates.first();
        QList<int> linking;
        for (int i = 0; i < lines.size(); ++i)
            if (linked_positions(lines[i]).contains(position)) linking.append(i);
        // The nearest line above the anchor that is not blank, or -1. Blank lines between a link
        // and its anchor therefore do not matter.
        int above = -1;
        for (int i = at - 1; i >= 0; --i)
            if (!lines[i].trimmed().isEmpty()) {
                above = i;
                break;
            }
        // The link already stands ahead of its anchor and nowhere else, so a second run changes
        // nothing.
        if (a.anchor_before && linking == QList<int>{above} && above >= 0) continue;
        const QList<int> on_anchor = linked_positions(lines[at]);
        // One heading line can hold the link of one diagram only; a token of another position on
        // it stops this assignment.
        if (std::any_of(on_anchor.begin(), on_anchor.end(), [&](int p) { return p != position; })) {
            out.issues << QStringLiteral("Frame %1: heading already belongs to another diagram").arg(position);
            continue;
        }
        QList<int> elsewhere;
        for (int i : linking)
            if (i != at) elsewhere.append(i);
        if (!elsewhere.isEmpty()) {
            // The old link may move only if the caller allows it and it is the single other one,
            // alone on its line. Clearing that line instead of deleting it keeps at valid.
            if (relocate_standalone && elsewhere.size() == 1 &&
                standalone_link_line(lines[elsewhere.first()], position)) {
                lines[elsewhere.first()].clear();
            } else {
                out.issues << QStringLiteral("Frame %1: existing link is elsewhere; review placement").arg(position);
                continue;
            }
        }
        const QString style = a.role == u"base" ? QStringLiteral("[D1] ") : QStringLiteral("[D2] ");
        if (a.anchor_before) {
            if (on_anchor.contains(position)) continue;
            const QString link = style + token_of(position, a.title);
            // If the title already stands right above the anchor, that line becomes the link, so
            // the title does not appear twice. Otherwise a new line is inserted and the anchor
            // moves down by one.
            if (above >= 0 && normalized_anchor_line(lines[above]) == normalized_anchor_line(a.title))
                lines[above] = link;
            else lines.insert(at, link);
            ++out.added;
            continue;
        }
        // Taken from the lines linked before any relocation, so a moved link is not counted as
        // added.
        const bool was_linked = !linking.isEmpty();
        QString body = lines[at];
        qsizetype lead = 0;
        while (lead < body.size() && body[lead].isSpace()) ++lead;
        body = body.mid(lead);
        body = body.mid(book_text_styles::paragraph_style(body).prefix_length);
        QRegularExpressionMatchIterator tokens = DIAGRAM_TOKEN_PATTERN().globalMatch(body);
        QString replaced;
        qsizetype last = 0;
        while (tokens.hasNext()) {
            const auto m = tokens.next();
            replaced += body.mid(last, m.capturedStart() - last);
            // The position's own token gives way to its caption, so a line that was linked before
            // is not wrapped in a second token.
            replaced += m.captured(1).toInt() == position ? m.captured(2) : m.captured(0);
            last = m.capturedEnd();
        }
        replaced += body.mid(last);
        body = replaced.trimmed();
        static const QRegularExpression stars_start(QStringLiteral("^\\*{1,3}")),
            stars_end(QStringLiteral("\\*{1,3}$"));
        body.remove(stars_start);
        body.remove(stars_end);
        body = body.trimmed();
        // For a base frame at position 3 with the body "Game 5" this gives "[D1] @DIAGRAM3:@Game
        // 5" when before_heading is set, else "[D1] @DIAGRAM3:Game 5@".
        lines[at] = before_heading ? style + token_of(position) + body : style + token_of(position, body);
        if (!was_linked) ++out.added;
    }
    // The text ends in exactly one newline, whatever blanks stood at its end before.
    QString text = lines.join(QLatin1Char('\n'));
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    out.text = text + QLatin1Char('\n');
    return out;
}

// Walks the records in page order and numbers them with two running counters: a base diagram opens
// a new task, and the diagrams after it are its variations, also across pages. Base, diagram,
// diagram, base, diagram get tasks 1, 1, 1, 2, 2.
QStringList number_records(QList<QVariantMap> &records, const std::map<int, QList<FrameAnchor>> &assignments,
                           const std::function<PositionOptions(int page)> &options) {
    QStringList issues;
    std::vector<int> order(records.size());
    for (int i = 0; i < int(order.size()); ++i) order[i] = i;
    // Sorts indexes and not the records, so the caller's list keeps its order. The sort is stable:
    // records of one page are numbered in the order in which they are listed.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return records[a].value(QStringLiteral("page")).toInt() < records[b].value(QStringLiteral("page")).toInt();
    });
    int task = 0, variation = 0;
    for (const int i : order) {
        QVariantMap &record = records[i];
        const int page = record.value(QStringLiteral("page")).toInt();
        const int position = record.value(QStringLiteral("position")).toInt();
        const auto found = assignments.find(page);
        const FrameAnchor *assignment = nullptr;
        if (found != assignments.end())
            for (const FrameAnchor &a : found->second)
                if (a.position() == position) assignment = &a;
        if (!assignment) {
            issues << QStringLiteral("PDF %1: frame %2 has no unique position/variant heading").arg(page).arg(position);
            continue;
        }
        // A record set by hand keeps its fields and moves neither counter on.
        if (record.value(QStringLiteral("profile_source")).toString() == u"manual") continue;
        record.insert(QStringLiteral("profile_type_id"), assignment->profile_type_id);
        record.insert(QStringLiteral("profile_number"), assignment->profile_number);
        record.insert(QStringLiteral("profile_source"), assignment->profile_source);
        record.insert(QStringLiteral("role"), assignment->role);
        if (assignment->role == u"base") {
            ++task;
            variation = 0;
            record.insert(QStringLiteral("task"), task);
            record.insert(QStringLiteral("n_var"), 0);
            continue;
        }
        // A variation before the first base diagram gets its type, number and role, but no task or
        // n_var.
        if (task == 0) continue;
        ++variation;
        record.insert(QStringLiteral("task"), task);
        const PositionOptions o = options ? options(page) : PositionOptions{};
        const QString number = assignment->profile_number;
        const bool digits = !number.isEmpty() &&
                            std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); });
        // With these options variations are numbered by their order under the base diagram.
        // Otherwise the heading's own number is used if it is all digits: "12" gives 12, while
        // "3a" or an empty number leaves n_var as it was. The counter runs on in both cases.
        if (o.variant_captioned || o.variant_continuation) record.insert(QStringLiteral("n_var"), variation);
        else if (digits) record.insert(QStringLiteral("n_var"), number.toInt());
    }
    return issues;
}

namespace {

// Each name needs a branch in flag(), because stored_options dereferences the pointer for every
// name in this list.
const QStringList FLAG_NAMES{"base_below",        "base_above",       "base_section",        "variant_above",
                             "variant_captioned", "base_game_record", "variant_continuation"};

// The pointer refers into o and lives no longer than it does. An unknown name gives null, which
// with_template uses to skip keys that are no options.
bool *flag(PositionOptions &o, const QString &name) {
    if (name == u"base_below") return &o.base_below;
    if (name == u"base_above") return &o.base_above;
    if (name == u"base_section") return &o.base_section;
    if (name == u"variant_above") return &o.variant_above;
    if (name == u"variant_captioned") return &o.variant_captioned;
    if (name == u"base_game_record") return &o.base_game_record;
    if (name == u"variant_continuation") return &o.variant_continuation;
    return nullptr;
}

} // namespace

PositionOptions stored_options(const std::function<QVariant(const QString &key)> &get, const QString &prefix,
                               qint64 book_id) {
    PositionOptions o;
    // Only this pair of book and prefix has flags that are on by default. A stored value, even
    // false, takes precedence over the default.
    const bool special = book_id == 40 && prefix == u"position_variants";
    for (const QString &name : FLAG_NAMES) {
        const bool on_by_default = special &&
                                   (name == u"base_below" || name == u"variant_above" || name == u"base_section");
        // For the prefix "position_variants", the flag base_below and book 40 the key is
        // "wud_position_variants_base_below_40". Without a getter the defaults apply.
        const QVariant stored = get ? get(QStringLiteral("wud_%1_%2_%3").arg(prefix, name).arg(book_id)) : QVariant();
        *flag(o, name) = stored.isValid() && !stored.isNull() ? stored.toBool() : on_by_default;
    }
    return o;
}

// Only flags named in the template change; the others keep the value they came with.
PositionOptions with_template(PositionOptions options, const QVariantMap &position_options) {
    for (auto it = position_options.begin(); it != position_options.end(); ++it)
        if (bool *f = flag(options, it.key())) *f = it.value().toBool();
    return options;
}

// Turns a recognised line beginning with "Ход" into a caption that shows whose move it is. The
// colour comes from the picture, not from the recognised text: the function looks for one round
// shape in the right half. Other text gives an empty string, and an unclear picture gives
// BASE_TITLE.
QString move_caption_from_band(const QImage &band, const QString &text) {
    static const QRegularExpression move(QStringLiteral("^\\s*Ход(?!\\w)"),
                                         RX | QRegularExpression::CaseInsensitiveOption);
    if (!move.match(text).hasMatch()) return {};
    const QImage grey = band.convertToFormat(QImage::Format_Grayscale8);
    // The matrix uses the pixels of grey without copying them, so grey must live as long as image
    // does. The const is cast away only for the constructor; the pixels are just read.
    cv::Mat image(grey.height(), grey.width(), CV_8UC1, const_cast<uchar *>(grey.constBits()), grey.bytesPerLine());
    cv::Mat dark = image < 150;
    std::vector<std::vector<cv::Point>> contours;
    // Only outer outlines are kept, so a white stone drawn as a ring counts once and not again for
    // its inner edge.
    cv::findContours(dark, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    int black = 0, white = 0;
    for (const auto &contour : contours) {
        const cv::Rect r = cv::boundingRect(contour);
        // A stone is 20 to 50 pixels wide and nearly as high: 30 by 28 has a ratio of 1.07 and
        // fits. These limits are in pixels, so they depend on the scale at which
        // raster_move_caption renders the band.
        if (r.width < 20 || r.width > 50 || r.height == 0) continue;
        const double ratio = double(r.width) / r.height;
        if (ratio < 0.8 || ratio > 1.2 || r.x + r.width / 2.0 < image.cols / 2.0) continue;
        const double perimeter = cv::arcLength(contour, true);
        // The constant is 4π, so the value is 1 for a perfect circle and falls for stretched or
        // ragged outlines. A perimeter of 0 is refused before the division.
        if (perimeter <= 0 || 12.56636 * cv::contourArea(contour) / (perimeter * perimeter) <= 0.65) continue;
        // The pixel at the centre tells a filled stone from an outlined one.
        ++(image.at<uchar>(r.y + r.height / 2, r.x + r.width / 2) < 150 ? black : white);
    }
    if (black + white != 1) return BASE_TITLE;
    return black == 1 ? QStringLiteral("Ход ●") : QStringLiteral("Ход ○");
}

// Recognises the caption in a strip below the middle of the frame. It gives nothing when the
// recognition data is absent, the strip lies off the page, rendering or recognition fails, or the
// text does not begin with "Ход"; page_assignments then goes on without an image caption.
std::optional<QString> raster_move_caption(const editor::caption_ocr::CaptionPage &page, const QRectF &frame_box) {
    if (editor::caption_ocr::tesseract_data_folder().isEmpty()) return std::nullopt;
    const double cx = frame_box.center().x();
    // The strip reaches 45 units to each side of the frame's centre, from 5 above its bottom edge
    // to 14 below, cut to the page.
    const QRectF clip = QRectF(QPointF(cx - 45, frame_box.bottom() - 5), QPointF(cx + 45, frame_box.bottom() + 14))
                            .intersected(QRectF(QPointF(0, 0), page.size()));
    if (clip.isEmpty()) return std::nullopt;
    const QImage band = page.render_clip(clip, 4.0).convertToFormat(QImage::Format_RGB888);
    if (band.isNull()) return std::nullopt;
    QImage bordered(band.width() + 32, band.height() + 32, QImage::Format_RGB888);
    bordered.fill(Qt::white);
    {
        // The block ends the painter before the image is handed to recognition. The band sits
        // inside a white border of 16 pixels on each side.
        QPainter p(&bordered);
        p.drawImage(16, 16, band);
    }
    const auto words = editor::caption_ocr::recognise_line(bordered, QStringLiteral("rus"), 7, 5000);
    if (!words) return std::nullopt;
    QStringList parts;
    for (const auto &w : *words) parts << w.text;
    // Stones are looked for in the band without the border, so the test for the right half refers
    // to the strip itself.
    const QString caption = move_caption_from_band(band, parts.join(u' '));
    if (caption.isEmpty()) return std::nullopt;
    return caption;
}

// Adds base captions that the text lacks as plain lines, without leaving a diagram link. It uses
// only base anchors placed ahead of other text, lets insert_references find their places and then
// turns the tokens back into titles. If nothing was added, the page text comes back unchanged.
QString recover_base_caption_text(const PositionPage &page, const QList<QVariantMap> &frames, const QString &page_text,
                                  const QJsonObject &scope, const PositionOptions &options,
                                  const AssignmentSources &sources) {
    QList<FrameAnchor> bases;
    for (const FrameAnchor &a : page_assignments(page, frames, scope, options, sources).first)
        if (a.role == u"base" && a.anchor_before) bases.append(a);
    if (bases.isEmpty()) return page_text;
    const InsertedReferences inserted = insert_references(page_text, bases);
    if (inserted.added == 0) return page_text;
    QString text = inserted.text;
    for (const FrameAnchor &a : bases) text.replace(token_of(a.position(), a.title), a.title);
    // The stone of the image caption that the text layer gave on a line of its own.
    QStringList lines = text.split(u'\n');
    static const QRegularExpression lone_stone(QStringLiteral("^\\s*[●○]\\s*$"), RX);
    // Goes backwards so that a removal does not shift lines still to be visited, and begins at the
    // last line but one because it looks at the line after. A stone alone on its line goes only
    // when the caption right below it already shows one.
    for (int i = int(lines.size()) - 2; i >= 0; --i)
        if (lone_stone.match(lines[i]).hasMatch() &&
            (lines[i + 1] == QStringLiteral("[D1] Ход ●") || lines[i + 1] == QStringLiteral("[D1] Ход ○")))
            lines.removeAt(i);
    return lines.join(u'\n');
}

InsertedReferences link_page(const PositionPage &page, const QList<QVariantMap> &frames, const QString &page_text,
                             const QJsonObject &scope, const PositionOptions &options, const AssignmentSources &sources,
                             const LinkChoices &choices) {
    auto [assignments, issues] = page_assignments(page, frames, scope, options, sources);
    // For a page with a single frame that geometry could not match, a base caption in the page
    // text is enough, as no other frame can claim it.
    if (frames.size() == 1 && assignments.isEmpty()) {
        struct Found {
            QString text;
            dp::CaptionHit hit;
        };
        QList<Found> found;
        static const QRegularExpression ends(QStringLiteral("^[\\s*_]+|[\\s*_]+$"), RX);
        static const QRegularExpression after_caption(QStringLiteral("^[\\s.:;]*$"), RX);
        for (const QString &line : page_text.split(u'\n')) {
            // Lines that already hold a diagram token are not looked at again as captions.
            if (DIAGRAM_TOKEN_PATTERN().match(line).hasMatch()) continue;
            const book_text_styles::LineStyle style = book_text_styles::paragraph_style(line.trimmed());
            QString body = line.trimmed().mid(style.prefix_length);
            body.remove(ends);
            const QList<dp::CaptionHit> hits = dp::matches(body, scope, false);
            if (hits.size() != 1 || hits.first().start != 0 || role_of(hits.first().kind) != u"base") continue;
            const QList<uint> cps = body.toUcs4();
            const QString rest = QString::fromUcs4(
                reinterpret_cast<const char32_t *>(cps.constData()) + hits.first().end, cps.size() - hits.first().end);
            // A heading line must be the caption alone, apart from blanks and the signs ".:;". In
            // other paragraphs further words may follow the caption.
            if (style.style.startsWith(u'H') && !after_caption.match(rest).hasMatch()) continue;
            found.append({body, hits.first()});
        }
        // Two or more such lines leave the frame without an assignment.
        if (found.size() == 1) {
            FrameAnchor a = anchor_for(frames.first(), found.first().hit.kind, found.first().hit.number,
                                       found.first().text, false, QStringLiteral("text"));
            a.role = QStringLiteral("base");
            assignments.append(a);
        }
    }
    // Maps each assigned caption identity to its positions. The cleaning step below needs it and
    // must run before the insertion, so that the anchors are looked up in the cleaned text.
    dp::CaptionMap captions;
    for (const FrameAnchor &a : assignments)
        captions[dp::CaptionKey{a.profile_type_id, dp::number_key(a.profile_number)}].append(a.position());
    const QString cleaned = editor::diagram_links::remove_generated_fallbacks(page_text, captions);
    InsertedReferences out = insert_references(cleaned, assignments, choices.before_heading,
                                               choices.relocate_standalone);
    out.issues = issues + out.issues;
    // Every frame still without a token gets one at the end of the text. This includes frames that
    // have an assignment whose anchor line was not found; they keep its title and role.
    if (choices.ensure_all) {
        for (const QVariantMap &frame : frames) {
            const int position = position_of(frame);
            bool linked = false;
            for (const QString &line : out.text.split(u'\n'))
                if (linked_positions(line).contains(position)) linked = true;
            if (linked) continue;
            const auto assigned = std::find_if(assignments.begin(), assignments.end(),
                                               [&](const FrameAnchor &a) { return a.position() == position; });
            const bool base = assigned != assignments.end() && assigned->role == u"base";
            const QString title = assigned != assignments.end() && !assigned->title.isEmpty()
                                      ? assigned->title
                                      : QStringLiteral("Диаграмма %1").arg(position);
            QString text = out.text;
            while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
            // An unassigned frame at position 4 adds a blank line and then "[D2]
            // @DIAGRAM4:Диаграмма 4@".
            out.text = text + QStringLiteral("\n\n") + (base ? QStringLiteral("[D1] ") : QStringLiteral("[D2] ")) +
                       token_of(position, title) + u'\n';
            ++out.added;
        }
    }
    return out;
}

// Groups copies of the records by page to match them, then numbers the original records in place.
// Callbacks that are not set are replaced by an empty page, scope, options or sources. A frame can
// be reported twice, once by the matching and once by the numbering.
QStringList analyze_records(QList<QVariantMap> &records, const RangePages &pages) {
    std::map<int, QList<QVariantMap>> frames;
    for (const QVariantMap &r : records) frames[r.value(QStringLiteral("page")).toInt()].append(r);
    std::map<int, QList<FrameAnchor>> assignments;
    QStringList issues;
    for (const auto &[number, page_frames] : frames) {
        const PositionPage page = pages.page ? pages.page(number) : PositionPage{number, {}, {}};
        const auto [assigned, page_issues] = page_assignments(
            page, page_frames, pages.scope ? pages.scope(number) : QJsonObject(),
            pages.options ? pages.options(number) : PositionOptions{},
            pages.sources ? pages.sources(number) : AssignmentSources{});
        assignments[number] = assigned;
        for (const QString &issue : page_issues) issues << QStringLiteral("PDF %1: %2").arg(number).arg(issue);
    }
    return issues + number_records(records, assignments, pages.options);
}

} // namespace eklo::book::position_variant_text
