/*
 * Answers JSON queries from standard input one at a time, first from a script of replies and then
 * through GNU Go. The loop in run_analysis_mode takes script entries until one answers the query;
 * if none does, GnuGoBridge::answer sets up the position in a child GNU Go and turns its values
 * into a JSON reply. One child serves the whole run, so each query sets size, board and komi anew
 * before placing stones.
 */
#include "apps/eklo_gtp_engine/analysis_mode.h"

#include "apps/eklo_gtp_engine/gnugo_player.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace eklo::gtp_engine {

namespace {

// A score of 0 gives 0.5, +8 gives about 0.73 and -8 about 0.27, so the rates of the two sides add
// up to 1.
double winrate_from_score(double score) { return 1.0 / (1.0 + std::exp(-score / 8.0)); }

// Flushed after each line because stdout is usually block buffered on a pipe, and a client waiting
// for its answer would otherwise see nothing.
void write_line(const QByteArray &line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject error_answer(const QString &id, const QString &message) { return {{"id", id}, {"error", message}}; }

// Keeps a reference to the configuration, which must therefore outlive the bridge.
class GnuGoBridge {
public:
    explicit GnuGoBridge(const StandInConfig &config) : config_(config) {}

    QJsonObject answer(const QJsonObject &query) {
        const QString id = query.value("id").toString();
        if (config_.gnugo_path == "none") return error_answer(id, "no GNU Go to answer");
        // Started by the first query that needs it, so a run answered wholly by the script
        // launches no GNU Go.
        if (!gnugo_) {
            gnugo_ = std::make_unique<GnuGoPlayer>();
            gnugo_->start(config_.gnugo_path, config_.gnugo_level, config_.gnugo_seed);
        }
        const int size = query.value("boardXSize").toInt(19);
        if (!gnugo_->command("boardsize " + QString::number(size)).ok) return error_answer(id, "unacceptable size");
        gnugo_->command("clear_board");
        gnugo_->command("komi " + QString::number(query.value("komi").toDouble(6.5)));
        // Setup stones leave the side to play alone; each entry of "moves" passes the turn to the
        // other colour, so a list ending in ["B", "D4"] leaves White to play.
        QString to_play = query.value("initialPlayer").toString("B");
        for (const char *list : {"initialStones", "moves"}) {
            for (const QJsonValue &v : query.value(list).toArray()) {
                const QJsonArray stone = v.toArray();
                const QString colour = stone.at(0).toString();
                if (!gnugo_->command("play " + colour + ' ' + stone.at(1).toString()).ok)
                    return error_answer(id, "illegal stone " + stone.at(1).toString());
                if (QLatin1String(list) == QLatin1String("moves")) to_play = colour == "B" ? "W" : "B";
            }
        }
        const QString colour = to_play == "W" ? "white" : "black";
        const int visits = std::max(1, query.value("maxVisits").toInt(1));

        // "W+3.5 (upper bound: ...)" or "B+2.0 ...", as black's lead turned to the side to play.
        const QString estimate = gnugo_->command("estimate_score").text;
        // "W+3.5 ..." gives a black lead of -3.5, hence a score of +3.5 with White to play. Text
        // that does not match counts as an even game.
        static const QRegularExpression lead(QStringLiteral("^([BW])\\+([0-9.]+)"));
        double black_lead = 0.0;
        if (const auto m = lead.match(estimate); m.hasMatch())
            black_lead = (m.captured(1) == "B" ? 1.0 : -1.0) * m.captured(2).toDouble();
        const double score = to_play == "B" ? black_lead : -black_lead;

        QJsonArray move_infos;
        // Vertices stand at even positions and their values at odd ones, best move first: "D4 10
        // Q16 6".
        const QStringList tokens = gnugo_->command("top_moves_" + colour).text.split(' ', Qt::SkipEmptyParts);
        double total = 0.0, best = 0.0;
        for (qsizetype i = 1; i < tokens.size(); i += 2) total += tokens[i].toDouble();
        if (tokens.size() >= 2) best = tokens[1].toDouble();
        for (qsizetype i = 0; i + 1 < tokens.size(); i += 2) {
            const double value = tokens[i + 1].toDouble();
            // The best move keeps the score of the position and the others lose half their gap in
            // value: with a score of 3.5 and values 10 and 6, the second move gets 3.5 - 4 / 2 =
            // 1.5.
            const double move_score = score - (best - value) / 2.0;
            // Values 75 and 25 share 100 visits as 75 and 25. When the values add up to nothing
            // the moves share equally, which avoids dividing by zero.
            const double share = total > 0 ? value / total : 1.0 / double(tokens.size() / 2);
            move_infos.append(QJsonObject{{"move", tokens[i]},
                                          {"order", int(i / 2)},
                                          {"visits", std::max(1, int(std::lround(visits * share)))},
                                          {"winrate", winrate_from_score(move_score)},
                                          {"scoreLead", move_score},
                                          {"prior", share},
                                          {"pv", QJsonArray{tokens[i]}}});
        }
        QJsonObject root{{"visits", visits},
                         {"winrate", winrate_from_score(score)},
                         {"scoreLead", score},
                         {"currentPlayer", to_play},
                         {"winrateFromScore", true}};
        QJsonObject answer{
            {"id", id}, {"isDuringSearch", false}, {"turnNumber", 0}, {"moveInfos", move_infos}, {"rootInfo", root}};
        if (query.value("includeOwnership").toBool()) {
            // Text on the status line counts as the first row. A short reply is filled up with 0,
            // so the client gets at least one number for each point.
            QJsonArray ownership;
            const GtpAnswer influence = gnugo_->command("initial_influence " + colour + " territory_value");
            QStringList rows = influence.more;
            if (!influence.text.isEmpty()) rows.prepend(influence.text);
            for (const QString &row : rows)
                for (const QString &cell : row.split(' ', Qt::SkipEmptyParts))
                    ownership.append(std::clamp(-cell.toDouble(), -1.0, 1.0)); // GNU Go counts white positive
            while (ownership.size() < size * size) ownership.append(0.0);
            answer.insert("ownership", ownership);
        }
        if (query.value("includePolicy").toBool()) {
            QJsonArray policy;
            // One entry more than there are points, the last being the pass: 362 on a 19x19 board.
            // GNU Go has no policy, so all are 0.
            for (int i = 0; i <= size * size; ++i) policy.append(0.0);
            answer.insert("policy", policy);
        }
        return answer;
    }

    void quit() {
        if (gnugo_) gnugo_->quit();
    }

private:
    const StandInConfig &config_;
    std::unique_ptr<GnuGoPlayer> gnugo_;
};

} // namespace

int run_analysis_mode(const StandInConfig &config) {
    QStringList script;
    if (!config.analysis_script_path.isEmpty()) {
        QFile file(config.analysis_script_path);
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            script = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Sent to standard error, since standard output carries the answers.
    std::fputs("eklo_gtp_engine: analysis engine ready\n", stderr);
    GnuGoBridge bridge(config);
    std::string line;
    while (std::getline(std::cin, line)) {
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        // No id can be read from such a line, so the error carries an empty one. The script is not
        // touched and its next entry waits for the next valid query.
        if (!document.isObject()) {
            write_line(QJsonDocument(error_answer("", "Could not parse input line as json request"))
                           .toJson(QJsonDocument::Compact));
            continue;
        }
        const QJsonObject query = document.object();
        const QString id = query.value("id").toString();
        bool answered = false;
        // Entries are taken off for good, so the script runs on across queries. Blank entries and
        // unknown words are dropped without answering.
        while (!answered && !script.isEmpty()) {
            const QString entry = script.takeFirst().trimmed();
            const QString word = entry.section(' ', 0, 0), rest = entry.section(' ', 1);
            if (word == "answer") {
                write_line(QString(rest).replace("$ID", id).toUtf8());
                answered = true;
            } else if (word == "noise") {
                write_line(QString(rest).replace("$ID", id).toUtf8());
            } else if (word == "stderr") {
                std::fprintf(stderr, "%s\n", rest.toUtf8().constData());
                std::fflush(stderr);
            } else if (word == "hang") {
                for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
            } else if (word == "crash") {
                // _Exit skips destructors and the flushing of buffers, as a real crash would;
                // lines from write_line are already out.
                std::_Exit(3);
            } else if (word == "gnugo") {
                // Leaves answered false, so the bridge below replies to this query, and the rest
                // of the script stays for later ones.
                break;
            }
        }
        if (!answered) write_line(QJsonDocument(bridge.answer(query)).toJson(QJsonDocument::Compact));
    }
    bridge.quit();
    return 0;
}

} // namespace eklo::gtp_engine
