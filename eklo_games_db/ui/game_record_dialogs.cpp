/*
 * Builds the windows in which a user settles a suspected duplicate, follows an archive import,
 * edits a stored game or reads its full record. The text shown comes from the game handed to the
 * constructor and is not read again from the database. Changes run from a button to update_game or
 * add_game; after a successful call the refresh callback runs, a message is shown and the window
 * closes. If the call throws, the error is shown and the window stays open. The dialogs hold the
 * database by reference, so it must outlive them.
 */
#include "eklo_games_db/ui/game_record_dialogs.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"

#include <QApplication>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace eklo::games {

namespace {

// Makes one read-only text pane. The font is set before the height is worked out, because the 20
// lines are measured in that font.
QTextEdit *pane(QWidget *parent) {
    auto *t = new QTextEdit(parent);
    t->setReadOnly(true);
    t->setAcceptRichText(false);
    t->setLineWrapMode(QTextEdit::WidgetWidth);
    t->setFont(toolkit::font_in_points(QStringLiteral("Courier New"), 9));
    t->setMinimumHeight(t->fontMetrics().lineSpacing() * 20);
    return t;
}

QString plain(const QVariant &v, const QString &column) { return display_value(v, column); }

} // namespace

// The two games are copied into members, so the caller's objects may go away while the dialog is
// open; only the database is kept as a reference. The buttons call the public methods, which can
// therefore also be run without a click.
DuplicateGameDialog::DuplicateGameDialog(QWidget *owner, GamesDatabase &db, qint64 duplicate_id,
                                         const LocalGame &existing, const NewGame &incoming, const QString &file_name,
                                         std::function<void()> refresh)
    : toolkit::TopWindow(owner), db_(db), duplicate_id_(duplicate_id), existing_(existing), incoming_(incoming),
      file_name_(file_name), refresh_(std::move(refresh)) {
    setWindowTitle(QStringLiteral("Обнаружен дубликат!"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *heading = new QLabel(
        QStringLiteral("⚠️ Партия с таким же началом уже есть в базе!"), central);
    heading->setFont(toolkit::font_in_points(heading->font().family(), 12, true));
    heading->setStyleSheet(QStringLiteral("color: orange;"));
    layout->addWidget(heading);
    auto *panes = new QHBoxLayout;
    // `text` is a reference to the pointer, so each call also fills the member passed in,
    // existing_text or new_text. Both frames get stretch 1 and share the width equally.
    const auto framed = [&](const QString &title, QTextEdit *&text) {
        auto *frame = new QFrame(central);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        auto *v = new QVBoxLayout(frame);
        v->addWidget(new QLabel(title, frame));
        text = pane(frame);
        v->addWidget(text, 1);
        panes->addWidget(frame, 1);
    };
    framed(QStringLiteral("Существующая (ID: %1)").arg(duplicate_id), existing_text);
    framed(QStringLiteral("Новая партия"), new_text);
    layout->addLayout(panes, 1);
    // The stored game's moves are counted here from its record, while the incoming game brings its
    // own count. The new pane shows the file name as its source and has no date added, hence the
    // nullopt.
    existing_text->setPlainText(duplicate_pane_text(existing.to_map(), main_line_move_count(existing.game_record),
                                                    existing.source, existing.date_added));
    new_text->setPlainText(duplicate_pane_text(incoming.metadata, incoming.move_count, file_name, std::nullopt));
    auto *buttons = new QHBoxLayout;
    update_button = new QPushButton(QStringLiteral("🔄 Обновить существующую"), central);
    skip_button = new QPushButton(QStringLiteral("⏭️ Пропустить"), central);
    force_button = new QPushButton(QStringLiteral("➕ Добавить принудительно"), central);
    for (QPushButton *b : {update_button, skip_button, force_button}) buttons->addWidget(b);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(update_button, &QPushButton::clicked, this, [this] { update_existing(); });
    connect(skip_button, &QPushButton::clicked, this, [this] { skip(); });
    connect(force_button, &QPushButton::clicked, this, [this] { force_add(); });
    resize(700, 600);
    center_on_owner();
}

// Writes only the fields that duplicate_update_fields picks from the two games. If it picks none,
// the user is told so and the dialog closes without a write or a refresh.
void DuplicateGameDialog::update_existing() {
    const QVariantMap fields = duplicate_update_fields(existing_, incoming_);
    if (fields.isEmpty()) {
        toolkit::dialogs().show_info(this, QStringLiteral("Информация"),
                                     QStringLiteral("Нет новых данных для обновления"));
        destroy_window();
        return;
    }
    // On an exception the dialog stays open, so the user can still try again, skip or force the
    // addition.
    try {
        db_.update_game(duplicate_id_, fields);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), core::error_text(e));
        return;
    }
    // The callback may be empty, and calling an empty std::function throws, hence the test.
    // destroy_window comes last, so no member is used after it.
    if (refresh_) refresh_();
    toolkit::dialogs().show_info(this, QStringLiteral("Обновлено"),
                                 QStringLiteral("Игра #%1 обновлена (%2 полей)").arg(duplicate_id_).arg(fields.size()));
    destroy_window();
}

