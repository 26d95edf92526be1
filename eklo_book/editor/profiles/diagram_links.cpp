/*
 * Ties diagram captions in a page's text to frames on that page and writes the links as
 * @DIAGRAMn:caption@ tokens, n being the frame's position. The caption map, from caption key to
 * frame positions, is the shared currency: one function builds it from the printed page, another
 * from tokens already in the text, and the rest read it. A caption is linked only when it names
 * one frame and no other caption claims that frame; doubtful cases are left as they are or
 * reported. The main pass first cleans the text, then settles the map, and only then takes offsets
 * and replaces.
 */
#include "eklo_book/editor/profiles/diagram_links.h"

#include "eklo_book/editor/pdf/pdf_text_structure.h"
#include "eklo_book/editor/profiles/caption_placement.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace eklo::book::editor::diagram_links {

namespace dp = diagram_profiles;
using dp::CaptionHit;
using dp::CaptionKey;

namespace {

// Unicode properties make \w, \s and \d cover Cyrillic letters and other non-ASCII characters,
// which the default classes miss.
constexpr auto RX = QRegularExpression::UseUnicodePropertiesOption;
constexpr auto RX_CI = QRegularExpression::UseUnicodePropertiesOption | QRegularExpression::CaseInsensitiveOption;

// Group 1 is the frame position and group 2 the caption, which may be empty but cannot contain
// "@". "@DIAGRAM3:Д. 5@" gives 3 and "Д. 5".
const QRegularExpression &token_rx() {
    static const QRegularExpression r(QStringLiteral("@DIAGRAM(\\d+):([^@]*)@"), RX_CI);
    return r;
}

// Creates the key on first use and keeps repeats; readers go through distinct() before they count
// positions.
void append_position(CaptionMap &map, const CaptionKey &key, int position) { map[key].append(position); }

QList<int> distinct(const QList<int> &positions) {
    QList<int> out;
    for (int p : positions) {
        if (!out.contains(p)) out << p;
    }
    return out;
}

// The map turned round: for each frame position, the caption keys that claim it. It is a snapshot,
// so it has to be built again after the map changes.
QHash<int, QSet<CaptionKey>> owners(const CaptionMap &map) {
    QHash<int, QSet<CaptionKey>> out;
    for (auto it = map.begin(); it != map.end(); ++it) {
        for (int p : it.value()) out[p].insert(it.key());
    }
    return out;
}

// The key's single position when it has exactly one and no other key claims that position.
std::optional<int> unique_frame(const CaptionMap &map, const QHash<int, QSet<CaptionKey>> &owner,
                                const CaptionKey &key) {
    // Repeats are dropped first, so 4, 4 still counts as one position.
    const QList<int> positions = distinct(map.value(key));
    if (positions.size() != 1) return std::nullopt;
    // If two keys both list position 4, neither gets it: the frame's true caption is then unknown.
    const QSet<CaptionKey> claims = owner.value(positions.first());
    if (claims.size() != 1 || !claims.contains(key)) return std::nullopt;
    return positions.first();
}

// A text with two or more captions is as useless here as one with none, since either could be
// meant.
std::optional<CaptionHit> single_hit(const QString &text, const QJsonObject &scope, bool protect = false) {
    const QList<CaptionHit> hits = dp::matches_utf16(text, scope, protect);
    if (hits.size() != 1) return std::nullopt;
    return hits.first();
}

// True when the text is a caption and nothing more, apart from trailing spaces, dots, colons and
// semicolons. The caption must start at the first character, so callers trim or cut the text
// beforehand. The key is written only on success and may be null.
bool bare_caption(const QString &text, const QJsonObject &scope, CaptionKey *key) {
    const QList<CaptionHit> hits = dp::matches_utf16(text, scope, true);
    if (hits.isEmpty() || hits.first().start != 0) return false;
    static const QRegularExpression rest(QStringLiteral("^[ .:;]*$"));
    if (!rest.match(text.mid(hits.first().end)).hasMatch()) return false;
    if (key) *key = dp::caption_key(hits.first());
    return true;
}

// Puts the caption back in place of each token, so text that is already linked compares equal to
// text that is not.
QString tokens_as_captions(const QString &text) {
    QString out = text;
    out.replace(token_rx(), QStringLiteral("\\2"));
    return out;
}

// An unknown id gives an empty object, whose fields read as empty strings.
QJsonObject type_in(const QJsonObject &scope, const QString &id) {
    for (const QJsonValue &v : scope.value("types").toArray()) {
        if (v.toObject().value("id").toString() == id) return v.toObject();
    }
    return {};
}

// Recognises a move note after a caption: a stone glyph or circled number followed by a dash, or a
// move range such as "(1-12)". Only the beginning is checked, so further words may follow. The
// range also accepts a soft hyphen as its dash.
bool move_note(const QString &rest) {
    static const QRegularExpression stone(
        QStringLiteral("^[\\x{E000}-\\x{F8FF}\\x{2460}-\\x{24FF}\\x{2776}-\\x{2793}]\\s*[-–—]"), RX);
    static const QRegularExpression range(QStringLiteral("^\\(\\s*\\d+\\s*[-–—\\x{00AD}]\\s*\\d+\\s*\\)"), RX);
    return stone.match(rest).hasMatch() || range.match(rest).hasMatch();
}

QString trim_chars(const QString &text, const QString &chars) {
    qsizetype a = 0, b = text.size();
    while (a < b && chars.contains(text.at(a))) ++a;
    while (b > a && chars.contains(text.at(b - 1))) --b;
    return text.mid(a, b - a);
}

} // namespace

