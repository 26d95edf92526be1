#include "eklo_problems/ingest/problem_normalization.h"

#include "eklo_problems/domain/sgf_utils.h"
#include "eklo_problems/ingest/move_sequence_table.h"
#include "eklo_problems/ingest/sgf_property_scan.h"
#include "eklo_problems/ingest/variation_count.h"

#include "eklo_core/errors.h"
#include "eklo_shared/sgf/problem_start.h"
#include "eklo_shared/sgf/sgf_dimensions.h"
#include "eklo_shared/sgf/sgf_parser.h"
#include "eklo_shared/sgf/sgf_read_core.h"

#include <QCryptographicHash>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <openssl/evp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>

namespace eklo::problems {

namespace {

// The first tree's own SZ, "N" or "W:H" as written (a side of many digits kept out of range rather
// than overflowing); 19 x 19 without one. An SZ of another node or tree is not it.
// `tree`, when given, is the text's first tree read already: its root's SZ is the one.
std::pair<int, int> stated_board_size(const QString &text, const shared::SGFNode *tree = nullptr) {
    static const QRegularExpression written(QStringLiteral("^(\\d+)(?::(\\d+))?$"));
    const QString size = tree ? tree->properties.first(u"SZ") : shared::first_root_size_value(text);
    const QRegularExpressionMatch m = written.match(size.trimmed());
    if (!m.hasMatch()) return {19, 19};
    const auto side = [](QStringView digits) { return digits.size() > 6 ? 1'000'000 : digits.toInt(); };
    const int w = side(m.capturedView(1));
    return {w, m.capturedLength(2) > 0 ? side(m.capturedView(2)) : w};
}

using go::Point;

constexpr std::array<std::pair<const char16_t *, const char16_t *>, 17> COLOR_WORDS{{
    {u"Black", u"White"},
    {u"black", u"white"},
    {u"BLACK", u"WHITE"},
    {u"Черные", u"Белые"},
    {u"черные", u"белые"},
    {u"Чёрные", u"Белые"},
    {u"чёрные", u"белые"},
    {u"Черный", u"Белый"},
    {u"черный", u"белый"},
    {u"Чёрный", u"Белый"},
    {u"чёрный", u"белый"},
    {u"Чорні", u"Білі"},
    {u"чорні", u"білі"},
    {u"Чорний", u"Білий"},
    {u"чорний", u"білий"},
    {u"黒", u"白"},
    {u"黑", u"白"},
}};

bool is_point_property(QStringView id) {
    static const QStringList names = {"B", "W", "AB", "AE", "AW", "CR", "DD", "MA", "SL", "SQ", "TB", "TR", "TW", "VW"};
    return names.contains(id);
}

QString swapped_identifier(const QString &id) {
    static const QHash<QString, QString> pairs = {{"B", "W"},   {"W", "B"},   {"AB", "AW"}, {"AW", "AB"},
                                                  {"PB", "PW"}, {"PW", "PB"}, {"BR", "WR"}, {"WR", "BR"},
                                                  {"BT", "WT"}, {"WT", "BT"}, {"TB", "TW"}, {"TW", "TB"}};
    return pairs.value(id, id);
}

struct Mover {
    std::optional<SGFTransform> transform;

