// The translator's editing pass and term suggestions, the translation memory window and the
// command-line agents' sign-in.
#include "eklo_book/editor/translator/translation_corrections_dialog.h"
#include "eklo_book/editor/translator/translator_claude_cli.h"
#include "eklo_book/editor/translator/translator_codex_cli.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/top_window.h"
#include "eklo_knowledge/translation_memory_dialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QLayout>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

// Opens the translator's side windows: term suggestions, the translation memory, the corrections
// window and a terminal for an agent's sign-in. Both sign-in methods find their executable and
// pass it to open_console, which starts a terminal or, if none is found, shows the command as text
// quoted by this helper. The memory and corrections windows are refused while busy is set, and the
// corrections method waits for its window and then redraws the current text. The suggestions
// window is shown without waiting.
QString shell_quoted(const QStringList &words) {
    QStringList out;
    // A word with a space or an apostrophe is put in single quotes, and an inner apostrophe closes
    // the quotes, adds an escaped one and opens them again: it's becomes 'it'\''s'. Other words
    // stay as they are.
    for (const QString &word : words)
        out << (word.contains(u' ') || word.contains(u'\'') ? u'\'' + QString(word).replace(u'\'', "'\\''") + u'\''
                                                            : word);
    return out.join(u' ');
}

} // namespace

std::optional<TranslationUnit> TranslatorDialog::current_unit() const {
    // A key with no entry in units gives nullopt, the same as no key at all, so a caller never
    // gets a default-built unit.
    if (!current || !units.contains(*current)) return std::nullopt;
    return units.value(*current);
}

void TranslatorDialog::show_suggestions(const QJsonArray &items) {
    auto *window = new QDialog(this);
    window->setObjectName(QStringLiteral("suggestions"));
    // The window outlives this call because show() does not block, so Qt deletes it on close. Its
    // child widgets, and the list pointer held by the handler below, go with it.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Suggested terms — approve individually"));
    auto *layout = new QVBoxLayout(window);
    auto *list = new QTreeWidget(window);
    list->setHeaderLabels({QStringLiteral("RU"), QStringLiteral("UK"), QStringLiteral("CONTEXT")});
    list->setRootIsDecorated(false);
    list->setColumnWidth(0, 180);
    list->setColumnWidth(1, 180);
    list->setColumnWidth(2, 360);
    // Qt turns a value that is not an object, or a missing field, into empty strings, so a
    // malformed item shows as a row with blank cells instead of raising an error.
    for (const QJsonValue &value : items) {
        const QJsonObject item = value.toObject();
        new QTreeWidgetItem(list,
                            {item.value(QStringLiteral("ru")).toString(), item.value(QStringLiteral("uk")).toString(),
                             item.value(QStringLiteral("context")).toString()});
    }
    // The list is sized for twelve rows plus the header. With no items sizeHintForRow gives -1,
    // and the fallback is 12 * 20 = 240 pixels.
    list->setMinimumHeight(list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) * 12 + list->header()->height()
                                                       : 12 * 20);
    layout->addWidget(list, 1);
    auto *review = new QPushButton(QStringLiteral("Review selected…"), window);
    layout->addWidget(review, 0, Qt::AlignRight);
    // The button and a double click share this handler. Nothing is stored here: the row's three
    // texts only prefill the term dialog, one term at a time. With no current row it does nothing.
    const auto open = [this, list] {
        QTreeWidgetItem *item = list->currentItem();
        if (!item) return;
        term_dialog(item->text(0), item->text(1), item->text(2));
    };
    connect(review, &QPushButton::clicked, window, open);
    connect(list, &QTreeWidget::itemDoubleClicked, window, open);
    window->show();
}

// Suggestions are kept in the draft store under the text's own key with a prefix. With no current
// text, no record or a store error the window still opens, with an empty list; the error goes to
// the status line.
void TranslatorDialog::saved_suggestions() {
    QJsonArray items;
    if (current) try {
            if (const std::optional<JsonRecord> stored = store->get(QStringLiteral("@suggestions:") + *current))
                items = stored->value(QStringLiteral("items")).toArray();
        } catch (const core::Error &e) {
            set_status(e.message());
        }
    show_suggestions(items);
}

void TranslatorDialog::open_memory() {
    if (busy) return;
    // The refresh, the building of the window and the wait share one handler, so any standard
    // exception from them ends in the same message.
    try {
        refresh_memory(true);
        QWidget *window = memory_window ? memory_window(this, repo->identity())
                                        : new knowledge::TranslationMemoryDialog(this, repo->identity());
        auto *shared = new QCheckBox(QStringLiteral("Use explicitly shared phrases from other books"), window);
        shared->setObjectName(QStringLiteral("shared_phrases"));
        shared->setChecked(shared_phrases);
        // The choice is kept in the dialog's own member on each toggle, so it outlasts the window
        // and sets the checkbox at the next opening.
        connect(shared, &QCheckBox::toggled, this, [this](bool on) { shared_phrases = on; });
        // A TopWindow keeps its content in a central widget, so the checkbox must join that
        // widget's layout; another kind of window takes it in its own. Only a TopWindow is waited
        // for at the end.
        auto *top = qobject_cast<toolkit::TopWindow *>(window);
        QWidget *body = top && top->centralWidget() ? top->centralWidget() : window;
        if (body->layout()) body->layout()->addWidget(shared);
        window->show();
        if (top) top->wait_closed();
    } catch (const std::exception &) {
        toolkit::dialogs().show_error(
            this, QStringLiteral("Translation memory"),
            QStringLiteral("Could not connect to Knowledge. Saved book texts were not changed."));
    }
}