// Builds the caption map from where the lines stand on the page. Each caption-like line is offered
// to the nearest frame above it, then each frame picks among its offers, and a near tie on either
// side drops the match. Frames that got no offer go to caption_labels() at the end. When given,
// `printed` receives the wording of the captions matched by position.
CaptionMap pdf_captions(const caption_ocr::CaptionPage &page, const QList<Frame> &frames, const QJsonObject &scope,
                        QMap<int, QString> *printed) {
    struct Candidate {
        QString text;
        QRectF box;
    };
    QList<Candidate> lines;
    for (const caption_ocr::PageTextLine &line : page.lines()) {
        const QString text = line.text.trimmed();
        if (!text.isEmpty()) lines << Candidate{text, line.box};
    }
    QList<Candidate> candidates = lines;
    // A caption may be broken over two lines. A line with no caption of its own is joined with the
    // line right under it, if exactly one lies within 6 units below with its centre at most 20
    // units aside. The separate lines remain candidates as well.
    for (const Candidate &line : lines) {
        if (!dp::matches_utf16(line.text, scope, true).isEmpty()) continue;
        QList<Candidate> below;
        for (const Candidate &other : lines) {
            const double gap = other.box.top() - line.box.bottom();
            // Compared by address, because two lines on a page may have the same text.
            if (&other != &line && gap >= 0 && gap <= 6 &&
                std::abs(other.box.center().x() - line.box.center().x()) <= 20)
                below << other;
        }
        if (below.size() == 1) {
            // The joined box spans both widths and starts at the upper line's top, which is the
            // edge measured against the frame below.
            const QRectF box(QPointF(std::min(line.box.left(), below[0].box.left()), line.box.top()),
                             QPointF(std::max(line.box.right(), below[0].box.right()), below[0].box.bottom()));
            candidates << Candidate{line.text + u' ' + below[0].text, box};
        }
    }
    struct Proposal {
        double distance;
        CaptionKey key;
        QString text;
    };
    std::map<int, std::vector<Proposal>> proposals; // frame index
    std::vector<int> order;
    for (const Candidate &c : candidates) {
        const QList<CaptionHit> hits = dp::matches_utf16(c.text, scope, true);
        // The caption must be alone in the line and begin within its first four characters;
        // otherwise the line is more likely a sentence that mentions a diagram.
        if (hits.size() != 1 || hits.first().start > 3) continue;
        // Words after the caption also rule the line out, unless they are a move note.
        const QString rest = trim_chars(c.text.mid(hits.first().end), QStringLiteral(" .:;\u00A0"));
        if (!rest.isEmpty() && !move_note(rest)) continue;
        std::vector<std::pair<double, int>> owners_near;
        for (int fi = 0; fi < frames.size(); ++fi) {
            const std::optional<QRectF> f = frames[fi].rect();
            if (!f) continue;
            // Y grows downward. For a frame whose bottom is at 200, the line's top may lie from
            // 182 to 235, and its centre may stick out past the frame's sides by 8.
            const double dy = c.box.top() - f->bottom();
            const double cx = c.box.center().x();
            if (cx >= f->left() - 8 && cx <= f->right() + 8 && dy >= -18 && dy <= 35)
                owners_near.emplace_back(std::abs(dy), fi);
        }
        std::sort(owners_near.begin(), owners_near.end(), [&](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : frames[a.second].position < frames[b.second].position;
        });
        // Two frames almost equally near leave the owner open: distances 5 and 6.5 drop the line,
        // 5 and 9 give it to the first frame.
        if (owners_near.empty() || (owners_near.size() > 1 && owners_near[1].first - owners_near[0].first <= 2))
            continue;
        const int fi = owners_near[0].second;
        if (!proposals.count(fi)) order.push_back(fi);
        proposals[fi].push_back({owners_near[0].first, dp::caption_key(hits.first()), c.text});
    }
    CaptionMap map;
    QList<Frame> unread;
    // Frames without a rectangle are left out. So are frames whose offers conflict below: they had
    // candidates, and a conflict is not the same as an unread caption.
    for (int fi = 0; fi < frames.size(); ++fi) {
        if (!proposals.count(fi) && frames[fi].rect()) unread << frames[fi];
    }
    for (int fi : order) {
        std::vector<Proposal> &list = proposals[fi];
        // Key and text break ties in distance, so the result does not depend on the order of the
        // lines.
        std::sort(list.begin(), list.end(), [](const Proposal &a, const Proposal &b) {
            if (a.distance != b.distance) return a.distance < b.distance;
            if (!(a.key == b.key)) return a.key < b.key;
            return a.text < b.text;
        });
        // The nearest key wins if every different key is more than 2 units farther. Offers A at 4,
        // A at 5 and B at 9 give A; A at 4 and B at 5 give nothing. Each list has at least one
        // entry, so begin() + 1 is valid.
        const bool wins = std::all_of(list.begin() + 1, list.end(), [&](const Proposal &p) {
            return p.key == list[0].key || p.distance - list[0].distance > 2;
        });
        if (!wins) continue;
        append_position(map, list[0].key, frames[fi].position);
        // Soft hyphens become plain ones and runs of whitespace a single space, so the wording can
        // be used as ordinary text.
        if (printed) {
            QString wording = list[0].text;
            wording.replace(QChar(0x00AD), u'-');
            static const QRegularExpression ws(QStringLiteral("\\s+"), RX);
            wording.replace(ws, QStringLiteral(" "));
            printed->insert(frames[fi].position, wording);
        }
    }
    if (!unread.isEmpty()) {
        for (const auto &[key, position] : caption_ocr::caption_labels(page, unread, scope))
            append_position(map, key, position);
    }
    return map;
}