    bool moves_nothing() const { return !transform || transform->symmetry() == shared::Symmetry::Identity; }
    // The moved point's letters; nullopt when the value is no point or lands past the letters.
    std::optional<QString> move(QStringView value) const {
        const auto p = decode_sgf_point(value);
        if (!p) return std::nullopt;
        return encode_sgf_point(transform ? (*transform)(*p) : *p);
    }
    std::optional<Point> moved_point(QStringView value) const {
        const auto p = decode_sgf_point(value);
        if (!p) return std::nullopt;
        const Point q = transform ? (*transform)(*p) : *p;
        if (!encode_sgf_point(q)) return std::nullopt;
        return q;
    }
};

QString rewrite_value(const QString &id, const QString &value, const Mover &mover, bool swap, int size) {
    if (is_point_property(id)) {
        // Two coordinate letters stay themselves where nothing turns: the value as it is, not a copy.
        if (mover.moves_nothing() && decode_sgf_point(value)) return value;
        if (const auto moved = mover.move(value)) return *moved;
        if (value.size() == 5 && value[2] == u':') {
            const auto a = mover.moved_point(QStringView(value).first(2));
            const auto b = mover.moved_point(QStringView(value).sliced(3));
            if (a && b) {
                return *encode_sgf_point({std::min(a->x, b->x), std::min(a->y, b->y)}) + u':' +
                       *encode_sgf_point({std::max(a->x, b->x), std::max(a->y, b->y)});
            }
        }
        return value;
    }
    if (id == u"AR" || id == u"LN") {
        if (value.size() == 5 && value[2] == u':') {
            const auto a = mover.move(QStringView(value).first(2));
            const auto b = mover.move(QStringView(value).sliced(3));
            if (a && b) return *a + u':' + *b;
        }
        return value;
    }
    if (id == u"LB") {
        const qsizetype colon = value.indexOf(u':');
        const QString head = colon < 0 ? value : value.first(colon);
        const auto moved = mover.move(head);
        if (!moved) return value;
        return colon < 0 ? *moved : *moved + value.sliced(colon);
    }
    if (swap && id == u"PL") {
        const QString upper = value.toUpper();
        if (upper == u"B") return QStringLiteral("W");
        if (upper == u"W") return QStringLiteral("B");
        return value;
    }
    if (id == u"C" || id == u"N" || id == u"GC") {
        // The stones a text names ("kill at R17") turn with the board.
        QString text = mover.transform ? move_vertices_in_text(value, *mover.transform, size, size, size, size) : value;
        return swap ? swap_color_words(text) : text;
    }
    return value;
}

QString point_list_text(std::vector<Point> points) {
    std::sort(points.begin(), points.end());
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) out += QStringLiteral(", ");
        out += u'(' + QString::number(points[i].x) + QStringLiteral(", ") + QString::number(points[i].y) + u')';
    }
    return out + u']';
}

QString player_to_move(const std::vector<ScannedProperty> &props) {
    for (const ScannedProperty &p : props) {
        if (p.identifier != u"PL" || p.values.isEmpty()) continue;
        const QString v = p.values.first().toUpper();
        if (v == u"B" || v == u"W") return v;
    }
    for (const ScannedProperty &p : props)
        if (p.identifier == u"B" || p.identifier == u"W") return p.identifier;
    return QStringLiteral("B");
}

bool on_board(const Point &p, int size) { return p.x >= 1 && p.y >= 1 && p.x <= size && p.y <= size; }

// The stones where play starts when that is below the root, with the side to play there written
// to `player`; nullopt when the problem starts at the root.
std::optional<ScannedSetup> setup_where_play_starts(const QString &text, const shared::SGFNode *tree, int w, int h,
                                                    QString *player) {
    std::vector<std::unique_ptr<shared::SGFNode>> trees;
    if (!tree) {
        trees = shared::read_sgf_trees(text, {}, 1);
        if (trees.empty()) return std::nullopt;
        tree = trees.front().get();
    }
    const shared::ProblemStart start = shared::find_problem_start(*tree, go::BoardSize(w, h));
    if (start.depth == 0) return std::nullopt;
    ScannedSetup setup;
    for (int x = 1; x <= w; ++x) {
        for (int y = 1; y <= h; ++y) {
            const go::Color c = start.position.color_at(Point{x, y});
            if (c == go::Color::Black) setup.black.push_back(Point{x, y});
            else if (c == go::Color::White) setup.white.push_back(Point{x, y});
        }
    }
    if (start.to_play) *player = *start.to_play == go::Color::White ? QStringLiteral("W") : QStringLiteral("B");
    return setup;
}

