/*
 * Converts compact coordinates to 0-based points and back, names places, and sorts and trims
 * continuations. No function keeps state between calls, and both coordinate conversions use one
 * digit string, so that they stay inverse to each other.
 */
#include "eklo_study/modes/fuseki_continuations.h"

#include <algorithm>

namespace eklo::study {

namespace {

// A character's index is its 0-based coordinate; the letters run on through I, so 19 characters
// cover 0..18.
const QString kDigits = QStringLiteral("123456789ABCDEFGHIJ");

} // namespace

std::optional<std::pair<int, int>> fuseki_point(const QString &coord) {
    if (coord.size() != 2) return std::nullopt;
    const qsizetype x = kDigits.indexOf(coord.at(0));
    const qsizetype y = kDigits.indexOf(coord.at(1));
    if (x < 0 || y < 0) return std::nullopt;
    return std::pair{static_cast<int>(x), static_cast<int>(y)};
}

QString fuseki_coord(int x, int y) {
    if (x < 0 || x > 18 || y < 0 || y > 18) return {};
    return QString(kDigits.at(x)) + kDigits.at(y);
}

QString fuseki_place_label(int place) {
    static const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    if (place < 0) return {};
    if (place < 26) return QString(letters.at(place));
    // Place 53 gives 27 mod 26 = 1, letter B, and 27 div 26 + 1 = 2: "B2".
    return QString(letters.at((place - 26) % 26)) + QString::number((place - 26) / 26 + 1);
}

QList<FusekiContinuation> order_continuations(QList<FusekiContinuation> children, bool by_win_rate,
                                              const QString &filter_mode) {
    // Must come before the sort: by win rate, an entry with no games and no wins makes both
    // products 0 and would tie with every other, which is no consistent order.
    children.removeIf([](const FusekiContinuation &c) { return c.games <= 0; });
    std::stable_sort(children.begin(), children.end(), [by_win_rate](const auto &a, const auto &b) {
        if (!by_win_rate) return a.games > b.games;
        // a.wins / a.games > b.wins / b.games, without rounding.
        return qint64(a.black_wins) * b.games > qint64(b.black_wins) * a.games;
    });
    const qsizetype keep = filter_mode == QLatin1String("top10")   ? 10
                           : filter_mode == QLatin1String("top20") ? 20
                                                                   : children.size();
    if (children.size() > keep) children.resize(keep);
    return children;
}

FusekiLabelFonts fuseki_label_fonts(int cell_size) {
    return {static_cast<int>(0.4375 * cell_size), static_cast<int>(0.4125 * cell_size),
            static_cast<int>(0.225 * cell_size)};
}

QString fuseki_table_name(const QString &table_prefix, const QString &base) { return table_prefix + base; }

} // namespace eklo::study
