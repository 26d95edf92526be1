#pragma once
// The start window of the study application: the user line with the sign-in buttons and the mode
// cards (professional games, joseki, lessons, fuseki, problems). The games card opens the games
// study window on its own (the start window hides until it closes); the joseki, lessons and fuseki
// cards host their mode frame under a header with a way back to the selector. The window owns the
// account manager and lends it to the windows it opens.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_study/auth/auth_manager.h"
#include "eklo_study/modes/joseki_mode.h"
#include "eklo_study/modes/mode_host.h"
#include "eklo_study/ui/study_games_window.h"

#include <QPointer>

#include <memory>
#include <optional>

class QPushButton;

namespace eklo::study {

inline constexpr const char *STUDY_VERSION = "2.0.0-beta";

struct StudyMainWindowOptions {
    AuthManager::Options auth;     // the account file and the server
    JosekiModeOptions joseki;      // the joseki mode's files
    StudyGamesWindowOptions games; // the games window's files
};

class StudyMainWindow : public toolkit::TopWindow, public ModeHost {
public:
    explicit StudyMainWindow(QWidget *parent = nullptr, StudyMainWindowOptions options = {});
    ~StudyMainWindow() override;

    std::optional<QString> current_mode;
    QPointer<QWidget> mode_instance;
    std::optional<QString> current_user;
    std::unique_ptr<AuthManager> auth_manager;
    QWidget *main_frame = nullptr;
    QPointer<StudyGamesMainWindow> games_window;

    QWidget *host_widget() override { return this; }
    // The games window's close handler while the start window waits for it.
    void on_games_close();

    // The selector's buttons by their text key ("login", "start_joseki_study", ...), for tests.
    QPushButton *button(const QString &key) const;

private:
    void _show_mode_selector() override;
    void _load_games_mode();
    void _load_joseki_mode();
    void _load_fuseki_mode();
    void _load_lessons_mode();
    void _load_problems_mode();
    void _show_register_dialog();
    void _show_login_dialog();
    void _logout();
    void _refresh_user_info();
    void _toggle_language();
    void _on_closing();

    void clear_main_frame();
    QWidget *host_frame(const QString &mode, const QString &back_text, const QString &title);

    StudyMainWindowOptions options_;
};

// The program's entry once the application object exists: the hidden root, the start window,
// the event loop until it ends.
int main_window_main();

} // namespace eklo::study
