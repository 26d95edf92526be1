/*
 * Narrows a list of candidate files by number, name filter, explicit selection or name range.
 * numbered_ranges, numbered_range and filename_range turn typed text into a FileHint, whose mode
 * decides which of its other fields count, and apply_hint tests each candidate against it. Number
 * hints only make sense with the numbers that FileRangeState::file_numbers_for hands out, so that
 * call comes before parsing and applying them. FileRangeState keeps those numbers stable while
 * files come and go, and saves them with the hint for one folder.
 */
#include "eklo_book/editor/dgr/mapping/dgr_file_hint.h"

#include "eklo_book/editor/dgr/workflow/dgr_workflows.h"
#include "eklo_core/errors.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <cmath>

#include <algorithm>

namespace eklo::book::dgr {

using core::ValueError;
namespace wf = editor::dgr_workflows;

namespace {

const QString NO_FILES = QStringLiteral("No remaining files to check.");

// Returns 0 for an empty map.
int largest(const FileNumbers &numbers) {
    int out = 0;
    for (int n : numbers) out = std::max(out, n);
    return out;
}
// The optional tells "nothing seen yet" from a number; starting at 0 would make 0 the minimum of
// any positive numbers. An empty map gives 0.
int smallest(const FileNumbers &numbers) {
    std::optional<int> out;
    for (int n : numbers) out = out ? std::min(*out, n) : n;
    return out.value_or(0);
}

// Sorts the ranges and joins those that overlap or touch: 4-6, 1-3, 9-9 become 1-6 and 9-9,
// because 4 <= 3 + 1.
std::vector<NumberRange> merged(std::vector<NumberRange> pairs) {
    std::sort(pairs.begin(), pairs.end());
    std::vector<NumberRange> out;
    for (const NumberRange &p : pairs) {
        // The maximum matters when a range lies inside the one before it: 2-3 after 1-10 must not
        // shorten it to 1-3.
        if (!out.empty() && p.first <= out.back().second + 1) out.back().second = std::max(out.back().second, p.second);
        else out.push_back(p);
    }
    return out;
}

// Accepts an optional sign and digits, with blanks around them. "3.5", an empty text and a number
// too large for int all give nullopt; "-5" parses and is left to the caller's range check.
std::optional<int> whole(const QString &text) {
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

// One character of `text` against the set starting after "[" at `pattern[i]`; the set's end in
// `end`, or false with end -1 when the "[" is not closed.
bool set_matches(QChar c, const QString &pattern, qsizetype i, qsizetype &end) {
    qsizetype j = i;
    bool negate = false;
    if (j < pattern.size() && pattern[j] == QLatin1Char('!')) {
        negate = true;
        ++j;
    }
    // A "]" in first place belongs to the set, so "[]a]" holds "]" and "a".
    const qsizetype first = j;
    bool hit = false;
    while (j < pattern.size() && (pattern[j] != QLatin1Char(']') || j == first)) {
        // A dash makes a range only when a character other than the closing "]" follows: "[a-c]"
        // spans three letters, while "[a-]" holds "a" and "-".
        if (j + 2 < pattern.size() && pattern[j + 1] == QLatin1Char('-') && pattern[j + 2] != QLatin1Char(']')) {
            if (pattern[j] <= c && c <= pattern[j + 2]) hit = true;
            j += 3;
        } else {
            if (pattern[j] == c) hit = true;
            ++j;
        }
    }
    if (j >= pattern.size()) {
        end = -1;
        return false;
    }
    end = j; // the closing "]"
    // For "[!ab]" and the character "c", hit is false and negate true, so the set matches.
    return hit != negate;
}

// Succeeds only when text and pattern are used up together. Ordinary characters advance both in
// the loop; a star tries each possible continuation by recursion. For "abc" and "a*c" the rest "c"
// fails at "b" and succeeds at the last character.
bool match_from(const QString &text, qsizetype t, const QString &pattern, qsizetype p) {
    while (p < pattern.size()) {
        const QChar c = pattern[p];
        if (c == QLatin1Char('*')) {
            while (p < pattern.size() && pattern[p] == QLatin1Char('*')) ++p;
            // A star at the end takes whatever is left, including nothing.
            if (p == pattern.size()) return true;
            for (qsizetype k = t; k <= text.size(); ++k)
                if (match_from(text, k, pattern, p)) return true;
            return false;
        }
        // Comes after the star case on purpose: "a" must still match "a*" once the text has run
        // out. Any other pattern character needs a character to consume.
        if (t >= text.size()) return false;
        if (c == QLatin1Char('?')) {
            ++t;
            ++p;
            continue;
        }
        if (c == QLatin1Char('[')) {
            qsizetype end = 0;
            const bool hit = set_matches(text[t], pattern, p + 1, end);
            if (end >= 0) {
                if (!hit) return false;
                ++t;
                p = end + 1;
                continue;
            }
            // an unclosed "[" is an ordinary character
        }
        if (text[t] != c) return false;
        ++t;
        ++p;
    }
    // Text left over means no match, so "ab" does not match "abc".
    return t == text.size();
}

// Decides how filename_matches_filter treats a part: with one of these characters it must match
// the whole name, without them it may occur anywhere in it.
bool is_pattern(const QString &part) {
    return part.contains(QLatin1Char('*')) || part.contains(QLatin1Char('?')) || part.contains(QLatin1Char('['));
}

// Both ends are inclusive. Written with "not less" so that labels ranking equal to a bound are
// admitted too.
bool natural_between(const QString &label, const QString &lower, const QString &upper) {
    return !wf::natural_less(label, lower) && !wf::natural_less(upper, label);
}

} // namespace

// Writes only the fields of the current mode; values left in the fields of other modes do not
// survive a save and load.
QJsonObject FileHint::to_json() const {
    QJsonObject o{{QStringLiteral("mode"), mode}};
    if (mode == QLatin1String("numbers")) {
        if (!ranges.empty()) {
            QJsonArray pairs;
            for (const NumberRange &r : ranges) pairs.append(QJsonArray{r.first, r.second});
            o.insert(QStringLiteral("ranges"), pairs);
        }
        if (first_number) o.insert(QStringLiteral("first_number"), *first_number);
        if (last_number) o.insert(QStringLiteral("last_number"), *last_number);
    } else if (mode == QLatin1String("filter")) {
        o.insert(QStringLiteral("query"), query);
    } else if (mode == QLatin1String("selected")) {
        o.insert(QStringLiteral("selected"), QJsonArray::fromStringList(selected));
    } else if (mode == QLatin1String("range")) {
        o.insert(QStringLiteral("first"), first);
        o.insert(QStringLiteral("last"), last);
        o.insert(QStringLiteral("lower"), lower);
        o.insert(QStringLiteral("upper"), upper);
    }
    return o;
}

// Tolerates damaged input: a text or number of the wrong type reads as absent, and a missing mode
// becomes "all". An unknown mode is kept as it is, and apply_hint then admits every file.
FileHint FileHint::from_json(const QJsonObject &o) {
    FileHint h;
    const auto text = [&](const char *key) {
        return o.value(QLatin1String(key)).isString() ? o.value(QLatin1String(key)).toString() : QString();
    };
    const auto number = [&](const char *key) -> std::optional<int> {
        const QJsonValue v = o.value(QLatin1String(key));
        // JSON numbers are doubles, so 2.5 is refused rather than cut to 2.
        if (!v.isDouble() || v.toDouble() != std::trunc(v.toDouble())) return std::nullopt;
        return int(v.toDouble());
    };
    h.mode = text("mode").isEmpty() ? QStringLiteral("all") : text("mode");
    for (const QJsonValue &pair : o.value(QLatin1String("ranges")).toArray()) {
        const QJsonArray a = pair.toArray();
        // Skips a damaged pair and keeps the remaining ones.
        if (a.size() == 2 && a.at(0).isDouble() && a.at(1).isDouble())
            h.ranges.emplace_back(int(a.at(0).toDouble()), int(a.at(1).toDouble()));
    }
    h.first_number = number("first_number");
    h.last_number = number("last_number");
    h.query = text("query");
    for (const QJsonValue &v : o.value(QLatin1String("selected")).toArray())
        if (v.isString()) h.selected << v.toString();
    h.first = text("first");
    h.last = text("last");
    h.lower = text("lower");
    h.upper = text("upper");
    return h;
}

// Parses a comma-separated list. "5, 1-3, 4" gives the single range 1-5 after merging. An empty
// part, as after a trailing comma or in an empty text, is an error, unlike the blank ends that
// numbered_range accepts.
FileHint numbered_ranges(const FileNumbers &numbers, const QString &text, std::optional<int> maximum) {
    if (numbers.isEmpty()) throw ValueError(NO_FILES);
    // Without an explicit maximum, the largest number in use is the upper limit.
    const int top = maximum.value_or(largest(numbers));
    // Accepts a hyphen, an en dash or an em dash between the two numbers, with blanks around each
    // of them.
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d+)\\s*(?:[-\\x{2013}\\x{2014}]\\s*(\\d+)\\s*)?$"));
    std::vector<NumberRange> pairs;
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch()) throw ValueError(QStringLiteral("Enter file numbers or ranges, e.g. 1-40, 900-920."));
        // ok_high starts as true because a single number has no second capture to parse. The flags
        // also catch digits that overflow int.
        bool ok_low = false, ok_high = true;
        const int low = m.captured(1).toInt(&ok_low);
        const int high = m.captured(2).isEmpty() ? low : m.captured(2).toInt(&ok_high);
        if (!ok_low || !ok_high || low < 1 || high < low || high > top)
            throw ValueError(QStringLiteral("Enter inclusive ranges within the displayed file numbers."));
        pairs.emplace_back(low, high);
    }
    FileHint h;
    h.mode = QStringLiteral("numbers");
    h.ranges = merged(pairs);
    return h;
}

