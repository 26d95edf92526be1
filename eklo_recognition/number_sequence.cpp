#include "eklo_recognition/number_sequence.h"

#include <algorithm>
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

struct Reading {
    GridPoint point;
    int number = 0;
    bool black = false, white = false;
};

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
        const auto st = stones.find(p);
        const QString stone = st == stones.end() ? QString() : st->second;
        readings.push_back({p, text.toInt(), stone.contains(u"Black"), stone.contains(u"White")});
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
        const auto st = stones.find(p);
        const QString stone = st == stones.end() ? QString() : st->second;
        const bool black = stone.contains(u"Black"), white = stone.contains(u"White");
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

} // namespace eklo::recognition