// Reads the map that the text itself states, from its tokens and from captions standing outside
// them. Positions not in the given set are ignored, and so are tokens whose caption is empty or
// not a single caption. Repeats are kept.
CaptionMap token_caption_positions(const QString &text, const QJsonObject &scope, const QSet<int> &positions) {
    CaptionMap map;
    auto it = token_rx().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const int n = m.captured(1).toInt();
        if (!positions.contains(n) || m.captured(2).isEmpty()) continue;
        if (const auto hit = single_hit(m.captured(2), scope)) append_position(map, dp::caption_key(*hit), n);
    }
    for (const dp::ExternalCaption &e : dp::external_caption_hits_utf16(text, scope)) {
        if (positions.contains(e.frame)) append_position(map, dp::caption_key(e.hit), e.frame);
    }
    return map;
}

// Pairs each mention with its frame and leaves out, without notice, those with no unique one. The
// hits' offsets belong to the text passed in and are void once it is edited.
QList<std::pair<CaptionHit, int>> reference_spans(const QString &text, const QJsonObject &scope,
                                                  const CaptionMap &captions) {
    const auto owner = owners(captions);
    QList<std::pair<CaptionHit, int>> out;
    for (const CaptionHit &hit : dp::matches_utf16(text, scope, true)) {
        if (const auto position = unique_frame(captions, owner, dp::caption_key(hit))) out.append({hit, *position});
    }
    return out;
}