// The text with each property's identifier and values as the canonical form has them, everything
// between properties left as it stands.
QString rewritten(QStringView text, const std::vector<ScannedProperty> &props, const Mover &mover, bool swap,
                  int size) {
    QString canonical;
    canonical.reserve(text.size() + 16);
    qsizetype cursor = 0;
    for (const ScannedProperty &p : props) {
        canonical += text.sliced(cursor, p.start - cursor);
        canonical += swap ? swapped_identifier(p.identifier) : p.identifier;
        for (const QString &v : p.values) {
            canonical += u'[';
            canonical += rewrite_value(p.identifier, v, mover, swap, size);
            canonical += u']';
        }
        cursor = p.end;
    }
    canonical += text.sliced(cursor);
    return canonical;
}

bool is_text_property(QStringView identifier) {
    return identifier == u"C" || identifier == u"N" || identifier == u"GC";
}

} // namespace

QString sha256_hex(const QByteArray &bytes) {
    // OpenSSL's digest uses the processor's SHA instructions: a merged tree's hash is taken after
    // every record merged into it, and Qt's own was the largest cost of a large import.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString sha256_hex(const QString &text) { return sha256_hex(text.toUtf8()); }

QString swap_color_words(const QString &value) {
    std::vector<size_t> order;
    for (size_t i = 0; i < COLOR_WORDS.size(); ++i)
        if (value.contains(QString::fromUtf16(COLOR_WORDS[i].first))) order.push_back(i);
    for (size_t i = 0; i < COLOR_WORDS.size(); ++i)
        if (!value.contains(QString::fromUtf16(COLOR_WORDS[i].first))) order.push_back(i);
    // Private-use characters never stand in SGF text written by people or by this system.
    const auto black_marker = [](size_t i) { return QString(QChar(char16_t(0xE000 + i))); };
    const auto white_marker = [](size_t i) { return QString(QChar(char16_t(0xE100 + i))); };
    QString out = value;
    for (size_t i : order) {
        out.replace(QString::fromUtf16(COLOR_WORDS[i].first), black_marker(i));
        out.replace(QString::fromUtf16(COLOR_WORDS[i].second), white_marker(i));
    }
    for (size_t i : order) {
        out.replace(black_marker(i), QString::fromUtf16(COLOR_WORDS[i].second));
        out.replace(white_marker(i), QString::fromUtf16(COLOR_WORDS[i].first));
    }
    return out;
}

NormalizedProblem normalize_problem_sgf(const QString &sgf, const QString &region_kind,
                                        bool normalize_full_board_colors, const shared::SGFNode *tree_of_sgf,
                                        std::optional<int> variations_of_tree, const PositionKnown &position_known) {
    const QString text = sgf.trimmed();
    if (text.isEmpty()) throw core::ValueError(QStringLiteral("SGF is empty"));
    const std::vector<ScannedProperty> props = scan_sgf_properties(text);
    if (props.empty()) throw core::ValueError(QStringLiteral("SGF contains no properties"));
    const auto [w, h] = stated_board_size(text, tree_of_sgf);
    if (w < 2 || w > 52 || h < 2 || h > 52)
        throw core::ValueError(QStringLiteral("unsupported board size: %1x%2").arg(w).arg(h));

    NormalizedProblem out;
    out.board_width = w;
    out.board_height = h;
    QString player = player_to_move(props);
    ScannedSetup setup = scanned_root_setup(props);
    // A problem that starts below the root (setup after a game's moves, or in the node after an
    // empty root) is keyed on the position where it starts, not on the root's stones.
    const std::optional<ScannedSetup> later_start = setup_where_play_starts(text, tree_of_sgf, w, h, &player);
    if (later_start) setup = *later_start;
    const bool swap = player == u"W" && (region_kind != u"full_board" || normalize_full_board_colors);
    if (swap) {
        std::swap(setup.black, setup.white);
        player = QStringLiteral("B");
    }
    out.to_play = player;
    out.color_swapped = swap;
    out.starts_below_root = later_start.has_value();

    std::vector<Point> geometry;
    std::vector<double> weights;
    const bool from_setup = !setup.black.empty() || !setup.white.empty();
    // Points past the board's edge (the old pass "tt") would pull the choice off the board.
    if (from_setup) {
        for (const Point &p : setup.black)
            if (on_board(p, w)) geometry.push_back(p), weights.push_back(2.0);
        for (const Point &p : setup.white)
            if (on_board(p, w)) geometry.push_back(p), weights.push_back(1.0);
    } else {
        for (const Point &p : scanned_move_points(props))
            if (on_board(p, w)) geometry.push_back(p);
        weights.clear();
    }

    Mover mover;
    if (w == h) {
        if (!geometry.empty()) mover.transform = choose_geometric_transform(geometry, w, weights);
    } else {
        out.warnings.append(RECTANGULAR_BOARD_WARNING);
    }
    out.transform = mover.transform ? mover.transform->name() : QStringLiteral("identity");

    const QString canonical = rewritten(text, props, mover, swap, w);
    out.sgf = canonical;

    // A text already in its canonical form (a merge of canonical trees, most often) is its own
    // canonical text: what was scanned and read of it stands for the canonical text.
    const bool unchanged = canonical == text;
    const std::vector<ScannedProperty> rescanned = unchanged ? std::vector<ScannedProperty>{}
                                                             : scan_sgf_properties(canonical);
    const std::vector<ScannedProperty> &canon_props = unchanged ? props : rescanned;
    ScannedSetup canon_setup = scanned_root_setup(canon_props);
    if (later_start) {
        canon_setup = {};
        for (const auto &[from, to] :
             {std::pair{&setup.black, &canon_setup.black}, std::pair{&setup.white, &canon_setup.white}}) {
            for (const Point &p : *from) {
                const Point q = mover.transform ? (*mover.transform)(p) : p;
                to->push_back(q);
            }
        }
    }
    out.stone_count = int(canon_setup.black.size() + canon_setup.white.size());
    if (out.stone_count > 0) {
        std::array<int, 4> box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
        for (const auto *list : {&canon_setup.black, &canon_setup.white}) {
            for (const Point &p : *list) {
                box[0] = std::min(box[0], p.x);
                box[1] = std::min(box[1], p.y);
                box[2] = std::max(box[2], p.x);
                box[3] = std::max(box[3], p.y);
            }
        }
        out.bbox = box;
    }
    out.position_hash = sha256_hex(QStringLiteral("%1x%2|B:").arg(w).arg(h) + point_list_text(canon_setup.black) +
                                   QStringLiteral("|W:") + point_list_text(canon_setup.white));
    if (position_known) position_known(out);

    QString stripped;
    stripped.reserve(canonical.size());
    qsizetype cursor = 0;
    for (const ScannedProperty &p : canon_props) {
        if (!is_text_property(p.identifier)) continue;
        out.has_text_properties = true;
        stripped += QStringView(canonical).sliced(cursor, p.start - cursor);
        cursor = p.end;
    }
    stripped += QStringView(canonical).sliced(cursor);
    stripped.removeIf([](QChar c) { return c.isSpace(); });
    out.tree_hash = sha256_hex(stripped);

    out.solution_variations_count = !unchanged || !tree_of_sgf ? count_solution_variations(canonical)
                                    : variations_of_tree       ? *variations_of_tree
                                                               : count_solution_variations(*tree_of_sgf);
    bool before_move = true;
    for (const ScannedProperty &p : canon_props) {
        if (p.identifier == u"B" || p.identifier == u"W") before_move = false;
        if (!before_move) break;
        static const QStringList marks = {"AR", "CR", "LB", "LN", "MA", "SL", "SQ", "TR"};
        if (marks.contains(p.identifier)) out.initial_markup[p.identifier].append(p.values);
    }
    return out;
}

bool normalizing_leaves_as_is(QStringView part, const NormalizedProblem &form, QStringList *identifiers) {
    const std::vector<ScannedProperty> props = scan_sgf_properties(part);
    for (const ScannedProperty &p : props) {
        // Comments and names turn with the board even where no point does.
        if (is_text_property(p.identifier)) return false;
        if (identifiers) identifiers->append(p.identifier);
    }
    Mover mover;
    if (form.transform != u"identity") {
        const auto symmetry = symmetry_of_name(form.transform);
        if (!symmetry) return false;
        mover.transform = SGFTransform(*symmetry, form.board_width, form.board_height);
    }
    return rewritten(part, props, mover, form.color_swapped, form.board_width) == part;
}

namespace {

// An ASCII text is its UTF-8 bytes, its white space the ASCII spaces: stripped as it is read, into
// the thread's buffer (a merged tree's text is hashed after every merge); false for a text with
// another character.
bool strip_ascii_text(const QString &canonical, QByteArray &bytes) {
    bytes.resize(canonical.size());
    char *at = bytes.data();
    const char16_t *c = reinterpret_cast<const char16_t *>(canonical.constData());
    const char16_t *const end = c + canonical.size();
#if defined(__SSE2__)
    // Most runs of a tree's text have neither: eight characters from "!" to DEL are narrowed at once.
    for (; end - c >= 8; c += 8) {
        const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(c));
        // c - 0x21 above 0x5e unsigned, compared as signed words with the sign bit turned.
        const __m128i other = _mm_cmpgt_epi16(_mm_add_epi16(chars, _mm_set1_epi16(0x7fdf)), _mm_set1_epi16(-32674));
        if (_mm_movemask_epi8(other) == 0) {
            _mm_storel_epi64(reinterpret_cast<__m128i *>(at), _mm_packus_epi16(chars, chars));
            at += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            if (c[i] >= 0x80) return false;
            if (c[i] != u' ' && (c[i] < 0x09 || c[i] > 0x0d)) *at++ = char(c[i]);
        }
    }
#endif
    for (; c < end; ++c) {
        if (*c >= 0x80) return false;
        if (*c != u' ' && (*c < 0x09 || *c > 0x0d)) *at++ = char(*c);
    }
    bytes.truncate(at - bytes.data());
    return true;
}

thread_local QByteArray stripped;

} // namespace

