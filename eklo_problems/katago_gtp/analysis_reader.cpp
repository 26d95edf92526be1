/*
 * Turns analysis output into candidate records and builds the command that asks for it. A line is
 * split into views, cut into segments at each "info move" pair, and each segment is read into one
 * record; the collector then merges the records of many lines by point. The words are views into
 * the line, so the QString must outlive them, and only the finished records own their text.
 * `detailed_analysis_done` looks at the collector's running totals to tell a caller when to stop
 * reading.
 */
#include "eklo_problems/katago_gtp/analysis_reader.h"

#include "eklo_core/errors.h"
#include "eklo_problems/katago_gtp/gtp_vertex.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <type_traits>

namespace eklo::problems::katago {

using namespace Qt::StringLiterals;

namespace {

QList<QStringView> split_words(QStringView line) {
    QList<QStringView> words;
    words.reserve(line.size() / 4);
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i].isSpace()) ++i;
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace()) ++i;
        // Blanks at the end of the line leave `start` at the end, and no empty word is added.
        if (i > start) words.append(line.mid(start, i - start));
    }
    return words;
}

// The words [from, to) joined by single blanks; cut from the line at once when they stand so.
QString join_words(const QList<QStringView> &words, qsizetype from, qsizetype to) {
    if (from >= to) return QStringLiteral(""); // not null: "pv" without moves is an empty variation
    qsizetype letters = 0;
    for (qsizetype j = from; j < to; ++j) letters += words[j].size();
    const QChar *first = words[from].data();
    const QChar *last = words[to - 1].data() + words[to - 1].size();
    // The span from the first to the last word equals letters plus one gap per pair only when
    // nothing extra lies between them. "D4 C3" spans 5 = 4 + 1 and is copied in one piece; with
    // two blanks it spans 6 and is rebuilt below. The pointer subtraction needs all words to come
    // from the same line.
    if (last - first == letters + (to - from - 1)) return QStringView(first, last - first).toString();
    QString joined;
    joined.reserve(letters + (to - from - 1));
    for (qsizetype j = from; j < to; ++j) {
        if (j > from) joined += u' ';
        joined += words[j];
    }
    return joined;
}

// Numbers of the ASCII form the engines write, read without the locale machinery of QString
// (a line of ten candidates holds thirty of them).
template <typename Number>
std::optional<Number> read_number(QStringView word) {
    char buffer[64];
    if (word.isEmpty() || word.size() >= qsizetype(sizeof buffer)) return std::nullopt;
    for (qsizetype i = 0; i < word.size(); ++i) {
        const char16_t c = word[i].unicode();
        if (c > 0x7f) return std::nullopt;
        buffer[i] = static_cast<char>(c);
    }
    // `from_chars` takes a minus sign but no plus sign, so a leading plus is stepped over.
    const char *first = buffer[0] == '+' ? buffer + 1 : buffer;
    const char *last = buffer + word.size();
    Number value{};
    const auto [end, error] = std::from_chars(first, last, value);
    // The whole word has to be used up: "12.5" read as an int stops at the point and gives none,
    // not 12.
    if (error != std::errc() || end != last) return std::nullopt;
    // `from_chars` also accepts "inf" and "nan", which are refused here.
    if constexpr (std::is_floating_point_v<Number>)
        if (!std::isfinite(value)) return std::nullopt;
    return value;
}

// ASCII keys in any case; `key` is given in lower case. A hot path: a line of ten candidates has a
// hundred words.
bool is_word(QStringView word, QLatin1StringView key) {
    // Comparing lengths first settles most words without looking at a letter.
    if (word.size() != key.size()) return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t c = word[i].unicode();
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        if (lower != key[i].unicode()) return false;
    }
    return true;
}