// A blank end stands for the smallest or largest number in use: with numbers 3 to 40, a blank
// first and "20" give 3-20. The result goes into first_number and last_number instead of `ranges`;
// number_intervals reads either form.
FileHint numbered_range(const FileNumbers &numbers, const QString &first, const QString &last,
                        std::optional<int> maximum) {
    if (numbers.isEmpty()) throw ValueError(NO_FILES);
    const int top = maximum.value_or(largest(numbers));
    const std::optional<int> low = first.trimmed().isEmpty() ? smallest(numbers) : whole(first);
    const std::optional<int> high = last.trimmed().isEmpty() ? largest(numbers) : whole(last);
    if (!low || !high) throw ValueError(QStringLiteral("Enter whole file numbers."));
    if (*low < 1 || *high < *low || *high > top)
        throw ValueError(QStringLiteral("Enter an inclusive range within the displayed file numbers."));
    FileHint h;
    h.mode = QStringLiteral("numbers");
    h.first_number = *low;
    h.last_number = *high;
    return h;
}

// Turns two name patterns into a span of labels, from the first match of `first` to the last match
// of `last`. With labels a1, a2, b1, b2 sorting in that order, "a*" and "b*" give a1 to b2. The
// span is kept as labels, so files added later fall inside it by name.
FileHint filename_range(const FileLabels &labels, const QString &first, const QString &last) {
    QStringList keys = labels.keys();
    // The key decides between equal labels, so the order does not depend on how the map lists
    // them.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString &a, const QString &b) {
        const QString la = labels.value(a), lb = labels.value(b);
        if (wf::natural_less(la, lb)) return true;
        if (wf::natural_less(lb, la)) return false;
        return a < b;
    });
    // A blank pattern matches every file, so a blank start means the first file and a blank end
    // the last. Both sides are case-folded, and a pattern without wildcards has to equal the whole
    // label.
    const auto matches = [&](const QString &pattern) {
        QStringList out;
        for (const QString &key : keys)
            if (pattern.trimmed().isEmpty() ||
                wildcard_match(labels.value(key).toCaseFolded(), pattern.trimmed().toCaseFolded()))
                out << key;
        return out;
    };
    const QStringList from = matches(first), to = matches(last);
    if (from.isEmpty()) throw ValueError(QStringLiteral("From pattern matches no remaining files."));
    if (to.isEmpty()) throw ValueError(QStringLiteral("To pattern matches no remaining files."));
    FileHint h;
    h.mode = QStringLiteral("range");
    h.first = first;
    h.last = last;
    h.lower = labels.value(from.first());
    h.upper = labels.value(to.last());
    // Equal bounds pass, so both patterns may name the same file.
    if (wf::natural_less(h.upper, h.lower)) throw ValueError(QStringLiteral("From file must precede To file."));
    return h;
}

