/*
 * Builds the start window around one central frame whose page is replaced whenever the view
 * changes: the selector with its user line and cards, or a header with a container for a hosted
 * mode. The card buttons call the loaders, which go through host_frame(), while the games loader
 * hides this window and opens a separate one. Login, logout, registration and the return from the
 * games window end in _refresh_user_info(), which re-reads the user and rebuilds the selector.
 * Texts are translated while a page is built, so a language switch rebuilds it too. The account
 * manager may be null after a failed start, and the code that calls it checks for that.
 */
#include "eklo_study/ui/main_window.h"

#include "eklo_study/modes/lessons_mode.h"
#include "eklo_study/modes/placeholder_modes.h"

#include "eklo_core/logging.h"
#include "eklo_core/toolkit/scheduler.h"
#include "eklo_study/localization/localization.h"
#include "eklo_study/ui/login_dialog.h"
#include "eklo_study/ui/register_dialog.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace eklo::study {

namespace {

// The logger is made on the first call and kept for the rest of the run, so nothing is set up
// during static initialization.
const core::Logger &logger() {
    static const auto log = core::get_logger(QStringLiteral("eklo.study.main_window"));
    return log;
}

QFont font_of(const QString &family, int size, bool bold = false, bool italic = false) {
    QFont font(family, size);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The emoji font the cards name; Symbola stands in where it is not installed.
QFont emoji_font(int size) {
    // setFamilies() replaces the single family given to the constructor. Qt tries the names in
    // list order, so Noto Color Emoji is reached only after the first two.
    QFont font(QStringLiteral("Segoe UI Emoji"), size);
    font.setFamilies({QStringLiteral("Segoe UI Emoji"), QStringLiteral("Symbola"), QStringLiteral("Noto Color Emoji")});
    return font;
}

QPushButton *flat_button(const QString &text, const QString &background, bool bold, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(font_of(QStringLiteral("Arial"), 8, bold));
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: 3px 10px; }")
            .arg(background));
    return button;
}

} // namespace

// The account part must come before _show_mode_selector(), because the user line and the choice
// between login and logout buttons are made from current_user while the page is built.
StudyMainWindow::StudyMainWindow(QWidget *parent, StudyMainWindowOptions options)
    : toolkit::TopWindow(parent), options_(std::move(options)) {
    setWindowTitle(study::tr(QStringLiteral("title")));
    resize(850, 780);
    set_min_size(800, 730);
    // A failure here does not stop the window from opening. The manager is dropped even if only
    // reading the user failed, so afterwards a null auth_manager means that no account functions
    // are available and current_user is empty.
    try {
        auth_manager = std::make_unique<AuthManager>(options_.auth);
        current_user = auth_manager->get_current_user();
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Could not load user info: %1").arg(QString::fromUtf8(e.what())));
        auth_manager.reset();
    }
    // The frame and its layout are made once and stay for the window's life. Only the page inside
    // them is exchanged, so other methods may rely on main_frame->layout() being there.
    main_frame = new QWidget(this);
    setCentralWidget(main_frame);
    new QVBoxLayout(main_frame);
    main_frame->layout()->setContentsMargins(0, 0, 0, 0);
    _show_mode_selector();
    on_close_request([this] { _on_closing(); });
}

// The games window is a child of this window's parent, so Qt does not delete it along with this
// one. It must go here, in the destructor body, because it was lent auth_manager, which is
// destroyed with the members afterwards. The QPointer is already null if the window was deleted
// earlier.
StudyMainWindow::~StudyMainWindow() {
    if (games_window) delete games_window.data();
}

void StudyMainWindow::clear_main_frame() {
    // The hosted mode may be the caller (its back action): it goes when control returns to the
    // event loop, and none of its timers runs before that.
    for (QObject *child : main_frame->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (!widget) continue;
        toolkit::scheduler().cancel_all(widget);
        widget->hide();
        main_frame->layout()->removeWidget(widget);
        widget->setParent(nullptr);
        widget->deleteLater();
    }
    // deleteLater() keeps the hosted mode alive for now, so the QPointer would not clear itself
    // yet. Resetting it by hand keeps _on_closing() from deleting a mode that is already on its
    // way out.
    mode_instance = nullptr;
}

