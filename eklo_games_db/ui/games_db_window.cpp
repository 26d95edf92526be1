/*
 * Builds the main window over one open games database and turns user actions into queries on it.
 * The filter controls hold the search: apply_filters reads them, queries the store and refills the
 * table, and the refresh after an import or a deletion goes the same way. Actions on a game start
 * from the table's selection, take the id from the row's first cell and fetch the record again by
 * that id. Menu, toolbar and double click lead to the same methods, so a change in one of these
 * serves all its callers.
 */
#include "eklo_games_db/ui/games_db_window.h"

#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/logging.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/fonts.h"
#include "eklo_core/toolkit/menu_builder.h"
#include "eklo_games_db/ui/game_viewer.h"
#include "eklo_games_db/ui/games_window_texts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>

namespace eklo::games {

namespace {

const core::Logger &log() {
    static const core::Logger logger = core::get_logger(QStringLiteral("eklo_games_db.ui.main_window"));
    return logger;
}

// The database column behind each table column, matched by position with list_columns():
// Game_Date, at index 6, fills the Date column. Both lists hold 11 entries and must change
// together. Game_ID must stay first, because the selection code reads the id from a row's first
// cell.
const QStringList LIST_COLUMNS{"Game_ID",   "Black_Player", "Black_Rank", "White_Player", "White_Rank", "Result",
                               "Game_Date", "Event",        "Round",      "Place",        "Num_plays"};

QList<toolkit::TreeColumn> list_columns() {
    const Qt::Alignment centre = Qt::AlignHCenter;
    return {{QStringLiteral("ID"), QStringLiteral("ID"), 40, 20, false, centre},
            {QStringLiteral("Black"), QStringLiteral("Black"), 120},
            {QStringLiteral("Black_Rank"), QStringLiteral("Rank"), 50, 20, false, centre},
            {QStringLiteral("White"), QStringLiteral("White"), 120},
            {QStringLiteral("White_Rank"), QStringLiteral("Rank"), 50, 20, false, centre},
            {QStringLiteral("Result"), QStringLiteral("Result"), 80, 20, false, centre},
            {QStringLiteral("Date"), QStringLiteral("Date"), 90, 20, false, centre},
            {QStringLiteral("Event"), QStringLiteral("Event"), 150},
            {QStringLiteral("Round"), QStringLiteral("Round"), 60, 20, false, centre},
            {QStringLiteral("Place"), QStringLiteral("Place"), 100},
            {QStringLiteral("Moves"), QStringLiteral("Moves"), 60, 20, false, centre}};
}

QLineEdit *entry(QWidget *parent, int chars) {
    auto *e = new QLineEdit(parent);
    e->setFixedWidth(toolkit::width_in_chars(e->font(), chars) + 8);
    return e;
}

} // namespace

// These names fill the sort box and go unchanged into search.sort_by, so they must be names the
// store can sort by, not display labels. The first is the one reset_filters returns to.
const QStringList GamesDBWindow::SORT_COLUMNS{"Date_Added",   "Game_Date", "Black_Player",
                                              "White_Player", "Event",     "Result"};

QString GamesDBWindow::default_db_path() { return QDir::home().filePath(QStringLiteral(".eklo/games.db")); }

// Each pass tries to build a whole window. A constructor that throws leaves no half-made window
// behind, since `new` frees the memory before the handler runs, so the boxes below have no parent
// to use.
GamesDBWindow *GamesDBWindow::open(std::optional<QString> db_path) {
    QString path = db_path ? *db_path : default_db_path();
    for (;;) {
        try {
            return new GamesDBWindow(path);
        } catch (const std::exception &e) {
            log().error(QStringLiteral("Cannot open the games file %1: %2").arg(path, core::error_text(e)));
            // Both texts are filled in by one arg call, so a percent sign in the path or the error
            // is not taken for a marker.
            const bool choose = toolkit::dialogs().ask_yes_no(
                nullptr, QStringLiteral("Ошибка"),
                QStringLiteral("Не удалось открыть файл базы игр\n%1\n\n%2\n\nВыбрать другой файл?")
                    .arg(QDir::toNativeSeparators(path), core::error_text(e)));
            if (!choose) return nullptr;
            const QString chosen = toolkit::dialogs().ask_open_file(
                nullptr, {QStringLiteral("Выберите файл базы игр"),
                          {{QStringLiteral("Games database"), QStringLiteral("*.db")},
                           {QStringLiteral("All files"), QStringLiteral("*")}},
                          QFileInfo(path).absolutePath()});
            if (chosen.isEmpty()) return nullptr;
            path = chosen;
        }
    }
}

// The database opens in the initialiser list, so a file that cannot be opened throws before any
// menu or pane is built. The widgets that apply_filters uses must all exist before the first
// refresh_games_list near the end.
GamesDBWindow::GamesDBWindow(std::optional<QString> db_path)
    : toolkit::TopWindow(nullptr), db_(std::make_unique<GamesDatabase>(db_path ? *db_path : default_db_path())) {
    setWindowTitle(QStringLiteral("Eklo Games DB - База данных игр"));
    build_menus();
    build_toolbar();
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->addWidget(build_filters(central));
    auto *panes = new QHBoxLayout;
    auto *left = new QVBoxLayout;
    auto *list_heading = new QLabel(QStringLiteral("Games List:"), central);
    QFont bold = list_heading->font();
    bold.setBold(true);
    list_heading->setFont(bold);
    left->addWidget(list_heading);
    games_tree = new toolkit::TreeTable(list_columns(), false, central);
    // Several rows can be selected, but the actions of this class work on the first entry of the
    // selection only.
    games_tree->set_select_mode(toolkit::SelectMode::Extended);
    left->addWidget(games_tree, 1);
    panes->addLayout(left, 1);
    auto *right_box = new QWidget(central);
    right_box->setFixedWidth(400);
    auto *right = new QVBoxLayout(right_box);
    right->setContentsMargins(0, 0, 0, 0);
    auto *details_heading = new QLabel(QStringLiteral("Game Details:"), right_box);
    details_heading->setFont(bold);
    right->addWidget(details_heading);
    details_text = new QTextEdit(right_box);
    details_text->setReadOnly(true);
    details_text->setAcceptRichText(false);
    details_text->setLineWrapMode(QTextEdit::WidgetWidth);
    details_text->setFont(toolkit::font_in_points(QStringLiteral("Courier New"), 9));
    right->addWidget(details_text, 1);
    panes->addWidget(right_box);
    layout->addLayout(panes, 1);
    status_bar = new QLabel(QStringLiteral("Ready"), central);
    status_bar->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    status_bar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(status_bar);
    setCentralWidget(central);

    games_tree->on_select(this, [this] { on_game_selected(); });
    // An empty iid names no row, so nothing opens. Without a board viewer the double click falls
    // back to the text view.
    games_tree->on_double_click(this, [this](const QString &iid, const QString &) {
        if (iid.isEmpty()) return;
        if (GAME_VIEWER_AVAILABLE) open_game_viewer();
        else view_full_record();
    });
    resize(1200, 700);
    refresh_games_list();
    // Needs the resize above, as it centres by the current size: on a 1920 by 1080 screen the
    // window goes to 360, 190. Without a screen no position is set.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
    }
}

