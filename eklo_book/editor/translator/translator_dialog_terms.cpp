// The translator's terminology: the thesaurus window, term approval, draft terminology updates and
// their undo.
#include "eklo_book/editor/translator/translator_dialog.h"
#include "eklo_book/editor/translator/translator_terminology.h"
#include "eklo_book/editor/translator/translator_text.h"
#include "eklo_book/thesaurus/thesaurus.h"
#include "eklo_core/error_text.h"
#include "eklo_core/errors.h"
#include "eklo_core/toolkit/dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QFontMetrics>
#include <QFormLayout>
#include <QJsonArray>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace eklo::book::translator {

namespace {

// Shown in the status line by the three methods here that need the journal and fail to acquire it.
// None of them waits or retries.
const QString BOOK_LOCKED = QStringLiteral(
    "This book is being processed in another window. Try again after it finishes.");

// Callers trim first, so input of spaces alone arrives empty and is refused. Tabs and line breaks
// inside the text are refused too.
bool one_line(const QString &text) {
    return !text.isEmpty() && !text.contains(u'\t') && !text.contains(u'\n') && !text.contains(u'\r');
}

// Appends to the list already held for the language, or opens a new one when the card has none. An
// alias that is already listed, compared exactly and with case, is not added twice.
void add_alias(thesaurus::ThesaurusEntry &card, const QString &language, const QString &alias) {
    for (auto &[code, list] : card.aliases)
        if (code == language) {
            if (!list.contains(alias)) list << alias;
            return;
        }
    card.aliases.append({language, {alias}});
}

} // namespace

// Returns true only when `write` ran to its end. A busy journal gives a status message and an
// exception gives an error dialog; both return false, so a caller can skip its follow-up work
// without catching anything.
bool TranslatorDialog::under_book_lock(const QString &title, const std::function<void()> &write) {
    if (!journal->acquire()) {
        set_status(BOOK_LOCKED);
        return false;
    }
    // Gives the journal back on every way out of the function. It is declared before the try
    // block, so the journal stays held until show_error has returned.
    struct Release {
        GeminiJournal &journal;
        ~Release() { journal.release(); }
    } release{*journal};
    try {
        write();
        return true;
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, title, core::error_text(e));
        return false;
    }
}

// Pending edits are saved before the window opens. The three refreshes at the end also run after
// an exception, so the editor is brought up to date however the window ended.
void TranslatorDialog::open_thesaurus(const QString &query) {
    if (busy) return;
    guarded_save();
    try {
        auto *window = new thesaurus::SixLanguageThesaurusDialog(this, thesaurus_path);
        // Set before show(), so the window has the callback from the moment it can be used.
        // Without a callback the window keeps its own default.
        if (schedule_thesaurus_sync) window->schedule_sync = schedule_thesaurus_sync;
        if (!query.isEmpty()) window->query.set(query);
        window->show();
        window->wait_closed();
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Thesaurus"), core::error_text(e));
    }
    refresh_terms();
    refresh_list();
    show_current();
}

void TranslatorDialog::add_selection() {
    if (busy) return;
    term_dialog(original->selected_text(), translation->selected_text());
}

void TranslatorDialog::edit_term() {
    if (busy) return;
    const QList<QTreeWidgetItem *> chosen = term_tree->selectedItems();
    if (chosen.isEmpty()) return;
    // The tree row carries its position in `entries` under Qt::UserRole of column 0. The range
    // check guards the lookup in case the row and the list no longer agree.
    const int index = chosen.front()->data(0, Qt::UserRole).toInt();
    if (index < 0 || index >= entries.size()) return;
    const thesaurus::ThesaurusEntry &entry = entries[index];
    term_dialog(thesaurus::term_of(entry.terms, QStringLiteral("ru")),
                thesaurus::term_of(entry.terms, QStringLiteral("uk")), QString(), entry.entry_id);
}