// Works in two passes: the first finds where segments start, the second reads each one up to the
// next start. A bad segment is skipped by itself, and the others on the line still count.
std::vector<CandidateRecord> read_segments(const QList<QStringView> &words, int board_width, int board_height) {
    std::vector<CandidateRecord> records;
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i + 1 < words.size(); ++i)
        if (is_word(words[i], "info"_L1) && is_word(words[i + 1], "move"_L1)) starts.push_back(i);
    for (size_t s = 0; s < starts.size(); ++s) {
        const qsizetype begin = starts[s];
        const qsizetype end = s + 1 < starts.size() ? starts[s + 1] : words.size();
        if (end - begin < 4) continue;
        const QStringView vertex = words[begin + 2];
        if (is_pass_or_resign(vertex)) continue;
        CandidateRecord record;
        try {
            record.move = vertex_to_point(vertex, board_width, board_height);
        } catch (const core::ValueError &) {
            continue;
        }
        // Unknown keys need no list: in "utility 0.1 winrate 0.61" the first two words match
        // nothing and are passed one at a time until "winrate" is reached.
        for (qsizetype i = begin + 3; i < end; ++i) {
            const QStringView key = words[i];
            // The variation takes the rest of the segment, so the loop has to end here; other keys
            // are read only when they come before it.
            if (is_word(key, "pv"_L1)) {
                record.pv = join_words(words, i + 1, end);
                break;
            }
            // Bounded by the segment and not by the line, so a key at the end of a segment cannot
            // take the next "info" as its value.
            const bool has_value = i + 1 < end;
            if (is_word(key, "visits"_L1) && has_value) {
                // The value word is consumed even when it does not read as a number; the field
                // then keeps its default.
                if (const auto visits = read_number<int>(words[++i])) record.visits = *visits;
            } else if (is_word(key, "winrate"_L1) && has_value) {
                if (const auto winrate = read_number<double>(words[++i])) record.winrate = *winrate;
            } else if (is_word(key, "scoremean"_L1) && has_value) {
                if (const auto score = read_number<double>(words[++i])) record.score_mean = *score;
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

} // namespace

std::vector<CandidateRecord> parse_analysis_line(const QString &line, int board_width, int board_height) {
    // Lines without a word pair "info move" give no segment; no separate search for the two words
    // (a case-blind search costs more than the split).
    return read_segments(split_words(line), board_width, board_height);
}

// `index_` maps a point to its position in `records_`. A better record replaces the old one whole
// and in place, variation included, so positions stay valid: D4 with 40 visits, C3 with 10, then
// D4 with 90 leaves D4 at position 0.
void AnalysisCollector::add(const CandidateRecord &record) {
    highest_visits_ = std::max(highest_visits_, record.visits);
    const auto [at, inserted] = index_.try_emplace(record.move, records_.size());
    if (inserted) records_.push_back(record);
    else if (record.visits > records_[at->second].visits) records_[at->second] = record;
}

void AnalysisCollector::add_line(const QString &line, int board_width, int board_height) {
    for (const CandidateRecord &record : parse_analysis_line(line, board_width, board_height)) add(record);
}

std::vector<CandidateRecord> AnalysisCollector::best(int limit) const {
    std::vector<CandidateRecord> sorted = records_;
    // The sort has to be stable, or equal counts would lose their first-seen order. It works on a
    // copy, because reordering `records_` would break `index_`.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.visits > b.visits; });
    // A negative limit gives an empty result.
    if (static_cast<int>(sorted.size()) > limit) sorted.resize(static_cast<size_t>(std::max(0, limit)));
    return sorted;
}

bool detailed_analysis_done(const AnalysisCollector &collector, int visits, int max_moves,
                            const QStringList &allow_moves) {
    int wanted = std::max(1, max_moves);
    if (!allow_moves.isEmpty()) {
        // Repeated vertices count once: with `max_moves` 10 and the list A1, B2, A1, two points
        // are enough.
        const auto distinct = QSet<QString>(allow_moves.begin(), allow_moves.end()).size();
        wanted = std::min(wanted, static_cast<int>(distinct));
    }
    // A visit target of 0 or less is never reached, so a caller then needs another reason to stop.
    return visits > 0 && collector.highest_visits() >= visits && collector.point_count() >= wanted;
}

// `max_moves` has no effect without an allowed list.
QString kata_analyze_command(const QString &color, const QStringList &allow_moves, int max_moves) {
    QString command = "kata-analyze " + color + " 1";
    if (allow_moves.isEmpty()) return command;
    QStringList quoted;
    for (const QString &vertex : allow_moves) {
        // Qt's JSON writer does the quoting and escaping: a one-element array gives ["D4"], and
        // cutting off the two brackets leaves "D4" with its quotes.
        const QByteArray one = QJsonDocument(QJsonArray{vertex}).toJson(QJsonDocument::Compact);
        quoted.append(QString::fromUtf8(one.mid(1, one.size() - 2)));
    }
    return command + " {\"allowMoves\": [" + quoted.join(", ") + "], \"maxMoves\": " + QString::number(max_moves) + "}";
}

} // namespace eklo::problems::katago
