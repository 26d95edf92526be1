// LessonsMode: the frame, the lesson list, board drawing and clicks, the clock, the settings
// dialog.
#include "eklo_study/modes/lessons_mode.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_core/toolkit/tag_canvas.h"

#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cmath>

namespace eklo::study {

namespace {

const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.lessons_mode"));
    return log;
}

// Canvas pixels: point 1 lies at 30 and point 19 at 30 + 18 * 26 = 498, inside the 550 pixel
// canvas. draw_cross in lessons_mode_stages.cpp repeats both numbers as literals, so the two
// places must change together.
constexpr double MARGIN = 30;
constexpr double CELL = 26;

QTextEdit *read_only_text(QWidget *parent, int points, int lines) {
    auto *text = new QTextEdit(parent);
    text->setReadOnly(true);
    text->setFont(toolkit::font_in_points(QStringLiteral("Arial"), points));
    text->setWordWrapMode(QTextOption::WordWrap);
    // Measured after setFont, since the height comes from the metrics of the chosen font; another
    // point size needs no new pixel number.
    text->setFixedHeight(text->fontMetrics().lineSpacing() * lines + 12);
    return text;
}

} // namespace

// Hours are not split off: 75 seconds give "01:15" and 3725 seconds give "62:05".
QString lesson_clock_text(qint64 seconds) {
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// build_layout comes before _load_lessons and _draw_board because these fill the list and the
// canvas it creates. A database that fails to open is logged and leaves lessons_db null; the frame
// still comes up, with an empty list, and _start_lesson then answers with its error dialog.
LessonsMode::LessonsMode(QWidget *parent_frame, QVariantMap settings_, ModeHost *study_window_,
                         const QString &lessons_db_path)
    : QWidget(parent_frame), parent(parent_frame), settings(std::move(settings_)), study_window(study_window_),
      random_engine(std::random_device{}()) {
    if (study_window) host_widget_ = study_window->host_widget();
    if (parent_frame) {
        if (!parent_frame->layout()) new QVBoxLayout(parent_frame);
        parent_frame->layout()->setContentsMargins(0, 0, 0, 0);
        parent_frame->layout()->addWidget(this);
    }
    // Two bare QObjects serve as owner keys for the scheduler. Keeping them apart lets a stage
    // change cancel its own delayed steps while the lesson clock runs on. As children of this
    // frame they are deleted with it.
    stage_timers_ = new QObject(this);
    clock_timers_ = new QObject(this);
    try {
        lessons_db = std::make_unique<LessonsDatabase>(
            lessons_db_path.isEmpty() ? std::nullopt : std::optional<QString>(lessons_db_path));
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to open the lessons database: %1").arg(QString::fromUtf8(e.what())));
    }
    build_layout();
    _load_lessons();
    _draw_board();
}

LessonsMode::~LessonsMode() { toolkit::scheduler().cancel_all(this); }

// Puts the board and its two button rows on the left, the texts and the lesson list on the right.
// _show_message, _draw_board and clock_tick use the widget pointers set here without a null check.
void LessonsMode::build_layout() {
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(5, 5, 5, 5);

    auto *left = new QVBoxLayout();
    board_canvas = new toolkit::TagCanvas(this);
    board_canvas->setFixedSize(550, 550);
    board_canvas->set_background(QColor(QStringLiteral("#DEB887")));
    board_canvas->bind(toolkit::CanvasEvent::Press,
                       [this](const toolkit::CanvasHit &hit) { _on_canvas_click(hit.pos.x(), hit.pos.y()); });
    left->addWidget(board_canvas, 0, Qt::AlignLeft);

    auto button = [this](const QString &label, QLayout *row, auto fn) {
        auto *b = new QPushButton(label, this);
        connect(b, &QPushButton::clicked, this, fn);
        row->addWidget(b);
        return b;
    };
    auto *controls = new QHBoxLayout();
    button(QStringLiteral("⏮ Початок уроку"), controls, [this] { _restart_lesson(); });
    button(QStringLiteral("⏭ Наступний крок"), controls, [this] { _next_stage(); });
    button(QStringLiteral("⏪ Попередній крок"), controls, [this] { _prev_stage(); });
    controls->addStretch(1);
    button(QStringLiteral("⚙ Налаштування"), controls, [this] { _show_settings_dialog(); });
    timer_label = new QLabel(QStringLiteral("⏱ 00:00"), this);
    timer_label->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 10, true));
    controls->addWidget(timer_label);
    left->addLayout(controls);

    auto *navigation = new QHBoxLayout();
    navigation->addWidget(new QLabel(QStringLiteral("Навігація варіантом:"), this));
    button(QStringLiteral("⏮ Початок"), navigation, [this] { _nav_start(); });
    button(QStringLiteral("◀ Назад"), navigation, [this] { _nav_prev(); });
    button(QStringLiteral("▶ Вперед"), navigation, [this] { _nav_next(); });
    button(QStringLiteral("⏭ Кінець"), navigation, [this] { _nav_end(); });
    navigation->addStretch(1);
    left->addLayout(navigation);
    left->addStretch(1);
    outer->addLayout(left, 1);

    auto *right = new QWidget(this);
    right->setFixedWidth(300);
    auto *right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    auto group = [&](const QString &title) {
        auto *box = new QGroupBox(title, right);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(5, 5, 5, 5);
        right_layout->addWidget(box);
        return std::pair{box, layout};
    };
    {
        auto [box, layout] = group(QStringLiteral("Системні повідомлення"));
        message_text = read_only_text(box, 10, 8);
        layout->addWidget(message_text);
    }
    {
        auto [box, layout] = group(QStringLiteral("Коментарі"));
        comment_text = read_only_text(box, 9, 8);
        layout->addWidget(comment_text);
    }
    {
        auto [box, layout] = group(QStringLiteral("Уроки"));
        // One above the other: side by side the 300 pixels of the column cut both texts.
        auto *row = new QVBoxLayout();
        auto *standard = new QPushButton(QStringLiteral("📚 Стандартний урок"), box);
        auto *final_lesson = new QPushButton(QStringLiteral("🎯 Підсумковий урок"), box);
        connect(standard, &QPushButton::clicked, this, [this] { _standard_lesson(); });
        connect(final_lesson, &QPushButton::clicked, this, [this] { _final_lesson(); });
        row->addWidget(standard);
        row->addWidget(final_lesson);
        layout->addLayout(row);
        lessons_listbox = new QListWidget(box);
        lessons_listbox->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9));
        lessons_listbox->setFixedHeight(lessons_listbox->fontMetrics().lineSpacing() * 10 + 8);
        connect(lessons_listbox, &QListWidget::itemDoubleClicked, this,
                [this](QListWidgetItem *item) { _on_lesson_double_click(lessons_listbox->row(item)); });
        layout->addWidget(lessons_listbox);
    }
    right_layout->addStretch(1);
    outer->addWidget(right);
}

