#include "eklo_solver/engine/catalog_classifier.h"

#include "eklo_solver/engine/problem_reading.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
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
    {R"(\b(kill|capture)\b|убе[йт]|убить|殺|杀)", "life_and_death", "kill", "explicit_life_and_death_question", false},
    {R"(\b(live|alive|life)\b|жив|活)", "life_and_death", "live", "explicit_life_and_death_question", false},
    {R"(\bjoseki\b|дзёсэки|джосеки|定式|定石)", "joseki", "choose_continuation", "explicit_joseki_question", false},
    {R"(\btesuji\b|тэсудзи|тесуджи|手筋)", "tesuji", "best_move", "explicit_tesuji_question", false},
    {R"(\bconnect(ion|ed|s)?\b|соедин|连接|連絡)", "tesuji", "connect", "solution_connection_tesuji_evaluation", false},
    {R"(\bshape\b|форм[аyу]|形)", "Good Shape", "improve_shape", "repeated_shape_evaluation", false},
    {R"(\b(endgame|yose)\b|ёсэ|官子|ヨセ)", "endgame", "best_move", "full_board_endgame_evaluation", true},
};

constexpr int SPARSE_CORNER_STONES = 6;
const char *const SPARSE_CORNER_PATTERN = R"(\b(best|where|how)\b|лучш|где|как)";