// True means the user has been given a way to go on, either an opened terminal or the command to
// type. False means the terminal did not start and the error was already shown, so callers just
// return.
bool TranslatorDialog::open_console(const QString &program, const QStringList &arguments,
                                    const QProcessEnvironment &environment, const QString &title) {
    // A set terminal_program replaces the search of the PATH.
    const QString terminal = terminal_program ? *terminal_program
                                              : QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty()) {
        toolkit::dialogs().show_info(this, title,
                                     QStringLiteral("Run this command in a terminal:\n") +
                                         shell_quoted(QStringList{program} + arguments));
        return true;
    }
    QProcess process;
    process.setProgram(terminal);
    // The program and its arguments follow -e as separate words, so they need no shell quoting
    // here, unlike the text shown above.
    process.setArguments(QStringList{QStringLiteral("-e"), program} + arguments);
    process.setProcessEnvironment(environment);
    // The terminal runs detached and survives the local QProcess. For the same reason the result
    // of the sign-in is not known here, only that the terminal started.
    if (!process.startDetached()) {
        toolkit::dialogs().show_error(this, title,
                                      QStringLiteral("Cannot start %1: %2").arg(terminal, process.errorString()));
        return false;
    }
    return true;
}

// The search for the executable may throw, which is why it stands inside the try. The status line
// is set only after open_console succeeds, and it asks the user to finish the sign-in.
void TranslatorDialog::sign_in_claude() {
    try {
        const QString program = find_claude_executable();
        if (!open_console(program, {QStringLiteral("auth"), QStringLiteral("login")}, subscription_environment(),
                          QStringLiteral("Claude CLI")))
            return;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Claude CLI"), core::error_text(e));
        return;
    }
    set_status(
        QStringLiteral("Claude sign-in opened. Complete it in the terminal, then select Claude CLI and translate."));
}

// Works like the Claude sign-in, but passes on the full system environment where that one uses
// subscription_environment().
void TranslatorDialog::sign_in_codex() {
    try {
        const QString program = find_codex_executable();
        if (!open_console(program, {QStringLiteral("login"), QStringLiteral("--device-auth")},
                          QProcessEnvironment::systemEnvironment(), QStringLiteral("Codex CLI")))
            return;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Codex CLI"), core::error_text(e));
        return;
    }
    set_status(
        QStringLiteral("Codex sign-in opened. Complete it in the terminal, then select Codex CLI and translate."));
}

void TranslatorDialog::open_corrections(bool from_selection) {
    if (busy) return;
    // The open text is saved first, because show_current() at the end loads the editor again.
    guarded_save();
    std::optional<JsonRecord> seed;
    if (from_selection && current) {
        const QString picked = original->selected_text();
        const QTextCursor cursor = translation->textCursor();
        // selectionStart() is the lower end of the selection, so dragging backwards picks the same
        // line. Block numbers start at 0 and serve as the index into both split texts: a selection
        // starting in the third line gives 2.
        const int line = cursor.document()->findBlock(cursor.selectionStart()).blockNumber();
        const QStringList source_lines = units[*current].source.split(u'\n');
        const QStringList draft_lines = translation->source_text().split(u'\n');
        JsonRecord s;
        s.set(QStringLiteral("source"), picked);
        s.set(QStringLiteral("forms"), picked);
        s.set(QStringLiteral("preferred"), translation->selected_text());
        // The same line number is used on both sides. If the source has fewer lines, for example 3
        // lines for index 4, the whole source becomes the example; a missing draft line gives an
        // empty one.
        s.set(QStringLiteral("ru_example"), line < source_lines.size() ? source_lines[line] : units[*current].source);
        s.set(QStringLiteral("uk_example"), line < draft_lines.size() ? draft_lines[line] : QString());
        seed = s;
    }
    auto *window = new CorrectionsDialog(this, correction_store, repo->identity(), book_id(),
                                         current ? units[*current].page : 0, seed);
    // Passed on only when set, so that an unset hook does not overwrite what the window has by
    // itself.
    if (schedule_thesaurus_sync) window->schedule_thesaurus_sync = schedule_thesaurus_sync;
    window->show();
    window->wait_closed();
    show_current();
}

} // namespace eklo::book::translator