// Row n of the list widget stands for all_lessons[n], and the click handlers rely on that, so both
// are cleared and refilled together and in the same order. Without a database, or when the read
// fails, both end up empty.
void LessonsMode::_load_lessons() {
    all_lessons.clear();
    lessons_listbox->clear();
    if (!lessons_db) return;
    try {
        all_lessons = lessons_db->get_all_lessons();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Failed to load lessons: %1").arg(QString::fromUtf8(e.what())));
        all_lessons.clear();
    }
    for (const Lesson &lesson : all_lessons)
        lessons_listbox->addItem(QStringLiteral("%1 (%2)").arg(lesson.title, lesson.difficulty));
}

void LessonsMode::_on_lesson_double_click(int row) {
    if (row < 0 || row >= all_lessons.size()) return;
    _start_lesson(all_lessons[row].id);
}

void LessonsMode::_standard_lesson() {
    // A lesson already selected in the list is the one meant; the hint is for an empty choice.
    const int row = lessons_listbox ? lessons_listbox->currentRow() : -1;
    // A list can keep a current row that is not selected, so isSelected is asked as well; without
    // it a row that does not look chosen could start a lesson.
    if (row >= 0 && row < all_lessons.size() && lessons_listbox->currentItem() &&
        lessons_listbox->currentItem()->isSelected()) {
        _start_lesson(all_lessons[row].id);
        return;
    }
    _show_message(QStringLiteral("Виберіть урок зі списку нижче"));
}