std::optional<QString> tree_hash_of_ascii_text(const QString &canonical) {
    if (!strip_ascii_text(canonical, stripped)) return std::nullopt;
    return sha256_hex(stripped);
}

bool text_is_ascii(const QString &text) { return strip_ascii_text(text, stripped); }

int count_solution_variations(const QString &sgf) {
    std::unique_ptr<shared::SGFNode> root;
    try {
        root = shared::SGFParser(QStringLiteral("en")).parse_tree(sgf);
    } catch (...) {
        return 0;
    }
    return root ? count_solution_variations(*root) : 0;
}

int count_solution_variations(const shared::SGFNode &root) {
    // The table is kept by the thread: an import counts large trees again and again.
    thread_local MoveSequenceTable moves;
    return VariationCount(root, &moves).value();
}

QString infer_problem_region(const QString &sgf) {
    const std::vector<ScannedProperty> props = scan_sgf_properties(sgf);
    const auto [w, h] = stated_board_size(sgf);
    if (w != h || w < 19) return QStringLiteral("full_board");
    const ScannedSetup setup = scanned_root_setup(props);
    std::vector<Point> points = setup.black;
    points.insert(points.end(), setup.white.begin(), setup.white.end());
    if (points.empty()) points = scanned_move_points(props);
    if (points.empty()) return QStringLiteral("center");
    int min_x = INT_MAX, min_y = INT_MAX, max_x = INT_MIN, max_y = INT_MIN;
    for (const Point &p : points) {
        min_x = std::min(min_x, p.x);
        min_y = std::min(min_y, p.y);
        max_x = std::max(max_x, p.x);
        max_y = std::max(max_y, p.y);
    }
    if (max_x - min_x + 1 >= 0.65 * w && max_y - min_y + 1 >= 0.65 * h) return QStringLiteral("full_board");
    const bool left = min_x <= 2, right = max_x >= w - 1, top = min_y <= 2, bottom = max_y >= h - 1;
    if ((left || right) && (top || bottom)) return QStringLiteral("corner");
    if (left || right || top || bottom) return QStringLiteral("side");
    return QStringLiteral("center");
}

} // namespace eklo::problems