// Changes nothing in the database, so the list is not refreshed either.
void DuplicateGameDialog::skip() { destroy_window(); }

// Adds the incoming game from its SGF text as a separate row, with the file name as its Source;
// the stored game is not touched.
void DuplicateGameDialog::force_add() {
    // Declared outside the try block because the closing message shows the new id.
    qint64 id = 0;
    try {
        id = db_.add_game(incoming_.sgf, true, {{QStringLiteral("Source"), file_name_}});
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Не удалось добавить игру:\n") + core::error_text(e));
        return;
    }
    if (refresh_) refresh_();
    toolkit::dialogs().show_info(this, QStringLiteral("Добавлено"),
                                 QStringLiteral("Игра добавлена принудительно (ID: %1)").arg(id));
    destroy_window();
}

// Shows the preparation text and an empty bar until the first call of step, which brings the total
// and the entry's name.
ZipProgressWindow::ZipProgressWindow(QWidget *owner) : toolkit::TopWindow(owner) {
    setWindowTitle(QStringLiteral("Импорт из ZIP"));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    label = new QLabel(QStringLiteral("Подготовка..."), central);
    label->setFont(toolkit::font_in_points(label->font().family(), 10));
    bar = new QProgressBar(central);
    bar->setFixedWidth(400);
    bar->setValue(0);
    detail = new QLabel(central);
    detail->setFont(toolkit::font_in_points(detail->font().family(), 9));
    layout->addWidget(label);
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addWidget(detail);
    setCentralWidget(central);
    resize(500, 150);
    center_on_owner();
}

// To be called on the GUI thread, once per entry. processEvents delivers all waiting events,
// clicks included, so the calling import must allow for other handlers running in the middle of
// its loop.
void ZipProgressWindow::step(int current, int total, const QString &entry_name) {
    // The maximum goes first because QProgressBar ignores a value outside its range: with the
    // default maximum of 100, entry 150 of 300 would not move the bar. A total of 0 makes it a
    // busy indicator.
    bar->setMaximum(total);
    bar->setValue(current);
    label->setText(zip_progress_label(current, total));
    detail->setText(zip_progress_detail(entry_name));
    // The import runs on this thread: let the window redraw between entries.
    QApplication::processEvents();
}

// save_changes looks up an entry for each name here, so each needs a row with exactly that column
// name in one of the constructor's tabs; a missing one would give a null pointer there. A row
// whose column is not listed here would be shown but not saved.
const QStringList GameEditDialog::ENTRY_COLUMNS{
    "Black_Player", "Black_Rank", "White_Player", "White_Rank", "Result",    "Event", "Round",
    "Place",        "Game_Date",  "Board_Size",   "Komi",       "Handicap",  "Rules", "Time_Limit",
    "Annotator",    "Source",     "User",         "Copyright",  "Game_Name", "Tags"};