void LessonsMode::_final_lesson() {
    toolkit::dialogs().show_info(this, QStringLiteral("Підсумковий урок"),
                                 QStringLiteral("Функція в розробці.\nБуде готово найближчим часом!"));
}

void LessonsMode::_show_message(const QString &text) { message_text->setPlainText(text); }

// Repaints from scratch, so callers change the state first and then call this. In the practice
// stage the board itself is first rebuilt from the navigation position and the student's clicks;
// in the other stages it is drawn as it stands. Deleting the items also removes a red cross still
// on show. Grid and star points are created before the stones, which lie over them.
void LessonsMode::_draw_board() {
    if (current_stage == STAGE_PRACTICE_MOVES && current_lesson) rebuild_practice_board();
    board_canvas->delete_items(QStringLiteral("all"));
    toolkit::ItemStyle line;
    line.fill = QColor(Qt::black);
    line.width = 1;
    const double last = MARGIN + 18 * CELL;
    for (int i = 0; i < 19; ++i) {
        const double at = MARGIN + i * CELL;
        board_canvas->create_line({QPointF(MARGIN, at), QPointF(last, at)}, line);
        board_canvas->create_line({QPointF(at, MARGIN), QPointF(at, last)}, line);
    }
    toolkit::ItemStyle star;
    star.fill = QColor(Qt::black);
    star.outline = QColor(Qt::black);
    // Star points count from 0 here, so 3, 9 and 15 are the points 4, 10 and 16; the stones below
    // count from 1 and subtract 1.
    for (int sx : {3, 9, 15})
        for (int sy : {3, 9, 15}) {
            const double cx = MARGIN + sx * CELL, cy = MARGIN + sy * CELL;
            board_canvas->create_oval(cx - 3, cy - 3, cx + 3, cy + 3, star);
        }
    for (int x = 1; x <= 19; ++x)
        for (int y = 1; y <= 19; ++y) {
            const QString stone = board.get_stone(x, y);
            if (stone.isEmpty()) continue;
            toolkit::ItemStyle style;
            style.fill = stone == shared::BLACK_STONE ? QColor(Qt::black) : QColor(Qt::white);
            style.outline = QColor(Qt::black);
            style.width = 2;
            style.tags = {QStringLiteral("stone")};
            const double cx = MARGIN + (x - 1) * CELL, cy = MARGIN + (y - 1) * CELL;
            board_canvas->create_oval(cx - 10, cy - 10, cx + 10, cy + 10, style);
        }
    board_canvas->viewport()->update();
}

// Turns a pixel into the nearest point and hands it to the current stage: pixel 108 gives (108 -
// 30) / 26 = 3 and so point 4.
void LessonsMode::_on_canvas_click(double px, double py) {
    // Halves go to the even index (the default rounding mode).
    const int ix = static_cast<int>(std::nearbyint((px - MARGIN) / CELL));
    const int iy = static_cast<int>(std::nearbyint((py - MARGIN) / CELL));
    // Up to half a cell outside the edge still counts: pixel 17 gives -0.5, which rounds to 0 and
    // so point 1, while pixel 16 rounds to -1 and is dropped.
    if (ix < 0 || ix > 18 || iy < 0 || iy > 18) return;
    const int x = ix + 1, y = iy + 1;
    // A click on a stone ends here, before a stage sees it, so in a guess stage it costs no error.
    if (!board.get_stone(x, y).isEmpty()) return;
    if (!current_stage) return;
    // Clicks during the playback are ignored. The guess handler also gets clicks in the pause
    // between repetitions and drops them itself through guess_mode_active.
    if (*current_stage == STAGE_PRACTICE_MOVES) _handle_practice_click(x, y);
    else if (*current_stage != STAGE_SHOW_VARIATION) _handle_guess_click(x, y);
}

