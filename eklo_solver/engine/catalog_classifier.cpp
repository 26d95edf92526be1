#include "eklo_solver/engine/catalog_classifier.h"

#include "eklo_solver/core/position.h"

#include <QRegularExpression>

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

go::Position board_of(const Position &position) {
    go::Position board(go::BoardSize(position.size, position.size));
    for (const PlacedStone &s : position.stones) {
        const go::Point p{s.point.x() + 1, s.point.y() + 1};
        if (board.size().contains(p)) board.set(p, s.color == u"W" ? go::Color::White : go::Color::Black);
    }
    return board;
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

} // namespace

CatalogDetection detect_catalog_type(const QString &sgf, const CatalogOptions &options, const TsumegoSolver &solver) {
    const Position position = Position::from_sgf(sgf);
    const QString question = options.question.value_or(QString()).trimmed();
    if (!question.isEmpty()) {
        for (const QuestionRule &rule : QUESTION_RULES) {
            if (rule.full_board_only && options.region_kind != u"full_board") continue;
            if (!matches(question, rule.pattern)) continue;
            return {QString::fromUtf8(rule.code),
                    QString::fromUtf8(rule.goal),
                    std::nullopt,
                    std::nullopt,
                    std::nullopt,
                    0.9,
                    QString::fromUtf8(rule.reason)};
        }
        const int stones = options.initial_stone_count.value_or(int(position.stones.size()));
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
    const std::vector<ChainInfo> chains = solver.chains(board_of(position));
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
