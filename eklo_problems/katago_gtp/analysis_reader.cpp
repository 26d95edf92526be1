#include "eklo_problems/katago_gtp/analysis_reader.h"

#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace eklo::problems::katago {

namespace {

QList<QStringView> split_words(QStringView line) {
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i].isSpace()) ++i;
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace()) ++i;
        if (i > start) words.append(line.mid(start, i - start));
    }
    return words;
}

bool is_word(QStringView word, QStringView key) { return word.compare(key, Qt::CaseInsensitive) == 0; }

std::vector<CandidateRecord> read_segments(const QList<QStringView> &words, int board_height) {
    std::vector<CandidateRecord> records;
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (is_word(words[i], u"info") && is_word(words[i + 1], u"move")) starts.push_back(i);
    for (size_t s = 0; s < starts.size(); ++s) {
        const qsizetype begin = starts[s];
        const qsizetype end = s + 1 < starts.size() ? starts[s + 1] : words.size();
        if (end - begin < 4) continue;
        const QString vertex = words[begin + 2].toString().toUpper();
        if (is_pass_or_resign(vertex)) continue;
        CandidateRecord record;
        try {
            record.move = vertex_to_point(vertex, board_height);
        } catch (const core::ValueError &) {
            continue;
        }
        for (qsizetype i = begin + 3; i < end; ++i) {
            const QStringView key = words[i];
            if (is_word(key, u"pv")) {
                QStringList rest;
                for (qsizetype j = i + 1; j < end; ++j) rest.append(words[j].toString());
                record.pv = rest.join(u' ');
                break;
            }
            const bool has_value = i + 1 < end;
            if (is_word(key, u"visits") && has_value) {
                bool ok = false;
                const int visits = words[++i].toInt(&ok);
                if (ok) record.visits = visits;
            } else if (is_word(key, u"winrate") && has_value) {
                bool ok = false;
                const double winrate = words[++i].toDouble(&ok);
                if (ok && std::isfinite(winrate)) record.winrate = winrate;
            } else if (is_word(key, u"scoreMean") && has_value) {
                bool ok = false;
                const double score = words[++i].toDouble(&ok);
                if (ok && std::isfinite(score)) record.score_mean = score;
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::vector<CandidateRecord> parse_analysis_line(const QString &line, int board_height) {
    if (!line.contains(u"info", Qt::CaseInsensitive) || !line.contains(u"move", Qt::CaseInsensitive)) return {};
    return read_segments(split_words(line), board_height);
}

void AnalysisCollector::add(const CandidateRecord &record) {
    highest_visits_ = std::max(highest_visits_, record.visits);
    const auto [at, inserted] = index_.try_emplace(record.move, records_.size());
    if (inserted) records_.push_back(record);
    else if (record.visits > records_[at->second].visits) records_[at->second] = record;
}

void AnalysisCollector::add_line(const QString &line, int board_height) {
    for (const CandidateRecord &record : parse_analysis_line(line, board_height)) add(record);
}

std::vector<CandidateRecord> AnalysisCollector::best(int limit) const {
    std::vector<CandidateRecord> sorted = records_;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.visits > b.visits; });
    if (static_cast<int>(sorted.size()) > limit) sorted.resize(static_cast<size_t>(std::max(0, limit)));
    return sorted;
}

QString kata_analyze_command(const QString &color, const QStringList &allow_moves, int max_moves) {
    QString command = "kata-analyze " + color + " 1";
    if (allow_moves.isEmpty()) return command;
    QStringList quoted;
    for (const QString &vertex : allow_moves) {
        const QByteArray one = QJsonDocument(QJsonArray{vertex}).toJson(QJsonDocument::Compact);
        quoted.append(QString::fromUtf8(one.mid(1, one.size() - 2)));
    }
    return command + " {\"allowMoves\": [" + quoted.join(", ") + "], \"maxMoves\": " + QString::number(max_moves) + "}";
}

} // namespace eklo::problems::katago
