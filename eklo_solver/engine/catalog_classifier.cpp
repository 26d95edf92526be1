#include "eklo_solver/engine/catalog_classifier.h"

#include "eklo_solver/engine/problem_area.h"
#include "eklo_solver/engine/problem_reading.h"
#include "eklo_solver/engine/question_target.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

namespace eklo::solver {

namespace {

struct QuestionRule {
    const char *pattern; // case-insensitive, words with Unicode boundaries
    const char *code;
    const char *goal;
    const char *reason;
    bool full_board_only;
};

// Tried in this order; the first that matches decides.
const QuestionRule QUESTION_RULES[] = {
    // Before the kill words: "capture" also asks for the race's winner.
    {R"(\b(semeai|capturing\s+race|race\s+to\s+capture)\b|семеай|сэмэай|гонк[аиу]\s+за\s+свобод|对杀|對殺|攻め合い|攻合)",
     "Semeai", "win_capturing_race", "explicit_capturing_race_question", false},
    {R"(\b(kill|capture)\b|убе[йт]|убить|убив|вбий|вбит|вбив|захват|захоп|殺|杀)", "life_and_death", "kill",
     "explicit_life_and_death_question", false},
    {R"(\b(live|alive|life)\b|жив|жит|выжи|вижи|活)", "life_and_death", "live", "explicit_life_and_death_question",
     false},
    {R"(\bjoseki\b|дзёсэки|джосеки|定式|定石)", "joseki", "choose_continuation", "explicit_joseki_question", false},
    {R"(\btesuji\b|тэсудзи|тесуджи|手筋)", "tesuji", "best_move", "explicit_tesuji_question", false},
    {R"(\bconnect(ion|ed|s)?\b|соедин|连接|連絡)", "tesuji", "connect", "solution_connection_tesuji_evaluation", false},
    {R"(\bshape\b|форм[аyу]|形)", "Good Shape", "improve_shape", "repeated_shape_evaluation", false},
    {R"(\b(endgame|yose)\b|ёсэ|官子|ヨセ)", "endgame", "best_move", "full_board_endgame_evaluation", true},
};

constexpr int SPARSE_CORNER_STONES = 6;
const char *const SPARSE_CORNER_PATTERN = R"(\b(best|where|how)\b|лучш|где|как)";

bool matches(const QString &text, const char *pattern) {
    // Each pattern is compiled once: a question is matched against several on every problem.
    thread_local std::map<const char *, QRegularExpression> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) {
        it = compiled
                 .emplace(pattern, QRegularExpression(QString::fromUtf8(pattern),
                                                      QRegularExpression::CaseInsensitiveOption |
                                                          QRegularExpression::UseUnicodePropertiesOption))
                 .first;
    }
    return it->second.match(text).hasMatch();
}

QPoint sgf_point(const go::Point &p) { return QPoint(p.x - 1, p.y - 1); }

TargetColor color_name(go::Color c) {
    return {c == go::Color::Black ? QStringLiteral("black") : QStringLiteral("white")};
}

// The largest touching chain of the other colour, for the opponent target.
std::optional<QPoint> largest_neighbour(const std::vector<ChainInfo> &chains, const ChainInfo &chain) {
    const ChainInfo *best = nullptr;
    for (int k : chain.neighbours) {
        if (!best || chains[size_t(k)].stones.size() > best->stones.size()) best = &chains[size_t(k)];
    }
    if (!best) return std::nullopt;
    return sgf_point(best->stones.front());
}

std::optional<CatalogDetection> semeai(const std::vector<ChainInfo> &chains, const std::vector<char> &allowed) {
    const auto vulnerable = [](const ChainInfo &c) { return c.enclosed && c.eyes == 0 && c.liberties <= 4; };
    const ChainInfo *black = nullptr, *white = nullptr;
    size_t best = 0;
    for (size_t i = 0; i < chains.size(); ++i) {
        const ChainInfo &c = chains[i];
        if (!allowed[i] || c.color != go::Color::White || !vulnerable(c)) continue;
        for (int k : c.neighbours) {
            const ChainInfo &b = chains[size_t(k)];
            if (!vulnerable(b) || std::abs(b.liberties - c.liberties) > 2) continue;
            const size_t stones = b.stones.size() + c.stones.size();
            if (stones > best) {
                best = stones;
                black = &b;
                white = &c;
            }
        }
    }
    if (!white) return std::nullopt;
    CatalogDetection d;
    d.code = QStringLiteral("Semeai");
    d.goal = QStringLiteral("win_capturing_race");
    d.target = sgf_point(white->stones.front());
    d.opponent_target = sgf_point(black->stones.front());
    d.target_color = color_name(go::Color::White);
    d.confidence = 0.75;
    d.reason = QStringLiteral("mutually_vulnerable_eyeless_groups");
    return d;
}

std::optional<CatalogDetection> enclosed_target(const std::vector<ChainInfo> &chains,
                                                const std::vector<char> &allowed) {
    const ChainInfo *target = nullptr;
    for (size_t i = 0; i < chains.size(); ++i) {
        const ChainInfo &c = chains[i];
        if (!allowed[i] || !c.enclosed || c.eyes >= 2) continue;
        const bool larger = !target || c.stones.size() > target->stones.size() ||
                            (c.stones.size() == target->stones.size() && c.color == go::Color::White &&
                             target->color == go::Color::Black);
        if (larger) target = &c;
    }
    if (!target) return std::nullopt;
    const bool white = target->color == go::Color::White;
    CatalogDetection d;
    d.code = QStringLiteral("life_and_death");
    d.goal = white ? QStringLiteral("kill") : QStringLiteral("live");
    d.target = sgf_point(target->stones.front());
    d.opponent_target = largest_neighbour(chains, *target);
    d.target_color = color_name(target->color);
    d.confidence = target->eyes == 0 ? 0.7 : 0.6;
    d.reason = white ? QStringLiteral("enclosed_white_target") : QStringLiteral("enclosed_black_target");
    return d;
}

go::Color other(go::Color c) { return c == go::Color::Black ? go::Color::White : go::Color::Black; }

bool holds(const std::vector<go::Point> &points, const go::Point &p) {
    return std::find(points.begin(), points.end(), p) != points.end();
}

// How closely the first moves touch a chain, the strongest touch of any: on a liberty (the move
// touches its stones), inside the space it reaches, diagonal to a stone, or near a chain short of
// liberties (a net or a ladder starts a line or two away).
enum Touch { NoTouch = 0, Near = 1, Diagonal = 2, InReach = 3, Direct = 4 };

Touch touch_of(const ChainInfo &chain, const ChainReach &reach, const std::vector<go::Point> &moves) {
    constexpr int NEAR_LINES = 2, SHORT_OF_LIBERTIES = 3;
    Touch best = NoTouch;
    for (const go::Point &m : moves) {
        if (holds(reach.liberties, m)) return Direct;
        if (holds(reach.reached, m)) best = std::max(best, InReach);
        for (const go::Point &s : chain.stones) {
            const int dx = std::abs(s.x - m.x), dy = std::abs(s.y - m.y);
            if (dx == 1 && dy == 1) best = std::max(best, Diagonal);
            if (dx <= NEAR_LINES && dy <= NEAR_LINES && chain.liberties <= SHORT_OF_LIBERTIES)
                best = std::max(best, Near);
        }
    }
    return best;
}

// How much a chain is in danger: held in without two eyes, or short of liberties on open board
// (a chain to capture); 0 for a chain that nothing threatens.
int danger_of(const ChainInfo &chain, const ChainReach &reach) {
    // Real problems leave gaps the rules cannot close: a group of a few liberties without two eyes
    // may be at stake as well.
    constexpr int SHORT_OF_LIBERTIES = 5;
    if (chain.eyes >= 2) return 0;
    if (!reach.open) return 2;
    // A chain no stone of the other colour touches is in no fight.
    return chain.liberties <= SHORT_OF_LIBERTIES && !chain.neighbours.isEmpty() ? 1 : 0;
}

// How much the right line is played at a chain: two for each move on one of its liberties, one
// for each inside the space it reaches.
int line_score(const ChainReach &reach, const std::vector<go::Point> &line) {
    int score = 0;
    for (const go::Point &m : line) {
        if (holds(reach.liberties, m)) score += 2;
        else if (holds(reach.reached, m)) score += 1;
    }
    return score;
}

// The nearest any stone of the chain comes to a first move, in lines either way.
int distance_to_moves(const ChainInfo &chain, const std::vector<go::Point> &moves) {
    int best = std::numeric_limits<int>::max();
    for (const go::Point &m : moves)
        for (const go::Point &s : chain.stones)
            best = std::min(best, std::max(std::abs(s.x - m.x), std::abs(s.y - m.y)));
    return best;
}

int stone_count(const go::Position &board) {
    int n = 0;
    for (int y = 1; y <= board.size().height(); ++y)
        for (int x = 1; x <= board.size().width(); ++x) n += board.color_at({x, y}) != go::Color::Empty;
    return n;
}

// The chain a capturing race is won against: the other colour's, or white's when nobody is said to play.
bool race_target(go::Color c, const std::optional<go::Color> &to_play) {
    return to_play ? c != *to_play : c == go::Color::White;
}

bool share_liberty(const ChainReach &a, const ChainReach &b) {
    return std::any_of(a.liberties.begin(), a.liberties.end(),
                       [&](const go::Point &p) { return holds(b.liberties, p); });
}

// Two touching chains that nothing but the race decides: both held in, short of liberties,
// without two eyes or room for them, and a first move on the liberties of either (with answers).
std::optional<std::pair<size_t, size_t>> racing_pair(const std::vector<ChainInfo> &chains,
                                                     const std::vector<ChainReach> &reaches,
                                                     const std::optional<go::Color> &to_play,
                                                     const std::vector<go::Point> &moves,
                                                     const std::vector<char> &allowed) {
    constexpr int SHORT_OF_LIBERTIES = 6, EYE_ROOM = 3;
    const auto racing = [&](size_t k) {
        const ChainInfo &c = chains[k];
        const ChainReach &r = reaches[k];
        return allowed[k] && !r.open && c.eyes < 2 && c.liberties >= 1 && c.liberties <= SHORT_OF_LIBERTIES &&
               r.private_points < EYE_ROOM;
    };
    std::optional<std::pair<size_t, size_t>> best;
    size_t best_stones = 0;
    for (size_t a = 0; a < chains.size(); ++a) {
        if (!race_target(chains[a].color, to_play) || !racing(a)) continue;
        for (int k : chains[a].neighbours) {
            const size_t b = size_t(k);
            if (!racing(b) || std::abs(chains[a].liberties - chains[b].liberties) > 3) continue;
            if (moves.empty() ? !share_liberty(reaches[a], reaches[b])
                              : touch_of(chains[a], reaches[a], moves) < Direct &&
                                    touch_of(chains[b], reaches[b], moves) < Direct)
                continue;
            const size_t stones = chains[a].stones.size() + chains[b].stones.size();
            if (stones > best_stones) {
                best_stones = stones;
                best = {a, b};
            }
        }
    }
    return best;
}

CatalogDetection race_detection(const std::vector<ChainInfo> &chains, std::pair<size_t, size_t> pair, double confidence,
                                const char *reason) {
    const ChainInfo &target = chains[pair.first];
    CatalogDetection d;
    d.code = QStringLiteral("Semeai");
    d.goal = QStringLiteral("win_capturing_race");
    d.target = sgf_point(target.stones.front());
    d.opponent_target = sgf_point(chains[pair.second].stones.front());
    d.target_color = color_name(target.color);
    d.confidence = confidence;
    d.reason = QString::fromUtf8(reason);
    return d;
}

// Life and death on one chain: "live" when it is the side to play's colour, else "kill" (without
// a side: white is killed, black lives).
CatalogDetection life_and_death_on(const std::vector<ChainInfo> &chains, size_t k,
                                   const std::optional<go::Color> &to_play, double confidence) {
    const ChainInfo &target = chains[k];
    const bool lives = to_play ? target.color == *to_play : target.color == go::Color::Black;
    CatalogDetection d;
    d.code = QStringLiteral("life_and_death");
    d.goal = lives ? QStringLiteral("live") : QStringLiteral("kill");
    d.target = sgf_point(target.stones.front());
    d.opponent_target = largest_neighbour(chains, target);
    d.target_color = color_name(target.color);
    d.confidence = confidence;
    d.reason = target.color == go::Color::White ? QStringLiteral("enclosed_white_target")
                                                : QStringLiteral("enclosed_black_target");
    return d;
}

// A chain whose whole reach lies inside the reach of a chain of the other colour: stones inside
// a group's eye space, not the group at stake.
bool inside_of(const ChainReach &inner, const ChainReach &outer) {
    if (outer.reached.size() <= inner.reached.size()) return false;
    return std::all_of(inner.reached.begin(), inner.reached.end(),
                       [&](const go::Point &p) { return holds(outer.reached, p); });
}

// The chain the first moves are about: the one the first (right) answer touches (on a liberty or
// in its space before diagonally), then the chain in the more danger, not one inside another's
// eye space, the closer touch of any answer, the fewer liberties, the smaller reach, the more
// stones; of `colour` when given.
std::optional<size_t> answered_chain(const std::vector<ChainInfo> &chains, const std::vector<ChainReach> &reaches,
                                     const std::vector<go::Point> &moves, const std::vector<go::Point> &line,
                                     std::optional<go::Color> colour, std::optional<go::Color> mover) {
    const auto level = [](Touch t) { return t == Direct ? int(InReach) : int(t); };
    std::vector<size_t> candidates;
    for (size_t k = 0; k < chains.size(); ++k) {
        if (colour && chains[k].color != *colour) continue;
        if (danger_of(chains[k], reaches[k]) == 0 || touch_of(chains[k], reaches[k], moves) == NoTouch) continue;
        candidates.push_back(k);
    }
    std::optional<size_t> best;
    std::tuple<int, int, int, int, int, int, size_t, int, size_t> best_key{};
    for (size_t k : candidates) {
        const ChainInfo &c = chains[k];
        const int main_touch = level(touch_of(c, reaches[k], {moves.front()}));
        const int danger = danger_of(c, reaches[k]);
        const bool inside = std::any_of(candidates.begin(), candidates.end(), [&](size_t o) {
            return chains[o].color != c.color && danger_of(chains[o], reaches[o]) == 2 &&
                   inside_of(reaches[k], reaches[o]);
        });
        const std::tuple<int, int, int, int, int, int, size_t, int, size_t> key{
            -main_touch, -line_score(reaches[k], line), -danger, int(inside),
            // A move at two weak chains attacks: the other colour's is taken, the largest of them.
            int(mover && c.color == *mover), -int(touch_of(c, reaches[k], moves)),
            std::numeric_limits<size_t>::max() - c.stones.size(), c.liberties, reaches[k].reached.size()};
        if (!best || key < best_key) {
            best = k;
            best_key = key;
        }
    }
    return best;
}

// A group of several chains is named by its largest: the chains of its colour joined to it
// through liberties they share.
size_t largest_of_group(const std::vector<ChainInfo> &chains, const std::vector<ChainReach> &reaches, size_t k) {
    std::vector<size_t> group{k};
    for (size_t head = 0; head < group.size(); ++head) {
        for (size_t o = 0; o < chains.size(); ++o) {
            if (chains[o].color != chains[k].color || std::find(group.begin(), group.end(), o) != group.end()) continue;
            if (share_liberty(reaches[group[head]], reaches[o])) group.push_back(o);
        }
    }
    return *std::max_element(group.begin(), group.end(),
                             [&](size_t a, size_t b) { return chains[a].stones.size() < chains[b].stones.size(); });
}

// The colour of the group a life-and-death goal is about: the side to play's own when it lives.
std::optional<go::Color> goal_colour(const QString &goal, const std::optional<go::Color> &to_play) {
    if (!to_play) return std::nullopt;
    return goal == u"live" ? *to_play : other(*to_play);
}

std::vector<int> chain_map(const go::Position &board, const std::vector<ChainInfo> &chains) {
    std::vector<int> out(size_t(board.size().cell_count()), -1);
    for (size_t k = 0; k < chains.size(); ++k)
        for (const go::Point &s : chains[k].stones) out[size_t(board.size().index(s))] = int(k);
    return out;
}

// The first of `points` whose chain is of `colour` (any colour when none is given).
std::optional<size_t> chain_at(const std::vector<go::Point> &points, const go::Position &board,
                               const std::vector<int> &map, std::optional<go::Color> colour) {
    for (const go::Point &p : points) {
        const int k = map[size_t(board.size().index(p))];
        if (k >= 0 && (!colour || board.color_at(p) == *colour)) return size_t(k);
    }
    return std::nullopt;
}

// The touching chain a named race target races: the one sharing most liberties, then the shortest of them.
std::optional<size_t> race_partner(const std::vector<ChainInfo> &chains, const std::vector<ChainReach> &reaches,
                                   size_t k) {
    std::optional<size_t> best;
    const auto shared = [&](size_t n) {
        return std::count_if(reaches[k].liberties.begin(), reaches[k].liberties.end(),
                             [&](const go::Point &p) { return holds(reaches[n].liberties, p); });
    };
    for (int n : chains[k].neighbours) {
        const size_t c = size_t(n);
        if (!best || std::pair(-shared(c), chains[c].liberties) < std::pair(-shared(*best), chains[*best].liberties))
            best = c;
    }
    return best;
}

// What the classifier knows of one problem.
struct Reading {
    ProblemReading problem;
    std::vector<ChainInfo> chains;
    std::vector<ChainReach> reaches;
    std::vector<int> map;
    std::vector<char> in_area; // by chain: a stone of it lies in the problem's area
    std::vector<char> every;   // by chain: 1
};

// The groups at stake in the problem's area, most likely first, each named by its largest chain.
// A group is the chains of one colour in danger (held in, or touching the other colour short of
// liberties) joined through liberties they share. A held-in group of a few stones comes first,
// then the larger group (white on a tie): stones inside another group's eye space and a single
// stone in a loose fight are not what a position is set up for.
std::vector<size_t> area_groups(const Reading &r) {
    constexpr size_t FEW_STONES = 3;
    std::vector<size_t> in_danger;
    for (size_t k = 0; k < r.chains.size(); ++k)
        if (r.in_area[k] && danger_of(r.chains[k], r.reaches[k]) > 0) in_danger.push_back(k);
    std::vector<int> group_of(r.chains.size(), -1);
    struct Group {
        size_t named = 0, stones = 0;
        bool held_in = false;
    };
    std::vector<Group> groups;
    for (size_t k : in_danger) {
        if (group_of[k] >= 0) continue;
        const int g = int(groups.size());
        Group group{k, 0, false};
        std::vector<size_t> queue{k};
        group_of[k] = g;
        for (size_t head = 0; head < queue.size(); ++head) {
            const size_t c = queue[head];
            group.stones += r.chains[c].stones.size();
            group.held_in = group.held_in || !r.reaches[c].open;
            if (r.chains[c].stones.size() > r.chains[group.named].stones.size()) group.named = c;
            for (size_t o : in_danger) {
                if (group_of[o] >= 0 || r.chains[o].color != r.chains[c].color) continue;
                if (!share_liberty(r.reaches[c], r.reaches[o])) continue;
                group_of[o] = g;
                queue.push_back(o);
            }
        }
        groups.push_back(group);
    }
    std::vector<size_t> order;
    for (size_t g = 0; g < groups.size(); ++g)
        if (groups[g].held_in || groups[g].stones >= FEW_STONES) order.push_back(g);
    // The colour nearer the edges is the one held in against them: its stones lie, on average,
    // fewer lines from the nearest edge.
    const go::BoardSize &size = r.problem.board.size();
    double edge_lines[2] = {0, 0};
    int stones[2] = {0, 0};
    for (size_t k = 0; k < r.chains.size(); ++k) {
        if (!r.in_area[k]) continue;
        const int c = r.chains[k].color == go::Color::Black ? 0 : 1;
        for (const go::Point &p : r.chains[k].stones) {
            edge_lines[c] += std::min({p.x - 1, p.y - 1, size.width() - p.x, size.height() - p.y});
            ++stones[c];
        }
    }
    const auto inner = [&](size_t g) {
        const int c = r.chains[groups[g].named].color == go::Color::Black ? 0 : 1;
        return stones[0] && stones[1] && edge_lines[c] / stones[c] < edge_lines[1 - c] / stones[1 - c];
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const Group &x = groups[a], &y = groups[b];
        const bool xf = x.held_in && x.stones >= FEW_STONES, yf = y.held_in && y.stones >= FEW_STONES;
        if (xf != yf) return xf;
        if (inner(a) != inner(b)) return inner(a);
        if (x.stones != y.stones) return x.stones > y.stones;
        return r.chains[x.named].color == go::Color::White && r.chains[y.named].color == go::Color::Black;
    });
    std::vector<size_t> out;
    for (size_t g : order) out.push_back(groups[g].named);
    return out;
}