// Builds the approval form, runs it modally and does all the saving inside the button's handler.
// With `entry_id` the card of that id is looked up first; without it, the Russian term alone
// decides whether a card is updated or added.
void TranslatorDialog::term_dialog(const QString &ru, const QString &uk, const QString &context,
                                   const std::optional<QString> &entry_id) {
    if (busy) return;
    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("Approve terminology — RU → UK"));
    dialog.setModal(true);
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    QString context_text = context;
    // With no context given, the field is filled from the open unit: book, page and at most the
    // first 300 characters of its source. A 1000-character paragraph on page 7 thus yields "Book
    // …, page 7: " and its first 300 characters.
    if (context_text.isEmpty() && current) {
        const TranslationUnit &unit = units[*current];
        context_text = QStringLiteral("Book %1, page %2: ").arg(book_id()).arg(unit.page) + unit.source.left(300);
    }
    const auto field = [&](const char *name, const QString &text) {
        auto *edit = new QLineEdit(text, &dialog);
        // The lower-cased label becomes the object name, so "RU" can be found as "ru". Changing a
        // label therefore also changes the name used for lookup.
        edit->setObjectName(QString::fromLatin1(name).toLower());
        edit->setMinimumWidth(QFontMetrics(edit->font()).averageCharWidth() * 75);
        form->addRow(QString::fromLatin1(name), edit);
        return edit;
    };
    QLineEdit *ru_edit = field("RU", ru), *uk_edit = field("UK", uk), *context_edit = field("Context", context_text);
    layout->addLayout(form);
    auto *book_only = new QCheckBox(QStringLiteral("Use only in this book"), &dialog);
    book_only->setObjectName(QStringLiteral("book_only"));
    layout->addWidget(book_only);
    auto *approve = new QPushButton(QStringLiteral("Approve and save"), &dialog);
    approve->setObjectName(QStringLiteral("approve"));
    layout->addWidget(approve, 0, Qt::AlignRight);
    // The captures are references to locals of term_dialog. They stay valid because exec() below
    // does not return until the dialog is finished. Each early return in the handler leaves the
    // dialog open with the typed text intact.
    connect(approve, &QPushButton::clicked, &dialog, [&] {
        const QString ru_term = ru_edit->text().trimmed(), uk_term = uk_edit->text().trimmed();
        if (!one_line(ru_term) || !one_line(uk_term)) {
            toolkit::dialogs().show_error(&dialog, QStringLiteral("Terminology"),
                                          QStringLiteral("Enter one Russian and one Ukrainian term."));
            return;
        }
        try {
            if (book_only->isChecked()) {
                // An override replaces an earlier one for the same Russian term, and the thesaurus
                // file is not touched. The options held in memory are updated along with the
                // stored record.
                QJsonObject overrides = options.value(QStringLiteral("overrides")).toObject();
                overrides.insert(ru_term, uk_term);
                options.set(QStringLiteral("overrides"), overrides);
                const QJsonObject stored_overrides = overrides;
                // Starts from the stored options and swaps in only the overrides object, so other
                // settings saved there in the meantime survive. If nothing is stored yet, the
                // options in memory become the first record.
                store->merge(QStringLiteral("@options"), [&](std::optional<JsonRecord> stored) {
                    JsonRecord merged = stored.value_or(options);
                    merged.set(QStringLiteral("overrides"), stored_overrides);
                    return merged;
                });
            } else {
                // Reads the file again instead of using `entries`, because the whole list is
                // written back below and must start from what is on disk now.
                QList<thesaurus::ThesaurusEntry> cards = thesaurus::load_thesaurus(thesaurus_path);
                // Stays at -1 until a card is found, and both loops stop at the first hit. The id
                // wins; if it is absent or no longer in the file, the search falls back to the
                // Russian term. Still -1 at the end means a new card.
                qsizetype existing = -1;
                if (entry_id && !entry_id->isEmpty())
                    for (qsizetype i = 0; i < cards.size() && existing < 0; ++i)
                        if (cards[i].entry_id == *entry_id) existing = i;
                for (qsizetype i = 0; i < cards.size() && existing < 0; ++i)
                    if (cards[i].matches(ru_term, QStringLiteral("ru"))) existing = i;
                // Works on a copy, so a conflict found later can be abandoned with `cards`
                // unchanged.
                thesaurus::ThesaurusEntry card = existing >= 0 ? cards[existing] : thesaurus::ThesaurusEntry{};
                const QString old_ru = existing >= 0 ? thesaurus::term_of(cards[existing].terms, QStringLiteral("ru"))
                                                     : QString();
                // An existing Russian head term is kept. If the card has "A" and "B" is entered,
                // "A" stays the term and "B" becomes an alias, unless the card already matches
                // "B".
                if (old_ru.isEmpty()) thesaurus::set_term(card.terms, QStringLiteral("ru"), ru_term);
                else if (!cards[existing].matches(ru_term, QStringLiteral("ru")))
                    add_alias(card, QStringLiteral("ru"), ru_term);
                const QString old_uk = existing >= 0 ? thesaurus::term_of(cards[existing].terms, QStringLiteral("uk"))
                                                     : QString();
                // Ukrainian goes the other way: the newly approved form becomes the term and the
                // old one is kept as an alias. With "X" stored and "Y" entered, the card ends with
                // the term "Y" and the alias "X".
                if (!old_uk.isEmpty() && old_uk != uk_term) add_alias(card, QStringLiteral("uk"), old_uk);
                thesaurus::set_term(card.terms, QStringLiteral("uk"), uk_term);
                // Must follow both term changes, since it takes the final terms together with the
                // aliases.
                card.aliases = thesaurus::normalize_aliases(card.terms, card.aliases);
                card.note = context_edit->text();
                // The last argument points at the card about to be replaced, or is null for a new
                // one. It points into `cards`, so the list must not be changed before this call
                // returns; as_const keeps the access from detaching it.
                const QStringList conflicts = thesaurus::conflicting_forms(
                    card, cards, existing >= 0 ? std::as_const(cards).constData() + existing : nullptr);
                if (!conflicts.isEmpty()) {
                    toolkit::dialogs().show_error(&dialog, QStringLiteral("Terminology conflict"),
                                                  conflicts.join(u'\n'));
                    return;
                }
                if (existing >= 0) cards[existing] = card;
                else cards << card;
                thesaurus::save_thesaurus(thesaurus_path, cards);
                // Has its own try block so that a failed sync does not reach the outer handler,
                // which would report an error and keep the dialog open after a successful save.
                try {
                    if (schedule_thesaurus_sync) schedule_thesaurus_sync(thesaurus_path);
                } catch (const std::exception &) {
                    // The file is saved; the corpus catches up with the next save.
                }
            }
        } catch (const std::exception &e) {
            toolkit::dialogs().show_error(&dialog, QStringLiteral("Terminology"), core::error_text(e));
            return;
        }
        refresh_terms();
        refresh_list();
        show_current();
        dialog.accept();
    });
    dialog.exec();
}

