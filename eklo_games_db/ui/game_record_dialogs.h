#pragma once
// The dialogs of the local games window: the duplicate comparison with its three answers, the
// progress window of an archive import, the edit dialog of one game's fields and the full-record
// view. Each works on the window's games file and refreshes the window's list after a change.
#include "eklo_core/toolkit/top_window.h"
#include "eklo_games_db/ui/games_window_texts.h"

#include <QMap>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTextEdit;

namespace eklo::games {

class DuplicateGameDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `existing`: the stored game; `incoming`: the file's game; `file_name` without its folder.
    DuplicateGameDialog(QWidget *owner, GamesDatabase &db, qint64 duplicate_id, const LocalGame &existing,
                        const NewGame &incoming, const QString &file_name, std::function<void()> refresh);
    void update_existing();
    void skip();
    void force_add();

    QTextEdit *existing_text = nullptr, *new_text = nullptr;
    QPushButton *update_button = nullptr, *skip_button = nullptr, *force_button = nullptr;

private:
    GamesDatabase &db_;
    qint64 duplicate_id_;
    LocalGame existing_;
    NewGame incoming_;
    QString file_name_;
    std::function<void()> refresh_;
};

class ZipProgressWindow : public toolkit::TopWindow {
    Q_OBJECT
public:
    explicit ZipProgressWindow(QWidget *owner);
    void step(int current, int total, const QString &entry_name);
    QLabel *label = nullptr, *detail = nullptr;
    QProgressBar *bar = nullptr;
};

class GameEditDialog : public toolkit::TopWindow {
    Q_OBJECT
public:
    // The 20 entry columns, in the order of the tabs; Notes and Game_Comment are text areas.
    static const QStringList ENTRY_COLUMNS;
    GameEditDialog(QWidget *owner, GamesDatabase &db, const LocalGame &game, std::function<void()> refresh);
    void save_changes();

    QTabWidget *notebook = nullptr;
    QMap<QString, QLineEdit *> entries;
    QPlainTextEdit *notes = nullptr, *comment = nullptr;
    QPushButton *save_button = nullptr, *cancel_button = nullptr;

private:
    GamesDatabase &db_;
    qint64 game_id_;
    std::function<void()> refresh_;
};

class GameRecordView : public toolkit::TopWindow {
    Q_OBJECT
public:
    // `edit`: what "✏️ Редактировать" runs after closing the view (the window's edit dialog).
    GameRecordView(QWidget *owner, const LocalGame &game, std::function<void()> edit);
    // Every label of the content, in order, for reading the view as text.
    QStringList texts() const;
    QPushButton *edit_button = nullptr, *close_button = nullptr;

private:
    QWidget *content_ = nullptr;
};

} // namespace eklo::games
