#include "eklo_study/ui/games_list.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <functional>

namespace eklo::study {

QString choose_games_file(bool installed, const QString &resource_dir, const QString &study_folder) {
    const QString home_file = QDir(study_folder).filePath(QStringLiteral("games.db"));
    QString chosen = installed ? QDir(resource_dir).filePath(QStringLiteral(".eklo/games.db")) : home_file;
    if (!QFileInfo::exists(chosen) && QFileInfo::exists(home_file)) chosen = home_file;
    QDir().mkpath(QFileInfo(chosen).absolutePath());
    return chosen;
}

namespace {

QString text_of(const QVariantMap &game, const char *column) { return game.value(QLatin1String(column)).toString(); }

QString lower_text(const QVariantMap &game, const char *column) { return text_of(game, column).toLower(); }

} // namespace

QList<QVariantMap> filter_and_sort_games(const QList<QVariantMap> &games, const QString &filter_text,
                                         const QString &sort_column, bool descending) {
    const QString needle = filter_text.toLower();
    QList<QVariantMap> rows;
    rows.reserve(games.size());
    for (const auto &game : games) {
        if (!needle.isEmpty() && !lower_text(game, "Black_Player").contains(needle) &&
            !lower_text(game, "White_Player").contains(needle) && !lower_text(game, "Event").contains(needle) &&
            !text_of(game, "Game_ID").contains(needle))
            continue;
        rows.append(game);
    }
    const auto by_number = [](const char *column) {
        return [column](const QVariantMap &a, const QVariantMap &b) {
            return a.value(QLatin1String(column)).toLongLong() < b.value(QLatin1String(column)).toLongLong();
        };
    };
    const auto by_text = [](const char *column, bool lower) {
        return [column, lower](const QVariantMap &a, const QVariantMap &b) {
            const QString x = text_of(a, column), y = text_of(b, column);
            return lower ? x.toLower() < y.toLower() : x < y;
        };
    };
    std::function<bool(const QVariantMap &, const QVariantMap &)> less;
    if (sort_column == QLatin1String("black")) less = by_text("Black_Player", true);
    else if (sort_column == QLatin1String("white")) less = by_text("White_Player", true);
    else if (sort_column == QLatin1String("result")) less = by_text("Result", true);
    else if (sort_column == QLatin1String("event")) less = by_text("Event", true);
    else if (sort_column == QLatin1String("date")) less = by_text("Game_Date", false);
    else if (sort_column == QLatin1String("moves")) less = by_number("Num_plays");
    else less = by_number("Game_ID");
    if (descending)
        std::stable_sort(rows.begin(), rows.end(),
                         [&](const QVariantMap &a, const QVariantMap &b) { return less(b, a); });
    else std::stable_sort(rows.begin(), rows.end(), less);
    return rows;
}

QStringList game_row_values(const QVariantMap &game) {
    const auto player = [&](const char *column) {
        const QString name = text_of(game, column);
        return name.isEmpty() ? QStringLiteral("Unknown") : name;
    };
    const QVariant moves = game.value(QStringLiteral("Num_plays"));
    return {text_of(game, "Game_ID"),
            player("Black_Player"),
            player("White_Player"),
            text_of(game, "Result"),
            text_of(game, "Game_Date"),
            text_of(game, "Event"),
            moves.isNull() ? QString() : moves.toString()};
}

} // namespace eklo::study