// The structure of the start position alone, in the problem's area: a capturing race between two
// held-in eyeless chains sharing liberties, else the group at stake (area_groups).
std::optional<CatalogDetection> area_structure(const Reading &r, const CatalogOptions &options,
                                               const std::optional<go::Color> &to_play) {
    if (options.detect_semeai) {
        if (auto pair = racing_pair(r.chains, r.reaches, to_play, {}, r.in_area))
            return race_detection(r.chains, *pair, 0.75, "mutually_vulnerable_eyeless_groups");
        if (auto d = semeai(r.chains, r.in_area)) return d;
    }
    std::vector<size_t> groups = area_groups(r);
    if (options.second_opinion && groups.size() > 1) {
        // The rules cannot tell which of several groups is at stake: the engine's critical one is.
        for (size_t k : groups) {
            if (options.second_opinion->status(r.problem.board, r.chains[k].stones.front()) ==
                GroupReading::Status::Critical) {
                groups.insert(groups.begin(), k);
                break;
            }
        }
    }
    if (!groups.empty())
        return life_and_death_on(r.chains, groups.front(), to_play, r.chains[groups.front()].eyes ? 0.6 : 0.7);
    return enclosed_target(r.chains, r.in_area);
}

QString point_name(const go::Point &p) {
    return QStringLiteral("%1%2").arg(QChar(u'a' + p.x - 1)).arg(QChar(u'a' + p.y - 1));
}