// Closes the database while the window's members still exist. db_ itself is freed right after this
// body, before the base class deletes the child widgets, so a dialog given *db_ must not use it
// from its destructor.
GamesDBWindow::~GamesDBWindow() {
    if (db_) db_->close();
}

int GamesDBWindow::run() {
    QObject::connect(this, &toolkit::TopWindow::closed, qApp, &QApplication::quit);
    show();
    return QApplication::exec();
}

void GamesDBWindow::build_menus() {
    QMenuBar *bar = menuBar();
    auto file = toolkit::MenuBuilder::add_to(bar, QStringLiteral("File"));
    file.command(QStringLiteral("Import SGF..."), [this] { import_sgf(); });
    file.command(QStringLiteral("Import Folder..."), [this] { import_folder(); });
    file.command(QStringLiteral("Import ZIP..."), [this] { import_zip(); });
    file.separator();
    file.command(QStringLiteral("Export Selected Game..."), [this] { export_game(); });
    file.separator();
    file.command(QStringLiteral("Exit"), [this] { destroy_window(); });
    auto edit = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Edit"));
    edit.command(QStringLiteral("Add Game..."), [this] { add_game_dialog(); });
    edit.command(QStringLiteral("Edit Game..."), [this] { edit_game_dialog(); });
    edit.command(QStringLiteral("View Full Record"), [this] { view_full_record(); });
    edit.separator();
    open_game_action = edit.command(QStringLiteral("Open Game (Board)"), [this] { open_game_viewer(); });
    // Read once, here and in build_toolbar: changing the flag later does not enable or disable the
    // entry or button of a window already built, though open_game_viewer checks it again on each
    // call.
    open_game_action->setEnabled(GAME_VIEWER_AVAILABLE);
    edit.separator();
    edit.command(QStringLiteral("Delete Game"), [this] { delete_game(); });
    edit.separator();
    edit.command(QStringLiteral("Refresh List"), [this] { refresh_games_list(); });
    auto help = toolkit::MenuBuilder::add_to(bar, QStringLiteral("Help"));
    help.command(QStringLiteral("About"), [this] { show_about(); });
    help.command(QStringLiteral("Statistics"), [this] { show_statistics(); });
}

