/*
 * Composes display strings from stored values, counts and import results, and in edit_value goes
 * the other way, from typed text to a value for the database. The functions share no state and
 * depend only on their arguments, so they can be called in any order. Panel texts pass stored
 * values through display_value, while the export name and the viewer title work on the plain
 * strings. Missing values are handled by each function in its own way, so a change to one does not
 * carry over to the others.
 */
#include "eklo_games_db/ui/games_window_texts.h"

#include <QLocale>

namespace eklo::games {

QString value_or_na(const QVariant &value, const QString &column) {
    return is_empty_value(value) ? QStringLiteral("N/A") : display_value(value, column);
}

QString games_status_line(int count, const GameFilters &f) {
    // The order of the names is fixed by these tests, not by the order of typing. A date bound
    // adds no entry here.
    QStringList named;
    if (!f.black.isEmpty()) named << QStringLiteral("Чёрные: ") + f.black;
    if (!f.white.isEmpty()) named << QStringLiteral("Белые: ") + f.white;
    if (!f.any_player.isEmpty()) named << QStringLiteral("Игрок: ") + f.any_player;
    if (!f.event.isEmpty()) named << QStringLiteral("Турнир: ") + f.event;
    const QString filters = named.isEmpty() ? QStringLiteral("Нет фильтров") : named.join(QStringLiteral(" | "));
    // The filter text goes in last because it holds what the user typed: a "%1" inside it would be
    // taken for a place marker by a later arg().
    return QStringLiteral("Найдено игр: %1 (%2)").arg(count).arg(filters);
}

QString game_details_text(const LocalGame &g) {
    // Adds no "N/A" of its own, so a missing rank leaves the brackets empty, as in "Cho ()". The
    // values are appended with + rather than arg(), which keeps a "%1" in notes or comments as it
    // is.
    const auto v = [&](const char *column) {
        const QString c = QLatin1String(column);
        return display_value(g.value(c), c);
    };
    QString t;
    t += QStringLiteral("ID игры: ") + v("Game_ID");
    t += QStringLiteral("\n\nИГРОКИ:\n  Чёрные: ") + v("Black_Player");
    t += QStringLiteral(" (") + v("Black_Rank");
    t += QStringLiteral(")\n  Белые:  ") + v("White_Player");
    t += QStringLiteral(" (") + v("White_Rank");
    t += QStringLiteral(")\n\nРЕЗУЛЬТАТ:\n  ") + v("Result");
    t += QStringLiteral("\n\nТУРНИР:\n  Название: ") + v("Event");
    t += QStringLiteral("\n  Раунд:    ") + v("Round");
    t += QStringLiteral("\n  Место:    ") + v("Place");
    t += QStringLiteral("\n  Дата:     ") + v("Game_Date");
    t += QStringLiteral("\n\nНАСТРОЙКИ:\n  Размер доски: ") + v("Board_Size");
    t += QStringLiteral("\n  Коми:         ") + v("Komi");
    t += QStringLiteral("\n  Форa:         ") + v("Handicap");
    t += QStringLiteral("\n  Правила:      ") + v("Rules");
    t += QStringLiteral("\n  Лимит:        ") + v("Time_Limit");
    t += QStringLiteral("\n\nМЕТАДАННЫЕ:\n  Аннотатор:    ") + v("Annotator");
    t += QStringLiteral("\n  Источник:     ") + v("Source");
    t += QStringLiteral("\n  Название:     ") + v("Game_Name");
    t += QStringLiteral("\n  \nТЕГИ:\n  ") + v("Tags");
    t += QStringLiteral("\n\nЗАМЕТКИ:\n  ") + v("Notes");
    t += QStringLiteral("\n\nКОММЕНТАРИЙ:\n  ") + v("Game_Comment");
    t += QStringLiteral("\n\nСИСТЕМА:\n  Добавлено:    ") + v("Date_Added");
    t += QStringLiteral("\n  Изменено:     ") + v("Date_Modified");
    t += QStringLiteral("\n");
    return t;
}

QString statistics_text(const GamesStatistics &s) {
    QString t = QStringLiteral("СТАТИСТИКА БАЗЫ ДАННЫХ\n\nВсего игр: %1\n\nПо размеру доски:\n").arg(s.total_games);
    for (const auto &[size, count] : s.by_board_size) {
        const QString n = display_value(size);
        // arg() replaces every occurrence of the lowest marker, so one argument fills both sides:
        // size 19 with 3 games gives "19x19: 3".
        t += QStringLiteral("  %1x%1: %2\n").arg(n).arg(count);
    }
    t += QStringLiteral("\nПо результатам:\n");
    for (const auto &[result, count] : s.by_result) t += QStringLiteral("  %1: %2\n").arg(result).arg(count);
    t += QStringLiteral("\nТоп игроков (чёрные):\n");
    // mid(0, 5) takes the first five in the order the statistics hold them; a shorter list is
    // taken whole.
    for (const PlayerCount &p : s.top_black_players.mid(0, 5))
        t += QStringLiteral("  %1: %2\n").arg(p.name).arg(p.count);
    t += QStringLiteral("\nТоп игроков (белые):\n");
    for (const PlayerCount &p : s.top_white_players.mid(0, 5))
        t += QStringLiteral("  %1: %2\n").arg(p.name).arg(p.count);
    return t;
}

QString duplicate_pane_text(const QVariantMap &g, int move_count, const QString &source,
                            const std::optional<QString> &date_added) {
    // A key absent from the map gives an invalid QVariant and so reads "N/A", the same as a stored
    // null. An empty string that is not null still goes to display_value.
    const auto v = [&](const char *column) {
        const QString c = QLatin1String(column);
        const QVariant value = g.value(c);
        return value.isNull() || !value.isValid() ? QStringLiteral("N/A") : display_value(value, c);
    };
    QString t;
    t += QStringLiteral("Чёрные: ") + v("Black_Player");
    t += QStringLiteral("\nРанг: ") + v("Black_Rank");
    t += QStringLiteral("\n\nБелые: ") + v("White_Player");
    t += QStringLiteral("\nРанг: ") + v("White_Rank");
    t += QStringLiteral("\n\nРезультат: ") + v("Result");
    t += QStringLiteral("\nДата: ") + v("Game_Date");
    t += QStringLiteral("\n\nТурнир: ") + v("Event");
    t += QStringLiteral("\nРаунд: ") + v("Round");
    t += QStringLiteral("\nМесто: ") + v("Place");
    t += QStringLiteral("\n\nКоми: ") + v("Komi");
    t += QStringLiteral("\nФора: ") + v("Handicap");
    t += QStringLiteral("\n\nХодов: %1").arg(move_count);
    t += QStringLiteral("\n\nИсточник: ") + (source.isEmpty() ? QStringLiteral("N/A") : source);
    // No date at all drops the line, which is how the pane of the new file looks; a date that is
    // present but empty keeps the line with "N/A".
    if (date_added)
        t += QStringLiteral("\nДобавлено: ") + (date_added->isEmpty() ? QStringLiteral("N/A") : *date_added);
    t += QStringLiteral("\n");
    return t;
}

QString folder_import_summary(const FolderImportCounts &c) {
    QString t = QStringLiteral("Импортировано: %1 из %2 файлов").arg(c.imported).arg(c.total_files);
    // Each optional line brings its own leading line break, so the text has no trailing break
    // whichever of them are left out.
    if (c.archives > 0) t += QStringLiteral("\n  (включая %1 ZIP архивов)").arg(c.archives);
    if (c.duplicates > 0) t += QStringLiteral("\nДубликатов пропущено: %1").arg(c.duplicates);
    if (c.updated > 0) t += QStringLiteral("\nОбновлено более полными записями: %1").arg(c.updated);
    if (!c.errors.isEmpty()) {
        // The heading counts all errors while five at most are listed: 7 errors give "Ошибки (7)",
        // five lines and "... и ещё 2".
        t += QStringLiteral("\n\nОшибки (%1):\n").arg(c.errors.size()) + c.errors.mid(0, 5).join(u'\n');
        if (c.errors.size() > 5) t += QStringLiteral("\n... и ещё %1").arg(c.errors.size() - 5);
    }
    return t;
}

QString zip_import_summary(const ZipImportStats &s) {
    // These three counts are shown even when zero, and each line ends with a break, so later parts
    // must not start with one unless a blank line is wanted.
    QString t = QStringLiteral("Всего файлов: %1\nИмпортировано: %2\nДубликатов пропущено: %3\n")
                    .arg(s.total)
                    .arg(s.imported)
                    .arg(s.duplicates);
    if (s.updated > 0) t += QStringLiteral("Обновлено более полными записями: %1\n").arg(s.updated);
    if (!s.errors.isEmpty()) {
        QStringList lines;
        // Each error is a pair of entry name and message, shown as "  bad1.sgf: message" under the
        // same limit of five.
        for (const auto &[entry, message] : s.errors.mid(0, 5)) lines << QStringLiteral("  ") + entry + ": " + message;
        t += QStringLiteral("\nОшибок: %1\n").arg(s.errors.size()) + lines.join(u'\n');
        if (s.errors.size() > 5) t += QStringLiteral("\n  ... и ещё %1").arg(s.errors.size() - 5);
    }
    return t;
}

QString zip_progress_label(int current, int total) { return QStringLiteral("Импорт: %1 / %2").arg(current).arg(total); }

QString zip_progress_detail(const QString &entry_name) {
    return QStringLiteral("Файл: ") + entry_name.left(60) + QStringLiteral("...");
}

QString export_file_name(const QVariant &black, const QVariant &white, const QVariant &date) {
    // The replacement is one character for one, so "Cho Chikun" becomes "Cho_Chikun". The fallback
    // serves null values; an empty string that is not null stays empty.
    const auto part = [](const QVariant &v, const QString &fallback) {
        QString s = v.isNull() || !v.isValid() ? fallback : v.toString();
        for (QChar &c : s)
            if (c == u' ' || c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
        return s;
    };
    // A missing date becomes an empty string rather than "Unknown", which leaves the name ending
    // in "_.sgf". "2001-05-03" becomes "20010503".
    QString d = date.isNull() || !date.isValid() ? QString() : part(date, {});
    d.remove(u'-');
    // The form of arg() with several strings fills all markers in one pass, so a "%2" within a
    // player's name is not replaced.
    return QStringLiteral("%1_vs_%2_%3.sgf").arg(part(black, "Unknown"), part(white, "Unknown"), d);
}

QVariant edit_value(const QString &column, const QString &text) {
    const QString t = text.trimmed();
    // A null of string type, not an empty string, so clearing a field stores no value.
    if (t.isEmpty()) return QVariant(QMetaType::fromType<QString>());
    bool ok = false;
    if (column == u"Komi") {
        const double d = t.toDouble(&ok);
        if (ok) return d;
    } else if (column == u"Handicap" || column == u"Board_Size") {
        // A fraction such as "2.5" is not a whole number and also stays text.
        const qlonglong n = t.toLongLong(&ok);
        if (ok) return n;
    }
    return t;
}

QString viewer_title(const LocalGame &g) {
    // Tests for null, not for empty: a name stored as an empty string is shown empty, without
    // "Unknown".
    const auto name = [](const QString &player) { return player.isNull() ? QStringLiteral("Unknown") : player; };
    QString title = name(g.black_player) + QStringLiteral(" vs ") + name(g.white_player);
    if (!g.event.isEmpty()) title += QStringLiteral(" - ") + g.event;
    return title;
}

} // namespace eklo::games