// Searches the current page by object name and returns null if the button is not on it: "login" is
// missing while a user is signed in, and "start_joseki_study" while a mode is hosted. Discarded
// pages have lost their parent, so their buttons are not found.
QPushButton *StudyMainWindow::button(const QString &key) const { return main_frame->findChild<QPushButton *>(key); }

// Rebuilds the selector from scratch each time, from the cached current_user and the current
// language. Callers that change either must do so before calling this.
void StudyMainWindow::_show_mode_selector() {
    current_mode.reset();
    mode_instance = nullptr;
    // Restores the start size, since the joseki mode enlarges the window to 950 by 720.
    resize(850, 780);
    on_close_request([this] { _on_closing(); });
    try {
        // An empty bar takes the place of any menus set on the window. QMainWindow owns its menu
        // bar and disposes of the previous one.
        setMenuBar(new QMenuBar(this));
    } catch (const std::exception &e) {
        logger().debug(QStringLiteral("Could not clear menu: %1").arg(QString::fromUtf8(e.what())));
    }
    clear_main_frame();

    auto *page = new QWidget(main_frame);
    main_frame->layout()->addWidget(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *top = new QFrame(page);
    top->setFrameShape(QFrame::Panel);
    top->setFrameShadow(QFrame::Raised);
    top->setLineWidth(1);
    // The id selector limits the grey to this panel and keeps it off the labels and buttons
    // inside. It works only while the object name set below matches the name in the sheet.
    top->setStyleSheet(QStringLiteral("QFrame#top_panel { background: #f0f0f0; }"));
    top->setObjectName(QStringLiteral("top_panel"));
    top->setAutoFillBackground(true);
    auto *top_layout = new QHBoxLayout(top);
    top_layout->setContentsMargins(15, 8, 15, 8);
    auto *icon = new QLabel(QStringLiteral("👤"), top);
    icon->setFont(emoji_font(14));
    top_layout->addWidget(icon);
    auto *user_line = new QLabel(top);
    user_line->setObjectName(QStringLiteral("user_line"));
    user_line->setFont(font_of(QStringLiteral("Arial"), 9, true));
    if (current_user) {
        user_line->setText(study::tr(QStringLiteral("user")) + QStringLiteral(": ") + *current_user);
        user_line->setStyleSheet(QStringLiteral("color: #2c3e50;"));
    } else {
        user_line->setText(study::tr(QStringLiteral("not_logged_in")));
        user_line->setStyleSheet(QStringLiteral("color: #e74c3c;"));
    }
    top_layout->addWidget(user_line);
    top_layout->addStretch(1);
    // One key serves as both translation key and object name, so button() finds the widget in
    // whatever language is shown. The reference captures are fine because the lambda is used only
    // within this call, while connect() keeps its own copy of fn.
    auto add_button = [&](const QString &key, const QString &background, bool bold, auto fn) {
        auto *b = flat_button(study::tr(key), background, bold, top);
        b->setObjectName(key);
        // These handlers can replace the page that holds the clicked button. That works because
        // clear_main_frame() defers the deletion until the click has been fully handled.
        connect(b, &QPushButton::clicked, this, fn);
        top_layout->addWidget(b);
        top_layout->addSpacing(3);
    };
    add_button(QStringLiteral("language"), QStringLiteral("#9b59b6"), true, [this] { _toggle_language(); });
    if (!current_user) {
        add_button(QStringLiteral("register"), QStringLiteral("#3498db"), true, [this] { _show_register_dialog(); });
        add_button(QStringLiteral("login"), QStringLiteral("#34495e"), true, [this] { _show_login_dialog(); });
    } else {
        add_button(QStringLiteral("logout"), QStringLiteral("#95a5a6"), false, [this] { _logout(); });
    }
    layout->addWidget(top);

    auto *line = new QFrame(page);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(2);
    layout->addWidget(line);

    auto *title_block = new QVBoxLayout();
    title_block->setContentsMargins(0, 10, 0, 10);
    auto *title = new QLabel(QStringLiteral("Eklo Study"), page);
    title->setFont(font_of(QStringLiteral("Arial"), 18, true));
    title->setAlignment(Qt::AlignHCenter);
    auto *subtitle = new QLabel(study::tr(QStringLiteral("choose_mode")), page);
    subtitle->setFont(font_of(QStringLiteral("Arial"), 9));
    subtitle->setAlignment(Qt::AlignHCenter);
    title_block->addWidget(title);
    title_block->addWidget(subtitle);
    layout->addLayout(title_block);

    auto *cards = new QGridLayout();
    cards->setContentsMargins(20, 10, 20, 10);
    // One row per card: grid cell, text keys, icon and the loader to run. button_key and action
    // belong together: both are set, or both are null for a card that cannot be started, such as
    // go_problems, which shows the "coming_soon" text instead.
    struct Card {
        int row, column;
        const char *frame_key, *icon, *heading_key, *features_key, *button_key;
        void (StudyMainWindow::*action)();
    };
    const Card table[] = {
        {0, 0, "professional_games", "📚", "study_pro_games", "game_features", "start_games_study",
         &StudyMainWindow::_load_games_mode},
        {0, 1, "joseki_patterns", "🎯", "study_joseki", "joseki_features", "start_joseki_study",
         &StudyMainWindow::_load_joseki_mode},
        {0, 2, "joseki_lessons", "🎓", "study_lessons", "lessons_features", "start_lessons",
         &StudyMainWindow::_load_lessons_mode},
        {1, 0, "fuseki_opening", "🎴", "study_fuseki", "fuseki_features", "start_fuseki_study",
         &StudyMainWindow::_load_fuseki_mode},
        {1, 1, "go_problems", "🧩", "solve_problems", "problems_features", nullptr, nullptr},
    };
    for (const Card &card : table) {
        auto *frame = new QGroupBox(study::tr(QString::fromLatin1(card.frame_key)), page);
        frame->setObjectName(QString::fromLatin1(card.frame_key));
        auto *card_layout = new QVBoxLayout(frame);
        card_layout->setContentsMargins(12, 12, 12, 12);
        card_layout->setSpacing(8);
        // The icon is an emoji and must be decoded as UTF-8, whereas the keys are plain ASCII, for
        // which fromLatin1() is enough.
        auto *card_icon = new QLabel(QString::fromUtf8(card.icon), frame);
        card_icon->setFont(emoji_font(44));
        card_icon->setAlignment(Qt::AlignHCenter);
        auto *heading = new QLabel(study::tr(QString::fromLatin1(card.heading_key)), frame);
        heading->setFont(font_of(QStringLiteral("Arial"), 13, true));
        heading->setAlignment(Qt::AlignHCenter);
        auto *features = new QLabel(study::tr(QString::fromLatin1(card.features_key)), frame);
        features->setFont(font_of(QStringLiteral("Arial"), 9));
        features->setAlignment(Qt::AlignLeft);
        card_layout->addWidget(card_icon);
        card_layout->addWidget(heading);
        card_layout->addWidget(features, 1);
        if (card.button_key) {
            auto *start = new QPushButton(study::tr(QString::fromLatin1(card.button_key)), frame);
            start->setObjectName(QString::fromLatin1(card.button_key));
            // The member pointer is copied because the click comes long after this function has
            // returned, when the table and the card reference no longer exist.
            const auto action = card.action;
            connect(start, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
            auto *row = new QHBoxLayout();
            row->setContentsMargins(12, 6, 12, 6);
            row->addWidget(start);
            card_layout->addLayout(row);
        } else {
            auto *soon = new QLabel(study::tr(QStringLiteral("coming_soon")), frame);
            soon->setObjectName(QStringLiteral("coming_soon"));
            soon->setFont(font_of(QStringLiteral("Arial"), 10, false, true));
            soon->setStyleSheet(QStringLiteral("color: #95a5a6;"));
            soon->setAlignment(Qt::AlignHCenter);
            card_layout->addWidget(soon);
        }
        cards->addWidget(frame, card.row, card.column);
    }
    // Equal stretch gives three columns of the same weight and two such rows. The five cards leave
    // cell (1, 2) empty, and its column still keeps its share of the width through the first row.
    for (int i = 0; i < 3; ++i) cards->setColumnStretch(i, 1);
    for (int i = 0; i < 2; ++i) cards->setRowStretch(i, 1);
    layout->addLayout(cards, 1);
}

// Prepares the page for a mode and returns the empty container that the mode is to be built in. It
// discards the previous page and sets mode_instance to null, so a loader has to call it first and
// assign its new mode afterwards.
QWidget *StudyMainWindow::host_frame(const QString &mode, const QString &back_text, const QString &title) {
    current_mode = mode;
    clear_main_frame();
    auto *page = new QWidget(main_frame);
    main_frame->layout()->addWidget(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *header = new QHBoxLayout();
    header->setContentsMargins(10, 5, 10, 5);
    auto *back = new QPushButton(back_text, page);
    back->setObjectName(QStringLiteral("back_to_selector"));
    connect(back, &QPushButton::clicked, this, [this] { _show_mode_selector(); });
    auto *label = new QLabel(title, page);
    label->setObjectName(QStringLiteral("mode_title"));
    label->setFont(font_of(QStringLiteral("Arial"), 14, true));
    header->addWidget(back);
    header->addSpacing(20);
    header->addWidget(label);
    header->addStretch(1);
    layout->addLayout(header);
    auto *container = new QWidget(page);
    container->setObjectName(QStringLiteral("mode_container"));
    layout->addWidget(container, 1);
    return container;
}

void StudyMainWindow::_load_joseki_mode() {
    resize(950, 720);
    QWidget *container = host_frame(QStringLiteral("joseki"), QStringLiteral("← Back to Mode Selection"),
                                    QStringLiteral("Joseki Study Mode"));
    auto *mode = new JosekiMode(container, std::make_shared<QVariantMap>(), false, this, options_.joseki);
    // Asks the manager at the time of the call instead of copying current_user, so the mode gets
    // the manager's present answer. Without a manager the answer is no user.
    mode->signed_in_user = [this]() -> std::optional<QString> {
        return auth_manager ? auth_manager->get_current_user() : std::nullopt;
    };
    mode_instance = mode;
}

void StudyMainWindow::_load_fuseki_mode() {
    QWidget *container = host_frame(QStringLiteral("fuseki"), QStringLiteral("← Back to Mode Selection"),
                                    QStringLiteral("Fuseki Study Mode"));
    mode_instance = new FusekiMode(container, QVariantMap());
}

void StudyMainWindow::_load_problems_mode() {
    QWidget *container = host_frame(QStringLiteral("problems"), QStringLiteral("← Back to Mode Selection"),
                                    QStringLiteral("Problem Solving Mode"));
    mode_instance = new ProblemsMode(container, QVariantMap());
}

void StudyMainWindow::_load_lessons_mode() {
    QWidget *container = host_frame(QStringLiteral("lessons"), QStringLiteral("← Повернутися до вибору режиму"),
                                    QStringLiteral("📚 Режим уроків"));
    // The lessons mode has no options of its own and takes its database path from the joseki
    // options. It also receives this window as its ModeHost, which the fuseki mode does not.
    mode_instance = new LessonsMode(container, QVariantMap(), this, options_.joseki.lessons_db_path);
}

// Empties the frame and hides this window rather than closing it, so that on_games_close() can
// bring it back.
void StudyMainWindow::_load_games_mode() {
    clear_main_frame();
    hide();
    // The parent is this window's own parent, which makes the games window a sibling instead of a
    // child of the hidden window. The manager is lent as a raw pointer that may be null, and
    // ownership stays here.
    games_window = new StudyGamesMainWindow(parentWidget(), auth_manager.get(), options_.games);
    games_window->on_close_request([this] { on_games_close(); });
    games_window->show();
}

void StudyMainWindow::on_games_close() {
    // The games window goes with what it owns, but the program goes on with the selector.
    if (games_window) games_window->destroy_window();
    games_window = nullptr;
    show();
    // The frame was emptied when the games window opened, so the selector must be built again.
    // Re-reading the user also picks up a sign-in or logout made through the shared manager in the
    // meantime.
    _refresh_user_info();
}

void StudyMainWindow::_show_register_dialog() {
    if (!auth_manager) return;
    RegisterDialog::open(this, *auth_manager);
    _refresh_user_info();
}

// The dialog's result is not needed: the refresh asks the manager who is signed in, which gives
// the right user line after a sign-in, an offline start or a cancel alike.
void StudyMainWindow::_show_login_dialog() {
    if (!auth_manager) return;
    LoginDialog::open(this, *auth_manager);
    _refresh_user_info();
}

void StudyMainWindow::_logout() {
    if (auth_manager) auth_manager->logout();
    // With a manager, the refresh reads the user again anyway. This reset matters when there is
    // none, because the refresh then keeps current_user as it is.
    current_user.reset();
    _refresh_user_info();
}

// The user is read before the page is rebuilt, so if the manager throws, the error is logged and
// the main frame stays as it stood.
void StudyMainWindow::_refresh_user_info() {
    try {
        if (auth_manager) current_user = auth_manager->get_current_user();
        _show_mode_selector();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error refreshing user info: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Switches between two languages: "en" becomes "uk", and whatever else is set becomes "en". The
// window title is not part of the page and so has to be set separately.
void StudyMainWindow::_toggle_language() {
    const QString code = Localization::get_language() == QLatin1String("en") ? QStringLiteral("uk")
                                                                             : QStringLiteral("en");
    Localization::set_language(code);
    setWindowTitle(study::tr(QStringLiteral("title")));
    _show_mode_selector();
    // The code itself stands in as the name if the list of supported languages has no entry for
    // it.
    QString name = code;
    for (const auto &[c, n] : Localization::SUPPORTED_LANGUAGES)
        if (c == code) name = n;
    logger().info(QStringLiteral("Language switched to: %1 (%2)").arg(code, name));
}

// Takes the hosted mode down before the window. Its scheduled calls are cancelled first so that
// none can reach the deleted object, and the mode is deleted at once instead of waiting for the
// event loop, which may be about to end.
void StudyMainWindow::_on_closing() {
    if (mode_instance) {
        toolkit::scheduler().cancel_all(mode_instance);
        delete mode_instance.data();
    }
    mode_instance = nullptr;
    logger().info(QStringLiteral("Closing Eklo Study window"));
    try {
        // The hidden root belongs to the program's entry, which ends when the loop does.
        destroy_window();
        // The loop is ended only if the window stands over a parent, as it does in
        // main_window_main(). A window without a parent leaves the event loop to whoever runs it.
        if (parentWidget()) QApplication::quit();
    } catch (const std::exception &e) {
        logger().error(QStringLiteral("Error during normal close: %1").arg(QString::fromUtf8(e.what())));
        // Ends the process at once with status 0, without running destructors or exit handlers, so
        // a failed close cannot leave the program hanging.
        std::_Exit(0);
    }
}

// The root lives on the stack for the whole event loop and is not shown itself. It owns the start
// window as its child, so a window still there when exec() returns is deleted with it.
int main_window_main() {
    QWidget root; // the hidden root window the start window stands over
    new StudyMainWindow(&root);
    root.findChild<StudyMainWindow *>()->show();
    return QApplication::exec();
}

} // namespace eklo::study
