// What the book save dialogs start from and show: the defaults and their precedence, the source
// and map lines, and the previews line by line.
#include "eklo_problems/input_window/book_save_dialog_model.h"

#include <gtest/gtest.h>

using namespace eklo::problems::input_window;

namespace {
// Base state for the cases: page 12, position 2, variant 0, no settings and nothing remembered,
// with change applied last so that it can override or reset any of these. The 19x13 board is not
// square on purpose of the checks: swapped width and height would show.
SaveDialogState state(std::function<void(SaveDialogState &)> change) {
    SaveDialogState s;
    s.n_var = 0;
    s.page_num = 12;
    s.dia_position = 2;
    s.board_width = 19;
    s.board_height = 13;
    change(s);
    return s;
}
// Builds a source reference as a loosely typed map. The arguments are QVariant so that a case can
// pass a number, text such as "12", or an empty value.
QVariantMap source(QVariant page, QVariant position, QVariant variant, QVariant id = 7) {
    return {{"dia_id", id}, {"page_num", page}, {"dia_position", position}, {"n_var", variant}};
}
} // namespace

TEST(BookSaveDialogDefaults, EachFieldTakesTheFirstValueThatHoldsInItsRange) {
    // The source cases compare the source's slot with the window's 12-2. Source 12-1 with variant
    // 1 is another slot and gives 1 + 1 = 2; source 3-2 without a variant counts as 0 and gives 1.
    // Source "12"-2 is the same slot although its page is text, so the window's variant 0 stays
    // and the source's 4 is not used. Sharing is on in all three.
    struct Case {
        const char *name;
        std::function<void(SaveDialogState &)> change;
        // Filled by position in the order listed below, so a field inserted into
        // SaveDialogDefaults shifts the meaning of the expected rows.
        SaveDialogDefaults expected;
    };
    // variant, symmetry, normalise, width, height, first move, page, position, share
    const Case cases[] = {
        {"the window's slot and board", [](auto &) {}, {0, 0, true, 19, 13, 1, 12, 2, false}},
        {"a source from another slot: its variant + 1 and sharing",
         [](auto &s) { s.source_reference = source(12, 1, 1); },
         {2, 0, true, 19, 13, 1, 12, 2, true}},
        {"a source from another slot without a variant",
         [](auto &s) { s.source_reference = source(3, 2, QVariant()); },
         {1, 0, true, 19, 13, 1, 12, 2, true}},
        {"a source from the same slot keeps the variant",
         [](auto &s) { s.source_reference = source("12", 2, 4); },
         {0, 0, true, 19, 13, 1, 12, 2, true}},
        {"the displayed variation wins once the window shows a variant",
         [](auto &s) {
             // Three candidates compete: the window's 3, the displayed 5 and the source's 1 + 1 =
             // 2. The displayed one wins, while the source still turns sharing on. The next case
             // keeps variant 0, where the displayed 5 has no effect.
             s.n_var = 3;
             s.shown_variation = 5;
             s.source_reference = source(1, 1, 1);
         },
         {5, 0, true, 19, 13, 1, 12, 2, true}},
        {"variant 0 ignores the displayed variation",
         [](auto &s) { s.shown_variation = 5; },
         {0, 0, true, 19, 13, 1, 12, 2, false}},
        {"no slot: the remembered choices",
         [](auto &s) {
             // The remembered variant, page and position step in once the window has no slot of
             // its own. Symmetry and normalisation are remembered too, while the board still comes
             // from the window.
             s.n_var.reset();
             s.page_num.reset();
             s.dia_position.reset();
             s.last_variant_choice = 4;
             s.last_page_choice = 30;
             s.last_position_choice = 6;
             s.last_symmetry_choice = 3;
             s.last_normalize_choice = false;
         },
         {4, 3, false, 19, 13, 1, 30, 6, false}},
        {"nothing remembered",
         [](auto &s) {
             // With neither a slot nor a remembered choice the variant falls to 0, and page and
             // position to 1, the lowest values a slot can have.
             s.n_var.reset();
             s.page_num.reset();
             s.dia_position.reset();
         },
         {0, 0, true, 19, 13, 1, 1, 1, false}},
        {"out of range values are clamped",
         [](auto &s) {
             // Values are pulled to the nearest bound, not dropped: variant 5000 becomes 999, page
             // 20000 becomes 9999, position 150 becomes 99 and symmetry 9 becomes 7.
             s.n_var = 5000;
             s.page_num = 20000;
             s.dia_position = 150;
             s.last_symmetry_choice = 9;
             // Width and height are clamped separately into 1 to 25, so 30 by 0 turns into 25 by
             // 1.
             s.last_saved_board_size = std::pair{30, 0};
             s.settings["move_sequence_start_number"] = 12000;
         },
         {999, 7, true, 25, 1, 9999, 9999, 99, false}},
        {"the settings: board size, first move, normalisation and sharing",
         [](auto &s) {
             // Settings may hold text: "9" is read as width 9, and height 30 is clamped to 25. The
             // first move key holds "x", which is no number, so the lookup goes on to
             // move_number_start and finds 41. The normalisation setting is a negative one, so
             // true gives false. Sharing is turned on here without any source.
             s.settings = {{"last_db_board_w", "9"},
                           {"last_db_board_h", 30},
                           {"move_sequence_start_number", "x"},
                           {"move_number_start", 41},
                           {"disable_export_normalization", true},
                           {"book_db_share_current_sgf", true}};
         },
         {0, 0, false, 9, 25, 41, 12, 2, true}},
        {"the last saved size before the settings and a setting that is no number",
         [](auto &s) {
             // The last saved 13x13 beats the width setting of 9, and a first move setting of 0
             // ends as 1.
             s.last_saved_board_size = std::pair{13, 13};
             s.settings = {{"last_db_board_w", 9}, {"move_sequence_start_number", 0}};
         },
         {0, 0, true, 13, 13, 1, 12, 2, false}},
        {"a board size setting that is no number",
         [](auto &s) {
             // Unreadable text is passed over and the window's width 19 stays, rather than the
             // text being read as 0 and clamped to 1.
             s.settings = {{"last_db_board_w", "wide"}};
         },
         {0, 0, true, 19, 13, 1, 12, 2, false}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // Compares the whole set of defaults, so a case also fails when its change disturbs a
        // field it was not aimed at.
        EXPECT_EQ(save_dialog_defaults(state(k.change)), k.expected);
    }
}

TEST(BookSaveDialogDefaults, TheSeveralSlotDialogIgnoresTheSourceAndTheSizeSettings) {
    // Here the window's variant 2 stands although variation 6 is displayed, the source neither
    // raises the variant nor turns sharing on, and the 9x9 size settings leave the board at 19x13.
    // The first move setting still counts and gives 3.
    const auto s = state([](auto &s) {
        s.n_var = 2;
        s.shown_variation = 6;
        s.source_reference = source(1, 1, 1);
        s.dia_position = 70;
        s.settings = {{"last_db_board_w", 9}, {"last_db_board_h", 9}, {"move_number_start", 3}};
    });
    EXPECT_EQ(multi_save_dialog_defaults(s), (SaveDialogDefaults{2, 0, true, 19, 13, 3, 12, 70, false}));
    // Unlike the size settings, the last saved size does apply to this dialog, under the same
    // upper bound: 30 becomes 25 and 7 stays.
    auto sized = s;
    sized.last_saved_board_size = std::pair{30, 7};
    EXPECT_EQ(multi_save_dialog_defaults(sized).board_width, 25);
    EXPECT_EQ(multi_save_dialog_defaults(sized).board_height, 7);
}

TEST(BookSaveDialogLines, SourceCheckAndConnectionMapTexts) {
    EXPECT_EQ(source_reference_line(source(12, 1, 1, 40)),
              "Источник SGF: Dia_ID 40, стр. 12, поз. 1, вар. 1. Его связь будет сохранена.");
    // An absent id or page and a position that is no number are shown as "?", but an absent
    // variant is shown as 0.
    EXPECT_EQ(source_reference_line(source(QVariant(), "x", QVariant(), QVariant())),
              "Источник SGF: Dia_ID ?, стр. ?, поз. ?, вар. 0. Его связь будет сохранена.");
    EXPECT_EQ(loaded_sgf_line(55), "Проверка: текущая SGF из Book DB, Dia_ID 55.");

    // By position: the group's title, the base diagram's page, position and SGF id (4-1, 301),
    // this slot's page and position (5-2), the proposed variant 3, and whether the open SGF
    // belongs to the base.
    const SlotProposalView shared{"Задача и решения", 4, 1, 301, 5, 2, 3, true};
    SlotProposalView other = shared;
    other.can_share = false;
    // The button needs both a proposal that can be shared and a target that is not pinned. Pinning
    // changes the button alone: the second and third cases expect the same hint, although the
    // button differs.
    struct Case {
        const char *name;
        std::optional<SlotProposalView> proposal;
        bool pinned;
        QString hint;
        bool button;
    };
    const Case cases[] = {
        {"no group holds the slot", std::nullopt, false, "Для этого места нет сохранённой структуры ввода текста.",
         false},
        {"the open SGF is the base's", shared, false,
         "Карта: Задача и решения. Базовая диаграмма: 4-1 (SGF 301).\nЭто место: 5-2; предлагаемый вариант SGF: 3.\n"
         "Текущий SGF относится к базовой диаграмме — можно связать.",
         true},
        {"a pinned target keeps the button off", shared, true,
         "Карта: Задача и решения. Базовая диаграмма: 4-1 (SGF 301).\nЭто место: 5-2; предлагаемый вариант SGF: 3.\n"
         "Текущий SGF относится к базовой диаграмме — можно связать.",
         false},
        {"another SGF is open", other, false,
         "Карта: Задача и решения. Базовая диаграмма: 4-1 (SGF 301).\nЭто место: 5-2; предлагаемый вариант SGF: 3.\n"
         "Для связи откройте SGF базовой диаграммы.",
         false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(relation_hint(k.proposal), k.hint);
        EXPECT_EQ(map_button_enabled(k.proposal, k.pinned), k.button);
    }
}

// The expected text is spelled out in full because users read it as it stands; a changed word,
// line break or line order fails the test.
TEST(BookSavePreview, ShowsTheRecordTheSaveWritesLineByLine) {
    const QString notes = "Примечание: \n"
                          "- Симметрия 0 = без изменений\n"
                          "- Симметрия 1 = вертикальное отражение (зеркало по вертикальной оси)\n"
                          "- Симметрия 2 = горизонтальное отражение\n"
                          "- Симметрия 3 = поворот на 180°\n"
                          "- Симметрия 4 = отражение по главной диагонали\n"
                          "- Симметрия 5 = отражение по побочной диагонали\n"
                          "- Симметрия 6 = поворот на 90° по часовой\n"
                          "- Симметрия 7 = поворот на 270° по часовой\n"
                          "- При использовании симметрии (1-7) нормализация автоматически отключается\n"
                          "- Нормализация (при симметрии 0) канонизирует позицию в левый верхний угол\n"
                          "- Позиция на странице определяет порядок размещения диаграмм";
    // By position: variant 2, symmetry 1, saved board 9x9, original board 19x19, first move 5,
    // book "14", normalisation off, page 12, position 3, sharing on.
    SavePreviewValues v{2, 1, 9, 9, 19, 19, 5, "14", false, 12, 3, true};
    EXPECT_EQ(save_preview_text(v, "(;SZ[9]AB[aa])"), "Запись для сохранения в базу данных:\n"
                                                      "\n"
                                                      "Параметры:\n"
                                                      "• Номер варианта: 2\n"
                                                      "• Симметрия: 1\n"
                                                      "• Размер доски: 9x9 (исходная: 19x19)\n"
                                                      "• Первый номер хода: 5\n"
                                                      "• Книга ID: 14\n"
                                                      "• Нормализация: отключена\n"
                                                      "\n"
                                                      "Размещение в книге:\n"
                                                      "• Страница: 12\n"
                                                      "• Позиция на странице: 3\n"
                                                      "• Полная ссылка: Книга 14, стр. 12, поз. 3, вар. 2\n"
                                                      "• Связь: использовать текущий SGF для выбранного места\n"
                                                      "\n"
                                                      "SGF содержимое:\n"
                                                      "(;SZ[9]AB[aa])\n"
                                                      "\n"
                                                      "Длина SGF: 14 символов\n"
                                                      "\n" +
                                                          notes);

    struct Case {
        const char *name;
        QString sgf;
        QString shown;
        QString length;
    };
    // Sits on the limit: 200 characters are shown whole. With two more the text is cut to the
    // first 200 plus three dots, while the length line still reports the full 202.
    const QString exact(200, QChar('a'));
    const Case cases[] = {
        {"empty", "", "(пустое)", "Длина SGF: 0 символов"},
        {"exactly 200 characters", exact, exact, "Длина SGF: 200 символов"},
        {"longer: cut with dots", exact + "bc", exact + "...", "Длина SGF: 202 символов"},
    };
    // Covers the other wording of both flags. Symmetry is still 1, so the normalisation line
    // reflects the flag it is given and is not worked out from the symmetry.
    v.share = false;
    v.normalise = true;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The fixed line numbers hold because the sample SGFs have no line breaks; one inside the
        // SGF would push the length line down from 19.
        const QStringList lines = save_preview_text(v, k.sgf).split('\n');
        EXPECT_EQ(lines[8], "• Нормализация: включена");
        EXPECT_EQ(lines[14], "• Связь: создать/обновить отдельный SGF");
        EXPECT_EQ(lines[17], k.shown);
        EXPECT_EQ(lines[19], k.length);
    }
    EXPECT_EQ(save_preview_error_text("bad tree"), "Ошибка при создании предварительного просмотра: bad tree");
}

TEST(MultiSavePreview, ListsEveryRowOrSaysThereIsNone) {
    // An empty list gives one plain sentence instead of a heading with zero counts.
    EXPECT_EQ(multi_save_preview_text({}, "3"), "Позиции не добавлены.");
    // By position: variant, symmetry, normalisation, page, position, board width and height, first
    // move. The values differ enough between the two rows for swapped fields to show.
    const QList<MultipleSaveRow> rows = {{1, 0, true, 4, 2, 19, 19, 1}, {3, 6, false, 5, 50, 9, 9, 20}};
    // The diagram record count is 1 however many slots are listed, since they share one SGF; the
    // count of links follows the rows, here 2. The board size does not appear in the list.
    EXPECT_EQ(multi_save_preview_text(rows, "3"), "Будет создано записей в базе данных:\n"
                                                  "• 1 запись диаграммы (SGF содержимое)\n"
                                                  "• 2 привязок диаграммы к страницам\n"
                                                  "\n"
                                                  "Список позиций:\n"
                                                  "1. Книга 3, стр.4, поз.2, вар.1, сим.0, MN=1, норм.вкл\n"
                                                  "2. Книга 3, стр.5, поз.50, вар.3, сим.6, MN=20, норм.выкл");
    // The row index counts from 0 and the first cell from 1, so index 1 shows "2". The cells put
    // variant and symmetry before page and position, unlike the preview text, and leave out the
    // first move and the board size.
    EXPECT_EQ(multi_save_row_cells(1, rows[1]), (QStringList{"2", "3", "6", "5", "50", "Нет"}));
    EXPECT_EQ(multi_save_row_cells(0, rows[0]).last(), "Да");
}