// `ranges` takes precedence over the pair of single numbers, which counts only when both are
// present. An empty result in "numbers" mode makes apply_hint admit nothing.
std::vector<NumberRange> number_intervals(const FileHint &hint) {
    if (hint.mode != QLatin1String("numbers")) return {};
    if (!hint.ranges.empty()) return hint.ranges;
    if (hint.first_number && hint.last_number) return {{*hint.first_number, *hint.last_number}};
    return {};
}

// Produces text that numbered_ranges can read again: 3-3 and 7-9 become "3, 7-9".
QString format_number_ranges(const std::vector<NumberRange> &ranges) {
    QStringList parts;
    for (const NumberRange &r : ranges)
        parts << (r.first == r.second ? QString::number(r.first) : QStringLiteral("%1-%2").arg(r.first).arg(r.second));
    return parts.join(QStringLiteral(", "));
}

// Proposes a block as long as the hinted one, starting after its highest number. With files 1 to
// 100 and a hint of 1-10 and 21-30, covered is 20 and top is 30, which gives 31 to 50.
std::pair<QString, QString> next_numbered_range(const FileNumbers &numbers, const FileHint &hint) {
    if (numbers.isEmpty()) return {};
    const int low = smallest(numbers), high = largest(numbers);
    // Merging first keeps overlapping ranges from being counted twice in `covered`.
    const std::vector<NumberRange> pairs = merged(number_intervals(hint));
    if (pairs.empty()) return {QString::number(low), QString::number(high)};
    int covered = 0, top = 0;
    for (const NumberRange &p : pairs) {
        covered += p.second - p.first + 1;
        top = std::max(top, p.second);
    }
    // Takes the smallest existing number above `top`, so a gap is skipped: after 30, with 35 next
    // in use, the block starts at 35. If nothing lies above, it starts again from the lowest
    // number.
    std::optional<int> start;
    for (int n : numbers)
        if (n > top && (!start || n < *start)) start = n;
    const int from = start.value_or(low);
    // Cut off at the largest number in use: 20 numbers from 31 would reach 50, but end at 40 when
    // that is the last.
    const int to = std::min(from + std::max(covered, 1) - 1, high);
    return {QString::number(from), QString::number(to)};
}

