/*
 * Turns the editor's state and settings into the starting values of the save dialogs, and their
 * current values into the texts shown. Each default comes from a chain of sources, the open slot
 * before the last choice, and is then clamped to the dialog's range. Both default builders share
 * fill_common() and differ in how they choose variant, board size and sharing. whole_number()
 * underlies the reading of settings and source references, so missing and unreadable values are
 * treated alike. Nothing here touches a widget or the database.
 */
#include "eklo_problems/input_window/book_save_dialog_model.h"

#include "eklo_problems/input_problems/editor_settings.h"

#include <algorithm>

namespace eklo::problems::input_window {

namespace {
// Presence decides, not the value: a stored 0 wins over a later 3.
std::optional<int> first_of(std::optional<int> a, std::optional<int> b) { return a ? a : b; }

// An unreadable first setting falls through to the second, but a readable one ends the search: "0"
// and "5" give 0, clamped to 1, while "abc" and "5" give 5.
int first_move_default(const QVariantMap &settings) {
    const auto n = first_of(whole_number(settings.value("move_sequence_start_number")),
                            whole_number(settings.value("move_number_start")))
                       .value_or(1);
    return std::clamp(n, 1, 9999);
}

int common_variant(const SaveDialogState &s) { return first_of(s.n_var, s.last_variant_choice).value_or(0); }

// Leaves variant, board size and share untouched; the callers set those where their dialogs
// differ.
void fill_common(const SaveDialogState &s, SaveDialogDefaults &d, int highest_position) {
    d.symmetry = std::clamp(s.last_symmetry_choice.value_or(0), 0, 7);
    // The setting is worded as a switch-off, hence the negation: without a last choice or a
    // setting, normalisation is on.
    d.normalise = s.last_normalize_choice.value_or(
        !input::setting_bool(s.settings, "disable_export_normalization", false));
    d.first_move_number = first_move_default(s.settings);
    d.page = std::clamp(first_of(s.page_num, s.last_page_choice).value_or(1), 1, 9999);
    d.position = std::clamp(first_of(s.dia_position, s.last_position_choice).value_or(1), 1, highest_position);
}

QString shown_or(const QVariant &value, const QString &missing) {
    const auto n = whole_number(value);
    return n ? QString::number(*n) : missing;
}
} // namespace

// " 12 " gives 12; an invalid value, an empty text, "12.5" and a number too large for int give
// none, so callers can chain a fallback.
std::optional<int> whole_number(const QVariant &value) {
    bool ok = false;
    const int n = value.toString().trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

SaveDialogDefaults save_dialog_defaults(const SaveDialogState &s) {
    SaveDialogDefaults d;
    int variant = common_variant(s);
    if (s.source_reference) {
        const auto page = whole_number(s.source_reference->value("page_num"));
        const auto position = whole_number(s.source_reference->value("dia_position"));
        // The source sits in another slot, so the next variant after its own is proposed: variant
        // 2 gives 3, a missing one gives 1. A page or position known on one side only also counts
        // as different.
        if (page != s.page_num || position != s.dia_position)
            variant = whole_number(s.source_reference->value("n_var")).value_or(0) + 1;
    }
    // Comes last and so overrides both proposals above, but only when the open slot's variant is
    // above 0.
    if (s.n_var.value_or(0) > 0 && s.shown_variation) variant = *s.shown_variation;
    // The step to the next variant can pass the limit: 999 + 1 is brought back to 999.
    d.variant = std::clamp(variant, 0, SAVE_DIALOG_MAX_VARIANT);
    fill_common(s, d, SAVE_DIALOG_MAX_POSITION);
    // The last saved size is taken as a pair; without it, width and height fall back separately,
    // from their setting to the board.
    if (s.last_saved_board_size) {
        d.board_width = s.last_saved_board_size->first;
        d.board_height = s.last_saved_board_size->second;
    } else {
        d.board_width = whole_number(s.settings.value("last_db_board_w")).value_or(s.board_width);
        d.board_height = whole_number(s.settings.value("last_db_board_h")).value_or(s.board_height);
    }
    d.board_width = std::clamp(d.board_width, 1, 25);
    d.board_height = std::clamp(d.board_height, 1, 25);
    // A source reference switches sharing on whatever the setting says.
    d.share = s.source_reference ? true : input::setting_bool(s.settings, "book_db_share_current_sgf", false);
    return d;
}

// The stored board size settings are not consulted here, and share keeps its default of false.
SaveDialogDefaults multi_save_dialog_defaults(const SaveDialogState &s) {
    SaveDialogDefaults d;
    d.variant = std::clamp(common_variant(s), 0, SAVE_DIALOG_MAX_VARIANT);
    fill_common(s, d, SAVE_DIALOG_MAX_POSITION);
    const auto size = s.last_saved_board_size.value_or(std::pair{s.board_width, s.board_height});
    d.board_width = std::clamp(size.first, 1, 25);
    d.board_height = std::clamp(size.second, 1, 25);
    return d;
}

// A missing variant is shown as 0, the other missing values as "?".
QString source_reference_line(const QVariantMap &source) {
    const QString unknown = QStringLiteral("?");
    return QStringLiteral("Источник SGF: Dia_ID %1, стр. %2, поз. %3, вар. %4. Его связь будет сохранена.")
        .arg(shown_or(source.value("dia_id"), unknown), shown_or(source.value("page_num"), unknown),
             shown_or(source.value("dia_position"), unknown), shown_or(source.value("n_var"), QStringLiteral("0")));
}

QString loaded_sgf_line(qint64 loaded_dia_id) {
    return QStringLiteral("Проверка: текущая SGF из Book DB, Dia_ID %1.").arg(loaded_dia_id);
}

// The closing sentence follows can_share, the flag that map_button_enabled() also tests, so the
// hint explains a disabled button unless the target is pinned.
QString relation_hint(const std::optional<SlotProposalView> &p) {
    if (!p) return NO_RELATION_HINT;
    return QStringLiteral("Карта: %1. Базовая диаграмма: %2-%3 (SGF %4).\nЭто место: %5-%6; предлагаемый вариант SGF: "
                          "%7.\n")
               .arg(p->mode)
               .arg(p->base_page)
               .arg(p->base_position)
               .arg(p->base_diagram_id)
               .arg(p->target_page)
               .arg(p->target_position)
               .arg(p->variant) +
           (p->can_share ? QStringLiteral("Текущий SGF относится к базовой диаграмме — можно связать.")
                         : QStringLiteral("Для связи откройте SGF базовой диаграммы."));
}

bool map_button_enabled(const std::optional<SlotProposalView> &p, bool target_pinned) {
    return p && p->can_share && !target_pinned;
}

QString save_preview_text(const SavePreviewValues &v, const QString &sgf) {
    static const QStringList notes = {
        QStringLiteral("- Симметрия 0 = без изменений"),
        QStringLiteral("- Симметрия 1 = вертикальное отражение (зеркало по вертикальной оси)"),
        QStringLiteral("- Симметрия 2 = горизонтальное отражение"),
        QStringLiteral("- Симметрия 3 = поворот на 180°"),
        QStringLiteral("- Симметрия 4 = отражение по главной диагонали"),
        QStringLiteral("- Симметрия 5 = отражение по побочной диагонали"),
        QStringLiteral("- Симметрия 6 = поворот на 90° по часовой"),
        QStringLiteral("- Симметрия 7 = поворот на 270° по часовой"),
        QStringLiteral("- При использовании симметрии (1-7) нормализация автоматически отключается"),
        // Kept as users know it, although the writer puts the position into the lower left corner.
        QStringLiteral("- Нормализация (при симметрии 0) канонизирует позицию в левый верхний угол"),
        QStringLiteral("- Позиция на странице определяет порядок размещения диаграмм"),
    };
    // Made into texts once because they appear twice, the second time in an arg() call that takes
    // only strings.
    const QString page = QString::number(v.page), position = QString::number(v.position),
                  variant = QString::number(v.variant);
    // An SGF of 250 characters is cut to 200 plus "...", while the length line further down still
    // reports 250.
    QString shown = sgf.isEmpty() ? QStringLiteral("(пустое)") : sgf.left(200);
    if (sgf.size() > 200) shown += QStringLiteral("...");
    QStringList lines = {
        QStringLiteral("Запись для сохранения в базу данных:"),
        QString(),
        QStringLiteral("Параметры:"),
        QStringLiteral("• Номер варианта: ") + variant,
        QStringLiteral("• Симметрия: ") + QString::number(v.symmetry),
        QStringLiteral("• Размер доски: %1x%2 (исходная: %3x%4)")
            .arg(v.width)
            .arg(v.height)
            .arg(v.board_width)
            .arg(v.board_height),
        QStringLiteral("• Первый номер хода: ") + QString::number(v.first_move_number),
        QStringLiteral("• Книга ID: ") + v.book_id,
        QStringLiteral("• Нормализация: ") + (v.normalise ? QStringLiteral("включена") : QStringLiteral("отключена")),
        QString(),
        QStringLiteral("Размещение в книге:"),
        QStringLiteral("• Страница: ") + page,
        QStringLiteral("• Позиция на странице: ") + position,
        QStringLiteral("• Полная ссылка: Книга %1, стр. %2, поз. %3, вар. %4").arg(v.book_id, page, position, variant),
        QStringLiteral("• Связь: ") + (v.share ? QStringLiteral("использовать текущий SGF для выбранного места")
                                               : QStringLiteral("создать/обновить отдельный SGF")),
        QString(),
        QStringLiteral("SGF содержимое:"),
        shown,
        QString(),
        QStringLiteral("Длина SGF: %1 символов").arg(sgf.size()),
        QString(),
        QStringLiteral("Примечание: "),
    };
    lines += notes;
    return lines.join('\n');
}

QString save_preview_error_text(const QString &error) {
    return QStringLiteral("Ошибка при создании предварительного просмотра: %1").arg(error);
}

// The order of the cells has to match the table's columns. The first move number has no cell;
// multi_save_preview_text() shows it as MN.
QStringList multi_save_row_cells(int index, const MultipleSaveRow &row) {
    return {QString::number(index + 1),    QString::number(row.variant),
            QString::number(row.symmetry), QString::number(row.page),
            QString::number(row.position), row.normalise ? QStringLiteral("Да") : QStringLiteral("Нет")};
}

// All rows share one diagram record, so three rows are announced as 1 record and 3 links.
QString multi_save_preview_text(const QList<MultipleSaveRow> &rows, const QString &book_id) {
    if (rows.isEmpty()) return QStringLiteral("Позиции не добавлены.");
    QStringList lines = {
        QStringLiteral("Будет создано записей в базе данных:"),
        QStringLiteral("• 1 запись диаграммы (SGF содержимое)"),
        QStringLiteral("• %1 привязок диаграммы к страницам").arg(rows.size()),
        QString(),
        QStringLiteral("Список позиций:"),
    };
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const MultipleSaveRow &r = rows[i];
        // One arg() call with texts replaces all markers in a single pass, so a "%3" inside
        // book_id would stay as it is; chained calls would fill it in.
        lines << QStringLiteral("%1. Книга %2, стр.%3, поз.%4, вар.%5, сим.%6, MN=%7, норм.%8")
                     .arg(QString::number(i + 1), book_id, QString::number(r.page), QString::number(r.position),
                          QString::number(r.variant), QString::number(r.symmetry), QString::number(r.first_move_number),
                          r.normalise ? QStringLiteral("вкл") : QStringLiteral("выкл"));
    }
    return lines.join('\n');
}

} // namespace eklo::problems::input_window
