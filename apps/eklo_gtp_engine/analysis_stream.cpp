/*
 * Turns GNU Go's move values and the arguments of kata-analyze into structures, and the values
 * back into a report line. The functions keep no state and fit together as a chain:
 * parse_top_moves, merge_move_values, allowed_moves, pad_and_cut, info_line. Only
 * merge_move_values sorts; the later steps rely on the order they are given, and info_line takes a
 * move's rank from its position.
 */
#include "apps/eklo_gtp_engine/analysis_stream.h"

#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace eklo::gtp_engine {

// Vertices are upper-cased here and in parse_analyze_request, so the two can be compared directly.
// A pair whose value is not a number is dropped, as is a last word without a partner.
std::vector<MoveValue> parse_top_moves(const QString &text) {
    const QStringList words = text.split(' ', Qt::SkipEmptyParts);
    std::vector<MoveValue> moves;
    for (qsizetype i = 0; i + 1 < words.size(); i += 2) {
        bool ok = false;
        const double value = words[i + 1].toDouble(&ok);
        if (ok) moves.push_back({words[i].toUpper(), value});
    }
    return moves;
}

double winrate_of_value(double value) { return 1.0 / (1.0 + std::exp(-value / 25.0)); }

AnalyzeRequest parse_analyze_request(const QString &arguments) {
    const QString text = arguments.trimmed();
    const qsizetype brace = text.indexOf('{');
    // Only the part before the brace is split, so spaces inside the JSON do not make extra words.
    const QStringList words = (brace < 0 ? text : text.left(brace)).split(' ', Qt::SkipEmptyParts);
    AnalyzeRequest request;
    if (words.isEmpty()) throw core::ValueError("kata-analyze needs a colour");
    const QString color = words[0].toUpper();
    if (color == "B" || color == "BLACK") request.color = "B";
    else if (color == "W" || color == "WHITE") request.color = "W";
    else throw core::ValueError("Not a colour: " + words[0]);
    if (words.size() > 1) {
        bool ok = false;
        request.interval_cs = words[1].toInt(&ok);
        if (!ok) throw core::ValueError("Not an interval: " + words[1]);
    }
    // An interval of 0 or less becomes 1; a missing one keeps the default.
    request.interval_cs = std::max(1, request.interval_cs);
    if (brace >= 0) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.mid(brace).toUtf8(), &error);
        if (!document.isObject()) throw core::ValueError("Not a JSON object: " + text.mid(brace));
        const QJsonObject object = document.object();
        for (const QJsonValue vertex : object.value("allowMoves").toArray())
            request.allow_moves.append(vertex.toString().toUpper());
        // An absent key leaves the number of moves unlimited, while 0 later cuts the list to
        // nothing.
        if (object.contains("maxMoves")) request.max_moves = object.value("maxMoves").toInt();
    }
    return request;
}

std::vector<MoveValue> merge_move_values(const std::vector<MoveValue> &first, const std::vector<MoveValue> &second) {
    std::vector<MoveValue> merged;
    QSet<QString> seen;
    for (const auto *list : {&first, &second})
        for (const MoveValue &move : *list)
            if (!seen.contains(move.vertex)) {
                // The first list wins: with D4 at 10 in the first and 12 in the second, D4 stays
                // at 10.
                seen.insert(move.vertex);
                merged.push_back(move);
            }
    std::stable_sort(merged.begin(), merged.end(), [](const auto &a, const auto &b) { return a.value > b.value; });
    return merged;
}

// Filters without sorting, so the result is best first only if the input was.
std::vector<MoveValue> allowed_moves(const std::vector<MoveValue> &moves, const AnalyzeRequest &request) {
    std::vector<MoveValue> kept;
    for (const MoveValue &move : moves)
        if (request.allow_moves.isEmpty() || request.allow_moves.contains(move.vertex)) kept.push_back(move);
    return kept;
}

std::vector<MoveValue> pad_and_cut(std::vector<MoveValue> moves, const AnalyzeRequest &request,
                                   const std::function<bool(const QString &)> &legal) {
    QSet<QString> present;
    for (const MoveValue &move : moves) present.insert(move.vertex);
    for (const QString &vertex : request.allow_moves)
        if (!present.contains(vertex) && legal(vertex)) {
            // Marked as present so that a vertex repeated in allow_moves is added once.
            present.insert(vertex);
            moves.push_back({vertex, 0.0});
        }
    // Cut after the padding, so the added points at the end are the first to go.
    if (request.max_moves && static_cast<int>(moves.size()) > std::max(0, *request.max_moves))
        moves.resize(static_cast<size_t>(std::max(0, *request.max_moves)));
    return moves;
}

QString info_line(const std::vector<MoveValue> &moves, int k, int visits_per_report, std::optional<int> max_visits) {
    QStringList segments;
    const qint64 n = static_cast<qint64>(moves.size());
    // Widened before multiplying, so a long run of reports cannot overflow an int.
    qint64 best = static_cast<qint64>(k) * visits_per_report;
    if (max_visits && *max_visits > 0) best = std::min<qint64>(best, *max_visits);
    for (qint64 i = 0; i < n; ++i) {
        const MoveValue &move = moves[static_cast<size_t>(i)];
        // With best at 100 and four moves the visits are 100, 75, 50 and 25. An empty list never
        // enters the loop, so n is not 0 here.
        const qint64 visits = std::max<qint64>(1, best * (n - i) / n);
        segments.append("info move " + move.vertex + " visits " + QString::number(visits) + " winrate " +
                        QString::number(winrate_of_value(move.value), 'f', 6) + " scoreMean " +
                        QString::number(move.value, 'f', 2) + " order " + QString::number(i) + " pv " + move.vertex);
    }
    return segments.join(' ');
}

} // namespace eklo::gtp_engine