// Case-sensitive and applied to the whole text; the callers here fold both sides first.
bool wildcard_match(const QString &text, const QString &pattern) { return match_from(text, 0, pattern, 0); }

// One matching part is enough, and a query with no parts admits every name. "cup, a*" admits
// "Worldcup1" because it contains "cup" and "Alpha" because the pattern fits.
bool filename_matches_filter(const QString &filename, const QString &query) {
    QStringList parts;
    for (const QString &part : query.split(QLatin1Char(',')))
        if (!part.trimmed().isEmpty()) parts << part.trimmed().toCaseFolded();
    if (parts.isEmpty()) return true;
    const QString label = filename.toCaseFolded();
    return std::any_of(parts.begin(), parts.end(), [&](const QString &part) {
        return is_pattern(part) ? wildcard_match(label, part) : label.contains(part);
    });
}

// Known files keep their number and new ones continue after the highest ever recorded here. With
// a=1 and b=2 recorded and only b and c present, c gets 3 and the result holds b and c; a stays
// recorded, so its number is not given to another file.
FileNumbers FileRangeState::file_numbers_for(const CandidatePaths &paths, const FileLabels &labels) {
    int next = 1;
    for (int n : file_numbers) next = std::max(next, n + 1);
    // The natural key is built once per new file instead of in each comparison of the sort.
    std::vector<std::pair<wf::NaturalKey, QString>> fresh;
    for (const auto &entry : paths)
        if (!file_numbers.contains(entry.first))
            fresh.emplace_back(wf::natural_key(labels.value(entry.first, entry.first)), entry.first);
    std::sort(fresh.begin(), fresh.end(), [](const auto &a, const auto &b) {
        if (wf::natural_less(a.first, b.first)) return true;
        if (wf::natural_less(b.first, a.first)) return false;
        return a.second < b.second;
    });
    // `paths` may list a key twice. Equal keys have equal labels and so are neighbours after the
    // sort; without this step a repeated key would use up a number.
    fresh.erase(
        std::unique(fresh.begin(), fresh.end(), [](const auto &a, const auto &b) { return a.second == b.second; }),
        fresh.end());
    for (const auto &entry : fresh) file_numbers.insert(entry.second, next++);
    FileNumbers out;
    for (const auto &entry : paths) out.insert(entry.first, file_numbers.value(entry.first));
    return out;
}