void GamesDBWindow::build_toolbar() {
    QToolBar *bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setMovable(false);
    // The captures by reference hold only while build_toolbar runs; the click handler itself is
    // moved into the connection, which ends with this window. Returning the button lets
    // open_game_button keep its pointer.
    const auto button = [&](const QString &label, std::function<void()> fn) {
        auto *b = new QPushButton(label, bar);
        connect(b, &QPushButton::clicked, this, std::move(fn));
        bar->addWidget(b);
        return b;
    };
    button(QStringLiteral("📂 Import SGF"), [this] { import_sgf(); });
    button(QStringLiteral("📁 Import Folder"), [this] { import_folder(); });
    button(QStringLiteral("📦 Import ZIP"), [this] { import_zip(); });
    button(QStringLiteral("💾 Export"), [this] { export_game(); });
    bar->addSeparator();
    button(QStringLiteral("➕ Add"), [this] { add_game_dialog(); });
    button(QStringLiteral("✏️ Edit"), [this] { edit_game_dialog(); });
    button(QStringLiteral("👁️ View"), [this] { view_full_record(); });
    open_game_button = button(QStringLiteral("🎮 Open Game"), [this] { open_game_viewer(); });
    open_game_button->setEnabled(GAME_VIEWER_AVAILABLE);
    button(QStringLiteral("❌ Delete"), [this] { delete_game(); });
    bar->addSeparator();
    button(QStringLiteral("🔄 Refresh"), [this] { refresh_games_list(); });
}

