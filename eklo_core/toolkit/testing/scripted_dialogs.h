#pragma once
// Dialogs for window tests: installs itself for its lifetime, records every box, answers from a
// script, and fails the running test on a box nobody expected or a scripted answer left unused.
//
//     ScriptedDialogs boxes;
//     boxes.expect(DialogCall::YesNo, "Delete page?").answer(true);
//     window.delete_page();
//     EXPECT_EQ(boxes.calls().size(), 1);
//
// Messages (info, warning, error, auto-closing) need no answer; allow_messages() lets them through
// without an expect().
#include "eklo_core/toolkit/dialogs.h"

#include <QVariant>
#include <deque>
#include <vector>

namespace eklo::toolkit::testing {

enum class DialogCall {
    Info,
    Warning,
    Error,
    AutoClose,
    YesNo,
    YesNoCancel,
    OkCancel,
    OpenFile,
    OpenFiles,
    SaveFile,
    Directory,
    Color,
    Integer,
    String
};
const char *dialog_call_name(DialogCall kind);

struct RecordedDialog {
    DialogCall kind;
    QString title;
    QString message; // the message or prompt
    QWidget *parent = nullptr;
    FileRequest file; // file dialogs
};

class ScriptedDialogs : public Dialogs {
public:
    struct Expectation {
        DialogCall kind;
        QString title;   // empty: any title
        QVariant answer; // invalid: cancel (nullopt / empty path / No)
        Expectation &answer_with(QVariant v) {
            answer = std::move(v);
            return *this;
        }
    };

    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // The next box must be of this kind (and title, when given); it gets the answer set on the
    // returned expectation: bool for questions, QString for files and strings, QStringList, int,
    // QColor. Without an answer the box is cancelled.
    Expectation &expect(DialogCall kind, const QString &title = QString());
    void allow_messages(bool on = true) { allow_messages_ = on; }
    const std::vector<RecordedDialog> &calls() const { return calls_; }
    int count(DialogCall kind) const;
    // Scripted boxes not shown yet.
    int remaining() const { return int(script_.size()); }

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

private:
    // Records the call and returns the scripted answer (invalid when cancelled or unexpected).
    QVariant take(RecordedDialog call, bool is_message);
    std::deque<Expectation> script_;
    std::vector<RecordedDialog> calls_;
    bool allow_messages_ = false;
    Dialogs *previous_ = nullptr;
};

} // namespace eklo::toolkit::testing
