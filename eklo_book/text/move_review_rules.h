#pragma once
// The rules of the move-number review over one page text: which places are candidates (a fixed
// grammar tried in order at each position), which of them are not shown, the likely stone colour
// of a move number or board label with its reason, and the proposed replacement.
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace eklo::book::move_review {

enum class Colour { black, white };
Colour opposite_colour(Colour colour);
Colour colour_by_parity(int number, Colour first);
Colour colour_from_side_word(const QString &word);

// "б" and "6" to 6, "З" to 3, "О"/"O" to 0, "l"/"I"/"|" to 1, ...
QString normalize_ocr_move_digits(const QString &value);
// "●«a»" / "○«b»": the value's look-alike letter as a lower-case Latin column letter.
QString _format_quoted_go_label(const QString &value, Colour colour);
// ❶–❿ / ①–⑩ for 1 to 10, else the stone and the number.
QString move_symbol(int number, Colour colour);

struct Candidate {
    QString kind; // "prefixed_ocr_move", "letter", ..., "noise"
    int start = 0, end = 0;
    QString text; // the matched text
    bool operator==(const Candidate &) const = default;
};
bool is_move_kind(const QString &kind);
// Kinds whose colour the user may choose.
bool is_colour_kind(const QString &kind);
QString candidate_value(const Candidate &candidate);

// Every candidate of the grammar from `offset`, left to right, without overlaps.
QList<Candidate> find_candidates(const QString &text, int offset = 0);

// What the rules look up: the spell check (by default the one of the suite) and the spans that
// the OCR dictionary's ignore rules mark in the text.
struct Lookups {
    QString language = QStringLiteral("ru");
    std::function<bool(const QString &word, const QString &language)> known_word;
    std::function<QStringList(const QString &word, const QString &language, int limit)> suggestions;
    QList<std::pair<int, int>> ignored;
    bool is_known(const QString &word) const;
    QStringList suggest(const QString &word, int limit) const;
};

bool is_mixed_case(const QString &word);
bool _is_diagram_caption_number(const QString &text, const Candidate &candidate);
bool _is_formatted_review_label(const QString &text, const Candidate &candidate);
bool _is_known_formatted_review_term(const QString &text, const Candidate &candidate, const Lookups &lookups);
bool should_skip(const QString &text, const Candidate &candidate, const Lookups &lookups);

// The first candidate at or after `offset` that is not skipped; one at `forced` is taken as it is.
std::optional<Candidate> next_candidate(const QString &text, int offset, std::optional<int> forced,
                                        const Lookups &lookups);

// One step of the review, oldest first in the history.
struct HistoryItem {
    int start = 0;
    QString before; // the text that stood at the place before the step
    QString after;  // the text standing there since
    bool move = false;
};

struct ColourGuess {
    Colour colour = Colour::black;
    QString reason; // empty: no reason
};

std::optional<Colour> _review_accepted_move_colour(const QString &text, int offset, int number,
                                                   const QList<HistoryItem> &history);
std::optional<Colour> declared_first_move_colour(const QString &text);
// The text's declared first colour, else that of the earlier pages read through `page_text`
// (the page before first, at most eleven back, never below 1); a failed read ends the search.
std::optional<Colour> page_first_colour(const QString &text, std::optional<int> page,
                                        const std::function<QString(int page)> &page_text);

ColourGuess infer_number_colour(const QString &text, const Candidate &candidate, const QList<HistoryItem> &history = {},
                                std::optional<Colour> first = {});
ColourGuess infer_label_colour(const QString &text, const Candidate &candidate);
// The suggestion for any kind: numbers and labels as inferred, prefixed moves by their prefix,
// every other kind black without a reason.
ColourGuess suggested_colour(const QString &text, const Candidate &candidate, const QList<HistoryItem> &history,
                             std::optional<Colour> first);

// The proposed text for a value (empty: delete it).
QString replacement(const QString &value, Colour colour, bool is_label, const Lookups &lookups);

} // namespace eklo::book::move_review