// Stops only when save_current() returns false; an empty optional counts as nothing to object to.
// The save comes first because the jobs below are read from the store, not from the edit field.
void TranslatorDialog::update_draft_terminology() {
    if (busy || save_current() == std::optional<bool>(false)) return;
    if (!journal->acquire()) {
        set_status(BOOK_LOCKED);
        return;
    }
    QList<JsonRecord> report;
    try {
        // Inside the try block, unlike in under_book_lock, so the journal is already released when
        // the catch handler shows its dialog or the report is built.
        struct Release {
            GeminiJournal &journal;
            ~Release() { journal.release(); }
        } release{*journal};
        // Comes before `pairs` is passed on, so the update works with terms refreshed while the
        // journal is held.
        refresh_terms();
        QList<UpdateJob> jobs;
        for (const TranslationUnit &unit : selected_units()) jobs.append({unit, store->get(unit.key)});
        report = apply_updates(*store, jobs, pairs);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Update draft terminology"), core::error_text(e));
        return;
    }
    refresh_list();
    show_current();
    // The two totals count different things: `changes` adds up single replacements, `with_issues`
    // counts texts. Two texts with 3 and 0 changes and 0 and 4 issues give "Updated 3 term
    // occurrences; 1 texts require review".
    qsizetype changes = 0, with_issues = 0;
    QStringList lines;
    for (const JsonRecord &item : report) {
        const QJsonArray item_changes = item.value(QStringLiteral("changes")).toArray();
        const QJsonArray item_issues = item.value(QStringLiteral("issues")).toArray();
        changes += item_changes.size();
        if (!item_issues.isEmpty()) ++with_issues;
        lines << QStringLiteral("Page %1 · %2").arg(item.value(QStringLiteral("page")).toInt()).arg(item.text("kind"));
        // Each change is an array with the old form at 0 and the new one at 1.
        for (const QJsonValue &change : item_changes)
            lines << QStringLiteral("  %1 → %2")
                         .arg(change.toArray().at(0).toString(), change.toArray().at(1).toString());
        for (const QJsonValue &issue : item_issues) lines << QStringLiteral("  Review: ") + issue.toString();
        if (item_changes.isEmpty() && item_issues.isEmpty())
            lines << QStringLiteral("  Terminology checked; no changes needed.");
        lines << QString();
    }
    const QString summary = QStringLiteral(
                                "Updated %1 term occurrences; %2 texts require review. Book text was not changed.")
                                .arg(changes)
                                .arg(with_issues);
    set_status(summary);
    // Shown without blocking, so it must outlive this method and is made on the heap. Closing it
    // deletes it through WA_DeleteOnClose; if it is still open when the translator goes, its
    // parent deletes it.
    auto *window = new QDialog(this);
    window->setObjectName(QStringLiteral("terminology_report"));
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Draft terminology — update report"));
    window->resize(900, 600);
    auto *layout = new QVBoxLayout(window);
    auto *heading = new QLabel(
        summary + QStringLiteral("\nUse Save scope to save reviewed drafts to the book. Undo is available in "
                                 "Draft → Undo last terminology update."),
        window);
    heading->setWordWrap(true);
    heading->setMaximumWidth(850);
    layout->addWidget(heading);
    auto *text = new QPlainTextEdit(lines.join(u'\n'), window);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    layout->addWidget(text, 1);
    auto *close = new QPushButton(QStringLiteral("Close"), window);
    connect(close, &QPushButton::clicked, window, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignRight);
    window->show();
}

// Follows the same order as the update: save the open edit, take the journal, then change the
// store. Without the save, undo_update would work on a store that lacks the latest typing.
void TranslatorDialog::undo_draft_terminology() {
    if (busy || save_current() == std::optional<bool>(false)) return;
    if (!journal->acquire()) {
        set_status(BOOK_LOCKED);
        return;
    }
    int restored = 0;
    try {
        struct Release {
            GeminiJournal &journal;
            ~Release() { journal.release(); }
        } release{*journal};
        restored = undo_update(*store);
    } catch (const std::exception &e) {
        toolkit::dialogs().show_error(this, QStringLiteral("Undo terminology update"),
                                      core::error_text(e) + QStringLiteral("\nNo drafts were restored."));
        return;
    }
    // Reached only after a successful undo. The list and the open unit are reloaded so they show
    // the restored drafts instead of the replaced text.
    refresh_list();
    show_current();
    set_status(QStringLiteral("Restored %1 draft versions. Book text was not changed.").arg(restored));
}

} // namespace eklo::book::translator