// Points numbered tokens at the frame the map gives for their caption. If the caption belongs to
// frame 4, a token for frame 2 with that caption becomes one for frame 4, its wording unchanged.
// Tokens without a unique target are copied as they are.
QString reconcile_numbered_tokens(const QString &text, const QJsonObject &scope, const CaptionMap &captions,
                                  const QSet<int> &protected_positions) {
    const auto owner = owners(captions);
    QString out;
    qsizetype at = 0;
    auto it = token_rx().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const int n = m.captured(1).toInt();
        const auto hit = single_hit(m.captured(2), scope);
        std::optional<int> target;
        if (hit && !hit->number.isEmpty() && !protected_positions.contains(n))
            target = unique_frame(captions, owner, dp::caption_key(*hit));
        // Protection works both ways: a token is neither moved away from a protected frame, by the
        // check above, nor onto one.
        if (target && !protected_positions.contains(*target))
            out += QStringLiteral("@DIAGRAM%1:%2@").arg(*target).arg(m.captured(2));
        else out += m.captured();
    }
    return out + text.mid(at);
}

QString remove_generated_fallbacks(const QString &text, const CaptionMap &captions) {
    static const QRegularExpression fallback(
        QStringLiteral("^\\s*@DIAGRAM(\\d+):Диаграмма (?:(\\d+)|без подписи)@\\s*$"), RX);
    const auto owner = owners(captions);
    QString out;
    for (const pdf_text_structure::TextLine &line : pdf_text_structure::split_lines(text)) {
        const auto m = fallback.match(line.content);
        bool drop = false;
        if (m.hasMatch()) {
            const int n = m.captured(1).toInt();
            const bool generic = m.captured(2).isEmpty() || m.captured(2).toInt() == n;
            const QSet<CaptionKey> keys = owner.value(n);
            if (generic && keys.size() == 1)
                drop = m.captured(2).isEmpty() || !(*keys.begin() == CaptionKey{"diagram", QString::number(n)});
        }
        if (!drop) out += line.content + line.ending;
    }
    return out;
}

// Removes an italic caption when the same caption also stands in bold as a heading and the map
// knows it, so the page does not show it twice. Headings are collected over the whole text first,
// so it does not matter which of the two comes first.
QString remove_duplicate_physical_captions(const QString &text, const QJsonObject &scope, const CaptionMap &captions) {
    static const QRegularExpression bold(QStringLiteral("(\\*\\*\\*?)([^*\\n]+)\\1"), RX);
    QSet<CaptionKey> headings;
    auto b = bold.globalMatch(text);
    while (b.hasNext()) {
        CaptionKey key;
        if (bare_caption(tokens_as_captions(b.next().captured(2)), scope, &key)) headings.insert(key);
    }
    static const QRegularExpression italic(QStringLiteral("(?<!\\*)\\*([^*\\n]+)\\*(?!\\*)[ \\t]*"), RX);
    // An italic caption after a word such as "на", "см." or "see" is part of a sentence, and
    // cutting it would leave the sentence without its object.
    static const QRegularExpression reference(
        QStringLiteral("(?<![\\w])(?:на|в|к|по|с|см|див|наведено|on|in|see)\\.?\\s*$"), RX_CI);
    QString out;
    qsizetype at = 0;
    auto it = italic.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        CaptionKey key;
        const bool duplicate = bare_caption(tokens_as_captions(m.captured(1)), scope, &key) && headings.contains(key) &&
                               captions.contains(key) && !reference.match(text.left(m.capturedStart())).hasMatch();
        if (!duplicate) continue;
        out += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
    }
    return out + text.mid(at);
}

