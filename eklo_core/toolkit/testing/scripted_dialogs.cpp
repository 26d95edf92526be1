/*
 * Stands in for the real dialogs during a test. Each overridden call packs its arguments into a
 * record and passes it to take(), which logs it, matches it against the front of the script and
 * hands back a QVariant that the override converts to its own return type. An invalid QVariant
 * stands for a cancelled box. The script is consumed strictly in order, and mismatches and
 * leftovers become gtest failures.
 */
#include "eklo_core/toolkit/testing/scripted_dialogs.h"

#include <QColor>
#include <gtest/gtest.h>
#include <optional>

namespace eklo::toolkit::testing {

const char *dialog_call_name(DialogCall kind) {
    switch (kind) {
    case DialogCall::Info: return "info";
    case DialogCall::Warning: return "warning";
    case DialogCall::Error: return "error";
    case DialogCall::AutoClose: return "auto-closing box";
    case DialogCall::YesNo: return "yes/no question";
    case DialogCall::YesNoCancel: return "yes/no/cancel question";
    case DialogCall::OkCancel: return "ok/cancel question";
    case DialogCall::OpenFile: return "open file dialog";
    case DialogCall::OpenFiles: return "open files dialog";
    case DialogCall::SaveFile: return "save file dialog";
    case DialogCall::Directory: return "folder dialog";
    case DialogCall::Color: return "colour dialog";
    case DialogCall::Integer: return "integer prompt";
    case DialogCall::String: return "text prompt";
    }
    return "?";
}

// The dialogs that were in place are put back by the destructor, so nested instances must be
// destroyed in reverse order of construction.
ScriptedDialogs::ScriptedDialogs() { previous_ = install_dialogs(this); }

ScriptedDialogs::~ScriptedDialogs() {
    install_dialogs(previous_);
    for (const Expectation &e : script_)
        ADD_FAILURE() << "expected " << dialog_call_name(e.kind) << " \"" << e.title.toStdString()
                      << "\" was never shown";
}

// The reference points into the deque, where push_back() leaves it valid. It dies when take() pops
// this entry, so the answer must be set before the box is shown.
ScriptedDialogs::Expectation &ScriptedDialogs::expect(DialogCall kind, const QString &title) {
    script_.push_back(Expectation{kind, title, QVariant()});
    return script_.back();
}

int ScriptedDialogs::count(DialogCall kind) const {
    return int(std::count_if(calls_.begin(), calls_.end(), [kind](const RecordedDialog &c) { return c.kind == kind; }));
}

QVariant ScriptedDialogs::take(RecordedDialog call, bool is_message) {
    // Recorded before matching, so calls() and count() include unexpected boxes too.
    calls_.push_back(call);
    // Only the front entry can match, by kind and by exact title unless the scripted title is
    // empty. With YesNo then Info scripted, an Info box shown first does not skip ahead.
    if (!script_.empty() && script_.front().kind == call.kind &&
        (script_.front().title.isEmpty() || script_.front().title == call.title)) {
        QVariant answer = script_.front().answer;
        script_.pop_front();
        return answer;
    }
    // An allowed message leaves the script untouched: with a YesNo waiting, an Info box passes and
    // the YesNo is still next. A message that is itself next in the script was already consumed
    // above.
    if (is_message && allow_messages_) return {};
    // The box that came instead of the expected one ends that expectation: one failure, not two.
    std::optional<Expectation> missed;
    if (!script_.empty()) {
        missed = script_.front();
        script_.pop_front();
    }
    ADD_FAILURE() << "unexpected " << dialog_call_name(call.kind) << " \"" << call.title.toStdString()
                  << "\": " << call.message.toStdString()
                  << (!missed ? std::string(" (none expected)")
                              : " (expected " + std::string(dialog_call_name(missed->kind)) + " \"" +
                                    missed->title.toStdString() + "\")");
    return {};
}

namespace {
DialogCall call_of(MessageKind kind) {
    switch (kind) {
    case MessageKind::Info: return DialogCall::Info;
    case MessageKind::Warning: return DialogCall::Warning;
    case MessageKind::Error: return DialogCall::Error;
    }
    return DialogCall::Info;
}
} // namespace

void ScriptedDialogs::show_message(QWidget *parent, MessageKind kind, const QString &title, const QString &message) {
    take({call_of(kind), title, message, parent, {}}, true);
}

bool ScriptedDialogs::ask_yes_no(QWidget *parent, const QString &title, const QString &message, DefaultAnswer) {
    // A cancelled or unexpected question reads as No, since an invalid QVariant converts to false;
    // the default answer is not consulted.
    return take({DialogCall::YesNo, title, message, parent, {}}, false).toBool();
}

std::optional<bool> ScriptedDialogs::ask_yes_no_cancel(QWidget *parent, const QString &title, const QString &message) {
    const QVariant a = take({DialogCall::YesNoCancel, title, message, parent, {}}, false);
    // Validity has to be tested before toBool(), which would turn a cancel into a plain No.
    if (!a.isValid()) return std::nullopt;
    return a.toBool();
}

bool ScriptedDialogs::ask_ok_cancel(QWidget *parent, const QString &title, const QString &message) {
    return take({DialogCall::OkCancel, title, message, parent, {}}, false).toBool();
}

void ScriptedDialogs::show_auto_close(QWidget *parent, MessageKind, const QString &title, const QString &message, int) {
    take({DialogCall::AutoClose, title, message, parent, {}}, true);
}

QString ScriptedDialogs::ask_open_file(QWidget *parent, const FileRequest &request) {
    return take({DialogCall::OpenFile, request.title, QString(), parent, request}, false).toString();
}

QStringList ScriptedDialogs::ask_open_files(QWidget *parent, const FileRequest &request) {
    return take({DialogCall::OpenFiles, request.title, QString(), parent, request}, false).toStringList();
}

QString ScriptedDialogs::ask_save_file(QWidget *parent, const FileRequest &request) {
    return with_default_extension(
        take({DialogCall::SaveFile, request.title, QString(), parent, request}, false).toString(),
        request.default_extension);
}

QString ScriptedDialogs::ask_directory(QWidget *parent, const QString &title, const QString &initial_dir) {
    // The request exists only to carry the starting folder into the record, where a test can read
    // it from file.initial_dir.
    FileRequest r;
    r.title = title;
    r.initial_dir = initial_dir;
    return take({DialogCall::Directory, title, QString(), parent, r}, false).toString();
}

std::optional<QColor> ScriptedDialogs::ask_color(QWidget *parent, const QString &title, const QColor &) {
    const QVariant a = take({DialogCall::Color, title, QString(), parent, {}}, false);
    if (!a.isValid()) return std::nullopt;
    return a.value<QColor>();
}

std::optional<int> ScriptedDialogs::ask_integer(QWidget *parent, const QString &title, const QString &prompt, int,
                                                int minimum, int maximum) {
    const QVariant a = take({DialogCall::Integer, title, prompt, parent, {}}, false);
    if (!a.isValid()) return std::nullopt;
    // The real prompt refuses values out of bounds; a script that gives one is a broken test.
    EXPECT_TRUE(a.toInt() >= minimum && a.toInt() <= maximum) << "scripted integer out of bounds";
    // EXPECT_TRUE only records a failure and goes on, so the caller still gets a value in bounds:
    // 12 for a range of 1 to 10 fails the test and returns 10.
    return std::clamp(a.toInt(), minimum, maximum);
}

std::optional<QString> ScriptedDialogs::ask_string(QWidget *parent, const QString &title, const QString &prompt,
                                                   const QString &, bool) {
    const QVariant a = take({DialogCall::String, title, prompt, parent, {}}, false);
    // A scripted empty string is a valid answer and is returned as such, unlike a cancel.
    if (!a.isValid()) return std::nullopt;
    return a.toString();
}

} // namespace eklo::toolkit::testing