// Builds the filter box and stores the pointers apply_filters reads. The text fields have no
// signal connected: what is typed takes effect at the next apply_filters, be it from Apply, a sort
// change or a refresh.
QWidget *GamesDBWindow::build_filters(QWidget *parent) {
    auto *box = new QGroupBox(QStringLiteral("Filters and Sorting"), parent);
    auto *grid = new QVBoxLayout(box);
    const auto row = [&] {
        auto *r = new QHBoxLayout;
        grid->addLayout(r);
        return r;
    };
    auto *r1 = row();
    r1->addWidget(new QLabel(QStringLiteral("Black:"), box));
    r1->addWidget(filter_black = entry(box, 15));
    r1->addWidget(new QLabel(QStringLiteral("White:"), box));
    r1->addWidget(filter_white = entry(box, 15));
    r1->addWidget(new QLabel(QStringLiteral("Any Player:"), box));
    r1->addWidget(filter_any_player = entry(box, 15));
    r1->addStretch(1);
    auto *r2 = row();
    r2->addWidget(new QLabel(QStringLiteral("Event:"), box));
    r2->addWidget(filter_event = entry(box, 20));
    r2->addWidget(new QLabel(QStringLiteral("Date from:"), box));
    r2->addWidget(filter_date_from = entry(box, 12));
    r2->addWidget(new QLabel(QStringLiteral("to:"), box));
    r2->addWidget(filter_date_to = entry(box, 12));
    r2->addStretch(1);
    auto *r3 = row();
    r3->addWidget(new QLabel(QStringLiteral("Sort by:"), box));
    sort_by = new QComboBox(box);
    sort_by->addItems(SORT_COLUMNS);
    sort_by->setMinimumContentsLength(15);
    r3->addWidget(sort_by);
    sort_desc = new QRadioButton(QStringLiteral("↓ Desc"), box);
    sort_asc = new QRadioButton(QStringLiteral("↑ Asc"), box);
    sort_desc->setChecked(true);
    auto *group = new QButtonGroup(box);
    group->addButton(sort_desc);
    group->addButton(sort_asc);
    r3->addWidget(sort_desc);
    r3->addWidget(sort_asc);
    auto *apply = new QPushButton(QStringLiteral("🔍 Apply"), box);
    auto *reset = new QPushButton(QStringLiteral("🔄 Reset"), box);
    r3->addWidget(apply);
    r3->addWidget(reset);
    r3->addStretch(1);
    // `activated` and `clicked` report user action, not setCurrentIndex or setChecked. That lets
    // reset_filters set the controls without starting extra searches.
    connect(sort_by, &QComboBox::activated, this, [this] { apply_filters(); });
    connect(sort_desc, &QRadioButton::clicked, this, [this] { apply_filters(); });
    connect(sort_asc, &QRadioButton::clicked, this, [this] { apply_filters(); });
    connect(apply, &QPushButton::clicked, this, [this] { apply_filters(); });
    connect(reset, &QPushButton::clicked, this, [this] { reset_filters(); });
    return box;
}

// Reads the filter controls and refills the table from one query. The selection is lost, as the
// old rows go first; the details pane is not written here.
void GamesDBWindow::apply_filters() {
    games_tree->clear_rows();
    // Trimmed, so a field of blanks equals an empty one. The same values go to the query and to
    // the status line.
    GameFilters f{filter_black->text().trimmed(),      filter_white->text().trimmed(),
                  filter_any_player->text().trimmed(), filter_event->text().trimmed(),
                  filter_date_from->text().trimmed(),  filter_date_to->text().trimmed()};
    GameSearch search;
    search.black_player = f.black;
    search.white_player = f.white;
    search.any_player = f.any_player;
    search.event = f.event;
    search.date_from = f.date_from;
    search.date_to = f.date_to;
    search.sort_by = sort_by->currentText();
    search.sort_order = sort_asc->isChecked() ? QStringLiteral("ASC") : QStringLiteral("DESC");
    // Asks for at most 1000 games, which bounds the rows built below. The status line gets the
    // number of rows listed, so matches past the limit are not in it.
    search.limit = 1000;
    QList<LocalGame> games;
    try {
        games = db_->search_games(search);
    } catch (const std::exception &e) {
        // The method goes on after the box: `games` is still empty, so the list stays empty and
        // the status line is given 0 rows.
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), core::error_text(e));
    }
    QList<toolkit::TreeTable::NewRow> rows;
    rows.reserve(games.size());
    for (const LocalGame &g : games) {
        // Cells follow LIST_COLUMNS, so values.first() is the id text, which selected_game_id
        // later turns back into a number.
        QStringList values;
        for (const QString &c : LIST_COLUMNS) values << display_value(g.value(c), c);
        rows.append({values.first(), QString(), values, {}});
    }
    games_tree->insert_rows(QString(), -1, rows);
    status_bar->setText(games_status_line(static_cast<int>(rows.size()), f));
}