// The side a problem without PL or answers is played by: the side whose move its area needs,
// Black by the convention of problem collections (Black lives its group, or kills White's).
go::Color side_for_area() { return go::Color::Black; }

// The named, answered or structural target of a question's life-and-death or race type.
struct Target {
    std::optional<CatalogDetection> detection;
    QString disagreement;
};

// With answers: the chain the first moves touch most closely decides; the structure of the area
// that names another group is said, not followed.
Target answered_structure(const Reading &r, const CatalogOptions &options, const std::optional<go::Color> &to_play,
                          bool want_race, std::optional<go::Color> colour) {
    const std::vector<go::Point> &moves = r.problem.first_moves;
    Target out;
    if (want_race || options.detect_semeai) {
        if (auto pair = racing_pair(r.chains, r.reaches, to_play, moves, r.every))
            out.detection = race_detection(r.chains, *pair, 0.8, "answer_fills_a_capturing_race");
    }
    if (!out.detection) {
        const std::optional<go::Color> mover = r.problem.first_colour ? r.problem.first_colour : to_play;
        if (auto k = answered_chain(r.chains, r.reaches, moves, r.problem.right_line, colour, mover)) {
            // A line read on is about a group; an answer of a move or two takes the chain it plays at.
            constexpr size_t GROUP_LINE = 3;
            const size_t named = r.problem.right_line.size() >= GROUP_LINE ? largest_of_group(r.chains, r.reaches, *k)
                                                                           : *k;
            out.detection = life_and_death_on(r.chains, named, to_play, r.chains[named].eyes ? 0.65 : 0.75);
        }
    }
    // The answers decide: the structure is only compared, without asking the engine.
    CatalogOptions rules_only = options;
    rules_only.second_opinion = nullptr;
    const std::optional<CatalogDetection> structure = area_structure(r, rules_only, to_play);
    if (!structure || !structure->target) return out;
    const go::Point named{structure->target->x() + 1, structure->target->y() + 1};
    const size_t k = size_t(r.map[size_t(r.problem.board.size().index(named))]);
    constexpr int NEAR_AN_ANSWER = 3;
    if (!out.detection) {
        // A group far from every answer is not what the problem asks about.
        if (distance_to_moves(r.chains[k], moves) <= NEAR_AN_ANSWER) out.detection = structure;
        else
            out.disagreement = QStringLiteral("the structure names the group at %1, which no answer comes near")
                                   .arg(point_name(named));
        return out;
    }
    const go::Point chosen{out.detection->target->x() + 1, out.detection->target->y() + 1};
    const size_t c = size_t(r.map[size_t(r.problem.board.size().index(chosen))]);
    if (c != k && !share_liberty(r.reaches[c], r.reaches[k])) {
        out.disagreement = QStringLiteral(
                               "the answers touch the group at %1; the structure alone names the group at %2")
                               .arg(point_name(chosen), point_name(named));
    }
    return out;
}

} // namespace

