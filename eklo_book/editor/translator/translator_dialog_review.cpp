// The translator's steps back: a new empty draft, an earlier version restored, and the review of an
// editor proposal beside the draft.
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_language.h"
#include "eklo_book/editor/translator/translator_review.h"
#include "eklo_book/editor/translator/translator_terminology.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"
#include "eklo_core/toolkit/scheduler.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

// A modal window whose close request (and Escape) runs a handler instead of closing outright.
class ReviewWindow : public QDialog {
public:
    using QDialog::QDialog;
    // Runs in place of closing. While it is empty the window behaves like a plain QDialog.
    std::function<void()> on_close;
    // Set by the handler's side just before it accepts the window, so that a close request from
    // then on reaches QDialog and does not run the handler again.
    bool closing = false;

protected:
    void closeEvent(QCloseEvent *event) override {
        if (closing || !on_close) return QDialog::closeEvent(event);
        // Ignoring the event keeps the window open. The handler decides whether to close it, and
        // can leave it open after an error.
        event->ignore();
        on_close();
    }
    // QDialog turns Escape into reject() without a close event, so closeEvent alone would let
    // Escape pass the handler by.
    void reject() override {
        if (closing || !on_close) return QDialog::reject();
        on_close();
    }
};

} // namespace

// Replaces the draft with an empty one built from the source as it now stands in the book. The
// open text is saved first, so the last edits are in the store before the new record is put over
// them.
void TranslatorDialog::reset_draft() {
    if (busy || !current) return;
    guarded_save();
    // Such a page has nothing to translate from, so an empty draft would only lose its text. The
    // user is pointed to the other command.
    if (units[*current].source_language == QLatin1String("uk")) {
        set_status(
            QStringLiteral("This page has no Russian source. Use Edit saved book text to reload the Ukrainian text."));
        return;
    }
    const QString key = *current;
    try {
        QList<TranslationUnit> fresh;
        // The book is read again instead of using units, because the source may have changed since
        // the list was loaded.
        const QList<TranslationUnit> loaded = repo->load();
        std::optional<TranslationUnit> unit;
        for (const TranslationUnit &u : loaded)
            if (u.key == key) unit = u;
        if (!unit) throw core::ValueError(QStringLiteral("This text was removed from the book. Reload the page list."));
        // The question comes only after the text was found in the book, so the user does not
        // confirm something that cannot be done.
        if (!toolkit::dialogs().ask_yes_no(this, QStringLiteral("New draft"),
                                           QStringLiteral("Start a new translation draft for this text? The current "
                                                          "draft will remain in Saved versions.")))
            return;
        units[key] = *unit;
        JsonRecord d = new_draft(*unit);
        // The text is emptied whatever new_draft() put there, and the status is set to match.
        d.set(QStringLiteral("text"), QString());
        d.set(QStringLiteral("status"), QStringLiteral("Not translated"));
        if (!under_book_lock(QStringLiteral("New draft"), [&] { store->put(key, d); })) return;
        show_current();
        refresh_list();
        // The pages just loaded are handed on, so the journal can decide about resuming without
        // another read of the book.
        if (AutomaticSettings::from_options(options).gemini_auto_resume) journal->resume_after_source_refresh(loaded);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("New draft"), core::error_text(e));
    }
}

