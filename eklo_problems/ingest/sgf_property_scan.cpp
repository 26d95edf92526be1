/*
 * Reads the properties of an SGF text into a flat list and turns coordinate letters into board
 * points and back. The scan result is in text order, and the setup and move helpers walk that list
 * afterwards, so nodes and variations leave no trace in what they return. Setup values go through
 * expand_into, which also takes rectangles, while moves go straight to the point decoder.
 * Malformed input gives fewer results, not an error.
 */
#include "eklo_problems/ingest/sgf_property_scan.h"

namespace eklo::problems {

namespace {

bool is_upper_ascii(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }
bool is_ascii_letter(QChar c) { return is_upper_ascii(c) || (c.unicode() >= 'a' && c.unicode() <= 'z'); }

void expand_into(QStringView value, std::vector<go::Point> &out) {
    if (const auto p = decode_sgf_point(value)) {
        out.push_back(*p);
        return;
    }
    if (value.size() != 5 || value[2] != u':') return;
    const auto a = decode_sgf_point(value.first(2));
    const auto b = decode_sgf_point(value.sliced(3));
    if (!a || !b) return;
    // Taking the smaller and larger of each axis lets the corners come in either order: "cc:aa"
    // gives x 1..3 and y 1..3, nine points.
    const int x0 = std::min(a->x, b->x), x1 = std::max(a->x, b->x);
    const int y0 = std::min(a->y, b->y), y1 = std::max(a->y, b->y);
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) out.push_back(go::Point{x, y});
}

} // namespace

std::vector<go::Point> expand_sgf_points(QStringView value) {
    std::vector<go::Point> out;
    expand_into(value, out);
    return out;
}

std::vector<ScannedProperty> scan_sgf_properties(QStringView text) {
    std::vector<ScannedProperty> out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (!is_ascii_letter(text[i])) {
            ++i;
            continue;
        }
        // Identifiers as the SGF reading core names them: the upper-case letters of a run of
        // letters, so the old long names AddBlack and VieW are AB and VW.
        const qsizetype start = i;
        while (i < n && is_ascii_letter(text[i])) ++i;
        const QStringView run = text.sliced(start, i - start);
        // The moves, nearly every property of a long tree, share their names instead of a copy each.
        static const QString BLACK = QStringLiteral("B"), WHITE = QStringLiteral("W");
        QString identifier;
        if (run == u"B") identifier = BLACK;
        else if (run == u"W") identifier = WHITE;
        else
            for (const QChar c : run)
                if (is_upper_ascii(c)) identifier += c;
        qsizetype j = i;
        while (j < n && text[j].isSpace()) ++j;
        // i already stands behind the run, so dropping a name without capitals or without a
        // bracket still moves the scan forward.
        if (identifier.isEmpty() || j >= n || text[j] != u'[') continue;
        ScannedProperty prop;
        prop.start = start;
        prop.identifier = identifier;
        while (j < n && text[j] == u'[') {
            const qsizetype value_start = j + 1;
            // A backslash takes the next character with it, so the bracket in "C[a\]b]" does not
            // end the value, which is kept as a\]b.
            qsizetype k = value_start;
            while (k < n && text[k] != u']') k += (text[k] == u'\\') ? 2 : 1;
            // An unterminated value leaves k at n, and a backslash as the last character carries
            // it to n + 1; both are cut back to the end of the text.
            const qsizetype value_end = std::min(k, n);
            prop.values.append(text.sliced(value_start, value_end - value_start).toString());
            j = std::min(k + 1, n);
            while (j < n && text[j].isSpace()) ++j;
        }
        prop.end = j;
        out.push_back(std::move(prop));
        // Resuming behind the values keeps letters inside a comment from being read as property
        // names.
        i = j;
    }
    return out;
}

// "a" is 1, "z" 26, "A" 27 and "Z" 52, the same order as COORDINATE_LETTERS, which
// encode_sgf_point indexes from 0. The two must change together.
int coordinate_of_letter(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'a' && u <= 'z') return u - 'a' + 1;
    if (u >= 'A' && u <= 'Z') return u - 'A' + 27;
    return 0;
}

std::optional<go::Point> decode_sgf_point(QStringView value) {
    if (value.size() != 2) return std::nullopt;
    const int x = coordinate_of_letter(value[0]);
    const int y = coordinate_of_letter(value[1]);
    if (x == 0 || y == 0) return std::nullopt;
    return go::Point{x, y};
}

std::optional<QString> encode_sgf_point(const go::Point &p) {
    if (p.x < 1 || p.x > 52 || p.y < 1 || p.y > 52) return std::nullopt;
    const QChar letters[2] = {QChar(COORDINATE_LETTERS[p.x - 1]), QChar(COORDINATE_LETTERS[p.y - 1])};
    return QString(letters, 2);
}

ScannedSetup scanned_root_setup(const std::vector<ScannedProperty> &properties) {
    ScannedSetup setup;
    for (const ScannedProperty &p : properties) {
        // The first move in the text ends the setup, so AB or AW in later nodes or variations is
        // not counted.
        if (p.identifier == u"B" || p.identifier == u"W") break;
        std::vector<go::Point> *target = p.identifier == u"AB"   ? &setup.black
                                         : p.identifier == u"AW" ? &setup.white
                                                                 : nullptr;
        if (!target) continue;
        for (const QString &v : p.values) expand_into(v, *target);
    }
    return setup;
}

std::vector<go::Point> scanned_move_points(const std::vector<ScannedProperty> &properties) {
    std::vector<go::Point> out;
    for (const ScannedProperty &p : properties) {
        if ((p.identifier != u"B" && p.identifier != u"W") || p.values.isEmpty()) continue;
        // A value that is no point, such as the empty one of a pass, is skipped, so an index in
        // the result need not be the move number.
        if (const auto pt = decode_sgf_point(p.values.first())) out.push_back(*pt);
    }
    return out;
}

} // namespace eklo::problems