void LessonsMode::_start_timer() {
    // Drops the tick chain of an earlier lesson; without this a restart would leave two chains
    // updating the label.
    toolkit::scheduler().cancel_all(clock_timers_);
    lesson_start_time = now();
    timer_running = true;
    clock_tick();
}

// Shows the time since lesson_start_time instead of counting ticks, so late ticks do not add up to
// an error. The method schedules its own next call, and the chain ends once timer_running is
// false.
void LessonsMode::clock_tick() {
    if (!timer_running) return;
    timer_label->setText(QStringLiteral("⏱ ") + lesson_clock_text(lesson_start_time.secsTo(now())));
    toolkit::scheduler().after(clock_timers_, 1000, [this] { clock_tick(); });
}

// lesson_start_time and the label keep their values, so _finish_lesson can still work out the
// total after stopping the clock.
void LessonsMode::_stop_timer() {
    timer_running = false;
    toolkit::scheduler().cancel_all(clock_timers_);
}

// A dialog still open is closed first, so there is one at a time. WA_DeleteOnClose destroys a
// closed dialog and the QPointer then reads null, so settings_dialog does not dangle. show()
// returns at once, and the lesson timers run on behind the dialog.
void LessonsMode::_show_settings_dialog() {
    if (settings_dialog) settings_dialog->close();
    auto *dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Налаштування уроків"));
    dialog->resize(400, 200);
    dialog->setModal(true);
    settings_dialog = dialog;
    auto *layout = new QVBoxLayout(dialog);
    auto *heading = new QLabel(QStringLiteral("Налаштування режиму уроків"), dialog);
    heading->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 12, true));
    layout->addWidget(heading);
    auto *row = new QHBoxLayout();
    row->addWidget(new QLabel(QStringLiteral("Кількість повторень:"), dialog));
    auto *spin = new QSpinBox(dialog);
    spin->setObjectName(QStringLiteral("repetitions"));
    spin->setRange(1, 10);
    spin->setValue(L1);
    spin->setMinimumWidth(toolkit::width_in_chars(spin->font(), 8) + 24);
    row->addWidget(spin);
    row->addWidget(new QLabel(QStringLiteral("(за замовчуванням: 3)"), dialog));
    row->addStretch(1);
    layout->addLayout(row);
    auto *note = new QLabel(QStringLiteral("Кількість разів, яку потрібно повторити варіант\nу режимі Guess Next. При "
                                           "кожній помилці\nдодається 1 штрафне повторення."),
                            dialog);
    note->setFont(toolkit::font_in_points(QStringLiteral("Arial"), 9, false, true));
    note->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(note);
    auto *buttons = new QHBoxLayout();
    auto *save = new QPushButton(QStringLiteral("Зберегти"), dialog);
    save->setObjectName(QStringLiteral("save"));
    auto *cancel = new QPushButton(QStringLiteral("Скасувати"), dialog);
    cancel->setObjectName(QStringLiteral("cancel"));
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // L1 takes effect when begin_lesson or _start_variation next copies it into L1_current; a
    // variation under way keeps its count. The raw pointers hold because the button is a child of
    // the dialog. The message box has the dialog as its parent, so the dialog is closed last.
    connect(save, &QPushButton::clicked, this, [this, spin, dialog] {
        L1 = spin->value();
        toolkit::dialogs().show_info(dialog, QStringLiteral("Збережено"),
                                     QStringLiteral("Налаштування збережено!\nКількість повторень = %1").arg(L1));
        dialog->close();
    });
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::close);
    dialog->show();
}

} // namespace eklo::study
