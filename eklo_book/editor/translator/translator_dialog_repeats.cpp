// The translator's repeated phrases (a change of one draft offered to the drafts with the same
// Russian phrase) and processing status (units marked for the runs).
#include "eklo_book/editor/translator/translator_core.h"
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_terms.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QDialog>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QJsonArray>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace eklo::book::translator {

// Offers a change made in one draft to other drafts whose source has the same phrase, and marks
// units for later processing. repeat_proposals compares the current text with its repeat_base and
// gathers the other usable drafts; the notice counts the result and the review window applies or
// dismisses it. Dismissing or applying moves repeat_base forward, so it records which changes were
// already dealt with. The processing status is written into the drafts as pending_task, and the
// journal is told about it. Writes to the store go through under_book_lock.
QList<RepeatProposal> TranslatorDialog::repeat_proposals() {
    if (!current || !track_repeats->isChecked()) return {};
    const JsonRecord now = readable_draft(*current);
    // Two reads of the store, not one per unit.
    QHash<QString, JsonRecord> stored;
    try {
        for (const QString &prefix : {QStringLiteral("page:"), QStringLiteral("comment:")})
            for (const auto &[key, record] : store->records(prefix)) stored.insert(key, record);
    } catch (const core::ValueError &) {
        // A damaged record: read one by one, and the damaged one takes no part.
        stored.clear();
        // What the prefix reads had gathered is dropped first, so the map is built in one way
        // only. order holds the keys that the loop below looks up, so reading by it loses just the
        // damaged records.
        for (const QString &key : order) try {
                if (const std::optional<JsonRecord> record = store->get(key)) stored.insert(key, *record);
            } catch (const core::ValueError &) {
            }
    }
    QList<OtherDraft> others;
    for (const QString &key : order) {
        if (key == *current) continue;
        const TranslationUnit &unit = units[key];
        // Contents units take no part as receivers of a change.
        if (unit.kind == QLatin1String("Contents")) continue;
        const auto found = stored.constFind(key);
        // A draft counts only if it was made from the unit's present source. With an older source
        // its phrases could not be matched to the Russian text passed on below.
        if (found == stored.cend() || found->text(QStringLiteral("source")) != unit.source) continue;
        const QString text = found->text(QStringLiteral("text"));
        // Without a translation there is no old phrase to replace.
        if (text.isEmpty()) continue;
        others.append({key, unit.source, text, unit.page});
    }
    const QString text = now.text(QStringLiteral("text"));
    // With no repeat_base the text is compared with itself, so a draft that was never given a base
    // brings no difference of its own.
    const QString base = now.text(QStringLiteral("repeat_base")).isEmpty() ? text
                                                                           : now.text(QStringLiteral("repeat_base"));
    return repeated_draft_updates(units[*current].source, base, text, others);
}

void TranslatorDialog::update_repeat_notice() {
    int count = 0;
    try {
        // Occurrences are counted, not drafts: one draft with two matches and another with one
        // give 3 on the button.
        for (const RepeatProposal &proposal : repeat_proposals())
            for (const PhraseChange &change : proposal.changes) count += change.count;
    } catch (const core::Error &) {
        count = 0; // the store cannot be read now: nothing to offer, the status line keeps its message
    }
    repeat_button->setText(count > 0 ? QStringLiteral("Review repeated phrase changes (%1)").arg(count)
                                     : QStringLiteral("No repeated phrase changes"));
    // The button is also off while busy, although its text still shows the count.
    repeat_button->setEnabled(count > 0 && !busy);
}

void TranslatorDialog::review_repeats() {
    if (busy) return;
    // Saving comes before the proposals are computed, so that they take in the latest edits of the
    // open text.
    guarded_save();
    const QList<RepeatProposal> proposals = repeat_proposals();
    if (proposals.isEmpty() || !current) return;
    // The key is copied so that finish moves the base of the text the proposals came from.
    const QString remembered = *current;
    QStringList lines;
    for (const RepeatProposal &proposal : proposals) {
        const TranslationUnit &unit = units[proposal.key];
        lines << QStringLiteral("Page %1 · %2").arg(unit.page).arg(unit.kind);
        for (const PhraseChange &change : proposal.changes)
            lines << QStringLiteral("RU: ") + change.source << QStringLiteral("Before: ") + change.old_target
                  << QStringLiteral("After: ") + change.new_target
                  << QStringLiteral("Occurrences: %1").arg(change.count) << QString();
    }
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("repeat_review"));
    dialog.setWindowTitle(QStringLiteral("Repeated phrases — review draft changes"));
    dialog.resize(850, 550);
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(
        QStringLiteral("Only drafts will change. Save each reviewed text to the book separately."), &dialog));
    auto *text = new QPlainTextEdit(lines.join(u'\n'), &dialog);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(text, 1);
    auto *buttons = new QHBoxLayout;
    auto *apply = new QPushButton(QStringLiteral("Apply to all listed drafts"), &dialog);
    auto *keep = new QPushButton(QStringLiteral("Keep other drafts unchanged"), &dialog);
    auto *later = new QPushButton(QStringLiteral("Later"), &dialog);
    // In a QDialog Enter may press an auto-default button. Turning that off keeps a stray Enter
    // from changing the listed drafts.
    for (QPushButton *button : {apply, keep, later}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);
    // Makes the present text the new base, so the differences just reviewed are not offered again.
    // Keep calls it directly and Apply after its own write. Later only rejects, which leaves the
    // base alone, and the same changes come up again.
    const auto finish = [&] {
        under_book_lock(QStringLiteral("Repeated phrases"), [&] {
            JsonRecord base = readable_draft(remembered);
            base.set(QStringLiteral("repeat_base"), base.text(QStringLiteral("text")));
            store->put(remembered, base);
        });
        refresh_list();
        update_repeat_notice();
        dialog.accept();
    };
    connect(keep, &QPushButton::clicked, &dialog, finish);
    connect(later, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(apply, &QPushButton::clicked, &dialog, [&] {
        QList<JsonRecord> drafts;
        for (const RepeatProposal &proposal : proposals) {
            drafts << draft(proposal.key);
            // This pass only reads and compares. One draft that no longer has the text the
            // proposal was computed from stops the whole action before anything is written.
            if (drafts.last().text(QStringLiteral("text")) != proposal.before) {
                toolkit::dialogs().show_error(&dialog, QStringLiteral("Draft changed"),
                                              QStringLiteral("Reopen the review: a draft has changed."));
                return;
            }
        }
        const bool written = under_book_lock(QStringLiteral("Repeated phrases"), [&] {
            for (qsizetype i = 0; i < proposals.size(); ++i) {
                const RepeatProposal &proposal = proposals[i];
                // drafts was filled in the order of proposals, so one index serves both lists.
                JsonRecord &d = drafts[i];
                const QString source = d.text(QStringLiteral("source"));
                d.set(QStringLiteral("text"), proposal.after);
                // The changed draft gets its new text as base too, so this replacement is not
                // later offered from that draft as an edit of its own.
                d.set(QStringLiteral("repeat_base"), proposal.after);
                d.set(QStringLiteral("status"), QStringLiteral("Edited"));
                // A waiting agent proposal was made for the text before the change, so it is
                // dropped with it.
                d.set(QStringLiteral("agent"), QString());
                d.set(QStringLiteral("issues"), QJsonArray::fromStringList(validate(source, proposal.after)));
                d.set(QStringLiteral("term_issues"),
                      QJsonArray::fromStringList(terminology_issues(source, proposal.after, pairs)));
                // Entries equal to the old phrase are renamed to the new one, so the list keeps
                // matching the text. With a change from a to c, the list [a, b] becomes [c, b]; an
                // entry that merely contains the old phrase stays.
                QJsonArray replacements = d.value(QStringLiteral("memory_replacements")).toArray();
                for (const PhraseChange &change : proposal.changes)
                    for (qsizetype r = 0; r < replacements.size(); ++r)
                        if (replacements[r] == QJsonValue(change.old_target)) replacements[r] = change.new_target;
                d.set(QStringLiteral("memory_replacements"), replacements);
                store->put(proposal.key, d);
            }
        });
        // The base of the starting text moves only if the drafts were written. Otherwise the
        // window stays open.
        if (written) finish();
    });
    dialog.exec();
}

