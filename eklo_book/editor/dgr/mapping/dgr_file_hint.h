#pragma once
// File hints of a paused automatic linking: where among the remaining DGR files the user expects
// the frame's file, by display number ranges ("1-40, 900-920"), a name filter ("ch1, *_0??.dgr"),
// an explicit selection or a From/To range of names. Patterns are matched as wildcards only.
#include "eklo_book/editor/dgr/mapping/dgr_link_candidates.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace eklo::book::dgr {

using NumberRange = std::pair<int, int>;   // low, high, both included
using FileNumbers = QMap<QString, int>;    // candidate key -> display number
using FileLabels = QMap<QString, QString>; // candidate key -> publisher name

struct FileHint {
    QString mode = QStringLiteral("all"); // "all", "numbers", "filter", "selected", "range"
    std::vector<NumberRange> ranges;      // "numbers": the merged pairs, or else the two numbers below
    std::optional<int> first_number, last_number;
    QString query;        // "filter"
    QStringList selected; // "selected"
    QString first, last;  // "range": the patterns as typed
    QString lower, upper; // "range": the labels they resolved to

    bool operator==(const FileHint &) const = default;
    QJsonObject to_json() const;
    // A stored record; members of the wrong type are left at their defaults, an unknown mode
    // admits every file.
    static FileHint from_json(const QJsonObject &object);
};

// The file range state of automatic linking for one DGR folder: the hint, the texts last entered
// and the display numbers, which only grow and never move to another key.
struct FileRangeState {
    FileHint file_hint;
    QString file_range_text;
    QString file_filter;
    FileNumbers file_numbers;
    bool hint_explicit = false;
    bool awaiting_file_range = false;

    // Keys without a number get the numbers after the largest given so far, in the natural order
    // of their labels (ties by key); the numbers of the given keys.
    FileNumbers file_numbers_for(const CandidatePaths &paths, const FileLabels &labels);
    // After a match: keep the hint, wait for a new range, or go back to every file.
    void finish_file_hint(bool keep_hint, bool expand_hint);
    // Writes "file_hint", "file_range_text", "file_filter", "file_numbers" and, with a folder,
    // "file_hint_folder" into a workflow settings record.
    void save(QJsonObject &settings, const QString &folder = QString()) const;
    // The state saved for this folder, else the empty state; members of the wrong type are left
    // at their defaults and a number that is no positive whole number is dropped.
    static FileRangeState load(const QJsonObject &settings, const QString &folder);
};

// ValueError "No remaining files to check.", "Enter file numbers or ranges, e.g. 1-40, 900-920."
// or "Enter inclusive ranges within the displayed file numbers.".
FileHint numbered_ranges(const FileNumbers &numbers, const QString &text, std::optional<int> maximum = std::nullopt);
// From and To numbers (blank: the smallest or largest). ValueError "No remaining files to check.",
// "Enter whole file numbers." or "Enter an inclusive range within the displayed file numbers.".
FileHint numbered_range(const FileNumbers &numbers, const QString &first, const QString &last,
                        std::optional<int> maximum = std::nullopt);
// From and To wildcard patterns over the labels (blank: every label). ValueError "From pattern
// matches no remaining files.", "To pattern matches no remaining files." or "From file must
// precede To file.".
FileHint filename_range(const FileLabels &labels, const QString &first, const QString &last);

std::vector<NumberRange> number_intervals(const FileHint &hint);
QString format_number_ranges(const std::vector<NumberRange> &ranges);
// The From and To numbers of the next block after the hint's numbers.
std::pair<QString, QString> next_numbered_range(const FileNumbers &numbers, const FileHint &hint);

// The candidates the hint admits, in their order.
CandidatePaths apply_hint(const CandidatePaths &paths, const FileLabels &labels, const FileHint &hint,
                          const std::optional<FileNumbers> &numbers = std::nullopt);
bool filename_matches_filter(const QString &filename, const QString &query);
// A whole-text wildcard match: "*" any run, "?" one character, "[set]" and "[!set]" one character
// of (or not of) the set; a "[" without its "]" is an ordinary character.
bool wildcard_match(const QString &text, const QString &pattern);

} // namespace eklo::book::dgr
