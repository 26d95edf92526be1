/*
 * Picks one language code for a whole problem tree in a single walk over its nodes. Per-language
 * texts decide by their total length; only when none of them counts are the characters of the
 * plain texts scored by script. Both ways settle ties by order, so the order of the walk and the
 * order of the score table are part of the result.
 */
#include "eklo_problems/input_problems/language_detection.h"

#include <map>
#include <vector>

namespace eklo::problems::input {

namespace {
const QStringList LANGUAGES{"en", "ru", "uk", "cn", "ja", "ko"};
} // namespace

std::optional<QString> detect_tree_language(const ProblemNode *root) {
    if (!root) return std::nullopt;
    std::map<QString, qsizetype> totals;
    QStringList first_met;
    QStringList untagged;
    const auto collect = [&](const LanguageTexts &tagged, const QString &mirror) {
        // Once a node has a per-language map that is not empty, its plain text is left out, even
        // if all the map's codes are outside LANGUAGES.
        if (!tagged.empty()) {
            for (const auto &[code, text] : tagged.entries()) {
                if (text.isEmpty() || !LANGUAGES.contains(code)) continue;
                if (!totals.count(code)) first_met << code;
                totals[code] += text.size();
            }
        } else if (!mirror.isEmpty()) {
            untagged << mirror;
        }
    };
    std::vector<const ProblemNode *> stack{root};
    while (!stack.empty()) {
        const ProblemNode *n = stack.back();
        stack.pop_back();
        collect(n->comments_by_lang, n->comment);
        collect(n->titles_by_lang, n->title.value_or(QString()));
        // Children are pushed in reverse so that the first child is popped first; first_met then
        // follows tree order, which settles equal totals.
        for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) stack.push_back(it->get());
    }
    if (!totals.empty()) {
        QString best = first_met.front();
        for (const QString &code : first_met) {
            if (totals[code] > totals[best]) best = code;
        }
        return best;
    }
    if (untagged.isEmpty()) return std::nullopt;
    const QString text = untagged.join(u' ').toLower();
    double c = 0, u = 0, h = 0, j = 0, k = 0, l = 0;
    for (const QChar ch : text) {
        const char16_t v = ch.unicode();
        if (v >= 0x0400 && v <= 0x04FF) ++c;
        if (QStringLiteral("єіїґ").contains(ch)) ++u;
        if (v >= 0x4E00 && v <= 0x9FFF) ++h;
        if (v >= 0x3040 && v <= 0x30FF) ++j;
        if (v >= 0xAC00 && v <= 0xD7AF) ++k;
        if (v >= u'a' && v <= u'z') ++l;
    }
    // The four Ukrainian letters also lie in the Cyrillic range, so they raise both scores. Ten
    // Cyrillic letters with 6 of these give ru 10 and uk 6 + 5 = 11; with 5 of them both reach 10
    // and ru stays, being earlier in the table.
    const std::vector<std::pair<QString, std::optional<double>>> scores{
        {"ru", c > 0 ? std::optional(c) : std::nullopt}, {"uk", u > 0 ? std::optional(u + 0.5 * c) : std::nullopt},
        {"cn", h > 0 ? std::optional(h) : std::nullopt}, {"ja", j > 0 ? std::optional(j) : std::nullopt},
        {"ko", k > 0 ? std::optional(k) : std::nullopt}, {"en", l > 10 ? std::optional(0.3 * l) : std::nullopt},
    };
    std::optional<std::pair<QString, double>> best;
    for (const auto &[code, score] : scores) {
        if (score && (!best || *score > best->second)) best = std::pair{code, *score};
    }
    // For Latin text this means 17 letters: 16 score 4.8 and give none, 17 score 5.1.
    if (!best || best->second < 5) return std::nullopt;
    return best->first;
}

} // namespace eklo::problems::input
