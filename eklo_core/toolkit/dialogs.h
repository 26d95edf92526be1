#pragma once
// Message, question, file, colour and input dialogs behind one replaceable service. Windows call
// dialogs(); tests install ScriptedDialogs (testing/scripted_dialogs.h), which answers from a script
// and fails the test on any box it was not told to expect.
//
// Messages are shown as plain text (a failure's text is never read as markup). An empty QString
// from a file dialog, or nullopt from a question or prompt, means the user cancelled.
#include <QColor>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace eklo::toolkit {

enum class MessageKind { Info, Warning, Error };
enum class DefaultAnswer { Yes, No };

// File types as (label, patterns), e.g. {"SGF files", "*.sgf"}, {"All files", "*.*"}.
using FileTypes = QList<QPair<QString, QString>>;

struct FileRequest {
    QString title;
    FileTypes types;
    QString initial_dir;
    QString initial_file;
    QString default_extension; // save dialogs: added when the name has none (".sgf")
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual void show_message(QWidget *parent, MessageKind kind, const QString &title, const QString &message) = 0;
    virtual bool ask_yes_no(QWidget *parent, const QString &title, const QString &message,
                            DefaultAnswer default_answer = DefaultAnswer::Yes) = 0;
    // Yes: true, No: false, Cancel (or closing the box): nullopt.
    virtual std::optional<bool> ask_yes_no_cancel(QWidget *parent, const QString &title, const QString &message) = 0;
    virtual bool ask_ok_cancel(QWidget *parent, const QString &title, const QString &message) = 0;
    // A modal box that closes itself after seconds (counting down on its button) or on OK, Return,
    // Escape; returns when it is closed.
    virtual void show_auto_close(QWidget *parent, MessageKind kind, const QString &title, const QString &message,
                                 int seconds = 2) = 0;
    virtual QString ask_open_file(QWidget *parent, const FileRequest &request) = 0;
    virtual QStringList ask_open_files(QWidget *parent, const FileRequest &request) = 0;
    virtual QString ask_save_file(QWidget *parent, const FileRequest &request) = 0;
    virtual QString ask_directory(QWidget *parent, const QString &title, const QString &initial_dir) = 0;
    virtual std::optional<QColor> ask_color(QWidget *parent, const QString &title, const QColor &initial) = 0;
    virtual std::optional<int> ask_integer(QWidget *parent, const QString &title, const QString &prompt, int initial,
                                           int minimum, int maximum) = 0;
    virtual std::optional<QString> ask_string(QWidget *parent, const QString &title, const QString &prompt,
                                              const QString &initial = QString(), bool password = false) = 0;

    void show_info(QWidget *p, const QString &title, const QString &m) { show_message(p, MessageKind::Info, title, m); }
    void show_warning(QWidget *p, const QString &title, const QString &m) {
        show_message(p, MessageKind::Warning, title, m);
    }
    void show_error(QWidget *p, const QString &title, const QString &m) {
        show_message(p, MessageKind::Error, title, m);
    }
};

// The width a window manager's title bar takes beside its title (its icon and buttons): a message
// box is at least its title's width in bold and this much wide.
inline constexpr int TITLE_BAR_ROOM = 150;

// The real boxes of Qt.
class QtDialogs : public Dialogs {
public:
    void show_message(QWidget *parent, MessageKind kind, const QString &title, const QString &message) override;
    bool ask_yes_no(QWidget *parent, const QString &title, const QString &message,
                    DefaultAnswer default_answer) override;
    std::optional<bool> ask_yes_no_cancel(QWidget *parent, const QString &title, const QString &message) override;
    bool ask_ok_cancel(QWidget *parent, const QString &title, const QString &message) override;
    void show_auto_close(QWidget *parent, MessageKind kind, const QString &title, const QString &message,
                         int seconds) override;
    QString ask_open_file(QWidget *parent, const FileRequest &request) override;
    QStringList ask_open_files(QWidget *parent, const FileRequest &request) override;
    QString ask_save_file(QWidget *parent, const FileRequest &request) override;
    QString ask_directory(QWidget *parent, const QString &title, const QString &initial_dir) override;
    std::optional<QColor> ask_color(QWidget *parent, const QString &title, const QColor &initial) override;
    std::optional<int> ask_integer(QWidget *parent, const QString &title, const QString &prompt, int initial,
                                   int minimum, int maximum) override;
    std::optional<QString> ask_string(QWidget *parent, const QString &title, const QString &prompt,
                                      const QString &initial, bool password) override;
};

// The service windows use: QtDialogs unless a test installed another one.
Dialogs &dialogs();
// Installs d (not owned) and returns the previous one; nullptr restores the Qt dialogs.
Dialogs *install_dialogs(Dialogs *d);

// "SGF files (*.sgf);;All files (*)": the filter text of a Qt file dialog.
QString file_filter(const FileTypes &types);
// The name with the default extension added when it has none.
QString with_default_extension(const QString &path, const QString &extension);
// The button text of the auto-closing box with n seconds left.
QString auto_close_button_text(int seconds_left);

} // namespace eklo::toolkit
