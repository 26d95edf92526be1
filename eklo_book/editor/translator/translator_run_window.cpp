// The translator window as the host of its runs: the worker thread, the drained events and the
// window's own choices of translator and editor.
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/toolkit/activity_bar.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <algorithm>
#include <cmath>

namespace eklo::book::translator {

namespace {
// One step for both uses of the activity bar, at the start of a run and while a progress event
// reports waiting.
constexpr int ACTIVITY_STEP_MS = 50;
}

qint64 TranslatorDialog::book_id() const { return viewer.book_id(); }

QString TranslatorDialog::engine_name() const { return engine->currentText(); }

QString TranslatorDialog::editor_engine_name() const { return editor_engine->currentText(); }

bool TranslatorDialog::auto_agent() const { return auto_agent_check->isChecked(); }

bool TranslatorDialog::reuse_phrases_on() const { return reuse_phrases->isChecked(); }

bool TranslatorDialog::shared_phrases_on() const { return shared_phrases; }

void TranslatorDialog::show_error(const QString &title, const QString &text) {
    toolkit::dialogs().show_error(this, title, text);
}

bool TranslatorDialog::ask_yes_no(const QString &title, const QString &text) {
    // No is the default answer, so an unconsidered confirmation declines what the run asks.
    return toolkit::dialogs().ask_yes_no(this, title, text, toolkit::DefaultAnswer::No);
}

QString TranslatorDialog::ask_codex_save_path(const QString &folder, const QString &name) {
    return toolkit::dialogs().ask_save_file(this, {.title = QStringLiteral("Export task for Codex"),
                                                   .types = {{QStringLiteral("JSON"), QStringLiteral("*.json")}},
                                                   .initial_dir = folder,
                                                   .initial_file = name,
                                                   .default_extension = QStringLiteral(".json")});
}

QString TranslatorDialog::ask_codex_open_path() {
    // The dialog starts in the draft store's folder, so the store must be set before an import is
    // offered.
    return toolkit::dialogs().ask_open_file(this, {.title = QStringLiteral("Import Codex result"),
                                                   .types = {{QStringLiteral("JSON"), QStringLiteral("*.json")}},
                                                   .initial_dir = QFileInfo(store->path()).absolutePath()});
}

void TranslatorDialog::set_clipboard(const QString &text) { QGuiApplication::clipboard()->setText(text); }

void TranslatorDialog::units_changed() {
    refresh_list();
    show_current();
}

// The engine name is ignored: a translator supplied by the viewer serves whichever engine is
// selected. Without one the client stays empty and tests false, which leaves the built-in choice
// in force. The wrapper passes no phrase memory on and reports 0 billed characters.
TranslatorClient TranslatorDialog::translation_client(const QString &) {
    TranslatorClient client;
    if (auto own = viewer.translation_client())
        client.custom = [own](const QString &element, const QString &context, const MemoryMatcher &) {
            return QPair<QString, qint64>(own(element, context), 0);
        };
    return client;
}

// Everything here runs on the window's thread except the body of the worker lambda. The lambda
// copies the function because the reference may no longer be valid once launch has returned.
void TranslatorDialog::launch(const std::function<void()> &function) {
    busy = true;
    progress->setValue(0);
    progress_label->setText(QStringLiteral("Preparing…"));
    activity->start(ACTIVITY_STEP_MS);
    translation->set_readonly(true);
    repeat_button->setEnabled(false);
    // Cleared before the worker starts: a stop left from an earlier run would end this one, and
    // clearing later could erase a new pause.
    stop->clear();
    // Assigning to a std::thread that is still joinable terminates the program, so an earlier
    // worker is joined first; this blocks until it ends.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, function] { work(function); });
    poll();
}

// Applies the worker's queued events to the widgets on the window's thread, then schedules itself
// again while the run is busy.
void TranslatorDialog::poll() {
    _timer = 0;
    bool done = false;
    QString notice;
    for (const RunEvent &e : events.drain()) {
        if (e.kind == u"work_progress") {
            const QJsonArray p = e.payload.toArray();
            // The divisor is at least 1, so a total of 0 gives 0% instead of a division by zero.
            // With 3 of 12 blocks completed the fraction is 0.25 and the label ends in 25%.
            const double fraction = p.at(0).toDouble() / std::max(1.0, p.at(1).toDouble());
            progress->setValue(static_cast<int>(std::lround(fraction * progress->maximum())));
            progress_label->setText(p.at(2).toString() + QStringLiteral(" · %1%").arg(std::lround(fraction * 100)));
            // A measured position replaces the animation, which resumes only when the fourth
            // element says the worker is waiting.
            activity->stop();
            if (p.at(3).toBool()) activity->start(ACTIVITY_STEP_MS);
        } else if (e.kind == u"work_finished") {
            progress->setValue(progress->maximum());
            progress_label->setText(QStringLiteral("Completed · 100%"));
        } else if (e.kind == u"error") {
            notice = e.payload.toString();
            progress_label->setText(QStringLiteral("Stopped with an error — completed work retained"));
            set_status(notice);
            show_error(QStringLiteral("Translator"), notice);
        } else if (e.kind == u"message") {
            notice = e.payload.toString();
            progress_label->setText(QStringLiteral("Paused — completed work retained"));
            set_status(notice);
        } else if (e.kind == u"progress") {
            notice = e.payload.toString();
            set_status(notice);
            refresh_list();
        } else if (e.kind == u"done") {
            done = true;
        } else if (e.kind == u"terms") {
            show_suggestions(e.payload.toArray());
        } else if (e.payload.isString()) {
            // Other kinds reach the status line if they carry text and are otherwise dropped.
            notice = e.payload.toString();
            set_status(notice);
        }
    }
    // Handled after the loop, so each event drained together with "done" is applied before the
    // controls are released.
    if (done) {
        if (worker_.joinable()) worker_.join();
        busy = false;
        activity->stop();
        translation->set_readonly(false);
        refresh_list();
        show_current();
        update_repeat_notice();
        // Set again after the refreshes, so the run's last notice is what remains in the status
        // line.
        if (!notice.isEmpty()) set_status(notice);
        return;
    }
    // Scheduled only once the batch is handled, so this timer cannot re-enter poll while an error
    // dialog is open.
    if (busy) _timer = toolkit::scheduler().after(this, 150, [this] { poll(); });
}

} // namespace eklo::book::translator