// Keeps only the game's id. From here on the widgets hold the values: display_value turns each
// into text on the way in, and edit_value converts the text back on saving.
GameEditDialog::GameEditDialog(QWidget *owner, GamesDatabase &db, const LocalGame &game, std::function<void()> refresh)
    : toolkit::TopWindow(owner), db_(db), game_id_(game.game_id), refresh_(std::move(refresh)) {
    setWindowTitle(QStringLiteral("Редактирование #%1").arg(game_id_));
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    notebook = new QTabWidget(central);
    const QFont label_font = toolkit::font_in_points(font().family(), 9);
    const QFont heading_font = toolkit::font_in_points(font().family(), 10, true);
    struct Row {
        const char *label; // empty: a heading
        // A null column is what marks a heading; its label is still the text shown.
        const char *column;
    };
    // Builds one tab from its rows, with `r` as the next free grid row. In the players tab the
    // headings take rows 0, 3 and 6, the entries rows 1, 2, 4, 5 and 7, and `r` ends at 8.
    const auto tab = [&](const QString &title, std::initializer_list<Row> rows) {
        auto *page = new QWidget(notebook);
        auto *grid = new QGridLayout(page);
        int r = 0;
        for (const Row &row : rows) {
            if (!row.column) {
                auto *h = new QLabel(QString::fromUtf8(row.label), page);
                h->setFont(heading_font);
                grid->addWidget(h, r++, 0, 1, 2);
                continue;
            }
            auto *l = new QLabel(QString::fromUtf8(row.label) + QStringLiteral(":"), page);
            l->setFont(label_font);
            const QString column = QLatin1String(row.column);
            auto *e = new QLineEdit(plain(game.value(column), column), page);
            e->setMinimumWidth(toolkit::width_in_chars(e->font(), 40));
            grid->addWidget(l, r, 0);
            // Only this second widget advances `r`, which keeps the label and its entry on one
            // row.
            grid->addWidget(e, r++, 1);
            // The column name is the key by which save_changes finds the entry again. A column
            // used in two rows would keep only the later entry.
            entries.insert(column, e);
        }
        grid->setColumnStretch(1, 1);
        // The empty row after the last one takes the spare height, so the fields stay together at
        // the top.
        grid->setRowStretch(r, 1);
        notebook->addTab(page, title);
    };
    tab(QStringLiteral("Игроки"), {{"ЧЁРНЫЕ", nullptr},
                                   {"Игрок", "Black_Player"},
                                   {"Ранг", "Black_Rank"},
                                   {"БЕЛЫЕ", nullptr},
                                   {"Игрок", "White_Player"},
                                   {"Ранг", "White_Rank"},
                                   {"РЕЗУЛЬТАТ", nullptr},
                                   {"Результат", "Result"}});
    tab(QStringLiteral("Турнир"), {{"Турнир", "Event"}, {"Раунд", "Round"}, {"Место", "Place"}, {"Дата", "Game_Date"}});
    tab(QStringLiteral("Настройки"), {{"Размер доски", "Board_Size"},
                                      {"Коми", "Komi"},
                                      {"Фора", "Handicap"},
                                      {"Правила", "Rules"},
                                      {"Лимит времени", "Time_Limit"}});
    tab(QStringLiteral("Метаданные"), {{"Аннотатор", "Annotator"},
                                       {"Источник", "Source"},
                                       {"Пользователь", "User"},
                                       {"Авторство", "Copyright"},
                                       {"Название", "Game_Name"},
                                       {"Теги", "Tags"}});
    auto *comments = new QWidget(notebook);
    auto *cl = new QVBoxLayout(comments);
    // Adds a labelled text area and returns it, so that the caller can keep it in `notes` or
    // `comment`. These two are not in `entries`, and save_changes reads them separately.
    const auto area = [&](const QString &label, const QString &column) {
        cl->addWidget(new QLabel(label, comments));
        auto *t = new QPlainTextEdit(plain(game.value(column), column), comments);
        t->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        // Room for about 50 characters by eight lines; the extra 8 pixels allow for the frame and
        // margins.
        t->setMinimumSize(toolkit::width_in_chars(t->font(), 50), t->fontMetrics().lineSpacing() * 8 + 8);
        cl->addWidget(t, 1);
        return t;
    };
    notes = area(QStringLiteral("Заметки:"), QStringLiteral("Notes"));
    comment = area(QStringLiteral("Комментарий к игре:"), QStringLiteral("Game_Comment"));
    notebook->addTab(comments, QStringLiteral("Комментарии"));
    layout->addWidget(notebook, 1);
    auto *buttons = new QHBoxLayout;
    save_button = new QPushButton(QStringLiteral("💾 Сохранить"), central);
    cancel_button = new QPushButton(QStringLiteral("❌ Отмена"), central);
    buttons->addStretch(1);
    buttons->addWidget(save_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    connect(save_button, &QPushButton::clicked, this, [this] { save_changes(); });
    // Closes without asking, so unsaved edits are dropped.
    connect(cancel_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    resize(550, 650);
    center_on_owner();
}

// Sends all 22 columns, the 20 entries plus the two text areas, whether or not the user touched
// them. A column left out of `fields` would not reach update_game.
void GameEditDialog::save_changes() {
    QVariantMap fields;
    for (const QString &column : ENTRY_COLUMNS)
        fields.insert(column, edit_value(column, entries.value(column)->text()));
    fields.insert(QStringLiteral("Notes"), edit_value(QStringLiteral("Notes"), notes->toPlainText()));
    fields.insert(QStringLiteral("Game_Comment"), edit_value(QStringLiteral("Game_Comment"), comment->toPlainText()));
    bool changed = false;
    try {
        changed = db_.update_game(game_id_, fields);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Ошибка сохранения:\n") + core::error_text(e));
        return;
    }
    // A false result is treated as a failure even though nothing was thrown. The dialog stays
    // open, so the typed text is not lost.
    if (!changed) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось сохранить изменения"));
        return;
    }
    if (refresh_) refresh_();
    toolkit::dialogs().show_info(this, QStringLiteral("Успех"), QStringLiteral("Изменения сохранены"));
    destroy_window();
}

// Lays the game out once as labels in a two-column grid. The labels are not updated later, so a
// change to the game shows only in a newly opened view.
GameRecordView::GameRecordView(QWidget *owner, const LocalGame &g, std::function<void()> edit)
    : toolkit::TopWindow(owner) {
    const QString id = QString::number(g.game_id);
    setWindowTitle(QStringLiteral("Игра #") + id);
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *scroll = new QScrollArea(central);
    // Lets the content follow the width of the scroll area; with the horizontal bar switched off,
    // there is no other way to reach text beyond the edge.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget(scroll);
    auto *grid = new QGridLayout(content_);
    const QFont text_font = toolkit::font_in_points(font().family(), 9);
    const QFont bold_font = toolkit::font_in_points(font().family(), 9, true);
    int r = 0;
    // Puts a separator line above each heading but the first. The title takes row 0; the next
    // heading has its line on row 1 and its text on row 2, so its first field lands on row 3.
    const auto heading = [&](const QString &text, double points = 10) {
        if (r > 0) {
            auto *line = new QFrame(content_);
            line->setFrameShape(QFrame::HLine);
            grid->addWidget(line, r++, 0, 1, 2);
        }
        auto *l = new QLabel(text, content_);
        l->setFont(toolkit::font_in_points(font().family(), points, true));
        grid->addWidget(l, r++, 0, 1, 2);
    };
    // `bold` affects the label only. The value can be selected with the mouse, so it can be
    // copied.
    const auto row = [&](const QString &label, const QString &value, bool bold = false) {
        auto *l = new QLabel(label, content_);
        l->setFont(bold ? bold_font : text_font);
        auto *v = new QLabel(value, content_);
        v->setFont(text_font);
        v->setTextInteractionFlags(Qt::TextSelectableByMouse);
        grid->addWidget(l, r, 0);
        grid->addWidget(v, r++, 1);
    };
    // The column name serves twice: to fetch the value and to tell value_or_na how to format it.
    const auto field = [&](const QString &label, const char *column, bool bold = false) {
        const QString c = QLatin1String(column);
        row(label, value_or_na(g.value(c), c), bold);
    };
    // For long text: it spans both columns and wraps at 500 pixels, which fits the window's
    // initial width of 600.
    const auto wrapped = [&](const QString &text) {
        auto *l = new QLabel(text, content_);
        l->setFont(text_font);
        l->setWordWrap(true);
        l->setMaximumWidth(500);
        grid->addWidget(l, r++, 0, 1, 2);
    };
    heading(QStringLiteral("ЗАПИСЬ ИГРЫ #") + id, 12);
    heading(QStringLiteral("ИГРОКИ"));
    field(QStringLiteral("Чёрные:"), "Black_Player");
    field(QStringLiteral("Ранг:"), "Black_Rank");
    field(QStringLiteral("Белые:"), "White_Player");
    field(QStringLiteral("Ранг:"), "White_Rank");
    heading(QStringLiteral("РЕЗУЛЬТАТ"));
    field(QStringLiteral("Результат:"), "Result", true);
    heading(QStringLiteral("ТУРНИР"));
    field(QStringLiteral("Название:"), "Event");
    field(QStringLiteral("Раунд:"), "Round");
    field(QStringLiteral("Место:"), "Place");
    field(QStringLiteral("Дата:"), "Game_Date");
    heading(QStringLiteral("НАСТРОЙКИ ИГРЫ"));
    // One stored number stands for both sides, so 19 is shown as 19×19.
    const QString size = display_value(g.value(QStringLiteral("Board_Size")), QStringLiteral("Board_Size"));
    row(QStringLiteral("Размер доски:"), size + QStringLiteral("×") + size);
    field(QStringLiteral("Коми:"), "Komi");
    field(QStringLiteral("Фора:"), "Handicap");
    field(QStringLiteral("Правила:"), "Rules");
    field(QStringLiteral("Лимит времени:"), "Time_Limit");
    // Counted from the stored record when the view opens, not taken from a stored count.
    row(QStringLiteral("Ходов в записи:"),
        QString::number(main_line_move_count(g.value(QStringLiteral("Game_Record")).toString())), true);
    heading(QStringLiteral("МЕТАДАННЫЕ"));
    field(QStringLiteral("Аннотатор:"), "Annotator");
    field(QStringLiteral("Источник:"), "Source");
    field(QStringLiteral("Пользователь:"), "User");
    field(QStringLiteral("Авторство:"), "Copyright");
    field(QStringLiteral("Название игры:"), "Game_Name");
    field(QStringLiteral("Hash:"), "Hash");
    heading(QStringLiteral("ТЕГИ"));
    wrapped(value_or_na(g.value(QStringLiteral("Tags"))));
    // Unlike the fields above, an empty note or comment is left out together with its heading.
    for (const auto &[title, column] : {std::pair{"ЗАМЕТКИ", "Notes"}, std::pair{"КОММЕНТАРИЙ", "Game_Comment"}}) {
        const QVariant v = g.value(QLatin1String(column));
        if (is_empty_value(v)) continue;
        heading(QString::fromUtf8(title));
        wrapped(v.toString());
    }
    heading(QStringLiteral("СИСТЕМНАЯ ИНФОРМАЦИЯ"));
    field(QStringLiteral("Добавлено:"), "Date_Added");
    field(QStringLiteral("Изменено:"), "Date_Modified");
    grid->setRowStretch(r, 1);
    scroll->setWidget(content_);
    layout->addWidget(scroll, 1);
    auto *buttons = new QHBoxLayout;
    edit_button = new QPushButton(QStringLiteral("✏️ Редактировать"), central);
    close_button = new QPushButton(QStringLiteral("❌ Закрыть"), central);
    buttons->addWidget(edit_button);
    buttons->addStretch(1);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);
    setCentralWidget(central);
    // The view closes before the callback runs, so it does not stay open beside what the callback
    // opens. With an empty callback the button only closes the view.
    connect(edit_button, &QPushButton::clicked, this, [this, edit = std::move(edit)] {
        destroy_window();
        if (edit) edit();
    });
    connect(close_button, &QPushButton::clicked, this, [this] { destroy_window(); });
    resize(600, 700);
    center_on_owner();
}

QStringList GameRecordView::texts() const {
    QStringList out;
    // Only direct children are taken, in the order they were created, which is the reading order:
    // each field's label is followed by its value. The separator lines are plain QFrame objects
    // and do not match QLabel.
    for (const QLabel *l : content_->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) out << l->text();
    return out;
}

} // namespace eklo::games