// The steps depend on their order. Everything that edits the text by pattern comes first; then
// tokens and saved labels correct the map; then the map is frozen, and only after that are offsets
// taken and captions replaced. `captions` itself is not changed, since the work is done on a copy.
LinkResult link_text(const QString &input, const QJsonObject &profile, int page, const QList<Frame> &frames,
                     const CaptionMap &captions, const LinkOptions &options) {
    const QJsonObject scope = dp::effective(profile, page);
    QStringList issues;
    // The same message is reported once, however often the caption occurs.
    const auto issue = [&](const QString &message) {
        if (!issues.contains(message)) issues << message;
    };
    QSet<int> page_frames;
    for (const Frame &f : frames) page_frames.insert(f.position);

    // A "Д." at a line start followed by "$" or "Э" is an 8 or a 9 the text layer misread.
    QString text;
    static const QRegularExpression scan(QStringLiteral("(?m)^(\\s*[Дд]\\.\\s*)([$Ээ])(?=[.\\s]|$)"), RX);
    {
        qsizetype at = 0;
        auto it = scan.globalMatch(input);
        while (it.hasNext()) {
            const auto m = it.next();
            const QString digit = m.captured(2) == "$" ? QStringLiteral("8") : QStringLiteral("9");
            const QString repaired = m.captured(1).trimmed() + u' ' + digit;
            const auto hit = single_hit(repaired, scope);
            // The digit is put in only if the repaired caption has exactly one known frame: "Д. $"
            // becomes "Д. 8" when the map has one position for 8. Otherwise `at` is not advanced,
            // and the original characters are copied with the next piece.
            if (!hit || distinct(captions.value(dp::caption_key(*hit))).size() != 1) continue;
            text += input.mid(at, m.capturedStart(2) - at) + digit;
            at = m.capturedEnd(2);
        }
        text += input.mid(at);
    }
    // A reference broken over two lines has to be whole before captions are matched; it also
    // shifts offsets, so it cannot come later.
    text = caption_placement::join_wrapped_diagram_references(text, scope);
    CaptionMap map = captions;
    text = remove_duplicate_physical_captions(text, scope, map);

    const QJsonObject labels = profile.value("labels").toObject();
    QSet<int> protected_positions;
    QList<std::pair<int, QJsonObject>> labelled;
    for (const Frame &f : frames) {
        // A saved label is stored under the frame's link id as text. Its position becomes
        // protected, so the token correction below leaves it alone.
        if (f.link_id && labels.contains(QString::number(*f.link_id))) {
            protected_positions.insert(f.position);
            labelled.append({f.position, labels.value(QString::number(*f.link_id)).toObject()});
        }
    }
    text = remove_generated_fallbacks(reconcile_numbered_tokens(text, scope, map, protected_positions), map);
    QString anchor = options.anchor_text;
    if (!anchor.isEmpty())
        anchor = remove_generated_fallbacks(reconcile_numbered_tokens(anchor, scope, map, protected_positions), map);

    // Leaves the key behind with an empty list, so until the map is frozen a key being present
    // does not mean it has a frame.
    const auto remove_everywhere = [&](int position) {
        for (auto it = map.begin(); it != map.end(); ++it) it.value().removeAll(position);
    };
    // Tokens already placed, in the anchor text or in this one, outrank the captions passed in.
    // Their positions are first taken from every key and then assigned in a second loop; in a
    // single loop a later key would wipe a position just given to an earlier one and hide that
    // both claim it.
    const CaptionMap anchors = token_caption_positions(anchor + u'\n' + text, scope, page_frames);
    for (auto it = anchors.begin(); it != anchors.end(); ++it) {
        for (int p : it.value()) remove_everywhere(p);
    }
    // Replaces the key's old positions outright: if the captions said 2 and a token says 5, the
    // key now has 5 alone.
    for (auto it = anchors.begin(); it != anchors.end(); ++it) map[it.key()] = distinct(it.value());
    // Saved labels come after the tokens and so override them for their frames.
    for (const auto &[position, label] : labelled) {
        remove_everywhere(position);
        append_position(map, {label.value("type_id").toString(), dp::number_key(label.value("number").toString())},
                        position);
    }

    // Captions linked in this text, the anchor text not counted. Types that link only the first
    // mention are skipped below once their key is here.
    QSet<CaptionKey> seen;
    const CaptionMap own = token_caption_positions(text, scope, page_frames);
    for (auto it = own.begin(); it != own.end(); ++it) seen.insert(it.key());
    QSet<int> used;
    auto tokens = token_rx().globalMatch(text);
    while (tokens.hasNext()) {
        const auto m = tokens.next();
        const int n = m.captured(1).toInt();
        used.insert(n);
        if (const auto hit = single_hit(m.captured(2), scope); hit && page_frames.contains(n)) {
            append_position(map, dp::caption_key(*hit), n);
            seen.insert(dp::caption_key(*hit));
        }
    }

    // Pairing by elimination. If one frame has neither token nor key, and one caption standing
    // alone on a line has no frame, they belong together: with frames 1 to 3 and captions known
    // for 1 and 2, the leftover caption gets 3. With two of either, nothing is guessed.
    QSet<int> in_map;
    for (const QList<int> &positions : map) in_map.unite(QSet<int>(positions.begin(), positions.end()));
    QList<int> remaining;
    for (const Frame &f : frames) {
        if (!used.contains(f.position) && !in_map.contains(f.position) && !remaining.contains(f.position))
            remaining << f.position;
    }
    QList<CaptionKey> unmatched;
    for (const pdf_text_structure::TextLine &line : pdf_text_structure::split_lines(text)) {
        QString body = line.content.trimmed();
        // Emphasis marks around the whole line are stripped first, since a caption has to start at
        // the first character.
        static const QRegularExpression run(QStringLiteral("^(\\*{1,3}|_{1,3})(.+)\\1$"), RX);
        if (const auto m = run.match(body); m.hasMatch()) body = m.captured(2);
        CaptionKey key;
        if (body.isEmpty() || !bare_caption(body, scope, &key)) continue;
        if (type_in(scope, key.type_id).value("insertion").toString() == "manual") continue;
        if (!distinct(map.value(key)).isEmpty() || unmatched.contains(key)) continue;
        unmatched << key;
    }
    if (remaining.size() == 1 && unmatched.size() == 1) append_position(map, unmatched.first(), remaining.first());

    // From here on the map does not change. Empty lists are dropped and positions are distinct and
    // sorted, so a present key has a frame, and `owner` stays in step with it.
    CaptionMap frozen;
    for (auto it = map.begin(); it != map.end(); ++it) {
        QList<int> positions = distinct(it.value());
        std::sort(positions.begin(), positions.end());
        if (!positions.isEmpty()) frozen.insert(it.key(), positions);
    }
    const auto owner = owners(frozen);

    struct Replacement {
        qsizetype start, end;
        QString with;
    };
    QList<Replacement> replacements;
    int added = 0;
    // The Cyrillic letter З is easily read in place of the digit 3. "1З" is taken as 13 only when
    // the caption as read is unknown and number 13 has exactly one frame.
    static const QRegularExpression ze_number(QStringLiteral("^[0-9Зз]+$"), RX);
    for (const CaptionHit &hit : dp::matches_utf16(text, scope, true)) {
        CaptionKey key = dp::caption_key(hit);
        QString number = hit.number, hit_text = hit.text;
        if (!frozen.contains(key) && dp::caption_placeholder(hit.kind) == "{number}" &&
            ze_number.match(number).hasMatch()) {
            QString fixed = number;
            fixed.replace(u'З', u'3').replace(u'з', u'3');
            const CaptionKey corrected{key.type_id, dp::number_key(fixed)};
            if (fixed != number && distinct(frozen.value(corrected)).size() == 1) {
                // The last occurrence is replaced, because the same characters may also appear in
                // the caption's wording before the number.
                const qsizetype last = hit_text.lastIndexOf(number);
                if (last >= 0) hit_text.replace(last, number.size(), fixed);
                key = corrected;
                number = fixed;
            }
        }
        const QString insertion = hit.kind.value("insertion").toString();
        // Types set to "manual" are left to the user and raise no issue; "first" types get one
        // link per key.
        if (insertion == "manual" || (insertion == "first" && seen.contains(key))) continue;
        const auto position = unique_frame(frozen, owner, key);
        if (!position || !page_frames.contains(*position)) {
            issue(hit_text + QStringLiteral(": no unique frame; review mapping"));
            continue;
        }
        seen.insert(key);
        used.insert(*position);
        // Keeps the wording of the sentence or writes the type's standard form, as the options
        // ask.
        const QString caption = options.preserve_mentions ? hit_text : dp::format_caption(hit.kind, number);
        replacements << Replacement{hit.start, hit.end, QStringLiteral("@DIAGRAM%1:%2@").arg(*position).arg(caption)};
        ++added;
    }
    // Goes from the last hit to the first, so the offsets of those still to come hold: with hits
    // at 10 and 50, replacing at 50 first leaves 10 where it was. This relies on the hits being in
    // ascending order.
    for (qsizetype i = replacements.size() - 1; i >= 0; --i)
        text.replace(replacements[i].start, replacements[i].end - replacements[i].start, replacements[i].with);

    // Frames that still have no token get one at the end of the text, in order of position, so
    // none is lost from the page.
    if (options.ensure_all) {
        QList<int> missing;
        for (const Frame &f : frames) {
            if (!used.contains(f.position) && !missing.contains(f.position)) missing << f.position;
        }
        std::sort(missing.begin(), missing.end());
        QStringList appended;
        for (int position : missing) {
            QString caption;
            const QSet<CaptionKey> keys = owner.value(position);
            // The real caption is used only if the frame has one key, the key has no other frame
            // and its type exists in this scope.
            if (keys.size() == 1) {
                const CaptionKey key = *keys.begin();
                const QJsonObject type = type_in(scope, key.type_id);
                if (!type.isEmpty() && frozen.value(key) == QList<int>{position})
                    caption = dp::format_caption(type, key.number_key);
            }
            if (caption.isEmpty()) {
                // This wording is one that remove_generated_fallbacks() recognises, so a later run
                // can drop the line once the caption is known.
                caption = QStringLiteral("Диаграмма без подписи");
                issue(QStringLiteral("Frame %1: added a link at the end; caption missing or ambiguous").arg(position));
            }
            appended << QStringLiteral("@DIAGRAM%1:%2@").arg(position).arg(caption);
            ++added;
        }
        if (!appended.isEmpty()) {
            while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
            text += QStringLiteral("\n\n") + appended.join(u'\n') + u'\n';
        }
    }
    // The count covers links put into the text and those added at its end, but not existing tokens
    // that were pointed at another frame.
    return {text, added, issues};
}

} // namespace eklo::book::editor::diagram_links