// Shows the stored versions of the current text and can copy one back into the draft. The list is
// read once, after saving, and the handlers refer to it by row while exec() runs.
void TranslatorDialog::history() {
    if (busy || !current) return;
    guarded_save();
    const QString key = *current;
    QList<HistoryEntry> versions;
    try {
        versions = store->history(key);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Saved versions"), core::error_text(e));
        return;
    }
    QDialog window(this);
    window.setObjectName(QStringLiteral("saved_versions"));
    window.setWindowTitle(QStringLiteral("Saved versions — restore to draft, then review and accept"));
    window.resize(950, 600);
    window.setModal(true);
    auto *layout = new QVBoxLayout(&window);
    auto *list = new QListWidget(&window);
    for (const HistoryEntry &version : versions)
        list->addItem(version.saved_at + QStringLiteral(" · ") + version.record.text(QStringLiteral("status")));
    // Seven rows are visible. For an empty list the row height is taken as 18, which gives 7 * 18
    // = 126 pixels plus the frame.
    list->setFixedHeight((list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : 18) * 7 + 2 * list->frameWidth());
    layout->addWidget(list);
    auto *text = new QPlainTextEdit(&window);
    text->setReadOnly(true);
    layout->addWidget(text, 1);
    connect(list, &QListWidget::currentRowChanged, &window, [&](int row) {
        // Row -1, which means no current row, clears the preview.
        text->setPlainText(row >= 0 && row < versions.size() ? versions[row].record.text(QStringLiteral("text"))
                                                             : QString());
    });
    auto *restore = new QPushButton(QStringLiteral("Restore selected text to draft"), &window);
    layout->addWidget(restore, 0, Qt::AlignRight);
    connect(restore, &QPushButton::clicked, &window, [&] {
        const int row = list->currentRow();
        // A list can have a current row that is not selected, so both are checked before a draft
        // is overwritten.
        if (row < 0 || row >= versions.size() || list->selectedItems().isEmpty()) return;
        const bool stored = under_book_lock(QStringLiteral("Saved versions"), [&] {
            // The draft is read inside the lock and only text, issues and status are replaced. Its
            // source and its other fields stay as they are now, not as they were in the old
            // version.
            JsonRecord d = draft(key);
            const QString restored = versions[row].record.text(QStringLiteral("text"));
            // The old text is checked against the draft's present source, which may differ from
            // the one it was written for. Problems do not prevent the restore; they are stored and
            // set the status to Needs review.
            const QStringList issues = validate(d.text(QStringLiteral("source")), restored);
            d.set(QStringLiteral("text"), restored);
            d.set(QStringLiteral("issues"), QJsonArray::fromStringList(issues));
            d.set(QStringLiteral("status"),
                  issues.isEmpty() ? QStringLiteral("Edited") : QStringLiteral("Needs review"));
            store->put(key, d);
        });
        if (!stored) return;
        show_current();
        refresh_list();
        window.accept();
    });
    window.exec();
}

