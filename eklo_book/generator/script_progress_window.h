#pragma once
// The progress window of a helper program the generator runs in the background (the contents
// previews): the command line, then the program's output and error text and its outcome. The
// program runs on a worker thread with a time limit; closing the window does not stop it, and
// once the window is gone nothing more is shown.
#include <QDialog>
#include <QFuture>
#include <QProcessEnvironment>
#include <QStringList>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace eklo::book::generator {

// What the worker hands back: the exit code (-1 when the program could not start or ran over its
// time), its output and error text (undecodable bytes replaced).
struct ScriptResult {
    int code = -1;
    QString output;
    QString error;
};

// Runs the command to its end in `working_directory`; never throws.
ScriptResult run_script(const QStringList &command, const QString &working_directory,
                        const QProcessEnvironment &environment, double time_limit_seconds);

class ScriptProgressWindow : public QDialog {
    Q_OBJECT
public:
    // "Running <title>..." over the command line; transient for `owner`, deleted when closed.
    ScriptProgressWindow(QWidget *owner, const QString &title, const QStringList &command);

    // Starts the command on a worker thread; its result is shown here when it ends.
    void start(const QString &working_directory, const QProcessEnvironment &environment, double time_limit_seconds,
               const QString &output_path);
    // The outcome shown in the window, with its message box.
    void finish(const ScriptResult &result, const QString &output_path);

    QLabel *status = nullptr;
    QPlainTextEdit *log = nullptr;
    QPushButton *close_button = nullptr;
    // The worker, for callers that wait for it.
    QFuture<void> worker;

private:
    QString title_;
    QStringList command_;
};

// The program's run time limit in seconds (180; tests shorten it).
double &script_time_limit_seconds();

} // namespace eklo::book::generator
