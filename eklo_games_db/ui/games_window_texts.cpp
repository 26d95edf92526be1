#include "eklo_games_db/ui/games_window_texts.h"

#include <QLocale>

namespace eklo::games {

const QStringList DUPLICATE_UPDATE_FIELDS{"Black_Player", "Black_Rank",  "White_Player", "White_Rank", "Result",
                                          "Game_Date",    "Event",       "Round",        "Place",      "Komi",
                                          "Handicap",     "Rules",       "Time_Limit",   "Annotator",  "Source",
                                          "Game_Name",    "Game_Comment"};

namespace {

bool is_number(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return true;
    default: return false;
    }
}

} // namespace

QString display_value(const QVariant &value, const QString &column) {
    if (value.isNull() || !value.isValid()) return column == u"Board_Size" ? QStringLiteral("19") : QString();
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = value.toDouble();
        QString text = QString::number(d, 'g', QLocale::FloatingPointShortest);
        if (column == u"Komi" && !text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') &&
            !text.contains(u'i'))
            text += QStringLiteral(".0");
        return text;
    }
    if (column == u"Komi" && is_number(value)) return QString::number(value.toLongLong()) + QStringLiteral(".0");
    return value.toString();
}

bool is_empty_value(const QVariant &value) {
    if (value.isNull() || !value.isValid()) return true;
    if (is_number(value)) return value.toDouble() == 0.0;
    return value.toString().isEmpty();
}

QString value_or_na(const QVariant &value, const QString &column) {
    return is_empty_value(value) ? QStringLiteral("N/A") : display_value(value, column);
}

int main_line_move_count(const QString &main_line) {
    int n = 0;
    for (const QString &piece : main_line.split(u';'))
        if (!piece.trimmed().isEmpty()) ++n;
    return n;
}

QString games_status_line(int count, const GameFilters &f) {
    QStringList named;
    if (!f.black.isEmpty()) named << QStringLiteral("Чёрные: ") + f.black;
    if (!f.white.isEmpty()) named << QStringLiteral("Белые: ") + f.white;
    if (!f.any_player.isEmpty()) named << QStringLiteral("Игрок: ") + f.any_player;
    if (!f.event.isEmpty()) named << QStringLiteral("Турнир: ") + f.event;
    const QString filters = named.isEmpty() ? QStringLiteral("Нет фильтров") : named.join(QStringLiteral(" | "));
    return QStringLiteral("Найдено игр: %1 (%2)").arg(count).arg(filters);
}

QString game_details_text(const LocalGame &g) {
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
        t += QStringLiteral("  %1x%1: %2\n").arg(n).arg(count);
    }
    t += QStringLiteral("\nПо результатам:\n");
    for (const auto &[result, count] : s.by_result) t += QStringLiteral("  %1: %2\n").arg(result).arg(count);
    t += QStringLiteral("\nТоп игроков (чёрные):\n");
    for (const PlayerCount &p : s.top_black_players.mid(0, 5))
        t += QStringLiteral("  %1: %2\n").arg(p.name).arg(p.count);
    t += QStringLiteral("\nТоп игроков (белые):\n");
    for (const PlayerCount &p : s.top_white_players.mid(0, 5))
        t += QStringLiteral("  %1: %2\n").arg(p.name).arg(p.count);
    return t;
}

QString duplicate_pane_text(const QVariantMap &g, int move_count, const QString &source,
                            const std::optional<QString> &date_added) {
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
    if (date_added)
        t += QStringLiteral("\nДобавлено: ") + (date_added->isEmpty() ? QStringLiteral("N/A") : *date_added);
    t += QStringLiteral("\n");
    return t;
}

NewGame read_new_game(const QString &sgf) {
    NewGame g;
    g.sgf = sgf;
    g.metadata = GamesDatabase::extract_sgf_metadata(sgf);
    g.main_line = GamesDatabase::extract_main_line(sgf);
    g.move_count = main_line_move_count(g.main_line);
    return g;
}

QVariantMap duplicate_update_fields(const LocalGame &existing, const NewGame &incoming) {
    QVariantMap out;
    for (const QString &field : DUPLICATE_UPDATE_FIELDS) {
        const QVariant now = existing.value(field);
        const QVariant next = incoming.metadata.value(field);
        if (is_empty_value(next)) continue;
        if (is_empty_value(now) || display_value(next, field).size() > display_value(now, field).size())
            out.insert(field, next);
    }
    const int stored_moves = main_line_move_count(existing.game_record);
    if (incoming.move_count > stored_moves) {
        out.insert(QStringLiteral("SGF"), incoming.sgf);
        out.insert(QStringLiteral("Game_Record"), incoming.main_line);
        out.insert(QStringLiteral("Num_plays"), incoming.move_count);
    }
    return out;
}

QString folder_import_summary(const FolderImportCounts &c) {
    QString t = QStringLiteral("Импортировано: %1 из %2 файлов").arg(c.imported).arg(c.total_files);
    if (c.archives > 0) t += QStringLiteral("\n  (включая %1 ZIP архивов)").arg(c.archives);
    if (c.duplicates > 0) t += QStringLiteral("\nДубликатов пропущено: %1").arg(c.duplicates);
    if (!c.errors.isEmpty()) {
        t += QStringLiteral("\n\nОшибки (%1):\n").arg(c.errors.size()) + c.errors.mid(0, 5).join(u'\n');
        if (c.errors.size() > 5) t += QStringLiteral("\n... и ещё %1").arg(c.errors.size() - 5);
    }
    return t;
}

QString zip_import_summary(const ZipImportStats &s) {
    QString t = QStringLiteral("Всего файлов: %1\nИмпортировано: %2\nДубликатов пропущено: %3\n")
                    .arg(s.total)
                    .arg(s.imported)
                    .arg(s.duplicates);
    if (!s.errors.isEmpty()) {
        QStringList lines;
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
    const auto part = [](const QVariant &v, const QString &fallback) {
        QString s = v.isNull() || !v.isValid() ? fallback : v.toString();
        for (QChar &c : s)
            if (c == u' ' || c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
        return s;
    };
    QString d = date.isNull() || !date.isValid() ? QString() : part(date, {});
    d.remove(u'-');
    return QStringLiteral("%1_vs_%2_%3.sgf").arg(part(black, "Unknown"), part(white, "Unknown"), d);
}

QVariant edit_value(const QString &column, const QString &text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QVariant(QMetaType::fromType<QString>());
    bool ok = false;
    if (column == u"Komi") {
        const double d = t.toDouble(&ok);
        if (ok) return d;
    } else if (column == u"Handicap" || column == u"Board_Size") {
        const qlonglong n = t.toLongLong(&ok);
        if (ok) return n;
    }
    return t;
}

QString viewer_title(const LocalGame &g) {
    const auto name = [](const QString &player) { return player.isNull() ? QStringLiteral("Unknown") : player; };
    QString title = name(g.black_player) + QStringLiteral(" vs ") + name(g.white_player);
    if (!g.event.isEmpty()) title += QStringLiteral(" - ") + g.event;
    return title;
}

} // namespace eklo::games
