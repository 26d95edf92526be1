#include "eklo_recognition/number_sequence.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <vector>

namespace eklo::recognition {

namespace {

// Readings of one run lie at most this far apart: captured stones and misread numbers leave gaps.
constexpr int RUN_GAP = 12;
// A run holds at least this many readings before it says anything of the others.
constexpr int LEAST_RUN = 5;
// The share of the run's numbered stones whose colour its number's parity must give: a board
// whose numbers do not alternate in colour is no sequence to judge by.
constexpr double PARITY_AGREEMENT = 0.9;
// Moves beyond the run's ends that a misread number can be: the first or last ones were misread too.
constexpr int BEYOND_RUN = 2;
// Whole readings a run holds before it completes readings cut by a stone's rim: only a number
// that holds the digits read, between its ends or just beyond, can be taken.
constexpr int LEAST_RUN_FOR_CUT = 3;
// A run whose readings need not all agree lies closer: at most this far apart, the moves between on
// the board's other stones, cut ones among them. (A board of numbers set apart, 169, 179, 189, 198
// and 199, is no sequence, and of its colours four in five fit a parity.)
constexpr int CUT_RUN_GAP = 6;
// The share of a run's readings, all of them cut by the rim, whose colour its number's parity must
// give: the others are read again from their middle digits.
constexpr double CUT_PARITY_AGREEMENT = 0.75;

// Cut readings the board's one run is asked for at most: each takes one of a few numbers.
constexpr size_t MOST_LEFT_FOR_ONE_RUN = 8;
// How far, in steps from one digit to the next, a reading's first digit may stand from the place of
// the number's digit it stands for: nearer it than the next. (The reader places the first of digits
// read from a number's middle on up to half a step to the left: psgo's 110 read 10 there, its "1"
// taken with what the rim left of the first.)
constexpr double PLACE_TOLERANCE = 0.5;

struct Reading {
    GridPoint point;
    int number = 0;
    bool black = false, white = false;
};

struct StoneColour {
    bool black = false, white = false;
};

// The colour of the stone `stones` read at `p`; neither where none was.
StoneColour colour_at(const PointTexts &stones, const GridPoint &p) {
    const auto st = stones.find(p);
    if (st == stones.end()) return {};
    return {st->second.contains(u"Black"), st->second.contains(u"White")};
}

bool all_digits(const QString &s) {
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// Every number one digit off `text`: a digit taken out, put in or changed (no leading zero).
std::set<int> one_digit_off(const QString &text, int max_digits) {
    std::set<int> out;
    const auto add = [&](const QString &s) {
        if (s.isEmpty() || s.size() > max_digits || s.front() == u'0') return;
        out.insert(s.toInt());
    };
    for (qsizetype i = 0; i < text.size(); ++i) add(QString(text).remove(i, 1));
    for (qsizetype i = 0; i <= text.size(); ++i)
        for (char d = '0'; d <= '9'; ++d) add(QString(text).insert(i, QChar(d)));
    for (qsizetype i = 0; i < text.size(); ++i)
        for (char d = '0'; d <= '9'; ++d) {
            QString s = text;
            s[i] = QChar(d);
            if (s != text) add(s);
        }
    return out;
}

} // namespace

std::map<GridPoint, int> numbers_fitting_sequence(const PointTexts &numbers, const PointTexts &stones, int max_digits) {
    std::vector<Reading> readings;
    std::set<int> shown;
    for (const auto &[p, text] : numbers) {
        if (!all_digits(text) || text.size() > max_digits) continue;
        const StoneColour colour = colour_at(stones, p);
        readings.push_back({p, text.toInt(), colour.black, colour.white});
        shown.insert(text.toInt());
    }
    std::sort(readings.begin(), readings.end(), [](const Reading &a, const Reading &b) { return a.number < b.number; });
    // The run that most readings fall in.
    size_t best_first = 0, best_count = 0;
    for (size_t first = 0; first < readings.size();) {
        size_t last = first;
        while (last + 1 < readings.size() && readings[last + 1].number - readings[last].number <= RUN_GAP) ++last;
        if (last - first + 1 > best_count) best_first = first, best_count = last - first + 1;
        first = last + 1;
    }
    if (best_count < static_cast<size_t>(LEAST_RUN) || 2 * best_count <= readings.size()) return {};
    const int low = std::max(1, readings[best_first].number - BEYOND_RUN);
    const int high = readings[best_first + best_count - 1].number + BEYOND_RUN;
    int odd_black = 0, odd_white = 0;
    for (size_t i = best_first; i < best_first + best_count; ++i) {
        const Reading &r = readings[i];
        if (r.black || r.white) (r.black == (r.number % 2 == 1) ? odd_black : odd_white) += 1;
    }
    if (std::max(odd_black, odd_white) < PARITY_AGREEMENT * (odd_black + odd_white)) return {};
    const bool odd_is_black = odd_black > odd_white;

    std::map<int, int> times; // number -> how many stones it is read on
    for (const Reading &r : readings) ++times[r.number];
    std::map<GridPoint, int> out;
    std::map<int, int> wanted; // number -> how many readings it would replace
    for (const auto &[p, text] : numbers) {
        if (!all_digits(text)) continue;
        const auto [black, white] = colour_at(stones, p);
        if (!black && !white) continue;
        // A reading in the run stays, unless it repeats another's number on a stone whose colour
        // that number does not give: of the two, that one is misread.
        const bool in_run = text.size() <= max_digits && text.toInt() >= low && text.toInt() <= high;
        if (in_run && !(times[text.toInt()] > 1 && black != (odd_is_black == (text.toInt() % 2 == 1)))) continue;
        int fit = 0, fits = 0;
        for (const int n : one_digit_off(text, max_digits))
            if (n >= low && n <= high && !shown.count(n) && black == (odd_is_black == (n % 2 == 1))) fit = n, ++fits;
        if (fits != 1) continue;
        out[p] = fit;
        ++wanted[fit];
    }
    std::erase_if(out, [&](const auto &e) { return wanted[e.second] > 1; });
    return out;
}

namespace {

struct CutRun {
    int low = 0, high = 0;
    bool odd_is_black = false;
};

bool agrees_with_odd_black(const Reading &r) { return r.black == (r.number % 2 == 1); }

// The runs of `whole` (sorted) that cut readings are completed from. Strictly, every reading of a
// run must agree on the parity. Else the parity is that of its readings not cut, all of them alike,
// or where every one is cut, that of three in four; a cut reading that disagrees leaves the run,
// into `misread`, as the middle digits it holds.
std::vector<CutRun> cut_runs(const std::vector<Reading> &whole, const std::set<GridPoint> &cut,
                             const PointTexts &numbers, int max_digits, bool strict,
                             std::map<GridPoint, QString> *misread) {
    std::vector<CutRun> runs;
    for (size_t first = 0; first < whole.size();) {
        size_t last = first;
        const int gap = strict ? RUN_GAP : CUT_RUN_GAP;
        while (last + 1 < whole.size() && whole[last + 1].number - whole[last].number <= gap) ++last;
        int odd_black = 0, odd_white = 0, all_odd_black = 0, all_odd_white = 0;
        for (size_t i = first; i <= last; ++i) {
            if (!cut.count(whole[i].point)) (agrees_with_odd_black(whole[i]) ? odd_black : odd_white) += 1;
            (agrees_with_odd_black(whole[i]) ? all_odd_black : all_odd_white) += 1;
        }
        const bool by_uncut = !strict && odd_black + odd_white > 0;
        const bool parity_told = strict     ? all_odd_black == 0 || all_odd_white == 0
                                 : by_uncut ? odd_black == 0 || odd_white == 0
                                            : std::max(all_odd_black, all_odd_white) >=
                                                  CUT_PARITY_AGREEMENT * (all_odd_black + all_odd_white);
        if (parity_told) {
            const bool odd_is_black = by_uncut ? odd_black > 0 : all_odd_black > all_odd_white;
            std::vector<Reading> kept, left;
            for (size_t i = first; i <= last; ++i)
                (agrees_with_odd_black(whole[i]) == odd_is_black ? kept : left).push_back(whole[i]);
            if (kept.size() >= static_cast<size_t>(LEAST_RUN_FOR_CUT)) {
                runs.push_back({kept.front().number, kept.back().number, odd_is_black});
                // Only one beyond the run's ends is misread for sure: one between them may be a
                // number read right on a stone whose colour was not.
                for (const Reading &r : left)
                    if (misread && (r.number < kept.front().number || r.number > kept.back().number))
                        (*misread)[r.point] = numbers.at(r.point).mid(1, max_digits - 2);
            }
        }
        first = last + 1;
    }
    return runs;
}

// Takes into `out` for each of `readings` (point -> digits held) not in it yet the one number of
// `runs` that fits, again while one is taken: a number taken is shown from then on.
void complete_from_runs(const std::map<GridPoint, QString> &readings, const std::vector<CutRun> &runs,
                        const PointTexts &stones, int max_digits, std::set<int> &shown, std::map<GridPoint, int> &out) {
    for (bool taken = true; taken;) {
        taken = false;
        std::map<GridPoint, int> pass;
        std::map<int, int> wanted; // number -> how many readings it would complete
        for (const auto &[p, text] : readings) {
            if (out.count(p) || text.isEmpty()) continue;
            const auto [black, white] = colour_at(stones, p);
            if (!black && !white) continue;
            std::set<int> between, beyond;
            for (const CutRun &run : runs)
                for (int n = std::max(1, run.low - BEYOND_RUN); n <= run.high + BEYOND_RUN; ++n) {
                    const QString digits = QString::number(n);
                    if (digits.size() <= text.size() || digits.size() > max_digits || !digits.contains(text) ||
                        shown.count(n) || black != (run.odd_is_black == (n % 2 == 1)))
                        continue;
                    (n >= run.low && n <= run.high ? between : beyond).insert(n);
                }
            const std::set<int> &fits = between.empty() ? beyond : between;
            if (fits.size() != 1) continue;
            pass[p] = *fits.begin();
            ++wanted[*fits.begin()];
        }
        for (const auto &[p, n] : pass)
            if (wanted[n] == 1) {
                out[p] = n;
                shown.insert(n);
                taken = true;
            }
    }
}

// Whether `digits`, set centred on a stone, hold `text` where its first digit stands `place` steps
// from the centre (anywhere, where the place is not known).
bool holds_at(const QString &digits, const QString &text, std::optional<double> place) {
    for (qsizetype k = digits.indexOf(text); k >= 0; k = digits.indexOf(text, k + 1))
        if (!place ||
            std::abs(static_cast<double>(k) - (static_cast<double>(digits.size()) - 1) / 2 - *place) <= PLACE_TOLERANCE)
            return true;
    return false;
}

// Counts, up to two, the ways `readings` (point -> numbers it may stand for) from `next` on take
// numbers not `taken` yet, one each; the first way found goes into `way`.
int ways_to_take(const std::vector<std::pair<GridPoint, std::vector<int>>> &readings, size_t next, std::set<int> &taken,
                 std::map<GridPoint, int> &current, std::map<GridPoint, int> &way) {
    if (next == readings.size()) {
        if (way.empty()) way = current;
        return 1;
    }
    int ways = 0;
    for (const int n : readings[next].second) {
        if (taken.count(n)) continue;
        taken.insert(n);
        current[readings[next].first] = n;
        ways += ways_to_take(readings, next + 1, taken, current, way);
        current.erase(readings[next].first);
        taken.erase(n);
        if (ways > 1) break;
    }
    return ways;
}

// Where no run is long enough, the board's numbered stones may still be one unbroken run of moves,
// as a diagram of a game's moves shows them: `out` takes the numbers of the cut readings left where
// exactly one such run and one way of giving each of them a number of it fit. Each number holds
// the digits read and fits its stone's colour, which alternates with the parity the whole readings
// tell; the whole readings, and the numbers taken so far, stand as read, and a lone digit on a white
// stone, which the rim may have cut or not, stands as read or for a number that holds it. (psgo's
// four moves 109-112: 111 and 112 read whole, 109 read 10 and 110, on white, 1.) Nothing where a
// reading is longer than a number may be, where two readings give one number, or where several ways
// fit.
void complete_as_one_run(const PointTexts &numbers, const PointTexts &stones, const std::set<GridPoint> &cut,
                         int max_digits, const std::map<GridPoint, double> &read_places,
                         std::map<GridPoint, int> &out) {
    std::map<GridPoint, double> places = read_places;
    // A black stone's rim hides its number's outer digits, and what it leaves of one reads as
    // another digit (a cut 9 reads 6); a white stone's number runs on over its outline and stays
    // whole. A cut reading of every digit on a black stone whose parity the readings on white stones,
    // all alike, do not give holds only its middle digits, a step right of its first.
    std::optional<bool> odd_is_black_on_white;
    bool whites_agree = true;
    for (const auto &[p, text] : numbers)
        if (all_digits(text) && (text.size() == max_digits || (!cut.count(p) && text.size() >= 2)) &&
            text.size() <= max_digits && !out.count(p) && colour_at(stones, p).white) {
            const bool odd_is_black = text.toInt() % 2 == 0;
            whites_agree = whites_agree && odd_is_black_on_white.value_or(odd_is_black) == odd_is_black;
            odd_is_black_on_white = odd_is_black;
        }
    std::vector<Reading> whole;
    std::vector<std::pair<GridPoint, QString>> left;
    std::set<GridPoint> lone_on_white; // lone digits the rim may have cut, or not (an outline touches them)
    bool any_cut = false;
    for (const auto &[p, text] : numbers) {
        if (!all_digits(text)) continue;
        const auto [black, white] = colour_at(stones, p);
        if (!black && !white) continue;
        if (const auto taken = out.find(p); taken != out.end()) {
            whole.push_back({p, taken->second, black, white});
        } else if (black && cut.count(p) && text.size() == max_digits && max_digits > 2 && whites_agree &&
                   odd_is_black_on_white && *odd_is_black_on_white != (text.toInt() % 2 == 1)) {
            left.emplace_back(p, text.mid(1, max_digits - 2));
            if (const auto place = places.find(p); place != places.end()) place->second += 1;
            any_cut = true;
        } else if (cut.count(p) && text.size() < max_digits) {
            left.emplace_back(p, text);
            any_cut = true;
        } else if (white && text.size() == 1 && max_digits > 1) {
            left.emplace_back(p, text);
            lone_on_white.insert(p);
        } else if (text.size() <= max_digits) {
            whole.push_back({p, text.toInt(), black, white});
        } else {
            return;
        }
    }
    if (!any_cut || left.size() > MOST_LEFT_FOR_ONE_RUN) return;
    std::set<int> shown;
    for (const Reading &r : whole)
        if (!shown.insert(r.number).second) return;
    // The rim cuts the outer digits of a whole reading too: one reading's misread last digit would
    // move the run, and every number taken, by one. Two readings, or one no rim cut, tell it; or
    // one where every other reading's digits stand in known places, which a run moved by one does
    // not fit.
    if (shown.size() < 2 &&
        !std::any_of(whole.begin(), whole.end(),
                     [&](const Reading &r) { return !cut.count(r.point) && !out.count(r.point); }) &&
        !std::all_of(left.begin(), left.end(), [&](const auto &l) { return places.count(l.first) > 0; }))
        return;
    const int moves = static_cast<int>(whole.size() + left.size());
    const int low = *shown.begin(), high = *shown.rbegin();
    if (high - low + 1 > moves) return;
    int ways = 0;
    std::map<GridPoint, int> way;
    for (int first = std::max(1, high - moves + 1); first <= low && ways <= 1; ++first)
        for (const bool odd_is_black : {true, false}) {
            if (!std::all_of(whole.begin(), whole.end(),
                             [&](const Reading &r) { return agrees_with_odd_black(r) == odd_is_black; }))
                continue;
            std::vector<std::pair<GridPoint, std::vector<int>>> options;
            for (const auto &[p, text] : left) {
                const bool black = colour_at(stones, p).black;
                std::vector<int> fits;
                for (int n = first; n < first + moves; ++n) {
                    const QString digits = QString::number(n);
                    const bool as_read = digits == text && lone_on_white.count(p);
                    const auto place = places.find(p);
                    if (!shown.count(n) && (digits.size() > text.size() || as_read) && digits.size() <= max_digits &&
                        holds_at(digits, text,
                                 place == places.end() ? std::nullopt : std::optional<double>(place->second)) &&
                        black == (odd_is_black == (n % 2 == 1)))
                        fits.push_back(n);
                }
                options.emplace_back(p, fits);
            }
            std::set<int> taken;
            std::map<GridPoint, int> current;
            ways += ways_to_take(options, 0, taken, current, way);
            if (ways > 1) break;
        }
    if (ways != 1) return;
    for (const auto &[p, n] : way)
        if (!lone_on_white.count(p) || QString::number(n) != numbers.at(p)) out[p] = n;
}

} // namespace

std::map<GridPoint, int> numbers_completing_cut_readings(const PointTexts &numbers, const PointTexts &stones,
                                                         const std::set<GridPoint> &cut, int max_digits,
                                                         const std::map<GridPoint, double> &places) {
    // Whole readings, and those cut that still have every digit: their outer digits may be
    // misread (a cut 9 reads 6), which their colour shows where the run's others agree.
    std::vector<Reading> whole;
    std::set<int> shown;
    for (const auto &[p, text] : numbers) {
        if (!all_digits(text)) continue;
        shown.insert(text.toInt());
        const auto [black, white] = colour_at(stones, p);
        if ((!cut.count(p) || text.size() == max_digits) && text.size() <= max_digits && (black || white))
            whole.push_back({p, text.toInt(), black, white});
    }
    std::sort(whole.begin(), whole.end(), [](const Reading &a, const Reading &b) { return a.number < b.number; });
    std::map<GridPoint, QString> short_readings; // cut readings of fewer digits than a number may have
    for (const GridPoint &p : cut)
        if (const auto it = numbers.find(p);
            it != numbers.end() && all_digits(it->second) && it->second.size() < max_digits)
            short_readings[p] = it->second;
    // First from the runs whose readings all agree; then from those that leave out cut readings
    // their colour does not fit, for what is left and those readings.
    std::map<GridPoint, int> out;
    complete_from_runs(short_readings, cut_runs(whole, cut, numbers, max_digits, true, nullptr), stones, max_digits,
                       shown, out);
    std::map<GridPoint, QString> misread;
    const std::vector<CutRun> runs = cut_runs(whole, cut, numbers, max_digits, false, &misread);
    misread.insert(short_readings.begin(), short_readings.end());
    complete_from_runs(misread, runs, stones, max_digits, shown, out);
    complete_as_one_run(numbers, stones, cut, max_digits, places, out);
    return out;
}

} // namespace eklo::recognition
