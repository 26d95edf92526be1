#pragma once
// The texts of the local games window and its dialogs, kept apart from the widgets: how stored
// values are shown, the status line, the details panel, the statistics box, the duplicate
// comparison and its update rule, the import summaries, the proposed export name and the reading
// of the edit dialog's entries.
#include "eklo_games_db/data/duplicate_update.h"
#include "eklo_games_db/data/games_database.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace eklo::games {

// "N/A" for an empty value, else the value as shown.
QString value_or_na(const QVariant &value, const QString &column = {});

struct GameFilters {
    QString black, white, any_player, event, date_from, date_to;
};
// "Найдено игр: {count} ({filters})", the filters named as "Чёрные: …", "Белые: …", "Игрок: …",
// "Турнир: …" joined by " | ", or "Нет фильтров".
QString games_status_line(int count, const GameFilters &filters);

QString game_details_text(const LocalGame &game);
QString statistics_text(const GamesStatistics &stats);

// One pane of the duplicate dialog over a field list (a stored game's to_map, or the metadata of
// the file's game); `date_added` only for the stored game.
QString duplicate_pane_text(const QVariantMap &game, int move_count, const QString &source,
                            const std::optional<QString> &date_added);

struct FolderImportCounts {
    int imported = 0;
    int duplicates = 0;
    int total_files = 0;
    int archives = 0;
    QStringList errors;
    int updated = 0; // stored games updated by a record of them with more moves
};
QString folder_import_summary(const FolderImportCounts &counts);
QString zip_import_summary(const ZipImportStats &stats);
// The progress texts of one archive entry: "Импорт: {current} / {total}" and "Файл: " with the
// first 60 characters of the name and "...".
QString zip_progress_label(int current, int total);
QString zip_progress_detail(const QString &entry_name);

// "{black}_vs_{white}_{date}.sgf": spaces become "_", "Unknown" for a missing player, the date
// without "-"; separators and control characters of stored names become "_" too.
QString export_file_name(const QVariant &black, const QVariant &white, const QVariant &date);

// An edit dialog entry as stored: trimmed, empty as null; Komi a number and Handicap and Board_Size
// whole numbers when the text reads so, otherwise the text as typed.
QVariant edit_value(const QString &column, const QString &text);

// "{black} vs {white}" and " - {event}" when there is one.
QString viewer_title(const LocalGame &game);

} // namespace eklo::games
