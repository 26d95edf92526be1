#pragma once
// The Go4Go site's pages read into records: the tournament catalogue, a tournament's game pages
// and their offsets; the name, rank and result forms the matching compares by.
#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <optional>

namespace eklo::games {

struct Go4GoTournament {
    qint64 external_id = 0;
    QString name;
    QString status; // "active" or "discontinued"
    QString url;
    bool operator==(const Go4GoTournament &) const = default;
};

struct Go4GoDescription {
    std::optional<int> edition_number;
    std::optional<QString> stage_name;
    std::optional<int> round_number;
    std::optional<int> game_number;
    bool operator==(const Go4GoDescription &) const = default;
};

struct Go4GoGame {
    qint64 external_id = 0;
    std::optional<QDate> game_date;
    QString description;
    std::optional<int> edition_number;
    std::optional<QString> stage_name;
    std::optional<int> round_number;
    std::optional<int> game_number;
    QString black_name;
    QString white_name;
    QString result;
    QString url;
    bool operator==(const Go4GoGame &) const = default;
};

// NFKD, full case folding, then only letters and digits of any script: "Ōza" and "OZA" give "oza".
QString canonical_name(const QString &name);
// The name without a trailing rank such as " 9p" or " AI 10d".
QString strip_rank(const QString &name);
// "B" or "W" for a text that starts with the winner's letter and a plus sign, else empty.
QString result_winner(const QString &result);
// True only when the first result names a winner and the second names the same one.
bool soft_result_match(const QString &first, const QString &second);
Go4GoDescription parse_description(const QString &description);

// A body decoded by the charset its Content-Type or its own meta tag declares; UTF-8 (bad bytes
// replaced) when none is declared or the charset is unknown.
QString decode_page(const QByteArray &body, const QByteArray &content_type = {});

// Records sorted by name ignoring case; a later link with the same id replaces an earlier one.
QList<Go4GoTournament> parse_catalogue(const QString &html, const QString &status, const QString &site);
// Game rows under their dated header rows; a row whose game link does not end in digits is skipped.
QList<Go4GoGame> parse_tournament_page(const QString &html, const QString &site);
// 0 and every multiple of 30 up to the largest offset the page links to for that tournament.
QList<int> parse_page_offsets(const QString &html, qint64 tournament_id);

} // namespace eklo::games