// Puts a task mark on the drafts of one page or of the selected scope. No translation is started
// or changed here; the mark is stored and, for the two automatic tasks, a pause may be lifted.
void TranslatorDialog::set_processing_status() {
    if (busy) return;
    guarded_save();
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("processing_status"));
    dialog.setWindowTitle(QStringLiteral("Set processing status"));
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    // The second value is what goes into pending_task. The last choice has none, which below means
    // that the field is removed.
    const QList<QPair<QString, QString>> choices = {
        {QStringLiteral("Needs retranslation"), QStringLiteral("translate")},
        {QStringLiteral("Needs re-editing"), QStringLiteral("edit")},
        {QStringLiteral("Manual review — skip automatic processing"), QStringLiteral("review")},
        {QStringLiteral("Clear manual status"), QString()}};
    // Builds a list that is just high enough to show its items without scrolling: four rows of 20
    // pixels with a frame of 1 give 20 * 4 + 2 + 4 = 86.
    const auto list = [&](const char *name, const QStringList &items, int chosen) {
        auto *box = new QListWidget(&dialog);
        box->setObjectName(QString::fromLatin1(name));
        box->addItems(items);
        box->setCurrentRow(chosen);
        box->setMinimumWidth(QFontMetrics(box->font()).averageCharWidth() * 48);
        box->setFixedHeight(box->sizeHintForRow(0) * int(items.size()) + 2 * box->frameWidth() + 4);
        layout->addWidget(box);
        return box;
    };
    QStringList labels;
    for (const auto &[text, task] : choices) labels << text;
    // Row 1, re-editing, is preselected.
    QListWidget *choice = list("choice", labels, 1);
    QListWidget *extent = list("extent", {QStringLiteral("Current page"), QStringLiteral("Selected scope")}, 0);
    auto *note = new QLabel(
        QStringLiteral("Existing drafts stay visible until processing begins; previous versions are "
                       "kept.\nSaved book text is unchanged. Automatic tasks still obey enabled "
                       "stages and page ranges."),
        &dialog);
    note->setWordWrap(true);
    note->setMaximumWidth(470);
    layout->addWidget(note);
    auto *apply = new QPushButton(QStringLiteral("Apply status"), &dialog);
    apply->setObjectName(QStringLiteral("apply"));
    layout->addWidget(apply, 0, Qt::AlignRight);
    connect(apply, &QPushButton::clicked, &dialog, [&] {
        // With no current row currentRow() is -1, which is raised to 0 and so means the first
        // choice.
        const QString task = choices.value(std::max(0, choice->currentRow())).second;
        QList<TranslationUnit> chosen;
        try {
            // Working out the selected scope may throw, and the error then leaves the window open
            // for another choice. For the current page with no text open, chosen stays empty.
            if (extent->currentRow() == 1) chosen = selected_units();
            else if (current) chosen << units[*current];
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(&dialog, QStringLiteral("Processing status"), core::error_text(e));
            return;
        }
        // The drafts are read before anything is written, so the check below can refuse the whole
        // set: one page without a translation among ten leaves the other nine unmarked as well.
        QList<JsonRecord> drafts;
        for (const TranslationUnit &unit : chosen) drafts << draft(unit.key);
        if (task == QLatin1String("edit"))
            for (const JsonRecord &d : drafts)
                if (d.text(QStringLiteral("text")).trimmed().isEmpty()) {
                    toolkit::dialogs().show_error(&dialog, QStringLiteral("Processing status"),
                                                  QStringLiteral("Some selected pages have no translation to edit."));
                    return;
                }
        QJsonArray pages;
        const bool written = under_book_lock(QStringLiteral("Processing status"), [&] {
            for (qsizetype i = 0; i < chosen.size(); ++i) {
                JsonRecord &d = drafts[i];
                // The trace of an earlier start is removed for each choice, also when the status
                // is cleared, so that it does not stay beside a new mark.
                d.remove(QStringLiteral("task_started"));
                if (task.isEmpty()) d.remove(QStringLiteral("pending_task"));
                else d.set(QStringLiteral("pending_task"), task);
                store->put(chosen[i].key, d);
                pages.append(chosen[i].page);
            }
        });
        // Without a successful write there is no pause to lift and nothing to log, and the window
        // stays open.
        if (!written) return;
        // Only marks that ask for automatic work may lift a pause, and only with automatic resume
        // switched on. A pause whose reason is manual stays until the user ends it.
        if (task == QLatin1String("translate") || task == QLatin1String("edit")) {
            const JsonRecord state = journal->state();
            if (AutomaticSettings::from_options(journal->options()).gemini_auto_resume &&
                state.text(QStringLiteral("pause_reason")) != QLatin1String("manual")) {
                // The update carries just the two pause fields. The reason is cleared together
                // with the flag, so no old reason is left on a running journal.
                JsonRecord lift;
                lift.set(QStringLiteral("paused"), false);
                lift.set(QStringLiteral("pause_reason"), QJsonValue::Null);
                journal->update(lift);
            }
        }
        JsonRecord fields;
        fields.set(QStringLiteral("task"), task);
        fields.set(QStringLiteral("pages"), pages);
        journal->log(QStringLiteral("processing_status_set"), fields);
        refresh_list();
        show_current();
        dialog.accept();
    });
    dialog.exec();
}

} // namespace eklo::book::translator