// Shows the stored proposal beside the draft and ends in one of three ways: the proposal becomes
// the draft text, it is dropped, or it is kept with the user's edits. The window works on a
// snapshot, and before each write the stored draft is compared with that snapshot.
void TranslatorDialog::review_agent() {
    if (busy || !current) return;
    guarded_save();
    const QString key = *current;
    JsonRecord original;
    try {
        refresh_terms();
        original = draft(key);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Agent"), core::error_text(e));
        return;
    }
    // Taken after refresh_terms(), this marks the terminology the user sees in the comparison.
    // Apply refuses if it has changed since.
    const QString preview_revision = revision;
    const QString proposal = original.text(QStringLiteral("agent"));
    if (proposal.isEmpty()) {
        set_status(QStringLiteral("No agent revision for this text."));
        return;
    }
    const QString source = original.text(QStringLiteral("source"));
    const QString text = original.text(QStringLiteral("text"));

    ReviewWindow window(this);
    window.setObjectName(QStringLiteral("agent_review"));
    window.setWindowTitle(QStringLiteral("Agent changes — review before applying"));
    window.resize(950, 650);
    window.setModal(true);
    auto *layout = new QVBoxLayout(&window);
    auto *sync_check = new QCheckBox(QStringLiteral("Sync scrolling"), &window);
    sync_check->setObjectName(QStringLiteral("sync_scroll"));
    sync_check->setChecked(sync_scroll->isChecked());
    layout->addWidget(sync_check);
    layout->addWidget(new QLabel(QStringLiteral("Edit the right-hand proposal. Apply it to the draft or save it for "
                                                "later; book text is saved separately."),
                                 &window));
    auto *hint = new QLabel(
        QStringLiteral("Right-click a highlighted fragment on either side to restore the original text."), &window);
    layout->addWidget(hint);
    auto *panes = new QHBoxLayout;
    const auto pane = [&](const QString &title, bool readonly, const char *name) {
        auto *column = new QVBoxLayout;
        column->addWidget(new QLabel(title, &window));
        auto *view = new TranslationText(
            &window, readonly, [this](int n) { open_diagram(n); }, [this](int n) { go_page(n); });
        view->setObjectName(QString::fromLatin1(name));
        view->book_style_profile = translation->book_style_profile;
        column->addWidget(view, 1);
        panes->addLayout(column, 1);
        return view;
    };
    TranslationText *left = pane(QStringLiteral("Current draft"), true, "left");
    TranslationText *right = pane(QStringLiteral("Agent revision"), false, "right");
    layout->addLayout(panes, 1);

    // The proposal is cleaned up before it is shown, each step working on the result of the last:
    // normalizing, then putting back earlier Ukrainian lines where the proposal copied Russian,
    // then enforcing the terms. Enforcing comes last, so it also covers the lines put back.
    QString shown = normalize_editor_text(source, proposal, text);
    const auto [kept, restored_lines] = preserve_ukrainian(source, text, shown);
    shown = enforce_editor_terms(source, kept, pairs);
    if (!restored_lines.isEmpty()) {
        QStringList numbers;
        for (int line : restored_lines) numbers << QString::number(line);
        // The layout is already filled here, so the notice is inserted right after the hint
        // instead of at the bottom.
        layout->insertWidget(layout->indexOf(hint) + 1,
                             new QLabel(QStringLiteral("Kept the previous Ukrainian translation on lines copied from "
                                                       "Russian: ") +
                                            numbers.join(QStringLiteral(", ")),
                                        &window));
    }
    // Both texts are set before the change signal is connected, so loading them does not start the
    // timer. The first highlighting is called directly.
    left->set_text(text);
    right->set_text(shown);
    new ScrollLink(
        {left, right}, [sync_check] { return sync_check->isChecked(); }, &window);
    new FragmentRestoreMenu(left, right);
    highlight_changes(left, right);
    toolkit::TimerId pending = 0;
    // Each change cancels the waiting run and starts 250 ms anew, so the comparison runs once
    // after a burst of typing: changes at 0, 100 and 200 ms lead to one run at about 450 ms.
    connect(right, &TranslationText::changed, &window, [&] {
        if (pending) toolkit::scheduler().cancel(pending);
        pending = toolkit::scheduler().after(&window, 250, [&] {
            pending = 0;
            highlight_changes(left, right);
        });
    });

    auto *buttons = new QHBoxLayout;
    auto *apply = new QPushButton(QStringLiteral("Apply revision to draft"), &window);
    auto *reject = new QPushButton(QStringLiteral("Reject agent revision"), &window);
    auto *later = new QPushButton(QStringLiteral("Save revision for later"), &window);
    for (QPushButton *button : {apply, reject, later}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    // Set when the stored draft turned out to differ from the snapshot, and not reset while the
    // window is open. The close handler reads it.
    bool blocked = false;
    // The stored draft is still the one compared; else nothing may be stored from this window.
    const auto unchanged = [&]() -> std::optional<JsonRecord> {
        // The draft is read afresh, and only source, text and agent must match. Changes in its
        // other fields are accepted and kept, since the caller goes on with this fresh record.
        JsonRecord now = draft(key);
        for (const char *field : {"source", "text", "agent"})
            if (now.value(QString::fromLatin1(field)) != original.value(QString::fromLatin1(field))) {
                blocked = true;
                toolkit::dialogs().show_error(&window, QStringLiteral("Draft changed"),
                                              QStringLiteral("The draft or proposal changed in another window. Reopen "
                                                             "comparison before applying."));
                return std::nullopt;
            }
        return now;
    };
    const auto finish = [&] {
        // The flag comes before accept(), so closing cannot lead back into on_close and store the
        // proposal a second time.
        window.closing = true;
        window.accept();
    };
    const auto store_and_finish = [&](const JsonRecord &d, bool show) {
        // If the write fails the window stays open with the edited proposal still in it.
        if (!under_book_lock(QStringLiteral("Agent"), [&] { store->put(key, d); })) return;
        if (show) show_current();
        refresh_list();
        finish();
    };
    connect(apply, &QPushButton::clicked, &window, [&] {
        std::optional<JsonRecord> d = unchanged();
        if (!d) return;
        try {
            refresh_terms();
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(&window, QStringLiteral("Agent"), core::error_text(e));
            return;
        }
        // The user approved the text against one set of terms. With another in force the
        // comparison has to be opened again.
        if (revision != preview_revision) {
            toolkit::dialogs().show_error(&window, QStringLiteral("Terminology changed"),
                                          QStringLiteral("Reopen comparison to review the latest terminology."));
            return;
        }
        // The right side may have been edited since it was first normalized, so the step is
        // repeated on its present text before the check.
        const QString result = normalize_editor_text(source, right->source_text(), text);
        const QStringList issues = validate(source, result);
        // Problems in the structure stop the apply with nothing stored, so the issues field can be
        // written as empty further down. Term problems do not stop it; they only set the status to
        // Needs review.
        if (!issues.isEmpty()) {
            toolkit::dialogs().show_error(&window, QStringLiteral("Protected structure changed"), issues.join(u'\n'));
            return;
        }
        // An existing base is kept, so earlier edits that were not yet offered to other drafts
        // still count as changes. Without one, the text before this apply becomes the base and the
        // applied differences can be offered.
        if (!d->contains(QStringLiteral("repeat_base"))) d->set(QStringLiteral("repeat_base"), text);
        d->set(QStringLiteral("text"), result);
        // The proposal is set to the same text, so draft and proposal no longer differ after the
        // apply.
        d->set(QStringLiteral("agent"), result);
        QJsonArray still;
        // Only replacements whose text still occurs in the result stay listed; one that was edited
        // away is dropped.
        for (const QJsonValue &r : d->value(QStringLiteral("memory_replacements")).toArray())
            if (result.contains(r.toString())) still.append(r);
        d->set(QStringLiteral("memory_replacements"), still);
        const QStringList term_issues = terminology_issues(source, result, pairs);
        d->set(QStringLiteral("term_issues"), QJsonArray::fromStringList(term_issues));
        d->set(QStringLiteral("status"),
               term_issues.isEmpty() ? QStringLiteral("Edited") : QStringLiteral("Needs review"));
        d->set(QStringLiteral("glossary"), preview_revision);
        d->set(QStringLiteral("agent_glossary"), preview_revision);
        d->set(QStringLiteral("issues"), QJsonArray());
        store_and_finish(*d, true);
    });
    connect(reject, &QPushButton::clicked, &window, [&] {
        std::optional<JsonRecord> d = unchanged();
        if (!d) return;
        d->set(QStringLiteral("agent"), QString());
        // Without the proposal the status follows from the draft itself: equal to the stored DeepL
        // text it is a DeepL draft again, otherwise it counts as edited.
        d->set(QStringLiteral("status"), d->text(QStringLiteral("text")) != d->text(QStringLiteral("deepl"))
                                             ? QStringLiteral("Edited")
                                             : QStringLiteral("DeepL draft"));
        // The draft text did not change, so the editor is not loaded again and only the list is
        // refreshed.
        store_and_finish(*d, false);
    });
    const auto save_later = [&] {
        std::optional<JsonRecord> d = unchanged();
        if (!d) return;
        // The right side is kept exactly as typed. Its problems go into the agent fields and do
        // not block, so an unfinished proposal can be put aside, while the draft's text and issues
        // are left alone.
        const QString kept_proposal = right->source_text();
        d->set(QStringLiteral("agent"), kept_proposal);
        d->set(QStringLiteral("agent_glossary"), preview_revision);
        d->set(QStringLiteral("agent_term_issues"),
               QJsonArray::fromStringList(terminology_issues(source, kept_proposal, pairs)));
        d->set(QStringLiteral("agent_issues"), QJsonArray::fromStringList(validate(source, kept_proposal)));
        d->set(QStringLiteral("status"), QStringLiteral("Agent review"));
        store_and_finish(*d, false);
    };
    connect(later, &QPushButton::clicked, &window, save_later);
    // Closing or Escape counts as saving for later, so edits on the right are not lost by
    // accident. After a refusal that save would be refused again and the window could not be
    // closed this way, hence the blocked branch.
    window.on_close = [&] {
        if (blocked) finish(); // after the refusal the window closes without storing
        else save_later();
    };
    window.exec();
    // A run still waiting would use pending and other locals of this method by reference, so it is
    // cancelled before they go out of scope.
    if (pending) toolkit::scheduler().cancel(pending);
}

} // namespace eklo::book::translator