// There are three outcomes: the hint is kept as it is; a narrowing hint stays but a new range is
// awaited; or the hint is reset to its default. keep_hint takes precedence over expand_hint.
void FileRangeState::finish_file_hint(bool keep_hint, bool expand_hint) {
    awaiting_file_range = false;
    if (keep_hint) return;
    if (file_hint.mode != QLatin1String("all") && !expand_hint) awaiting_file_range = true;
    else file_hint = FileHint{};
}

void FileRangeState::save(QJsonObject &settings, const QString &folder) const {
    settings.insert(QStringLiteral("file_hint"), file_hint.to_json());
    settings.insert(QStringLiteral("file_range_text"), file_range_text);
    settings.insert(QStringLiteral("file_filter"), file_filter);
    QJsonObject numbers;
    for (auto it = file_numbers.begin(); it != file_numbers.end(); ++it) numbers.insert(it.key(), it.value());
    settings.insert(QStringLiteral("file_numbers"), numbers);
    // An empty folder leaves this entry untouched. load needs it to equal its own folder, so
    // settings without it load as a fresh state.
    if (!folder.isEmpty()) settings.insert(QStringLiteral("file_hint_folder"), folder);
}

FileRangeState FileRangeState::load(const QJsonObject &settings, const QString &folder) {
    FileRangeState state;
    const QJsonValue saved_folder = settings.value(QLatin1String("file_hint_folder"));
    // Numbers and hints describe the files of one folder; for another folder the defaults are
    // returned.
    if (!saved_folder.isString() || saved_folder.toString() != folder) return state;
    state.file_hint = FileHint::from_json(settings.value(QLatin1String("file_hint")).toObject());
    const auto text = [&](const char *key) {
        const QJsonValue v = settings.value(QLatin1String(key));
        return v.isString() ? v.toString() : QString();
    };
    state.file_range_text = text("file_range_text");
    state.file_filter = text("file_filter");
    const QJsonObject numbers = settings.value(QLatin1String("file_numbers")).toObject();
    QSet<int> taken;
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        // The range test comes before the conversion, so the value fits an int. When two keys
        // claim one number, the first in the object's key order keeps it, and file_numbers_for
        // gives the other a new one.
        const double v = it.value().toDouble(-1);
        // a damaged record must not give one number to two keys or a number below 1
        if (!it.value().isDouble() || v < 1 || v != std::trunc(v) || v > 1e9 || taken.contains(int(v))) continue;
        taken.insert(int(v));
        state.file_numbers.insert(it.key(), int(v));
    }
    // Derived from the hint, since save does not write it.
    state.hint_explicit = state.file_hint.mode != QLatin1String("all");
    return state;
}

// Keeps the order of `paths`. Mode "all" fits none of the branches, so each file stays admitted.
CandidatePaths apply_hint(const CandidatePaths &paths, const FileLabels &labels, const FileHint &hint,
                          const std::optional<FileNumbers> &numbers) {
    const auto label_of = [&](const QString &key) { return labels.value(key, key); };
    CandidatePaths out;
    const std::vector<NumberRange> pairs = number_intervals(hint);
    for (const auto &entry : paths) {
        const QString &key = entry.first;
        bool admitted = true;
        if (hint.mode == QLatin1String("numbers")) {
            // A file without a number counts as 0, which lies below the ranges built from typed
            // text, as those start at 1 or higher.
            const int n = numbers ? numbers->value(key, 0) : 0;
            admitted = std::any_of(pairs.begin(), pairs.end(),
                                   [n](const NumberRange &r) { return r.first <= n && n <= r.second; });
        } else if (hint.mode == QLatin1String("filter")) {
            admitted = filename_matches_filter(label_of(key), hint.query);
        } else if (hint.mode == QLatin1String("selected")) {
            // The selection holds keys, whereas the filter and the name range look at labels.
            admitted = hint.selected.contains(key);
        } else if (hint.mode == QLatin1String("range")) {
            admitted = natural_between(label_of(key), hint.lower, hint.upper);
        }
        if (admitted) out.push_back(entry);
    }
    return out;
}

} // namespace eklo::book::dgr