bool matches(const QString &text, const char *pattern) {
    const QRegularExpression re(QString::fromUtf8(pattern), QRegularExpression::CaseInsensitiveOption |
                                                                QRegularExpression::UseUnicodePropertiesOption);
    return re.match(text).hasMatch();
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

std::optional<CatalogDetection> semeai(const std::vector<ChainInfo> &chains) {
    const auto vulnerable = [](const ChainInfo &c) { return c.enclosed && c.eyes == 0 && c.liberties <= 4; };
    const ChainInfo *black = nullptr, *white = nullptr;
    size_t best = 0;
    for (const ChainInfo &c : chains) {
        if (c.color != go::Color::White || !vulnerable(c)) continue;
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

std::optional<CatalogDetection> enclosed_target(const std::vector<ChainInfo> &chains) {
    const ChainInfo *target = nullptr;
    for (const ChainInfo &c : chains) {
        if (!c.enclosed || c.eyes >= 2) continue;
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

// The answer tree's view: the first moves name the group the problem is about. A first move on a
// chain's liberty touches it most, one in the space it reaches next, one diagonal to its stones least.
int touch_of(const ChainInfo &chain, const ChainReach &reach, const std::vector<go::Point> &moves) {
    const auto holds = [](const std::vector<go::Point> &points, const go::Point &p) {
        return std::find(points.begin(), points.end(), p) != points.end();
    };
    int best = 0;
    for (const go::Point &m : moves) {
        if (holds(reach.liberties, m)) return 3;
        if (holds(reach.reached, m)) best = std::max(best, 2);
        for (const go::Point &s : chain.stones) {
            if (std::abs(s.x - m.x) == 1 && std::abs(s.y - m.y) == 1) best = std::max(best, 1);
        }
    }
    return best;
}

int stone_count(const go::Position &board) {
    int n = 0;
    for (int y = 1; y <= board.size().height(); ++y)
        for (int x = 1; x <= board.size().width(); ++x) n += board.color_at({x, y}) != go::Color::Empty;
    return n;
}

go::Color other(go::Color c) { return c == go::Color::Black ? go::Color::White : go::Color::Black; }

// The chain a capturing race is won against: the other colour's, or white's when nobody is said to play.
bool race_target(go::Color c, const std::optional<go::Color> &to_play) {
    return to_play ? c != *to_play : c == go::Color::White;
}

// Two touching chains that nothing but the race decides: both held in, short of liberties,
// without two eyes or room for them, and a first move on the liberties of either.
std::optional<CatalogDetection> answered_semeai(const std::vector<ChainInfo> &chains,
                                                const std::vector<ChainReach> &reaches, const ProblemReading &problem) {
    constexpr int SHORT_OF_LIBERTIES = 6, EYE_ROOM = 3;
    const auto racing = [&](size_t k) {
        const ChainInfo &c = chains[k];
        const ChainReach &r = reaches[k];
        return !r.open && c.eyes < 2 && c.liberties >= 1 && c.liberties <= SHORT_OF_LIBERTIES &&
               r.private_points < EYE_ROOM;
    };
    std::optional<std::pair<size_t, size_t>> best;
    size_t best_stones = 0;
    for (size_t a = 0; a < chains.size(); ++a) {
        if (!race_target(chains[a].color, problem.to_play) || !racing(a)) continue;
        for (int k : chains[a].neighbours) {
            const size_t b = size_t(k);
            if (!racing(b) || std::abs(chains[a].liberties - chains[b].liberties) > 3) continue;
            if (touch_of(chains[a], reaches[a], problem.first_moves) < 3 &&
                touch_of(chains[b], reaches[b], problem.first_moves) < 3)
                continue;
            const size_t stones = chains[a].stones.size() + chains[b].stones.size();
            if (stones > best_stones) {
                best_stones = stones;
                best = {a, b};
            }
        }
    }
    if (!best) return std::nullopt;
    const ChainInfo &target = chains[best->first];
    CatalogDetection d;
    d.code = QStringLiteral("Semeai");
    d.goal = QStringLiteral("win_capturing_race");
    d.target = sgf_point(target.stones.front());
    d.opponent_target = sgf_point(chains[best->second].stones.front());
    d.target_color = color_name(target.color);
    d.confidence = 0.8;
    d.reason = QStringLiteral("answer_fills_a_capturing_race");
    return d;
}

// The group the first moves touch that the other colour holds in most closely (the fewest points
// reached), of `colour` when given; the side to play against its colour gives the goal.
std::optional<CatalogDetection> answered_target(const std::vector<ChainInfo> &chains,
                                                const std::vector<ChainReach> &reaches, const ProblemReading &problem,
                                                std::optional<go::Color> colour) {
    std::optional<size_t> best;
    std::tuple<size_t, int, size_t> best_key{};
    for (size_t k = 0; k < chains.size(); ++k) {
        const ChainInfo &c = chains[k];
        // A group on open board is no life-and-death target, however the answers touch it.
        if (c.eyes >= 2 || reaches[k].open || (colour && c.color != *colour)) continue;
        const int touch = touch_of(c, reaches[k], problem.first_moves);
        if (touch == 0) continue;
        // Smaller reach first, then the stronger touch, then the larger chain.
        const std::tuple<size_t, int, size_t> key{reaches[k].reached.size(), -touch,
                                                  std::numeric_limits<size_t>::max() - c.stones.size()};
        if (!best || key < best_key) {
            best = k;
            best_key = key;
        }
    }
    if (!best) return std::nullopt;
    const ChainInfo &target = chains[*best];
    const bool lives = problem.to_play ? target.color == *problem.to_play : target.color == go::Color::Black;
    CatalogDetection d;
    d.code = QStringLiteral("life_and_death");
    d.goal = lives ? QStringLiteral("live") : QStringLiteral("kill");
    d.target = sgf_point(target.stones.front());
    d.opponent_target = largest_neighbour(chains, target);
    d.target_color = color_name(target.color);
    d.confidence = target.eyes == 0 ? 0.75 : 0.65;
    d.reason = target.color == go::Color::White ? QStringLiteral("enclosed_white_target")
                                                : QStringLiteral("enclosed_black_target");
    return d;
}

// The colour of the group a life-and-death goal is about: the side to play's own when it lives.
std::optional<go::Color> goal_colour(const QString &goal, const std::optional<go::Color> &to_play) {
    if (!to_play) return std::nullopt;
    return goal == u"live" ? *to_play : other(*to_play);
}

} // namespace

CatalogDetection detect_catalog_type(const QString &sgf, const CatalogOptions &options, const TsumegoSolver &solver) {
    const ProblemReading problem = read_problem(sgf);
    const std::vector<ChainInfo> chains = solver.chains(problem.board);
    const std::vector<ChainReach> reaches = chain_reaches(problem.board, chains);
    const bool answered = !problem.first_moves.empty();
    const QString question = options.question.value_or(QString()).trimmed();
    if (!question.isEmpty()) {
        for (const QuestionRule &rule : QUESTION_RULES) {
            if (rule.full_board_only && options.region_kind != u"full_board") continue;
            if (!matches(question, rule.pattern)) continue;
            CatalogDetection d{QString::fromUtf8(rule.code),
                               QString::fromUtf8(rule.goal),
                               std::nullopt,
                               std::nullopt,
                               std::nullopt,
                               0.9,
                               QString::fromUtf8(rule.reason)};
            // The question names the type and goal; the answers name the group it is about.
            std::optional<CatalogDetection> structure;
            if (answered && d.code == u"Semeai") structure = answered_semeai(chains, reaches, problem);
            if (answered && d.code == u"life_and_death")
                structure = answered_target(chains, reaches, problem, goal_colour(*d.goal, problem.to_play));
            if (structure) {
                d.target = structure->target;
                d.opponent_target = structure->opponent_target;
                d.target_color = structure->target_color;
            }
            return d;
        }
        const int stones = options.initial_stone_count.value_or(stone_count(problem.board));
        if (options.region_kind == u"corner" && stones <= SPARSE_CORNER_STONES &&
            matches(question, SPARSE_CORNER_PATTERN)) {
            return {QStringLiteral("joseki"),
                    QStringLiteral("choose_continuation"),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    0.5,
                    QStringLiteral("sparse_corner_question")};
        }
    }
    if (answered) {
        if (options.detect_semeai) {
            if (auto d = answered_semeai(chains, reaches, problem)) return *d;
        }
        if (auto d = answered_target(chains, reaches, problem, std::nullopt)) return *d;
    }
    if (options.detect_semeai) {
        if (auto d = semeai(chains)) return *d;
    }
    if (auto d = enclosed_target(chains)) return *d;
    if (options.known_life_and_death) {
        return {QStringLiteral("life_and_death"),
                std::nullopt,
                std::nullopt,
                std::nullopt,
                std::nullopt,
                0.4,
                QStringLiteral("known_life_and_death_without_target")};
    }
    if (options.tesuji_fallback) {
        return {QStringLiteral("tesuji"),
                std::nullopt,
                std::nullopt,
                std::nullopt,
                std::nullopt,
                0.2,
                QStringLiteral("low_confidence_tesuji_fallback")};
    }
    return {
        QString(), std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.0, QStringLiteral("no_structure_found")};
}

} // namespace eklo::solver