void GamesDBWindow::reset_filters() {
    for (QLineEdit *e : {filter_black, filter_white, filter_any_player, filter_event, filter_date_from, filter_date_to})
        e->clear();
    // Index 0 is Date_Added; with Desc checked this restores the sorting the window started with.
    sort_by->setCurrentIndex(0);
    sort_desc->setChecked(true);
    apply_filters();
}

// An empty `warning` makes this silent, which on_game_selected relies on, since no user request is
// waiting for an answer there. With several rows selected the first counts: if the selection lists
// games 12 and 15 in that order, it returns 12.
std::optional<qint64> GamesDBWindow::selected_game_id(const QString &warning) {
    const QStringList selected = games_tree->selection();
    if (selected.isEmpty()) {
        if (!warning.isEmpty()) toolkit::dialogs().show_warning(this, QStringLiteral("Внимание"), warning);
        return std::nullopt;
    }
    return games_tree->values(selected.first()).first().toLongLong();
}

// Empty in two cases: nothing is selected, where the warning was shown, or the store finds no game
// for the id, where nothing was shown. An exception from get_game goes on to the caller.
std::optional<LocalGame> GamesDBWindow::selected_game(const QString &warning) {
    const auto id = selected_game_id(warning);
    if (!id) return std::nullopt;
    return db_->get_game(*id);
}

// Runs when the table reports a selection, so no path here opens a message box. When the selection
// is empty, the query fails or the game is gone, the pane keeps its earlier text.
void GamesDBWindow::on_game_selected() {
    const auto id = selected_game_id(QString());
    if (!id) return;
    std::optional<LocalGame> game;
    try {
        game = db_->get_game(*id);
    } catch (const std::exception &) {
        return;
    }
    if (!game) return;
    details_text->setPlainText(game_details_text(*game));
}

void GamesDBWindow::delete_game() {
    const auto id = selected_game_id(QStringLiteral("Выберите игру для удаления"));
    if (!id) return;
    if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("Подтверждение"),
                                       QStringLiteral("Удалить выбранную игру?")))
        return;
    try {
        if (db_->delete_game(*id)) {
            // The refresh does not write to the details pane, so the deleted game's text is
            // cleared separately.
            refresh_games_list();
            details_text->clear();
            toolkit::dialogs().show_info(this, QStringLiteral("Успех"), QStringLiteral("Игра удалена"));
        } else {
            toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), QStringLiteral("Не удалось удалить игру"));
        }
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"),
                                      QStringLiteral("Ошибка удаления:\n") + core::error_text(e));
    }
}

void GamesDBWindow::show_statistics() {
    try {
        toolkit::dialogs().show_info(this, QStringLiteral("Статистика"), statistics_text(db_->get_statistics()));
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Ошибка"), core::error_text(e));
    }
}

void GamesDBWindow::show_about() {
    toolkit::dialogs().show_info(this, QStringLiteral("О программе"),
                                 QStringLiteral("Eklo Games DB v1.0.0\n\nБаза данных игр Go"));
}

void GamesDBWindow::add_game_dialog() {
    toolkit::dialogs().show_info(this, QStringLiteral("Информация"),
                                 QStringLiteral("Используйте 'Импорт SGF' для добавления игр"));
}