CatalogDetection detect_catalog_type(const QString &sgf, const CatalogOptions &options, const TsumegoSolver &solver) {
    Reading r{read_problem(sgf), {}, {}, {}, {}, {}};
    const ProblemReading &problem = r.problem;
    r.chains = solver.chains(problem.board);
    r.reaches = chain_reaches(problem.board, r.chains);
    r.map = chain_map(problem.board, r.chains);
    r.every.assign(r.chains.size(), 1);
    const ProblemArea area = problem_area(problem.board);
    r.in_area.assign(r.chains.size(), 0);
    for (size_t k = 0; k < r.chains.size(); ++k)
        r.in_area[k] = std::any_of(r.chains[k].stones.begin(), r.chains[k].stones.end(),
                                   [&](const go::Point &s) { return area.contains(problem.board, s); });
    const bool answered = !problem.first_moves.empty();
    const QString question = options.question.value_or(QString()).trimmed();

    // The stones the question names, else those the board's labels mark.
    const NamedPoints named = question_points(question, problem);
    std::vector<go::Point> named_stones = named.labelled;
    named_stones.insert(named_stones.end(), named.written.begin(), named.written.end());
    if (named_stones.empty()) named_stones = labelled_stones(problem);

    const QuestionRule *rule = nullptr;
    if (!question.isEmpty()) {
        for (const QuestionRule &q : QUESTION_RULES) {
            if (q.full_board_only && options.region_kind != u"full_board") continue;
            if (matches(question, q.pattern)) {
                rule = &q;
                break;
            }
        }
    }
    const bool about_a_group = !rule || QString::fromUtf8(rule->code) == u"Semeai" ||
                               QString::fromUtf8(rule->code) == u"life_and_death";
    std::optional<go::Color> to_play = problem.to_play;

    // The group the problem is about: the one the question names, else the one the answers touch,
    // else the structure of the area.
    Target target;
    const bool want_race = rule && QString::fromUtf8(rule->code) == u"Semeai";
    const std::optional<go::Color> wanted = rule && rule->goal ? goal_colour(QString::fromUtf8(rule->goal), to_play)
                                                               : std::nullopt;
    if (about_a_group && !named_stones.empty()) {
        const auto k = chain_at(named_stones, problem.board, r.map, wanted);
        const size_t chain = k ? *k : *chain_at(named_stones, problem.board, r.map, std::nullopt);
        const auto pair = racing_pair(r.chains, r.reaches, to_play, problem.first_moves, r.every);
        const bool in_race = pair && (pair->first == chain || pair->second == chain);
        if (!to_play) {
            // "Capture B6" is played by the other colour; "save B6" by its own.
            const bool lives = rule && rule->goal && QString::fromUtf8(rule->goal) == u"live";
            to_play = lives ? r.chains[chain].color : other(r.chains[chain].color);
        }
        if (want_race || (!rule && options.detect_semeai && in_race)) {
            const auto partner = in_race ? std::optional(pair->first == chain ? pair->second : pair->first)
                                         : race_partner(r.chains, r.reaches, chain);
            CatalogDetection d = life_and_death_on(r.chains, chain, to_play, 0.85);
            if (partner) d = race_detection(r.chains, {chain, *partner}, 0.85, "answer_fills_a_capturing_race");
            target.detection = d;
        } else {
            target.detection = life_and_death_on(r.chains, chain, to_play, 0.85);
        }
        target.detection->reason = QStringLiteral("question_names_the_target");
    } else if (about_a_group && answered) {
        target = answered_structure(r, options, to_play, want_race, wanted);
    } else if (about_a_group) {
        if (!to_play) to_play = side_for_area();
        target.detection = area_structure(r, options, to_play);
    }

    if (rule) {
        CatalogDetection d{QString::fromUtf8(rule->code),
                           QString::fromUtf8(rule->goal),
                           std::nullopt,
                           std::nullopt,
                           std::nullopt,
                           0.9,
                           QString::fromUtf8(rule->reason),
                           std::nullopt,
                           target.disagreement};
        // The question names the type and goal; the group comes from the question, the answers or the area.
        if (target.detection) {
            d.target = target.detection->target;
            d.opponent_target = target.detection->opponent_target;
            d.target_color = target.detection->target_color;
        }
        if (to_play) d.to_play = color_name(*to_play);
        return d;
    }
    if (!question.isEmpty()) {
        const int stones = options.initial_stone_count.value_or(stone_count(problem.board));
        if (options.region_kind == u"corner" && stones <= SPARSE_CORNER_STONES &&
            matches(question, SPARSE_CORNER_PATTERN)) {
            return {QStringLiteral("joseki"),
                    QStringLiteral("choose_continuation"),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    0.5,
                    QStringLiteral("sparse_corner_question"),
                    std::nullopt,
                    {}};
        }
    }
    if (target.detection) {
        CatalogDetection d = *target.detection;
        d.disagreement = target.disagreement;
        if (to_play) d.to_play = color_name(*to_play);
        return d;
    }
    CatalogDetection none{QString(), std::nullopt, std::nullopt, std::nullopt,       std::nullopt,
                          0.0,       QString(),    std::nullopt, target.disagreement};
    if (options.known_life_and_death) {
        none.code = QStringLiteral("life_and_death");
        none.confidence = 0.4;
        none.reason = QStringLiteral("known_life_and_death_without_target");
    } else if (options.tesuji_fallback) {
        none.code = QStringLiteral("tesuji");
        none.confidence = 0.2;
        none.reason = QStringLiteral("low_confidence_tesuji_fallback");
    } else {
        none.reason = QStringLiteral("no_structure_found");
    }
    if (to_play) none.to_play = color_name(*to_play);
    return none;
}

} // namespace eklo::solver
