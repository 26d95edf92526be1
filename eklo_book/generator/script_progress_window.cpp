/*
 * Runs one helper program away from the window and reports how it went. The constructor shows the
 * command line and a disabled Close button, start hands run_script to a worker, and finish adds
 * the program's text and the verdict. A program that fails to run and one that ends with an error
 * code both reach finish as a ScriptResult, so the outcome is shown in one place. The window can
 * be gone before the program ends, so the job works on copies and not on the window.
 */
#include "eklo_book/generator/script_progress_window.h"

#include "eklo_book/generator/toc_json_import.h"
#include "eklo_core/concurrency/child_process.h"
#include "eklo_core/concurrency/worker.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace eklo::book::generator {

// Hands out a reference to the static value, so an assignment through it changes the limit for
// whoever reads it later.
double &script_time_limit_seconds() {
    static double seconds = 180;
    return seconds;
}

// Failures become data here: an exception caught below gives code -1 with its message in the error
// text, so callers check the code and need no try block.
ScriptResult run_script(const QStringList &command, const QString &working_directory,
                        const QProcessEnvironment &environment, double time_limit_seconds) {
    ScriptResult result;
    try {
        // Checked before first() is called, which needs a non-empty list; the throw lands in the
        // handler below and comes back as code -1.
        if (command.isEmpty()) throw core::ValueError(QStringLiteral("No program to run."));
        core::ProcessOptions options;
        options.working_directory = working_directory;
        options.environment = environment;
        // A program that starts helpers of its own is stopped with them at the time limit.
        options.own_process_group = true;
        // The first entry is the program and the rest are its arguments: {"python", "a.py", "x"}
        // runs python with a.py and x.
        const core::ProcessResult run = core::run_process(command.first(), command.mid(1), {}, time_limit_seconds,
                                                          options);
        result.code = run.exit_code;
        result.output = QString::fromUtf8(run.standard_output);
        result.error = QString::fromUtf8(run.standard_error);
    } catch (const core::Error &e) {
        result = ScriptResult{-1, QString(), e.message()};
    } catch (const std::exception &e) {
        result = ScriptResult{-1, QString(), QString::fromUtf8(e.what())};
    }
    return result;
}

ScriptProgressWindow::ScriptProgressWindow(QWidget *owner, const QString &title, const QStringList &command)
    : QDialog(owner), title_(title), command_(command) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(620, 260);
    setSizeGripEnabled(true);
    auto *column = new QVBoxLayout(this);
    status = new QLabel(QStringLiteral("Running %1...").arg(title), this);
    column->addWidget(status);
    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log->setMinimumHeight(8 * log->fontMetrics().lineSpacing());
    log->setPlainText(QStringLiteral("Command:\n%1\n\n").arg(toc_json::command_line_text(command)));
    column->addWidget(log, 1);
    auto *row = new QHBoxLayout;
    row->addStretch();
    close_button = new QPushButton(QStringLiteral("Close"), this);
    close_button->setEnabled(false);
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    row->addWidget(close_button);
    column->addLayout(row);
}

void ScriptProgressWindow::start(const QString &working_directory, const QProcessEnvironment &environment,
                                 double time_limit_seconds, const QString &output_path) {
    // A local copy, so that the job on the worker thread captures no pointer to this window, which
    // deletes itself when closed.
    const QStringList command = command_;
    worker = core::run_in_worker(
        this,
        [command, working_directory, environment, time_limit_seconds] {
            return run_script(command, working_directory, environment, time_limit_seconds);
        },
        [this, output_path](const ScriptResult &result) { finish(result, output_path); },
        [this, output_path](const core::Error &e) {
            finish({-1, QString(), e.message()}, output_path);
        });
}

void ScriptProgressWindow::finish(const ScriptResult &result, const QString &output_path) {
    QString text;
    if (!result.output.isEmpty()) text += QStringLiteral("STDOUT:\n") + result.output + u'\n';
    if (!result.error.isEmpty()) text += QStringLiteral("STDERR:\n") + result.error + u'\n';
    if (result.code == 0) {
        status->setText(QStringLiteral("%1 finished.").arg(title_));
        text += QStringLiteral("\nOutput JSON:\n%1\n").arg(output_path);
    } else {
        status->setText(QStringLiteral("%1 failed.").arg(title_));
    }
    // insertPlainText writes at the cursor, which a click in the log may have moved; going to the
    // end first keeps the result below the command line.
    log->moveCursor(QTextCursor::End);
    log->insertPlainText(text);
    if (result.code == 0)
        toolkit::dialogs().show_info(this, title_, QStringLiteral("Finished.\n\nOutput:\n%1").arg(output_path));
    else
        toolkit::dialogs().show_error(
            this, title_, QStringLiteral("Failed with code %1. See details in the window.").arg(result.code));
    close_button->setEnabled(true);
}

} // namespace eklo::book::generator