// Checks in turn the viewer, the selection, the stored record and its SGF text, each failure with
// its own log entry and box, then opens the window. It reads the selection itself instead of
// calling selected_game, so a missing game can be reported by its number.
void GamesDBWindow::open_game_viewer() {
    log().info(QStringLiteral("open_game_viewer() called"));
    const QString error_title = QStringLiteral("Ошибка");
    if (!GAME_VIEWER_AVAILABLE) {
        const QString m = QStringLiteral("Game Viewer не доступен. Установите модуль eklo_games.");
        log().error(m);
        toolkit::dialogs().show_error(this, error_title, m);
        return;
    }
    const QStringList selected = games_tree->selection();
    if (selected.isEmpty()) {
        log().warning(QStringLiteral("No game selected"));
        toolkit::dialogs().show_warning(this, QStringLiteral("Внимание"), QStringLiteral("Выберите игру для открытия"));
        return;
    }
    const qint64 id = games_tree->values(selected.first()).first().toLongLong();
    try {
        log().info(QStringLiteral("Opening game ID: %1").arg(id));
        const auto game = db_->get_game(id);
        if (!game) {
            const QString m = QStringLiteral("Не удалось загрузить игру #%1 из базы данных").arg(id);
            log().error(m);
            toolkit::dialogs().show_error(this, error_title, m);
            return;
        }
        log().info(QStringLiteral("Game data keys: [%1]").arg(LocalGame::columns().join(QStringLiteral(", "))));
        const QString &sgf = game->sgf;
        if (sgf.isEmpty()) {
            const QString m = QStringLiteral("SGF контент не найден для игры #%1").arg(id);
            log().error(m);
            QStringList present;
            for (const QString &c : LocalGame::columns())
                if (!game->value(c).isNull() && !game->value(c).toString().isEmpty()) present << c;
            log().info(QStringLiteral("Available fields: ") + present.join(QStringLiteral(", ")));
            toolkit::dialogs().show_error(
                this, error_title,
                m + QStringLiteral("\n\nЭта игра была добавлена без SGF файла.\nДля просмотра на доске необходим "
                                   "полный SGF контент.\n\nИспользуйте 'Просмотр полной записи' для просмотра "
                                   "информации о игре."));
            return;
        }
        log().info(QStringLiteral("SGF content length: %1 characters").arg(sgf.size()));
        const QString title = viewer_title(*game);
        log().info(QStringLiteral("Opening viewer with title: ") + title);
        // No pointer is kept here: the viewer has no parent and deletes itself when closed, so it
        // does not depend on this window's lifetime.
        open_game_viewer_window(sgf, title);
        log().info(QStringLiteral("GameViewerWindow created successfully"));
    } catch (const std::exception &e) {
        const QString what = core::error_text(e);
        // Only a core::Error has a kind to report; for another exception the cast gives null and
        // the kind is written as "Error".
        const auto *error = dynamic_cast<const core::Error *>(&e);
        const QString kind = QString::fromLatin1(error ? error->kind() : "Error");
        const QString message = QStringLiteral(
                                    "Не удалось открыть игру:\n%1\n\nТрассировка:\n%2: %3 (open_game_viewer, game #%4)")
                                    .arg(what, kind, what)
                                    .arg(id);
        log().error(QStringLiteral("Error opening game viewer: ") + message);
        // A line of 80 equals signs, used three times: %1 stands above and below the heading and
        // after the message, and one argument fills all three places.
        const QString rule(80, u'=');
        const QString out = QStringLiteral("\n%1\nERROR OPENING GAME VIEWER:\n%1\n%2\n%1\n\n").arg(rule, message);
        // The temporary byte array lives to the end of this statement, long enough for fputs. The
        // flush brings the text out at once even when stdout is buffered.
        std::fputs(out.toUtf8().constData(), stdout);
        std::fflush(stdout);
        toolkit::dialogs().show_error(
            this, error_title,
            QStringLiteral("Не удалось открыть игру:\n%1\n\nПодробности в логе: eklo_games_db.log").arg(what));
    }
}

} // namespace eklo::games
