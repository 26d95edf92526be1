/*
 * Pins the exact wording that the games windows put on screen or in files: cell values, the status
 * line, game details, statistics, duplicate handling, import summaries, export names and edited
 * values. The tests call free functions with values built in place, so no window or database takes
 * part. Where several inputs share one rule, a local table pairs them with the expected result and
 * a loop compares them. Spaces, line breaks and padding are part of what is compared, so a layout
 * change in a text builder shows up here.
 */
#include "eklo_games_db/ui/games_window_texts.h"

#include "eklo_core/testing/qt_printers.h"

#include <gtest/gtest.h>

using namespace eklo::games;

namespace {

// A null that still carries the QString type, standing for an empty database column. Its isNull()
// is true and its toString() is empty.
const QVariant NUL = QVariant(QMetaType::fromType<QString>());

} // namespace

TEST(GamesWindowTexts, StoredValuesAreShownInTheirShortForms) {
    // The two functions differ on missing values. display_value fills in 19 for a null board size
    // and shows other nulls as empty text, while value_or_na gives "N/A" for null, for empty text
    // and also for zero, so komi 0.0 reads "0.0" in one and "N/A" in the other.
    const struct {
        QVariant value;
        const char *column;
        QString shown;
        QString or_na;
    } cases[] = {
        {QVariant(7.0), "Komi", "7.0", "7.0"},
        {QVariant(6.5), "Komi", "6.5", "6.5"},
        {QVariant(0.0), "Komi", "0.0", "N/A"},
        {QVariant(qlonglong(2)), "Handicap", "2", "2"},
        {QVariant(0.1 + 0.2), "Komi", "0.30000000000000004", "0.30000000000000004"},
        {NUL, "Board_Size", "19", "N/A"},
        {NUL, "Black_Rank", "", "N/A"},
        {QVariant(QString()), "Result", "", "N/A"},
        {QVariant("B+R"), "Result", "B+R", "B+R"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(display_value(c.value, c.column), c.shown) << c.column;
        EXPECT_EQ(value_or_na(c.value, c.column), c.or_na) << c.column;
    }
    // The blank node between two semicolons is not a move, so this counts B, W and B: 3.
    EXPECT_EQ(main_line_move_count(";B[pd];W[dp]; ;B[pp]"), 3);
    EXPECT_EQ(main_line_move_count(QString()), 0);
}

TEST(GamesWindowTexts, TheStatusLineNamesThePlayerAndEventFilters) {
    // The first four fields are black, white, either player and event. The last two, holding years
    // here, leave the line at "no filters" even when filled.
    const struct {
        GameFilters filters;
        QString line;
    } cases[] = {
        {{}, "Найдено игр: 0 (Нет фильтров)"},
        {{"ab", "", "cd", "", "", ""}, "Найдено игр: 0 (Чёрные: ab | Игрок: cd)"},
        {{"", "", "", "", "2020", "2021"}, "Найдено игр: 0 (Нет фильтров)"},
        {{"", "w", "", "Meijin", "", ""}, "Найдено игр: 0 (Белые: w | Турнир: Meijin)"},
    };
    for (const auto &c : cases) EXPECT_EQ(games_status_line(0, c.filters), c.line);
}

TEST(GamesWindowTexts, DetailsAndStatistics) {
    // The null columns show how gaps print: an empty rank leaves "()", a missing board size
    // becomes 19 and a missing handicap leaves only its padded label.
    const QVariantMap game{{"Game_ID", 4},          {"Black_Player", "Cho"}, {"Black_Rank", NUL},
                           {"White_Player", "Lee"}, {"White_Rank", "9p"},    {"Result", "W+0.5"},
                           {"Komi", 6.5},           {"Board_Size", NUL},     {"Handicap", NUL}};
    const QString text = game_details_text(LocalGame::from_json(game));
    EXPECT_TRUE(
        text.startsWith("ID игры: 4\n\nИГРОКИ:\n  Чёрные: Cho ()\n  Белые:  Lee (9p)\n\nРЕЗУЛЬТАТ:\n  W+0.5\n"));
    EXPECT_TRUE(text.contains("\n\nНАСТРОЙКИ:\n  Размер доски: 19\n  Коми:         6.5\n  Форa:         \n"));
    EXPECT_TRUE(text.contains("\n  \nТЕГИ:\n  \n\nЗАМЕТКИ:\n  "));
    EXPECT_TRUE(text.endsWith("\n  Изменено:     \n"));

    GamesStatistics stats;
    stats.total_games = 120;
    stats.by_board_size = {{QVariant(19), 120}};
    stats.by_result = {{"B+R", 70}, {"W+R", 50}};
    // Seven players go in with counts 9 down to 3, and the expected text stops at P5 with 5, which
    // pins the limit of five names.
    for (int i = 1; i <= 7; ++i) stats.top_black_players.append({QStringLiteral("P%1").arg(i), 10 - i});
    stats.top_white_players = {{"Lee", 3}};
    EXPECT_EQ(statistics_text(stats), "СТАТИСТИКА БАЗЫ ДАННЫХ\n\nВсего игр: 120\n\nПо размеру доски:\n  19x19: 120\n"
                                      "\nПо результатам:\n  B+R: 70\n  W+R: 50\n"
                                      "\nТоп игроков (чёрные):\n  P1: 9\n  P2: 8\n  P3: 7\n  P4: 6\n  P5: 5\n"
                                      "\nТоп игроков (белые):\n  Lee: 3\n");
}

TEST(GamesWindowTexts, TheDuplicateUpdateTakesLongerOrMissingValuesAndLongerRecords) {
    // Num_plays is not given, so the stored length of three moves can come only from Game_Record.
    const QVariantMap existing{
        {"Black_Player", "Cho"}, {"White_Player", "Lee Sedol"},        {"Result", ""}, {"Komi", 6.5}, {"Handicap", 0},
        {"Event", "Cup"},        {"Game_Record", ";B[pd];W[dp];B[pp]"}};
    // Text length decides for filled values: "Cho Chikun" beats "Cho", "Lee" loses to "Lee Sedol",
    // and 7.5 does not replace 6.5 because both have three characters. An empty result or a zero
    // handicap counts as missing and is filled. The record is replaced only by one with more
    // moves, and then its move count and SGF go with it.
    const struct {
        const char *name;
        QString sgf;
        QStringList taken;
    } cases[] = {
        {"longer names and a result; komi of the same length stays",
         "(;PB[Cho Chikun]PW[Lee]RE[B+R]KM[7.5]EV[Cup];B[pd];W[dp];B[pp])",
         {"Black_Player", "Result"}},
        {"a handicap where the stored one is zero", "(;HA[2];B[pd];W[dp];B[pp])", {"Handicap"}},
        {"more moves replace the record", "(;EV[C];B[pd];W[dp];B[pp];W[dd])", {"Game_Record", "Num_plays", "SGF"}},
        {"nothing new", "(;PB[C]EV[Cu];B[pd];W[dp])", {}},
    };
    for (const auto &c : cases) {
        const NewGame incoming = read_new_game(c.sgf);
        const QVariantMap fields = duplicate_update_fields(LocalGame::from_json(existing), incoming);
        // QVariantMap returns its keys sorted, so the expected lists must be in alphabetical
        // order.
        EXPECT_EQ(fields.keys(), c.taken) << c.name;
        if (fields.contains("Num_plays")) {
            EXPECT_EQ(fields.value("Num_plays").toInt(), 4);
            EXPECT_EQ(fields.value("Game_Record").toString(), ";B[pd];W[dp];B[pp];W[dd]");
        }
    }
    // Without a time added the pane ends at the source line; the check after it passes a time and
    // expects one more line.
    const QString pane = duplicate_pane_text(read_new_game("(;PB[A]KM[6.5];B[pd])").metadata, 1, "a.sgf", std::nullopt);
    EXPECT_EQ(pane, "Чёрные: A\nРанг: N/A\n\nБелые: N/A\nРанг: N/A\n\nРезультат: N/A\nДата: N/A\n\nТурнир: N/A\n"
                    "Раунд: N/A\nМесто: N/A\n\nКоми: 6.5\nФора: N/A\n\nХодов: 1\n\nИсточник: a.sgf\n");
    EXPECT_TRUE(duplicate_pane_text(existing, 3, "x", QString("2027-01-01 10:00:00"))
                    .endsWith("\nДобавлено: 2027-01-01 10:00:00\n"));
}

TEST(GamesWindowTexts, ImportSummariesShowFiveErrorsAndTheRest) {
    // Seven errors give five lines and "2 more".
    FolderImportCounts folder{3, 1, 5, 1, {"a: x", "b: x", "c: x", "d: x", "e: x", "f: x", "g: x"}};
    EXPECT_EQ(folder_import_summary(folder), "Импортировано: 3 из 5 файлов\n  (включая 1 ZIP архивов)\nДубликатов "
                                             "пропущено: 1\n\nОшибки (7):\na: x\nb: x\nc: x\nd: x\ne: x\n... и ещё 2");
    // Zero archives, zero duplicates and an empty error list leave out their lines entirely.
    EXPECT_EQ(folder_import_summary({2, 0, 2, 0, {}}), "Импортировано: 2 из 2 файлов");
    ZipImportStats zip;
    zip.total = 8;
    zip.imported = 2;
    for (int i = 1; i <= 6; ++i) zip.errors.append({QStringLiteral("e%1.sgf").arg(i), "broken"});
    // Unlike the folder summary, this one prints the duplicates line even at 0.
    EXPECT_EQ(zip_import_summary(zip), "Всего файлов: 8\nИмпортировано: 2\nДубликатов пропущено: 0\n\nОшибок: 6\n"
                                       "  e1.sgf: broken\n  e2.sgf: broken\n  e3.sgf: broken\n  e4.sgf: broken\n"
                                       "  e5.sgf: broken\n  ... и ещё 1");
    EXPECT_EQ(zip_progress_label(3, 10), "Импорт: 3 / 10");
    // The name is cut to 60 characters. The dots are added to short names too, as the next check
    // shows.
    EXPECT_EQ(zip_progress_detail(QString(70, u'a')), "Файл: " + QString(60, u'a') + "...");
    EXPECT_EQ(zip_progress_detail("g.sgf"), "Файл: g.sgf...");
}

TEST(GamesWindowTexts, ExportNamesAndEditValues) {
    // Null players become "Unknown" and a null date leaves the underscore before the extension.
    // Dashes drop out of the date, while spaces, tabs and slashes turn into underscores, so
    // "a/../b" can no longer name a folder path.
    const struct {
        QVariant black, white, date;
        QString name;
    } names[] = {
        {NUL, NUL, NUL, "Unknown_vs_Unknown_.sgf"},
        {"Cho Chikun", "Lee", "2001-05-03", "Cho_Chikun_vs_Lee_20010503.sgf"},
        {"a/../b", QString("x\ty"), "2001/05", "a_.._b_vs_x_y_2001_05.sgf"},
    };
    for (const auto &c : names) EXPECT_EQ(export_file_name(c.black, c.white, c.date), c.name);

    // Text is trimmed first, and blank text is stored as null. Number columns take a number when
    // the text parses and otherwise keep the text, so "two" stays a string while " 3 " becomes the
    // integer 3.
    const struct {
        const char *column;
        QString text;
        QVariant stored;
    } values[] = {
        {"Handicap", "", NUL},      {"Handicap", "two", "two"}, {"Handicap", " 3 ", qlonglong(3)},
        {"Komi", "6.5", 6.5},       {"Komi", "abc", "abc"},     {"Board_Size", "13", qlonglong(13)},
        {"Event", "  Cup ", "Cup"}, {"Notes", " \n ", NUL},
    };
    for (const auto &c : values) {
        const QVariant v = edit_value(c.column, c.text);
        EXPECT_EQ(v.isNull(), c.stored.isNull()) << c.column;
        // Compares only whether both are strings, so it tells 3 from "3" but does not fix the
        // exact number type.
        EXPECT_EQ(v.typeId() == QMetaType::QString, c.stored.typeId() == QMetaType::QString) << c.column;
        EXPECT_EQ(v.toString(), c.stored.toString()) << c.column;
    }
    // A null player reads "Unknown", and the event with its dash appears only when there is one.
    EXPECT_EQ(viewer_title(LocalGame::from_json({{"Black_Player", "A"}, {"White_Player", NUL}, {"Event", "Cup"}})),
              "A vs Unknown - Cup");
    EXPECT_EQ(viewer_title(LocalGame::from_json({{"Black_Player", "A"}, {"White_Player", "B"}})), "A vs B");
}
